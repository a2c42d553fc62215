#include "FloatFormat.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace meshbridge {

namespace {

constexpr int kRoundedDigits = 18;
constexpr int kShownDigits = 15;

// Reads to_chars' scientific form "d[.ddd]e[+-]XX": returns its digits as one whole
// number, and sets the exponent E for which the value is 0.d1d2... x 10^E.
std::uint64_t ReadScientific(const char* text, const char* end, int& exponent) {
  std::uint64_t digits = 0;
  const char* at = text;
  for (; *at != 'e'; ++at)
    if (*at != '.') digits = digits * 10 + static_cast<unsigned>(*at - '0');
  const bool negative = at[1] == '-';
  int power = 0;
  for (at += 2; at < end; ++at) power = power * 10 + (*at - '0');
  exponent = (negative ? -power : power) + 1;
  return digits;
}

__extension__ typedef unsigned __int128 TUint128;

constexpr std::uint64_t kEighteenDigits = 1000000000000000000;  // 10^18
constexpr std::uint64_t kFifteenDigits = 1000000000000000;      // 10^15

// 10^0 .. 10^22: every product of one with a 53-bit significand fits in 128 bits
constexpr int kLargestPower = 22;
constexpr auto kPowers = [] {
  std::array<TUint128, kLargestPower + 1> powers{};
  powers[0] = 1;
  for (int k = 1; k <= kLargestPower; ++k) powers[k] = powers[k - 1] * 10;
  return powers;
}();

// An estimate of E, for which a magnitude of the binary exponent biased is
// 0.d1d2... x 10^E, from log10(2) ~ 78913 / 2^18: E itself, or E - 1.
constexpr int DecimalEstimate(int biased) { return ((biased - 1023) * 78913 >> 18) + 1; }

// The magnitude significand / 2^shift has one decimal digit more than estimated
// exactly when it reaches 10^estimate, that is when the significand reaches
// 10^estimate x 2^shift. These thresholds, rounded up to whole numbers, for the
// shifts 1 to 127; each is below 10 x 2^52.
constexpr auto kThresholds = [] {
  std::array<std::uint64_t, 127> thresholds{};
  for (int shift = 1; shift <= 127; ++shift) {
    const int estimate = DecimalEstimate(1075 - shift);
    const TUint128 top = TUint128{1} << shift;
    const TUint128 threshold =
        estimate >= 0 ? kPowers[estimate] << shift : top / kPowers[-estimate] + (top % kPowers[-estimate] != 0);
    if (threshold >> 64 != 0) throw "a threshold does not fit in 64 bits";
    thresholds[shift - 1] = static_cast<std::uint64_t>(threshold);
  }
  return thresholds;
}();

// The magnitude rounded exactly to 18 significant digits (ties to even), as a
// whole number of 18 digits, and E for which the magnitude is 0.d1d2... x 10^E.
// Exact integer arithmetic: significand x 10^(18-E) / 2^-binaryExponent. Returns
// false outside the range where that fits in 128 bits (below 1e-5 and from 2^52
// on, and for subnormal values).
bool EighteenDigits(double magnitude, std::uint64_t& digits, int& exponent) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  const int shift = 1075 - biased;  // magnitude = significand / 2^shift
  if (biased == 0 || shift <= 0 || shift > 127) return false;
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int decimal = DecimalEstimate(biased) + (significand >= kThresholds[shift - 1]);
  const int power = 18 - decimal;
  if (power < 0 || power > kLargestPower) return false;
  const TUint128 scaled = significand * kPowers[power];
  std::uint64_t whole = static_cast<std::uint64_t>(scaled >> shift);
  const TUint128 rest = scaled & ((TUint128{1} << shift) - 1);
  const TUint128 half = TUint128{1} << (shift - 1);
  whole += rest > half || (rest == half && (whole & 1) != 0);
  exponent = decimal;
  if (whole == kEighteenDigits) {
    whole /= 10;
    ++exponent;
  }
  digits = whole;
  return true;
}

// The eight decimal digits of value (below 10^8), most significant first, one to a
// byte in memory order, each as its number 0 to 9. The number is split into halves
// of four digits, each half into pairs, each pair into digits, all lanes at once.
std::uint64_t EightDigits(std::uint32_t value) {
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t halves = value / 10000 | std::uint64_t{value % 10000} << 32;
  // x * 10486 >> 20 is x / 100 for every x below 10^4, and x * 103 >> 10 is x / 10 below 100
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007F;
  const std::uint64_t pairs = hundreds | (halves - 100 * hundreds) << 16;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000F;
  return tens | (pairs - 10 * tens) << 8;
}

// The magnitude rounded to 15 significant digits as the format rounds them: a whole
// number of 15 digits, and E for which the magnitude is 0.d1d2... x 10^E.
std::uint64_t FifteenDigits(double magnitude, int& exponent) {
  std::uint64_t eighteen = 0;
  if (!EighteenDigits(magnitude, eighteen, exponent)) {
    // far from 1, and subnormal values: the library's exact conversion, "d.ddddddddddddddddde+XX"
    char text[40];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kRoundedDigits - 1);
    assert(result.ec == std::errc());
    eighteen = ReadScientific(text, result.ptr, exponent);
  }
  // cut to 15 digits: a sixteenth digit of 5 or more rounds up
  std::uint64_t whole = eighteen / 1000 + (eighteen % 1000 >= 500);
  if (whole == kFifteenDigits) {
    whole /= 10;
    ++exponent;
  }
  return whole;
}

// Writes the first count (at most 16) characters of text, held one to a byte, lowest
// byte first, in two overlapping stores, and nothing past them; returns their end.
char* PutCharacters(char* out, TUint128 text, int count) {
  const auto store = [](char* at, auto part) { std::memcpy(at, &part, sizeof part); };
  if (count >= 8) {
    store(out, static_cast<std::uint64_t>(text));
    store(out + count - 8, static_cast<std::uint64_t>(text >> (8 * (count - 8))));
  } else if (count >= 4) {
    store(out, static_cast<std::uint32_t>(text));
    store(out + count - 4, static_cast<std::uint32_t>(text >> (8 * (count - 4))));
  } else {
    for (int i = 0; i < count; ++i) out[i] = static_cast<char>(text >> (8 * i));
  }
  return out + count;
}

}  // namespace

std::size_t FormatFloat(double value, char* text) {
  assert(std::isfinite(value));
  char* out = text;
  if (value == 0) {
    *out = '0';
    return 1;
  }
  // the sign's place is written either way, so that no branch hangs on the sign
  *out = '-';
  out += std::signbit(value);

  int exponent = 0;
  const std::uint64_t whole = FifteenDigits(std::fabs(value), exponent);
  const std::uint64_t high = EightDigits(static_cast<std::uint32_t>(whole / 100000000));  // a zero, then 7 digits
  const std::uint64_t low = EightDigits(static_cast<std::uint32_t>(whole % 100000000));
  // trailing zeros are the zero bytes at the top of the last digits
  const int count = kShownDigits - (low != 0 ? std::countl_zero(low) : 64 + std::countl_zero(high)) / 8;
  // the 15 digits as characters, the first in the lowest byte, kept in registers: the
  // text is written in a few wide stores and never read back
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  const TUint128 digits = (TUint128{low | kZeros} << 64 | (high | kZeros)) >> 8;

  if (exponent >= 1 && exponent <= 15) {
    // the integer part's digits past the last significant one are the zeros it needs
    out = PutCharacters(out, digits, exponent);
    if (count > exponent) {
      *out++ = '.';
      out = PutCharacters(out, digits >> (8 * exponent), count - exponent);
    }
  } else if (exponent >= -3 && exponent <= 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -exponent; ++i) *out++ = '0';
    out = PutCharacters(out, digits, count);
  } else {
    *out++ = static_cast<char>(digits);
    if (count > 1) {
      *out++ = '.';
      out = PutCharacters(out, digits >> 8, count - 1);
    }
    *out++ = 'E';
    out = std::to_chars(out, out + 8, exponent - 1).ptr;
  }
  return static_cast<std::size_t>(out - text);
}

}  // namespace meshbridge

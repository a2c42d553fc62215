#include "FloatFormat.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace meshbridge {

namespace {

constexpr int kRoundedDigits = 18;
constexpr int kShownDigits = 15;

// Reads to_chars' scientific form "d[.ddd]e[+-]XX" into its digits (without the
// point) and the exponent E for which the value is 0.d1d2... x 10^E; returns the
// number of digits.
int ReadScientific(const char* text, const char* end, char* digits, int& exponent) {
  int count = 0;
  const char* at = text;
  for (; *at != 'e'; ++at)
    if (*at != '.') digits[count++] = *at;
  const bool negative = at[1] == '-';
  int power = 0;
  for (at += 2; at < end; ++at) power = power * 10 + (*at - '0');
  exponent = (negative ? -power : power) + 1;
  return count;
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
  const TUint128 significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  // E is this estimate from the binary exponent, or one more
  int decimal = (((biased - 1023) * 78913) >> 18) + 1;
  for (int attempt = 0; attempt < 2; ++attempt, ++decimal) {
    const int power = 18 - decimal;
    if (power < 0 || power > kLargestPower) return false;
    const TUint128 scaled = significand * kPowers[power];
    TUint128 whole = scaled >> shift;
    if (whole >= kEighteenDigits) continue;
    const TUint128 rest = scaled & ((TUint128{1} << shift) - 1);
    const TUint128 half = TUint128{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1))) ++whole;
    exponent = decimal;
    if (whole == kEighteenDigits) {
      whole /= 10;
      ++exponent;
    }
    digits = static_cast<std::uint64_t>(whole);
    return true;
  }
  return false;
}

// Writes the four digits of a number below 10000.
void WriteFourDigits(std::uint32_t value, char* digits) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const std::uint32_t high = value / 100, low = value % 100;
  digits[0] = kPairs[2 * high];
  digits[1] = kPairs[2 * high + 1];
  digits[2] = kPairs[2 * low];
  digits[3] = kPairs[2 * low + 1];
}

// Writes the 15 digits of whole (10^14 <= whole < 10^15) and returns their number
// without trailing zeros.
int WriteFifteenDigits(std::uint64_t whole, char* digits) {
  // four groups written independently of each other
  const auto high = static_cast<std::uint32_t>(whole / 100000000);  // 7 digits
  const auto low = static_cast<std::uint32_t>(whole % 100000000);   // 8 digits
  char head[4];
  WriteFourDigits(high / 10000, head);
  digits[0] = head[1];
  digits[1] = head[2];
  digits[2] = head[3];
  WriteFourDigits(high % 10000, digits + 3);
  WriteFourDigits(low / 10000, digits + 7);
  WriteFourDigits(low % 10000, digits + 11);
  int count = kShownDigits;
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
}

// The digits of magnitude rounded to 15 significant digits as the format rounds
// them, without trailing zeros; returns their number and sets exponent as above.
int FifteenDigits(double magnitude, char* digits, int& exponent) {
  std::uint64_t eighteen = 0;
  if (!EighteenDigits(magnitude, eighteen, exponent)) {
    // far from 1, and subnormal values: the library's exact conversion, "d.ddddddddddddddddde+XX"
    char text[40];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kRoundedDigits - 1);
    assert(result.ec == std::errc());
    char rounded[kRoundedDigits];
    ReadScientific(text, result.ptr, rounded, exponent);
    for (const char digit : rounded) eighteen = eighteen * 10 + static_cast<unsigned>(digit - '0');
  }
  // cut to 15 digits: a sixteenth digit of 5 or more rounds up
  std::uint64_t whole = eighteen / 1000;
  if (eighteen / 100 % 10 >= 5 && ++whole == kFifteenDigits) {
    whole /= 10;
    ++exponent;
  }
  return WriteFifteenDigits(whole, digits);
}

}  // namespace

std::size_t FormatFloat(double value, char* text) {
  assert(std::isfinite(value));
  char* out = text;
  if (value == 0) {
    *out++ = '0';
    return 1;
  }
  if (std::signbit(value)) *out++ = '-';

  char digits[kShownDigits] = {};
  int exponent = 0;
  const int count = FifteenDigits(std::fabs(value), digits, exponent);

  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = 0; i < -exponent; ++i) *out++ = '0';
      for (int i = 0; i < count; ++i) *out++ = digits[i];
    } else {
      for (int i = 0; i < exponent; ++i) *out++ = i < count ? digits[i] : '0';
      if (count > exponent) {
        *out++ = '.';
        for (int i = exponent; i < count; ++i) *out++ = digits[i];
      }
    }
  } else {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      for (int i = 1; i < count; ++i) *out++ = digits[i];
    }
    *out++ = 'E';
    out = std::to_chars(out, out + 8, exponent - 1).ptr;
  }
  return static_cast<std::size_t>(out - text);
}

std::string FloatToStr(double value) {
  char text[kMaxFloatTextLength];
  return std::string(text, FormatFloat(value, text));
}

}  // namespace meshbridge

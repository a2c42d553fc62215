/*
 * Cuts fields out of text lines and turns decimal text into floating-point values. The token
 * functions return views into the caller's text, so that text must outlive them. Number reading
 * goes through TryStrToFloat, which gathers the digits as a whole number and lets
 * ScaleByPowerOfTen place the decimal point and exponent. StrToFloat turns its empty result into
 * an exception, while TextToDouble retries on filtered text and then uses the fallback. No state
 * is kept between calls.
 */
#include "Tokens.h"

#include <cmath>
#include <limits>
#include <string>

#include "Errors.h"

namespace meshbridge {

std::string_view LeftChars(std::string_view text, std::int32_t count) {
  // A negative count must stop here: cast to size_t it would become huge, and substr would return
  // the whole text.
  if (count <= 0) return {};
  return text.substr(0, static_cast<std::size_t>(count));
}

std::string_view LeadingToken(std::string_view text, std::string_view delimiter) {
  if (delimiter.size() == 1)
    while (!text.empty() && text.front() == delimiter.front()) text.remove_prefix(1);
  if (text.empty() || delimiter.empty()) return {};
  const std::size_t found = text.find(delimiter);
  if (found == std::string_view::npos) return {};
  return text.substr(0, found);
}

std::string_view TextAfterDelimiter(std::string_view text, std::string_view delimiter) {
  if (text.empty() || delimiter.empty()) return text;
  const std::size_t found = text.find(delimiter);
  if (found == std::string_view::npos) return text;
  return text.substr(found + delimiter.size());
}

namespace {

constexpr int kMaxExponentValue = 500;

// 10^0 .. 10^31 and 10^32, 10^64 .. 10^4096, each the nearest extended value
constexpr long double kSmallPowers[32] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
                                          1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
                                          1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L};
constexpr long double kLargePowers[8] = {1e32L, 1e64L, 1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};
constexpr std::int64_t kPowerLimit = 8192;

// value * 10^power, or value / 10^-power, one table factor at a time, smallest first
long double ScaleByPowerOfTen(long double value, std::int64_t power) {
  if (power == 0 || value == 0) return value;
  const bool divide = power < 0;
  const std::int64_t magnitude = divide ? -power : power;
  // The two tables reach 31 + 32 + 64 + ... + 4096 = 8191, so a larger magnitude has no factors
  // and is settled here.
  if (magnitude >= kPowerLimit) return divide ? 0.0L : std::numeric_limits<long double>::infinity();
  auto apply = [&](long double factor) { value = divide ? value / factor : value * factor; };
  // The low five bits pick one small power and each higher bit one large power: for -37, value is
  // divided by 1e5, then by 1e32.
  apply(kSmallPowers[magnitude & 31]);
  for (int bit = 0; bit < 8; ++bit)
    if (magnitude >> (5 + bit) & 1) apply(kLargePowers[bit]);
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<long double> TryStrToFloat(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // the digits of the integer part and the fraction, read as one whole number: in a
  // 64-bit integer while it has at most 19 digits, where each value * 10 + digit is
  // exact in the extended format too
  constexpr std::int64_t kExactDigits = 19;
  const std::size_t integerStart = i;
  std::uint64_t whole = 0;
  std::int64_t digits = 0;
  for (; i < n && IsDigit(text[i]); ++i, ++digits) whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
  const std::size_t integerEnd = i;
  std::int64_t fractionDigits = 0;
  const bool point = i < n && text[i] == '.';
  if (point)
    for (++i; i < n && IsDigit(text[i]); ++i, ++fractionDigits)
      whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
  // A lone "." passes as 0, but "e5" or a bare sign does not.
  if (digits == 0 && !point) return std::nullopt;

  long double value = static_cast<long double>(whole);
  // Past 19 digits whole may have wrapped around, so it is discarded and the digits are read again
  // in floating point, stepping over the point at integerEnd.
  if (digits + fractionDigits > kExactDigits) {
    value = 0;
    for (std::size_t at = integerStart; at < i; ++at)
      if (at != integerEnd) value = value * 10 + (text[at] - '0');
    if (!std::isfinite(value)) return std::nullopt;
  }

  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    bool negativeExponent = false;
    if (++i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    // The bound is tested before each digit, so "4999" is read whole, while "5000" stops at 500
    // and its last 0 fails the end-of-text test below.
    for (; i < n && IsDigit(text[i]) && exponent < kMaxExponentValue; ++i) exponent = exponent * 10 + (text[i] - '0');
    if (negativeExponent) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;

  // "1.25e3" arrives as 125 with two fraction digits and exponent 3, so it is scaled by 10^1 to
  // 1250.
  value = ScaleByPowerOfTen(value, exponent - fractionDigits);
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

long double StrToFloat(std::string_view text) {
  if (auto value = TryStrToFloat(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

double TextToDouble(std::string_view text, double fallback, TNumberReading& reading) {
  reading = TNumberReading::Empty;
  if (text.empty()) return fallback;
  reading = TNumberReading::Number;
  if (auto value = TryStrToFloat(text)) return NarrowToDouble(*value);
  std::string filtered;
  for (char c : text)
    if (IsDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') filtered += c;
  // Dropping characters joins what stood around them: "1 2" becomes "12".
  reading = TNumberReading::Filtered;
  if (auto value = TryStrToFloat(filtered)) return NarrowToDouble(*value);
  reading = TNumberReading::Fallback;
  return fallback;
}

}  // namespace meshbridge

/*
 * Checks FloatToStr and FormatFloat in two ways: against tables of hand-picked values with their
 * exact texts, and against a reference built on printf for a large set of generated doubles. In
 * the second way ReadWritten parses the written text strictly, Expected15 works out the digits it
 * should hold, and the two meet as TDecimal values. That comparison needs both sides stripped of
 * trailing zeros. Signs are left out of TDecimal and checked on the text itself. FormatFloat fills
 * a caller's buffer and returns a length, so its result is read by length and not as a terminated
 * string.
 */
#include "FloatFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace meshbridge;

namespace {

// A non-zero magnitude as 0.Digits x 10^Exponent, Digits without trailing zeros.
struct TDecimal {
  // 1234.5 is Digits "12345" with Exponent 4, and 0.00015 is Digits "15" with Exponent -3.
  std::string Digits;
  int Exponent = 0;

  // Compares Digits as text, so "15" and "150" with the same Exponent count as different although
  // the numbers are equal. Whoever fills a TDecimal for comparison must drop the trailing zeros
  // first.
  bool operator==(const TDecimal&) const = default;
};

// Empty text is refused, which lets callers use front() or back() right after this test in the
// same condition.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads a text written for a non-zero value, accepting only the exact shape the format allows:
// fixed notation for -3 <= E <= 15, exponent notation otherwise, no superfluous zeros.
std::optional<TDecimal> ReadWritten(std::string_view text) {
  // The sign is dropped without being reported. The caller compares the negative text with "-"
  // plus the positive one instead.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  TDecimal result;
  const std::size_t e = text.find('E');
  if (e != std::string_view::npos) {
    std::string_view mantissa = text.substr(0, e);
    std::string_view exponent = text.substr(e + 1);
    // A mantissa starting with 0 is refused, since exponent notation has exactly one non-zero
    // digit before the point.
    if (mantissa.empty() || mantissa[0] < '1' || mantissa[0] > '9') return std::nullopt;
    result.Digits = mantissa.substr(0, 1);
    if (mantissa.size() > 1) {
      // A mantissa such as "1." gives an empty fraction here, which AllDigits refuses before
      // back() is reached.
      const std::string_view fraction = mantissa.substr(2);
      if (mantissa[1] != '.' || !AllDigits(fraction) || fraction.back() == '0') return std::nullopt;
      result.Digits += fraction;
    }
    // Only a minus is taken off, so an exponent written with a plus fails the digit test below.
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (negative) exponent.remove_prefix(1);
    // Refuses padded exponents such as "E05" as well as "E0". The limit of three digits also keeps
    // atoi within int.
    if (!AllDigits(exponent) || exponent.front() == '0' || exponent.size() > 3) return std::nullopt;
    const int magnitude = std::atoi(std::string(exponent).c_str());
    // Moving the point before the first digit adds one: "1.2345E-5" becomes 0.12345 x 10^-4.
    result.Exponent = (negative ? -magnitude : magnitude) + 1;
    // A value in the fixed range must not come in exponent notation: "1E14" has Exponent 15 and is
    // refused, "1E15" has 16 and is accepted.
    if (result.Exponent >= -3 && result.Exponent <= 15) return std::nullopt;
  } else {
    const std::size_t point = text.find('.');
    // Without a point the position is npos, and substr then takes the whole text as the integer
    // part.
    const std::string_view integer = text.substr(0, point);
    std::string_view fraction;
    if (point != std::string_view::npos) {
      fraction = text.substr(point + 1);
      if (!AllDigits(fraction) || fraction.back() == '0') return std::nullopt;
    }
    if (!AllDigits(integer)) return std::nullopt;
    if (integer == "0") {
      // The zeros after the point give the exponent: "0.00015" has three, hence Exponent -3 and
      // Digits "15". Four zeros would need exponent notation. A plain "0" has no fraction, finds
      // npos and is refused, because zero has no TDecimal form.
      const std::size_t zeros = fraction.find_first_not_of('0');
      if (zeros == std::string_view::npos || zeros > 3) return std::nullopt;
      result.Exponent = -static_cast<int>(zeros);
      result.Digits = fraction.substr(zeros);
    } else {
      if (integer.front() == '0' || integer.size() > 15) return std::nullopt;
      result.Exponent = static_cast<int>(integer.size());
      result.Digits = std::string(integer) + std::string(fraction);
      // "100" keeps Exponent 3 but its Digits shrink to "1". The first digit is not zero here, so
      // the search finds something to keep.
      result.Digits.erase(result.Digits.find_last_not_of('0') + 1);
    }
  }
  // Counted after the zeros are stripped, so the limit applies to significant digits, whichever
  // notation was used.
  if (result.Digits.size() > 15) return std::nullopt;
  return result;
}

// Digits and exponent of a scientific printf text "d.ddd...e+XX".
TDecimal FromScientific(const char* text) {
  TDecimal result;
  // The text must contain an 'e', which holds for finite values only; ManyDoubles filters out the
  // others.
  const char* e = std::strchr(text, 'e');
  // Skips the point at index 1. Trailing zeros stay, because Expected15 relies on the full digit
  // count and strips them itself.
  result.Digits = std::string(1, text[0]) + std::string(text + 2, e);
  result.Exponent = std::atoi(e + 1) + 1;
  return result;
}

// |value| to 15 significant digits as the format rounds it. printf rounds the exact value once,
// correctly; the format first rounds to 18 digits and then rounds the sixteenth digit half up. The two
// can only differ when the 18-digit rounding ends in 500, where half up on it decides.
TDecimal Expected15(double value) {
  char text18[64];
  char text15[64];
  // One digit before the point and 17 after it make 18 significant digits; the next line gives 15
  // in the same way.
  std::snprintf(text18, sizeof text18, "%.17e", std::fabs(value));
  std::snprintf(text15, sizeof text15, "%.14e", std::fabs(value));
  const TDecimal digits18 = FromScientific(text18);
  TDecimal result = FromScientific(text15);
  // The last three of the 18 digits. For 5.7362155457953249992 the 18 digits are 573621554579532
  // followed by 500, so the result ends in 533, while printf with 15 digits ends in 532.
  if (digits18.Digits.substr(15) == "500") {
    // The exponent is taken from the 18-digit text together with the digits, as the 15-digit
    // rounding may already have carried into the next power of ten.
    result = digits18;
    result.Digits.resize(15);
    // Adds one to the fifteenth digit by hand, turning each trailing 9 into 0 until a digit can
    // take the carry.
    int i = 14;
    while (i >= 0 && result.Digits[i] == '9') result.Digits[i--] = '0';
    if (i >= 0) {
      ++result.Digits[i];
    } else {
      // All fifteen digits were 9: 0.999... x 10^E becomes 0.1 x 10^(E+1).
      result.Digits = "1";
      ++result.Exponent;
    }
  }
  result.Digits.erase(result.Digits.find_last_not_of('0') + 1);
  return result;
}

// A text for a failure message, with bytes that are not printable shown as \xNN.
std::string Shown(std::string_view text) {
  std::string shown = "\"";
  for (const char c : text) {
    if (c >= ' ' && c <= '~') {
      shown += c;
    } else {
      char escaped[8];
      // Without the cast, a byte from 0x80 up could be sign-extended and print as eight hex
      // digits, too many for the buffer. With it the text is four characters and a terminator.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      shown += escaped;
    }
  }
  return shown + "\"";
}

std::string AsScientific(const TDecimal& decimal) {
  // Gives a text strtod can read, such as "0.15e-3" for 0.00015.
  return "0." + decimal.Digits + "e" + std::to_string(decimal.Exponent);
}

// Doubles of every kind: random bit patterns over the whole range, random values around the
// notation limits, values of few digits, integers of 15 to 17 digits, subnormals, powers of ten and
// their neighbours.
std::vector<double> ManyDoubles() {
  // The fixed seed makes a failing value turn up again on the next run of the same build.
  std::mt19937_64 random(20240611);
  std::vector<double> values;
  auto add = [&values](double value) {
    // Random bit patterns include infinities and NaNs, and both scaling and stepping can end in
    // zero. None of these has a TDecimal form, so they are dropped here and the callers need not
    // check.
    if (std::isfinite(value) && value != 0) values.push_back(std::fabs(value));
  };
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    add(value);
  }
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  // Powers of two from -40 to 70 span roughly 1e-12 to 2e21, well past both ends of the fixed
  // range.
  std::uniform_int_distribution<int> nearLimits(-40, 70);
  for (int i = 0; i < 20000; ++i) add(std::ldexp(mantissa(random), nearLimits(random)));
  std::uniform_int_distribution<std::int64_t> integers(100000000000000, 99999999999999999);
  for (int i = 0; i < 5000; ++i) add(static_cast<double>(integers(random)));
  for (int i = 0; i < 2000; ++i) {
    // Keeping only the low 52 bits clears the sign and exponent fields, which makes the value
    // subnormal or zero.
    const std::uint64_t bits = random() & ((std::uint64_t{1} << 52) - 1);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    add(value);
  }
  // values written with at most 15 digits, as coordinates are, over the whole range
  std::uniform_int_distribution<int> digitCount(1, 15);
  // Reaches beyond what a double holds at both ends; strtod then gives zero or infinity, which add
  // drops.
  std::uniform_int_distribution<int> exponents(-330, 308);
  for (int i = 0; i < 20000; ++i) {
    std::string digits(1, static_cast<char>('1' + random() % 9));
    // The digit count is drawn once, in the loop's initializer, not on each round.
    for (const int count = digitCount(random); static_cast<int>(digits.size()) < count;)
      digits += static_cast<char>('0' + random() % 10);
    add(std::strtod((digits + "e" + std::to_string(exponents(random))).c_str(), nullptr));
  }
  for (int power = -323; power <= 308; ++power) {
    const double ten = std::strtod(("1e" + std::to_string(power)).c_str(), nullptr);
    double below = ten;
    double above = ten;
    add(ten);
    for (int step = 0; step < 3; ++step) {
      // From 1e-323, two units above zero, the second step down already reaches zero.
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, DBL_MAX);
      add(below);
      add(above);
    }
  }
  add(DBL_MAX);
  add(DBL_MIN);
  add(std::numeric_limits<double>::denorm_min());
  return values;
}

}  // namespace

TEST(FloatFormat, WritesTheGeneralNumberFormat) {
  struct TRow {
    const char* Name;
    double Value;
    // The notation follows the rounded value: 999999999999999.9 becomes "1E15", not fifteen
    // digits. Fifteen digits do not identify a double either, so the smallest normal and the
    // largest subnormal share one text.
    std::string Expected;
  };
  const std::vector<TRow> rows = {
      {"Zero", 0.0, "0"},
      {"NegativeZero", -0.0, "0"},
      {"One", 1.0, "1"},
      {"NegativeFraction", -2.5, "-2.5"},
      {"Hundred", 100.0, "100"},
      {"Fraction", 1234.5, "1234.5"},
      {"OneTenth", 0.1, "0.1"},
      {"OneThird", 1.0 / 3.0, "0.333333333333333"},
      {"TwoThirds", 2.0 / 3.0, "0.666666666666667"},
      {"InverseRootOfTwo", std::sqrt(0.5), "0.707106781186548"},
      {"SmallestFixed", 0.0001, "0.0001"},
      {"SmallFixed", 0.00015, "0.00015"},
      {"SmallFixedWithAllDigits", 0.000123456789012345, "0.000123456789012345"},
      {"LargestExponentBelowFixed", 0.00001, "1E-5"},
      {"ExponentBelowFixed", 0.000012345, "1.2345E-5"},
      {"NegativeExponentBelowFixed", -1.5e-7, "-1.5E-7"},
      {"NearlyOneTenThousandthRoundsToFixed", std::nextafter(0.0001, 0.0), "0.0001"},
      {"FifteenDigitInteger", 123456789012345.0, "123456789012345"},
      {"LargestFixedPower", 1e14, "100000000000000"},
      {"FixedWithFraction", 12345678901234.56, "12345678901234.6"},
      {"SixteenDigitsRoundToFixed", 123456789012345.6, "123456789012346"},
      {"CarryIntoFifteenDigits", 99999999999999.99, "100000000000000"},
      {"SmallestExponentAboveFixed", 1e15, "1E15"},
      {"FifteenNinesAndANineRoundToAPower", 999999999999999.9, "1E15"},
      {"ExponentAboveFixed", 1.5e15, "1.5E15"},
      {"NineteenDigitInteger", 1234567890123456789.0, "1.23456789012346E18"},
      {"LargePower", 1e100, "1E100"},
      {"CarryToTen", 9.999999999999999, "10"},
      {"CarryToATenth", 0.09999999999999999, "0.1"},
      {"LargestDouble", DBL_MAX, "1.79769313486232E308"},
      {"NegativeLargestDouble", -DBL_MAX, "-1.79769313486232E308"},
      {"SmallestNormal", DBL_MIN, "2.2250738585072E-308"},
      {"LargestSubnormal", std::nextafter(DBL_MIN, 0.0), "2.2250738585072E-308"},
      {"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {"NegativeSmallestSubnormal", -std::numeric_limits<double>::denorm_min(), "-4.94065645841247E-324"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FloatToStr(row.Value), row.Expected);
  }
}

// The tie rows come after both an even and an odd digit to rule out rounding half to even, which
// would turn 1000000000000005 into 1E15.
TEST(FloatFormat, RoundsToEighteenDigitsThenTheSixteenthHalfUp) {
  struct TRow {
    const char* Name;
    double Value;
    std::string Expected;
  };
  const std::vector<TRow> rows = {
      // Exact ties on the sixteenth digit go up, whatever the fifteenth.
      {"TieAfterAnEvenDigit", 1000000000000005.0, "1.00000000000001E15"},
      {"TieAfterAnOddDigit", 1000000000000015.0, "1.00000000000002E15"},
      {"NegativeTie", -1000000000000025.0, "-1.00000000000003E15"},
      // 5.7362155457953249992...: rounded to 18 digits the tail is 500, so the value goes up.
      {"JustBelowATieGoesUp", 0x1.6f1e27ceffda8p+2, "5.73621554579533"},
      // 9.6708814854237949987...: the same, and the carry leaves a trailing zero to drop.
      {"JustBelowATieCarries", 0x1.3577dc72ec632p+3, "9.6708814854238"},
      // 0.12345678901234549695...: to 17 digits the tail would be 50, to 18 it is 497.
      {"SeventeenDigitsWouldRoundUp", 0.1234567890123455, "0.123456789012345"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FloatToStr(row.Value), row.Expected);
  }
}

TEST(FloatFormat, ExponentDoesNotDependOnTheValueWrittenBefore) {
  struct TRow {
    const char* Name;
    // Has more exponent digits than Value. A stale third digit would turn an exponent of 20 into
    // one such as 200.
    double Before;
    double Value;
    std::string Expected;
  };
  const std::vector<TRow> rows = {
      {"TwoDigitsAfterThree", 1.5e300, 1.23456789012345e20, "1.23456789012345E20"},
      {"NegativeTwoDigitsAfterThree", -4.94065645841247e-324, -1.2e20, "-1.2E20"},
      {"TwoDigitsAfterNegativeThree", 2.2250738585072e-308, 1.23456789012345e-20, "1.23456789012345E-20"},
      {"OneDigitAfterThree", DBL_MAX, 1e15, "1E15"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // Writing a longer exponent first leaves its digits in memory that the next call may reuse.
    FloatToStr(row.Before);
    EXPECT_EQ(FloatToStr(row.Value), row.Expected);
    char before[kMaxFloatTextLength];
    FormatFloat(row.Before, before);
    char buffer[kMaxFloatTextLength];
    // The cap keeps the view below inside the buffer if a wrong length comes back, so the test
    // fails on the comparison instead of reading past the end.
    const std::size_t length = std::min(FormatFloat(row.Value, buffer), sizeof buffer);
    EXPECT_EQ(std::string_view(buffer, length), row.Expected);
  }
}

TEST(FloatFormat, ManyValuesReadBackAsTheirFifteenDigitRounding) {
  constexpr std::size_t kGuard = 16;
  int failures = 0;
  for (const double value : ManyDoubles()) {
    const std::string text = FloatToStr(value);
    const TDecimal expected = Expected15(value);
    const std::optional<TDecimal> written = ReadWritten(text);
    const std::string negativeText = FloatToStr(-value);

    // The extra bytes past the longest allowed text are filled with '#'; a write beyond the limit
    // changes them and is noticed without damaging other memory.
    char buffer[kMaxFloatTextLength + kGuard];
    std::memset(buffer, '#', sizeof buffer);
    const std::size_t length = std::min(FormatFloat(value, buffer), sizeof buffer);
    const bool guardIntact = std::string_view(buffer + kMaxFloatTextLength, kGuard) == std::string(kGuard, '#');

    // The test for a parsed result comes first, since an empty optional must not be dereferenced.
    // A length capped above still exceeds kMaxFloatTextLength and so fails.
    const bool ok = written && *written == expected &&
                    std::strtod(text.c_str(), nullptr) == std::strtod(AsScientific(expected).c_str(), nullptr) &&
                    negativeText == "-" + text && text.size() <= kMaxFloatTextLength && length <= kMaxFloatTextLength &&
                    std::string_view(buffer, length) == text && guardIntact;
    if (!ok) {
      // Hexfloat shows the exact bits of the value, so it can be copied into a table row.
      ADD_FAILURE() << "value " << std::hexfloat << value << std::defaultfloat << " written as " << Shown(text)
                    << " and " << Shown(negativeText) << ", FormatFloat gave "
                    << Shown(std::string_view(buffer, length))
                    << (guardIntact ? "" : " and wrote past the longest text") << "; expected the value of "
                    << AsScientific(expected);
      // Stops after 20 failures, since one wrong rule could otherwise report tens of thousands of
      // values.
      if (++failures == 20) break;
    }
  }
}

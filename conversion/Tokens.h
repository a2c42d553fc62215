#pragma once

// Taking a line apart: fields, integers and numbers read as the OBJ text
// writes them, without throwing unless said.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace meshbridge {

// Small operations with which a line is taken apart. None throws but StrToFloat
// (EConvertError): text that is not what they expect gives an empty text, 0, no
// value or the caller's default. Texts
// are views: every operation returns a part of its argument.
//
// LeftChars, LeadingToken, TextAfterDelimiter and StrToFloat are the engine's
// documented token operations and stay for its callers, though the conversion no
// longer uses them: the reader takes fields with NextField (ObjLines.h) and reads
// numbers with FirstInteger and TextToDouble.

// At most the first count characters of text: empty for a count of 0 or below,
// the whole text when count is its length or more.
std::string_view LeftChars(std::string_view text, std::int32_t count);

// Skips leading delimiters (only a one-character delimiter can match there), then
// gives the text up to the next delimiter, or an empty text when no delimiter
// follows. LeadingToken("   1 2 ", " ") is "1"; LeadingToken("3", " ") is empty.
std::string_view LeadingToken(std::string_view text, std::string_view delimiter);

// What follows the first occurrence of delimiter; the text unchanged when it does
// not occur (an empty delimiter never does). Leading delimiters are not skipped:
// TextAfterDelimiter(" 1 2 ", " ") is "1 2 ".
std::string_view TextAfterDelimiter(std::string_view text, std::string_view delimiter);

// The value of the first run of the digits 0 to 9 in token: 0 when there is none
// or its value exceeds 2147483647. Signs play no part: "-3" gives 3, "12/5/7" 12.
inline std::int32_t FirstInteger(std::string_view token) {
  std::size_t start = 0;
  while (start < token.size() && (token[start] < '0' || token[start] > '9')) ++start;
  // leading zeros are harmless, and past ten significant digits the value is out of range
  while (start < token.size() && token[start] == '0') ++start;
  std::int64_t value = 0;
  for (std::size_t i = start; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    if (i - start == 10) return 0;
    value = value * 10 + (token[i] - '0');
  }
  return value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value) : 0;
}

// FirstInteger of a facet's field, read in one pass where the field writes its
// vertex number plainly; plain says whether it does: an optional sign and digits,
// alone or followed by "/" and the texture and normal numbers ("7", "-2", "+3",
// "7/2/5", "7//5", "7/2"). What follows the first "/" is not looked at. Any other
// field is read as FirstInteger reads it, by its first run of digits ("1e3" as 1).
inline std::int32_t CornerNumber(std::string_view field, bool& plain) {
  const std::size_t sign = !field.empty() && (field.front() == '-' || field.front() == '+') ? 1 : 0;
  std::size_t i = sign;
  while (i < field.size() && field[i] == '0') ++i;
  const std::size_t significant = i;
  std::int64_t value = 0;
  // past ten significant digits the value is out of range, and is not gathered further
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    if (i - significant < 11) value = value * 10 + (field[i] - '0');
  plain = i > sign && (i == field.size() || field[i] == '/');
  if (!plain) [[unlikely]]
    return FirstInteger(field);
  return i - significant <= 10 && value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value)
                                                                                    : 0;
}

// Reads text as a number of the form
//   spaces, [+|-], digits, [. digits], [(e|E) [+|-] digits], spaces
// where the integer part and the fraction together hold at least a digit or the
// point ("5", "5.", ".5" and "." are numbers) and an exponent may have no digits
// ("1e" is 1). The exponent's digits are read while its value is below 500; a
// digit after the one that reaches 500 makes the text invalid. The point is the
// decimal separator whatever the user's regional settings.
//
// The value is computed in the 80-bit extended format: each digit of the integer
// part and the fraction as value * 10 + digit, then the power of ten (the
// exponent less the number of fraction digits), then the sign. Returns nothing
// when the text is not of the form or its value overflows the extended format.
std::optional<long double> TryStrToFloat(std::string_view text);

// TryStrToFloat that throws EConvertError "'TEXT' is not a valid floating point
// value" where TryStrToFloat returns nothing.
long double StrToFloat(std::string_view text);

// How TextToDouble read a text.
enum class TNumberReading {
  Number,    // the whole text is a number
  Empty,     // no text: the fallback
  Filtered,  // a number once the characters no number has were dropped ("1,5" is 15)
  Fallback,  // no number even then ("nan", "1e5000"): the fallback
};

// A number read from text, never an error: the whole text as TryStrToFloat reads
// it; failing that, the text with every character but "1234567890.eE+-" dropped;
// failing that, or for an empty text, fallback. A value beyond the double range
// gives an infinity of its sign, for the caller to refuse. reading tells which.
double TextToDouble(std::string_view text, double fallback, TNumberReading& reading);
inline double TextToDouble(std::string_view text, double fallback) {
  TNumberReading reading;
  return TextToDouble(text, fallback, reading);
}

// The nearest double to value, rounding ties to even, or an infinity of value's
// sign when value lies beyond the double range.
inline double NarrowToDouble(long double value) {
  // from here on the value rounds to infinity: the largest double plus half its last place
  constexpr long double kOverflowThreshold = 0x1.fffffffffffff8p+1023L;
  constexpr double kLargest = std::numeric_limits<double>::max();
  if (std::fabs(value) > kLargest) {
    if (value >= kOverflowThreshold) return std::numeric_limits<double>::infinity();
    if (value <= -kOverflowThreshold) return -std::numeric_limits<double>::infinity();
    // short of the threshold the value rounds down to the largest double
    return value > 0 ? kLargest : -kLargest;
  }
  return static_cast<double>(value);
}

}  // namespace meshbridge

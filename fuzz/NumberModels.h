#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Slow, plain readings of numbers in text, written from the rules in Tokens.h
// and kept apart from the engine's fast code, to check it against.

namespace meshbridge::fuzzing {

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The first run of digits 0 to 9 as a number: 0 without one, and 0 when the run's
// value exceeds 2147483647 however many leading zeros it has.
inline std::int32_t FirstIntegerModel(std::string_view token) {
  std::size_t start = 0;
  while (start < token.size() && !IsAsciiDigit(token[start])) ++start;
  std::size_t end = start;
  while (end < token.size() && IsAsciiDigit(token[end])) ++end;
  std::string_view run = token.substr(start, end - start);
  while (!run.empty() && run.front() == '0') run.remove_prefix(1);
  if (run.size() > 10) return 0;
  std::uint64_t value = 0;
  for (const char digit : run) value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  return value <= 2147483647u ? static_cast<std::int32_t>(value) : 0;
}

// The parts of a text that has the form of a number:
//   spaces, [+|-], digits, [. digits], [(e|E) [+|-] digits], spaces
struct TNumberText {
  bool Negative = false;
  std::string IntegerDigits;
  std::string FractionDigits;
  bool ExponentNegative = false;
  int Exponent = 0;  // its magnitude
};

// The parts of text when it has the form, else nothing. The integer part and the
// fraction hold at least a digit or the point; the exponent's digits are read while
// its value is below 500, and a digit that would follow is not part of the form.
inline std::optional<TNumberText> ParseNumberText(std::string_view text) {
  TNumberText number;
  std::size_t i = 0;
  auto has = [&](char c) { return i < text.size() && text[i] == c; };
  auto hasDigit = [&] { return i < text.size() && IsAsciiDigit(text[i]); };

  while (has(' ')) ++i;
  if (has('+') || has('-')) number.Negative = text[i++] == '-';
  while (hasDigit()) number.IntegerDigits += text[i++];
  bool point = false;
  if (has('.')) {
    point = true;
    ++i;
    while (hasDigit()) number.FractionDigits += text[i++];
  }
  if (number.IntegerDigits.empty() && number.FractionDigits.empty() && !point) return std::nullopt;
  if (has('e') || has('E')) {
    ++i;
    if (has('+') || has('-')) number.ExponentNegative = text[i++] == '-';
    while (hasDigit()) {
      if (number.Exponent >= 500) return std::nullopt;
      number.Exponent = number.Exponent * 10 + (text[i++] - '0');
    }
  }
  while (has(' ')) ++i;
  if (i != text.size()) return std::nullopt;
  return number;
}

// The number's digits, integer part and fraction together, without leading zeros.
inline std::string SignificantDigits(const TNumberText& number) {
  const std::string digits = number.IntegerDigits + number.FractionDigits;
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// The power of ten that scales the digits read as a whole number.
inline std::int64_t DigitsPower(const TNumberText& number) {
  return (number.ExponentNegative ? -number.Exponent : number.Exponent) -
         static_cast<std::int64_t>(number.FractionDigits.size());
}

// The value in the extended format when it comes out of one rounding: at most 18
// significant digits (a whole number held exactly) scaled by a power of ten of at
// most 27 (exact as well); nothing for other numbers.
inline std::optional<long double> ExactlyRoundedValue(const TNumberText& number) {
  const std::string digits = SignificantDigits(number);
  const std::int64_t power = DigitsPower(number);
  if (digits.size() > 18 || power < -27 || power > 27) return std::nullopt;
  std::uint64_t whole = 0;
  for (const char digit : digits) whole = whole * 10 + static_cast<std::uint64_t>(digit - '0');
  long double scale = 1;
  for (std::int64_t k = 0; k < (power < 0 ? -power : power); ++k) scale *= 10;
  long double value = static_cast<long double>(whole);
  value = power < 0 ? value / scale : value * scale;
  return number.Negative ? -value : value;
}

}  // namespace meshbridge::fuzzing

#include "FloatFormat.h"

#include <cassert>
#include <charconv>
#include <cmath>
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

// The digits of magnitude rounded to 15 significant digits as the format rounds
// them, without trailing zeros; returns their number and sets exponent as above.
int FifteenDigits(double magnitude, char* digits, int& exponent) {
  char text[40];
  // the shortest digits that read back as the value: when there are at most 15 of
  // them, the value lies within 0.12 of a unit in the fifteenth place from them
  // (a subnormal value has fewer bits, so this holds for normal values only), and
  // rounding it to 18 digits and then to 15 gives those same digits
  auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  assert(result.ec == std::errc());
  char shortest[kRoundedDigits + 1];
  const int shortestCount = ReadScientific(text, result.ptr, shortest, exponent);
  if (shortestCount <= kShownDigits && magnitude >= std::numeric_limits<double>::min()) {
    for (int i = 0; i < shortestCount; ++i) digits[i] = shortest[i];
    return shortestCount;
  }

  // the magnitude rounded exactly to 18 significant digits
  result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kRoundedDigits - 1);
  assert(result.ec == std::errc());
  char rounded[kRoundedDigits];
  ReadScientific(text, result.ptr, rounded, exponent);

  // cut to 15 digits: a sixteenth digit of 5 or more rounds up, carrying as far as needed
  for (int i = 0; i < kShownDigits; ++i) digits[i] = rounded[i];
  int count = kShownDigits;
  if (rounded[kShownDigits] >= '5') {
    int i = kShownDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      count = 1;
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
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

#include "FloatFormat.h"

#include <cassert>
#include <charconv>
#include <cmath>

namespace meshbridge {

namespace {

constexpr int kRoundedDigits = 18;
constexpr int kShownDigits = 15;

}  // namespace

std::size_t FormatFloat(double value, char* text) {
  assert(std::isfinite(value));
  char* out = text;
  if (value == 0) {
    *out++ = '0';
    return 1;
  }
  if (std::signbit(value)) *out++ = '-';

  // "d.ddddddddddddddddde+XX": the magnitude rounded exactly to 18 significant digits
  char scientific[40];
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                    std::chars_format::scientific, kRoundedDigits - 1);
  assert(result.ec == std::errc());
  char digits[kRoundedDigits];
  digits[0] = scientific[0];
  for (int i = 1; i < kRoundedDigits; ++i) digits[i] = scientific[i + 1];
  const char* exponentText = scientific + kRoundedDigits + 2;  // past "e", at the exponent's sign
  int exponent = 0;
  for (const char* digit = exponentText + 1; digit < result.ptr; ++digit) exponent = exponent * 10 + (*digit - '0');
  if (*exponentText == '-') exponent = -exponent;
  ++exponent;  // value = 0.d1d2... x 10^exponent

  // cut to 15 digits: a sixteenth digit of 5 or more rounds up, carrying as far as needed
  int count = kShownDigits;
  if (digits[kShownDigits] >= '5') {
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

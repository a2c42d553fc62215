#pragma once

// A double as the STL text writes it: 15 significant digits, the point as the
// separator, fixed or exponent notation as the engine has always written them.

#include <cstddef>
#include <string>

namespace meshbridge {

// The longest text FormatFloat writes, "-1.23456789012345E-308" and the like.
inline constexpr std::size_t kMaxFloatTextLength = 24;

// Writes value, a finite number, in the general number format with 15 significant digits and
// returns the number of characters written to text (at most kMaxFloatTextLength).
//
// Zero of either sign is "0". Otherwise the magnitude is rounded to 18 significant
// digits, then cut to 15, a sixteenth digit of 5 or more rounding up; trailing
// zeros are dropped. With the digits d1..dn and the exponent E for which the value
// is 0.d1..dn x 10^E: fixed notation when -3 <= E <= 15 ("0.0001", "1234.5",
// "100"), else d1[.d2..dn]E[-]|E-1| ("1E-5", "1.2345E-5", "1E15"). The decimal
// separator is always the point; there is no grouping and no plus sign.
std::size_t FormatFloat(double value, char* text);

// FormatFloat into a string: the engine's documented form of a number's text. The
// writers format in place with FormatFloat; tests and other callers use this.
inline std::string FloatToStr(double value) {
  char text[kMaxFloatTextLength];
  return std::string(text, FormatFloat(value, text));
}

}  // namespace meshbridge

// the number readers and writer against slow models of their rules in Tokens.h and FloatFormat.h

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FloatFormat.h"
#include "FuzzSupport.h"
#include "NumberModels.h"
#include "Tokens.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::fuzzing;

template <class T>
bool SameBits(T a, T b) {
  // an extended number has six bytes of padding: compare the ten that hold it
  return std::memcmp(&a, &b, sizeof a == 16 ? 10 : sizeof a) == 0;
}

void CheckTryStrToFloat(std::string_view text) {
  const std::optional<TNumberText> number = ParseNumberText(text);
  const std::optional<long double> value = TryStrToFloat(text);
  if (!number) {
    MESHBRIDGE_REQUIRE(!value);
    return;
  }
  if (const auto exact = ExactlyRoundedValue(*number)) {
    MESHBRIDGE_REQUIRE(value && SameBits(*value, *exact));
    return;
  }
  const std::string digits = SignificantDigits(*number);
  if (digits.empty()) {
    MESHBRIDGE_REQUIRE(value && *value == 0 && std::signbit(*value) == number->Negative);
    return;
  }
  // the value lies in [10^magnitude, 10^(magnitude + 1)); the extended range ends near 1.19E4932
  const std::int64_t power = DigitsPower(*number);
  const std::int64_t magnitude = static_cast<std::int64_t>(digits.size()) - 1 + power;
  if (magnitude >= 4933) MESHBRIDGE_REQUIRE(!value);
  if (magnitude <= 4931 && digits.size() <= 4931) MESHBRIDGE_REQUIRE(value);
  if (!value) return;
  MESHBRIDGE_REQUIRE(std::isfinite(*value) && std::signbit(*value) == number->Negative);

  // away from both ends of the range, a few roundings from the correctly rounded value
  if (magnitude < -4900 || magnitude > 4900 || power < -4900) return;
  const std::string plain = (number->Negative ? "-" : "") + number->IntegerDigits + "." + number->FractionDigits + "e" +
                            (number->ExponentNegative ? "-" : "") + std::to_string(number->Exponent);
  const long double nearest = std::strtold(plain.c_str(), nullptr);
  MESHBRIDGE_REQUIRE(std::fabs(*value - nearest) <= 1e-14L * std::fabs(nearest));
}

// the text with every character but "1234567890.eE+-" dropped
std::string NumberCharacters(std::string_view text) {
  std::string kept;
  for (const char c : text)
    if (std::string_view("1234567890.eE+-").find(c) != std::string_view::npos) kept += c;
  return kept;
}

double CheckTextToDouble(std::string_view text) {
  constexpr double kFallback = 7.25;
  double read = 0;
  try {
    read = TextToDouble(text, kFallback);
  } catch (...) {
    Fail(__FILE__, __LINE__, "TextToDouble threw");
  }
  MESHBRIDGE_REQUIRE(!std::isnan(read));
  std::optional<long double> value = text.empty() ? std::nullopt : TryStrToFloat(text);
  if (!value && !text.empty()) value = TryStrToFloat(NumberCharacters(text));
  MESHBRIDGE_REQUIRE(SameBits(read, value ? NarrowToDouble(*value) : kFallback));

  if (value) {
    // the nearest double, or an infinity from the largest double plus half its last place on
    constexpr long double kOverflowThreshold = 0x1.fffffffffffff8p+1023L;
    MESHBRIDGE_REQUIRE(std::isinf(read) == (std::fabs(*value) >= kOverflowThreshold));
    if (!std::isinf(read) && std::fabs(read) != std::numeric_limits<double>::max()) {
      const long double error = std::fabs(*value - read);
      const double below = std::nextafter(read, -INFINITY), above = std::nextafter(read, INFINITY);
      MESHBRIDGE_REQUIRE(error <= std::fabs(*value - below) && error <= std::fabs(*value - above));
    }
  }
  return read;
}

// the digits of value's decimal expansion, all of them, and the exponent of the first
std::string ExactDigits(double value, int& exponent) {
  char text[800];
  std::snprintf(text, sizeof text, "%.780e", std::fabs(value));
  std::string digits(1, text[0]);
  const char* at = text + 2;
  while (*at != 'e') digits += *at++;
  exponent = std::atoi(at + 1);
  return digits;
}

// the first count digits, one last place higher when up, carrying into a new first digit
std::string KeepDigits(std::string_view digits, std::size_t count, bool up, int& exponent) {
  std::string kept(digits.substr(0, count));
  if (!up) return kept;
  std::size_t i = count;
  while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
  if (i == 0) {
    kept.insert(0, "1");
    kept.pop_back();
    ++exponent;
  } else {
    ++kept[i - 1];
  }
  return kept;
}

// the text of a number 0.digits x 10^exponent in FormatFloat's notation
std::string Notation(bool negative, std::string digits, int exponent) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text = negative ? "-" : "";
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) return text + "0." + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
    const auto whole = static_cast<std::size_t>(exponent);
    if (digits.size() <= whole) return text + digits + std::string(whole - digits.size(), '0');
    return text + digits.substr(0, whole) + "." + digits.substr(whole);
  }
  text += digits[0];
  if (digits.size() > 1) text += "." + digits.substr(1);
  return text + "E" + std::to_string(exponent - 1);
}

// true when text is written as FormatFloat writes a non-zero number, whatever its value
bool HasFloatNotation(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  const std::size_t e = text.find('E');
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : mantissa.substr(point + 1);
  auto allDigits = [](std::string_view part) { return part.find_first_not_of("0123456789") == std::string_view::npos; };
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction)) return false;
  if (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0')) return false;
  if (e != std::string_view::npos) {
    std::string_view power = text.substr(e + 1);
    if (power.starts_with('-')) power.remove_prefix(1);
    if (power.empty() || power[0] == '0' || !allDigits(power) || power.size() > 3) return false;
    const int shown = std::atoi(std::string(text.substr(e + 1)).c_str());
    // exponent notation only where fixed notation is not used
    return whole.size() == 1 && whole[0] != '0' && 1 + fraction.size() <= 15 && (shown >= 15 || shown <= -5);
  }
  if (whole == "0") {
    const std::size_t zeros = fraction.find_first_not_of('0');
    return zeros != std::string_view::npos && zeros <= 3 && fraction.size() - zeros <= 15;
  }
  return whole[0] != '0' && whole.size() + fraction.size() <= 15;
}

void CheckFormatFloat(double value) {
  if (!std::isfinite(value)) return;
  // exactly the promised room, on the heap, so that a longer text is caught
  const auto text = std::make_unique<char[]>(kMaxFloatTextLength);
  const std::size_t length = FormatFloat(value, text.get());
  MESHBRIDGE_REQUIRE(length <= kMaxFloatTextLength);
  const std::string written(text.get(), length);
  if (value == 0) {
    MESHBRIDGE_REQUIRE(written == "0");
    return;
  }
  MESHBRIDGE_REQUIRE(HasFloatNotation(written));

  // rounded to 18 digits, an exact half either way, then cut to 15 with a sixteenth digit of 5 rounding up
  int exponent = 0;
  const std::string exact = ExactDigits(value, exponent);
  const std::string_view rest = std::string_view(exact).substr(18);
  const bool half = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos;
  const bool above = rest[0] > '5' || (rest[0] == '5' && !half);
  bool matches = false;
  bool halfAt16 = false;
  for (const bool up : {above || half, above}) {
    int shownExponent = exponent + 1;
    const std::string rounded = KeepDigits(exact, 18, up, shownExponent);
    halfAt16 = halfAt16 || rounded.substr(15) == "500";
    const std::string shown = KeepDigits(rounded, 15, rounded[15] >= '5', shownExponent);
    matches = matches || written == Notation(std::signbit(value), shown, shownExponent);
  }
  MESHBRIDGE_REQUIRE(matches);

  // the same number as printf's correctly rounded 15 digits, but where the rule rounds a half up
  char nearest[40];
  std::snprintf(nearest, sizeof nearest, "%.14e", value);
  MESHBRIDGE_REQUIRE(half || halfAt16 || std::strtod(written.c_str(), nullptr) == std::strtod(nearest, nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MESHBRIDGE_REQUIRE(FirstInteger(text) == FirstIntegerModel(text));
  CheckTryStrToFloat(text);
  CheckFormatFloat(CheckTextToDouble(text));
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    CheckFormatFloat(value);
  }
  return 0;
}

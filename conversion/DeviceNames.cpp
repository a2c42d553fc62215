#include "DeviceNames.h"

#include <algorithm>

namespace meshbridge {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view text, std::string_view upper) {
  return std::ranges::equal(text, upper, [](char a, char b) { return AsciiUpper(a) == b; });
}

// whether text is a device's name, in any case
bool IsDevice(std::string_view text) {
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"})
    if (SameIgnoringCase(text, device)) return true;
  if (text.size() < 4 || !(SameIgnoringCase(text.substr(0, 3), "COM") || SameIgnoringCase(text.substr(0, 3), "LPT")))
    return false;
  // a port's number: 1 to 9, or the superscript digits of Latin-1, which Windows counts as digits too
  const std::string_view number = text.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" || number == "\u00B2" ||
         number == "\u00B3";
}

}  // namespace

bool IsDisguisedDeviceName(std::string_view name) {
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return false;
  // the last part, after the folders and a drive
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos)
    name.remove_prefix(separator + 1);
  else if (name.size() >= 2 && name[1] == ':' && AsciiUpper(name[0]) >= 'A' && AsciiUpper(name[0]) <= 'Z')
    name.remove_prefix(2);

  std::string_view own = name;
  if (own.ends_with(':')) own.remove_suffix(1);
  if (IsDevice(own)) return false;

  // as Windows reads it: without the dots and spaces at its end, up to its first
  // dot or colon, without the spaces before that
  name = name.substr(0, name.find_last_not_of(". ") + 1);
  name = name.substr(0, name.find_first_of(".:"));
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  return IsDevice(name);
}

}  // namespace meshbridge

// The program's own category of errors: the reasons of its own and, on Windows,
// the system's errors that no errno value names.

#include <cstdint>
#include <string>
#include <system_error>

#include "Platform.h"

namespace meshbridge {

namespace {

#if defined(_WIN32)
// A Windows error is kept as kWindowsErrorBase + its number, above the reasons
// of the program's own.
constexpr std::uint32_t kWindowsErrorBase = 1 << 20;
#endif

class TErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "meshbridge"; }

  std::string message(int value) const override {
    switch (static_cast<TOwnError>(value)) {
      case TOwnError::InvalidFileName:
        return "Invalid file name";
      case TOwnError::DeviceName:
        return "The name is that of a Windows device";
    }
#if defined(_WIN32)
    return WindowsErrorText(static_cast<std::uint32_t>(value) - kWindowsErrorBase);
#else
    return "Unknown error " + std::to_string(value);
#endif
  }
};

}  // namespace

const std::error_category& ErrorCategory() {
  static const TErrorCategory category;
  return category;
}

std::error_code MakeError(TOwnError reason) { return {static_cast<int>(reason), ErrorCategory()}; }

#if defined(_WIN32)
std::error_code WindowsError(std::uint32_t systemError) {
  // a number beyond int's range wraps around, and back again in message()
  return {static_cast<int>(kWindowsErrorBase + systemError), ErrorCategory()};
}
#endif

}  // namespace meshbridge

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "Errors.h"
#include "Platform.h"

namespace {

using namespace meshbridge;

// The reasons the messages give, which scripts read: the program's own with its
// own texts, the errno values with the system's. An error of the program's own
// is none of the errno values, also where its number is one's (EPERM is 1,
// ENOENT 2).
TEST(PlatformError, ReasonsKeepTheirTexts) {
  struct TRow {
    const char* Name;
    std::error_code Error;
    std::string Text;
    // the errno value it stands for, none for the program's own
    std::optional<std::errc> Same;
  };
  const TRow rows[] = {
    {"a name Windows refuses", MakeError(TOwnError::InvalidFileName), "Invalid file name", std::nullopt},
    {"a device's name", MakeError(TOwnError::DeviceName), "The name is that of a Windows device", std::nullopt},
    {"EPERM", std::error_code(EPERM, std::generic_category()), "Operation not permitted",
     std::errc::operation_not_permitted},
    {"ENOENT", std::error_code(ENOENT, std::generic_category()), "No such file or directory",
     std::errc::no_such_file_or_directory},
    {"EISDIR", std::error_code(EISDIR, std::generic_category()), "Is a directory", std::errc::is_a_directory},
    {"EACCES", std::error_code(EACCES, std::generic_category()), "Permission denied", std::errc::permission_denied},
    {"EEXIST", std::error_code(EEXIST, std::generic_category()), "File exists", std::errc::file_exists},
    {"ENOSPC", std::error_code(ENOSPC, std::generic_category()), "No space left on device",
     std::errc::no_space_on_device},
#if defined(_WIN32)
    // a number the system has no text for, given back whole
    {"a Windows error without a text", WindowsError(0x20000001), "System error 536870913", std::nullopt},
#endif
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_TRUE(row.Error);
    EXPECT_EQ(row.Error.message(), row.Text);
    EXPECT_EQ(SystemReason(row.Error), row.Text);
    EXPECT_EQ(EFOpenError("Cannot open file", "/in.obj", row.Error).Reason(), row.Text);
    for (const TRow& other : rows) {
      if (!other.Same) continue;
      EXPECT_EQ(row.Error == *other.Same, row.Same == other.Same) << other.Name;
    }
  }
}

}  // namespace

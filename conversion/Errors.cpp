#include "Errors.h"

#include <filesystem>
#include <system_error>

namespace meshbridge {

DynArrayOutOfRange::DynArrayOutOfRange(std::int64_t index, std::int64_t length, const std::string& message)
    : Exception(message), index_(index), length_(length) {}

DynArrayOutOfRange::DynArrayOutOfRange(std::int64_t index, std::int64_t length)
    : DynArrayOutOfRange(
          index, length,
          "Index " + std::to_string(index) + " is outside a table of " + std::to_string(length) + " elements") {}

namespace {

// `Cannot open file "PATH". REASON` and the like, with the path made absolute
std::string FileErrorMessage(std::string_view what, std::string_view fileName, std::string_view reason) {
  std::string path(fileName);
  std::error_code error;
  // the name is UTF-8, which a path reads from char8_t on every system (from char on Windows it
  // would read the ANSI code page)
  const std::filesystem::path absolute = std::filesystem::absolute(std::u8string(path.begin(), path.end()), error);
  if (!path.empty() && !error) {
    const std::u8string normal = absolute.lexically_normal().u8string();
    path.assign(normal.begin(), normal.end());
  }
  return std::string(what) + " \"" + path + "\". " + std::string(reason);
}

}  // namespace

std::string SystemReason(std::error_code error) {
  std::string reason = error.message();
  reason.erase(reason.find_last_not_of(" \r\n.") + 1);
  return reason;
}

EFileError::EFileError(std::string_view what, const std::string& fileName, const std::string& reason)
    : Exception(FileErrorMessage(what, fileName, reason)), fileName_(fileName), reason_(reason) {}

EFileError::EFileError(std::string_view what, const std::string& fileName, std::error_code error)
    : EFileError(what, fileName, SystemReason(error)) {}

}  // namespace meshbridge

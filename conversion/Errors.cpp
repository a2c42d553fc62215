#include "Errors.h"

#include <cstring>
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

std::string AbsoluteName(std::string_view fileName) {
  if (fileName.empty()) return {};
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(fileName), error);
  if (error) return std::string(fileName);
  return absolute.lexically_normal().string();
}

}  // namespace

std::string SystemReason(int errorNumber) {
  std::string reason = std::system_category().message(errorNumber);
  while (!reason.empty() &&
         (reason.back() == ' ' || reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}

EFileError::EFileError(std::string_view what, const std::string& fileName, const std::string& reason)
    : Exception(FileErrorMessage(what, fileName, reason)), fileName_(fileName), reason_(reason) {}

EFileError::EFileError(std::string_view what, const std::string& fileName, int errorNumber)
    : EFileError(what, fileName, SystemReason(errorNumber)) {}

std::string FileErrorMessage(std::string_view what, std::string_view fileName, std::string_view reason) {
  std::string message(what);
  message += " \"";
  message += AbsoluteName(fileName);
  message += "\". ";
  message += reason;
  return message;
}

}  // namespace meshbridge

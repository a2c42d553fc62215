#pragma once

// The errors that end a run, each with a message written for the user, and the
// file and reason where one is at fault.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace meshbridge {

// Every error that ends a conversion run derives from Exception. Its message is
// written for the user: the window shows it in the error box, the command line
// prints it.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file cannot be opened, read, created or written. The message names the
// file, its path made absolute, and gives the reason: `Cannot open file "PATH".
// REASON`; the name as given and the reason are kept apart for a host that
// words its errors otherwise.
class EFileError : public Exception {
 public:
  EFileError(std::string_view what, const std::string& fileName, const std::string& reason);
  // the reason is the text of error (SystemReason)
  EFileError(std::string_view what, const std::string& fileName, std::error_code error);

  const std::string& FileName() const { return fileName_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string fileName_;
  std::string reason_;
};

// How a message names the input or the output file when the user gave it no
// name, where it would name the file: "STL file (no name): No such file or
// directory".
inline constexpr std::string_view kUnnamedInput = "OBJ file (no name)";
inline constexpr std::string_view kUnnamedOutput = "STL file (no name)";

// The input file exists but cannot be opened or read.
class EFOpenError : public EFileError {
 public:
  using EFileError::EFileError;
};

// The output file cannot be created at the name the user gave.
class EFCreateError : public EFileError {
 public:
  using EFileError::EFileError;
};

// Writing or closing the output file failed part-way, for instance on a full
// disk: `Stream write error on "PATH". REASON`.
class EWriteError : public EFileError {
 public:
  EWriteError(const std::string& fileName, std::error_code error)
      : EFileError("Stream write error on", fileName, error) {}
};

// The input file begins with a byte-order mark and the rest is not in that encoding.
class EEncodingError : public Exception {
 public:
  EEncodingError() : Exception("No mapping for the Unicode character exists in the target multi-byte code page") {}
};

// The user asked the run to stop. The run ends quietly on it, as a failure
// without an error box.
class ECancelled : public Exception {
 public:
  ECancelled() : Exception("Conversion Cancelled") {}
};

// Memory ran out during the run.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// A number too large for the format it must be stored in: a coordinate beyond
// the double range, a binary STL value beyond the single-precision range, or an
// intermediate result of a facet normal beyond the double range.
class EOverflow : public Exception {
 public:
  EOverflow() : Exception("Floating point overflow") {}
  // the same error with where it was met: "Floating point overflow in ..."
  explicit EOverflow(const std::string& message) : Exception(message) {}
};

// A text is not a number. Thrown by StrToFloat; TextToDouble reads with
// TryStrToFloat and throws nothing.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A count too large for the mesh tables or the binary STL triangle count.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// An element access outside a mesh table. Carries the index and the table's length.
class DynArrayOutOfRange : public Exception {
 public:
  DynArrayOutOfRange(std::int64_t index, std::int64_t length, const std::string& message);
  DynArrayOutOfRange(std::int64_t index, std::int64_t length);

  std::int64_t Index() const { return index_; }
  std::int64_t Length() const { return length_; }

 private:
  std::int64_t index_;
  std::int64_t length_;
};

// The text of an error the system or the platform layer gave (Platform.h),
// without trailing spaces, line breaks and periods.
std::string SystemReason(std::error_code error);

}  // namespace meshbridge

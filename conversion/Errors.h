#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace meshbridge {

// Every error that ends a conversion run derives from Exception. Its message is
// written for the user: the window shows it in the error box, the command line
// prints it.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The input file exists but cannot be opened or read.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// The output file cannot be created at the name the user gave.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// Writing or closing the output file failed part-way, for instance on a full disk.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
};

// The input file begins with a byte-order mark and the rest is not in that encoding.
class EEncodingError : public Exception {
 public:
  EEncodingError() : Exception("No mapping for the Unicode character exists in the target multi-byte code page") {}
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
};

// A text is not a number. Raised by StrToFloat; TextToDouble always catches it.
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

// The message of a file error: `Cannot open file "PATH". REASON` and the like,
// with the path made absolute and the reason taken from the system's text for
// errorNumber (trailing spaces, line breaks and periods removed).
std::string FileErrorMessage(std::string_view what, std::string_view fileName, int errorNumber);
// The same with a reason of the program's own.
std::string FileErrorMessage(std::string_view what, std::string_view fileName, std::string_view reason);

}  // namespace meshbridge

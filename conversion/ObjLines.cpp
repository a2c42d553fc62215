#include "ObjLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Errors.h"

namespace meshbridge {

namespace {

// true when bytes is well-formed UTF-8: no stray continuation bytes, no
// over-long forms, no surrogates, nothing above U+10FFFF
bool IsValidUtf8(const unsigned char* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// decodes UTF-16 code units from source into one byte per character at target; target
// may be source itself, since it never runs ahead of the reading
std::size_t NarrowUtf16(const unsigned char* source, std::size_t size, bool bigEndian, char* target) {
  const std::size_t units = size / 2;  // a last odd byte is ignored
  auto unitAt = [&](std::size_t i) {
    const unsigned first = source[2 * i], second = source[2 * i + 1];
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  std::size_t length = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned unit = unitAt(i);
    // a surrogate pair is one character
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) ++i;
    target[length++] = unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return length;
}

}  // namespace

TObjLines::TObjLines(TLargeBlock storage, std::size_t size) : storage_(std::move(storage)) {
  char* const bytes = storage_.Data();
  const auto* const raw = reinterpret_cast<const unsigned char*>(bytes);
  const char* text = bytes;
  std::size_t length = size;
  if (size >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) {
    if (!IsValidUtf8(raw + 3, size - 3)) throw EEncodingError();
    text = bytes + 3;
    length = size - 3;
  } else if (size >= 2 && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF))) {
    if (size == 3) throw EEncodingError();
    length = NarrowUtf16(raw + 2, size - 2, raw[0] == 0xFE, bytes);
  }
  // the first U+0000 ends the text
  if (const void* nul = std::memchr(text, '\0', length)) length = static_cast<const char*>(nul) - text;
  text_ = text;
  size_ = length;
  for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '\r', text + length - at))); ++at) {
    if (at + 1 == text + length || at[1] != '\n') {
      carriageReturnsPaired_ = false;
      break;
    }
  }
  TLineCursor lines = Lines();
  for (; !lines.AtEnd(); lines.Next()) ++lineCount_;
}

TObjLines TObjLines::FromBytes(std::string_view bytes) {
  TLargeBlock storage(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(storage.Data(), bytes.data(), bytes.size());
  return TObjLines(std::move(storage), bytes.size());
}

namespace {

// closes a descriptor however the load ends
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~TFileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

TObjLines LoadFromFile(const std::string& fileName) {
  auto openError = [&](int errorNumber) {
    return EFOpenError(FileErrorMessage("Cannot open file", fileName, errorNumber));
  };

  TFileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) throw openError(errno);
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) throw openError(errno);
  if (S_ISDIR(status.st_mode)) throw openError(EISDIR);

  // one byte more than the size, so that a file that grew since is noticed and read whole
  const std::size_t capacity = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 64 * 1024;
  TLargeBlock storage(capacity);
  std::size_t size = 0;
  for (;;) {
    if (size == storage.Size()) {
      TLargeBlock larger(storage.Size() * 2);
      std::memcpy(larger.Data(), storage.Data(), size);
      storage = std::move(larger);
    }
    const ssize_t got = ::read(file.Get(), storage.Data() + size, storage.Size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw openError(errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  return TObjLines(std::move(storage), size);
}

}  // namespace meshbridge

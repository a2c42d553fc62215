#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "LargeMemory.h"

namespace meshbridge {

// The input file's text and its lines.
//
// The bytes are decoded by their leading mark: EF BB BF is UTF-8 (checked
// strictly), FF FE is UTF-16 little-endian, FE FF UTF-16 big-endian (a last odd
// byte is ignored); without a mark the bytes are the text. The mark is not part
// of the text. The text ends at its first U+0000 character, without an error.
//
// Every ASCII character keeps its code. A UTF-16 character outside ASCII becomes
// "?" and UTF-8 text keeps its bytes: the reader examines only ASCII characters,
// and both forms are equally "other characters" to it.
//
// Lines: CR LF, a lone CR and a lone LF each end one line; LF followed by CR ends
// a line and then an empty line; text after the last line break is a line of its
// own; a line break at the very end adds no empty line; an empty text has no lines.
//
// A file whose text is its bytes (no mark, or the UTF-8 mark) is not held in
// memory: it stays open, and each walk over its lines reads it again in pieces of
// kReadPieceSize bytes. Other text is decoded into memory whole.
class TLineCursor;

class TObjLines {
 public:
  TObjLines();
  ~TObjLines();
  TObjLines(TObjLines&& other) noexcept;
  TObjLines& operator=(TObjLines&& other) noexcept;

  // Decodes the bytes of a file's content. Throws EEncodingError when the bytes
  // after a UTF-8 mark are not UTF-8, or exactly one byte follows a UTF-16 mark.
  static TObjLines FromBytes(std::string_view bytes);

  std::int64_t LineCount() const { return lineCount_; }
  // The length of the text in bytes.
  std::int64_t Size() const { return size_; }
  // The whole text.
  std::string Text() const;

  // A cursor at the first line.
  TLineCursor Lines() const;
  // A cursor over the text from offset begin, where a line begins, to offset end.
  TLineCursor Lines(std::int64_t begin, std::int64_t end) const;

  // Copies up to size bytes of the text from offset on into buffer and returns how
  // many. Throws EFOpenError when the file cannot be read, or has changed since it
  // was loaded.
  std::size_t Read(std::int64_t offset, char* buffer, std::size_t size) const;
  // Throws EFOpenError when the file has changed since it was loaded.
  void CheckUnchanged() const;
  // Throws EFOpenError saying that the file changed while it was being converted.
  [[noreturn]] void ThrowChanged() const;
  // The text when it is held in memory; empty otherwise.
  std::string_view HeldText() const { return {text_, held_ ? static_cast<std::size_t>(size_) : 0}; }

  static constexpr std::size_t kReadPieceSize = std::size_t{256} << 10;

 private:
  friend TObjLines LoadFromFile(const std::string& fileName);

  // decodes the first size bytes of storage in place
  TObjLines(TLargeBlock storage, std::size_t size);

  // held in memory
  TLargeBlock storage_;
  const char* text_ = "";
  bool held_ = true;
  // read from the file: the text is its bytes from textStart_ on
  int descriptor_ = -1;
  std::string fileName_;
  std::int64_t textStart_ = 0;
  struct stat identity_ {};

  std::int64_t size_ = 0;
  std::int64_t lineCount_ = 0;
  // every CR is followed by an LF, so that lines can be found by their LF alone
  bool carriageReturnsPaired_ = true;
};

// Loads the file into a TObjLines, checking its encoding, finding where its text
// ends and counting its lines. Throws EFOpenError when the file cannot be opened
// or read (its message names the file and the system's reason), and
// EEncodingError as TObjLines::FromBytes. Running out of memory throws std::bad_alloc.
TObjLines LoadFromFile(const std::string& fileName);

// Takes the first line off the front of rest and returns it without its line
// break. rest must not be empty.
inline std::string_view NextLine(std::string_view& rest) {
  // a line ends at the first LF or CR: find the LF, then a CR before it
  const char* const start = rest.data();
  const void* found = std::memchr(start, '\n', rest.size());
  std::size_t end = found ? static_cast<const char*>(found) - start : rest.size();
  if (const void* carriageReturn = std::memchr(start, '\r', end))
    end = static_cast<const char*>(carriageReturn) - start;
  const std::string_view line = rest.substr(0, end);
  if (end < rest.size()) {
    // an LF right after a CR belongs to the same break
    const bool endsAtCarriageReturn = rest[end] == '\r';
    ++end;
    if (endsAtCarriageReturn && end < rest.size() && rest[end] == '\n') ++end;
  }
  rest.remove_prefix(end);
  return line;
}

// Walks the lines of a TObjLines, or of part of it, one by one, as NextLine takes
// them. A line it returns stays valid until the next call of Next.
class TLineCursor {
 public:
  TLineCursor(const TObjLines& lines, std::int64_t begin, std::int64_t end, bool carriageReturnsPaired);

  bool AtEnd() const { return at_ == end_ && unread_ == 0; }
  // The offset in the text where the next line begins.
  std::int64_t Offset() const { return bufferOffset_ + (at_ - bufferStart_); }

  // The next line without its line break. Not to be called AtEnd(). Throws
  // EFOpenError when the file cannot be read again, or has changed.
  std::string_view Next() {
    for (;;) {
      const void* found = std::memchr(at_, '\n', static_cast<std::size_t>(end_ - at_));
      const char* lineEnd = found ? static_cast<const char*>(found) : end_;
      if (!carriageReturnsPaired_) {
        if (const void* carriageReturn = std::memchr(at_, '\r', static_cast<std::size_t>(lineEnd - at_))) {
          lineEnd = static_cast<const char*>(carriageReturn);
          found = lineEnd;
        }
      }
      // a break whose end is not yet in the buffer, or no break: read on, unless the text ends here
      if ((!found || (*lineEnd == '\r' && lineEnd + 1 == end_)) && unread_ > 0) {
        ReadMore();
        continue;
      }
      if (!carriageReturnsPaired_) {
        std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
        const std::string_view line = NextLine(rest);
        at_ = rest.data();
        return line;
      }
      // every CR comes before an LF: the line ends at the LF, less the CR before it
      std::string_view line(at_, static_cast<std::size_t>(lineEnd - at_));
      at_ = found ? lineEnd + 1 : end_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return line;
    }
  }

 private:
  // moves the unfinished line to the front of the buffer and reads the text after it
  void ReadMore();

  const TObjLines* lines_;
  bool carriageReturnsPaired_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  const char* bufferStart_ = nullptr;  // the text at bufferOffset_
  std::int64_t bufferOffset_ = 0;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  std::int64_t unread_ = 0;  // bytes of the part not yet in the buffer
};

// Removes every character at or below the space (blanks and control characters)
// from both ends of a line. The reader's tests are blind to case, so no
// lower-cased copy of the line is needed.
inline std::string_view NormalizeLine(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

}  // namespace meshbridge

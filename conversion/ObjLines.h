#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "LargeMemory.h"
#include "Tuning.h"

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
};

// true when name names an existing regular file, following symbolic links. A
// folder, a device or an empty name is no file.
bool FileExists(const std::string& name);

// Why name is no file to read, as FileExists sees it: the system's reason when
// it cannot be examined, "Is a directory" or "Not a regular file"; empty when it
// is a file.
std::string NotAFileReason(const std::string& name);

// Loads the file into a TObjLines, checking its encoding, finding where its text
// ends and counting its lines. Throws EFOpenError when the file cannot be opened
// or read (its message names the file and the system's reason), and
// EEncodingError as TObjLines::FromBytes. Running out of memory throws std::bad_alloc.
TObjLines LoadFromFile(const std::string& fileName);

// The first line break, CR or LF, from at up to end; end when there is none.
const char* FindLineBreak(const char* at, const char* end);

// Takes the first line off the front of rest, the line that ends at lineBreak
// (its first CR or LF, or its end), and returns it without its line break.
inline std::string_view TakeLine(std::string_view& rest, const char* lineBreak) {
  const char* const end = rest.data() + rest.size();
  const std::string_view line(rest.data(), static_cast<std::size_t>(lineBreak - rest.data()));
  if (lineBreak < end) {
    // an LF right after a CR belongs to the same break
    const bool endsAtCarriageReturn = *lineBreak++ == '\r';
    if (endsAtCarriageReturn && lineBreak < end && *lineBreak == '\n') ++lineBreak;
  }
  rest = std::string_view(lineBreak, static_cast<std::size_t>(end - lineBreak));
  return line;
}

// Takes the first line off the front of rest and returns it without its line
// break. rest must not be empty.
inline std::string_view NextLine(std::string_view& rest) {
  return TakeLine(rest, FindLineBreak(rest.data(), rest.data() + rest.size()));
}

// Walks the lines of a TObjLines, or of part of it, one by one, as NextLine takes
// them. A line it returns stays valid until the next call of Next.
class TLineCursor {
 public:
  TLineCursor(const TObjLines& lines, std::int64_t begin, std::int64_t end);

  bool AtEnd() const { return at_ == end_ && unread_ == 0; }
  // The offset in the text where the next line begins.
  std::int64_t Offset() const { return bufferOffset_ + (at_ - bufferStart_); }

  // The next line without its line break. Not to be called AtEnd(). Throws
  // EFOpenError when the file cannot be read again, or has changed.
  std::string_view Next() {
    for (;;) {
      const char* const lineBreak = FindLineBreak(at_, end_);
      // no break, or a CR whose LF may be the next byte not yet read: read on, unless the text ends here
      if ((lineBreak == end_ || (*lineBreak == '\r' && lineBreak + 1 == end_)) && unread_ > 0) {
        ReadMore();
        continue;
      }
      std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
      const std::string_view line = TakeLine(rest, lineBreak);
      at_ = rest.data();
      return line;
    }
  }

 private:
  // moves the unfinished line to the front of the buffer and reads the text after it
  void ReadMore();

  const TObjLines* lines_;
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

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "LargeMemory.h"

namespace meshbridge {

// The input file as one block of 8-bit text and its lines.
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
class TLineCursor;

class TObjLines {
 public:
  TObjLines() = default;

  // Decodes the bytes of a file's content. Throws EEncodingError when the bytes
  // after a UTF-8 mark are not UTF-8, or exactly one byte follows a UTF-16 mark.
  static TObjLines FromBytes(std::string_view bytes);

  std::int64_t LineCount() const { return lineCount_; }
  std::string_view Text() const { return {text_, size_}; }
  // A cursor at the first line.
  TLineCursor Lines() const;
  // A cursor over part of the text, which begins where a line begins.
  TLineCursor Lines(std::string_view part) const;

 private:
  friend TObjLines LoadFromFile(const std::string& fileName);

  // decodes the first size bytes of storage in place
  TObjLines(TLargeBlock storage, std::size_t size);

  TLargeBlock storage_;
  const char* text_ = "";
  std::size_t size_ = 0;
  std::int64_t lineCount_ = 0;
  // every CR is followed by an LF, so that lines can be found by their LF alone
  bool carriageReturnsPaired_ = true;
};

// Loads the whole file into a TObjLines. Throws EFOpenError when the file cannot
// be opened or read (its message names the file and the system's reason), and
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

// Walks the lines of a text one by one, as NextLine takes them.
class TLineCursor {
 public:
  // carriageReturnsPaired: every CR in text is followed by an LF, so that a line
  // can be found by its LF alone.
  TLineCursor(std::string_view text, bool carriageReturnsPaired)
      : rest_(text), carriageReturnsPaired_(carriageReturnsPaired) {}

  bool AtEnd() const { return rest_.empty(); }
  // Where the next line begins.
  const char* Position() const { return rest_.data(); }

  // The next line without its line break. Not to be called AtEnd().
  std::string_view Next() {
    if (!carriageReturnsPaired_) return NextLine(rest_);
    const void* found = std::memchr(rest_.data(), '\n', rest_.size());
    const std::size_t end = found ? static_cast<const char*>(found) - rest_.data() : rest_.size();
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(found ? end + 1 : end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view rest_;
  bool carriageReturnsPaired_;
};

inline TLineCursor TObjLines::Lines() const { return TLineCursor(Text(), carriageReturnsPaired_); }
inline TLineCursor TObjLines::Lines(std::string_view part) const { return TLineCursor(part, carriageReturnsPaired_); }

// Removes every character at or below the space (blanks and control characters)
// from both ends of a line. The reader's tests are blind to case, so no
// lower-cased copy of the line is needed.
inline std::string_view NormalizeLine(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

}  // namespace meshbridge

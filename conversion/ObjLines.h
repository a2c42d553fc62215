#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LargeMemory.h"
#include "Platform.h"
#include "Tuning.h"

namespace meshbridge {

// The input file's text, its lines and where its OBJ lines lie.
//
// The bytes are decoded by their leading mark: EF BB BF is UTF-8 (checked
// strictly, all of the file), FF FE is UTF-16 little-endian, FE FF UTF-16
// big-endian (a last odd byte is ignored); without a mark the bytes are the text.
// The mark is not part of the text. The text ends at its first U+0000 character,
// without an error.
//
// Every ASCII character keeps its code. A UTF-16 character outside ASCII becomes
// "?" and UTF-8 text keeps its bytes: the reader examines only ASCII characters,
// and both forms are equally "other characters" to it.
//
// Lines: CR LF, a lone CR and a lone LF each end one line; LF followed by CR ends
// a line and then an empty line; text after the last line break is a line of its
// own; a line break at the very end adds no empty line; an empty text has no lines.
//
// OBJ lines: a line is trimmed of blanks and control characters at both ends; its
// keyword is "v" or "f" in either case, alone or followed by a space or a tab, and
// its fields are separated by runs of spaces and tabs; a field that begins with
// "#" and everything after it are a comment. A line whose last character is a
// backslash continues on the next line, the two joined by one space.
//
// A regular file whose text is its bytes (no mark, or the UTF-8 mark) is not held
// in memory: it stays open, and each walk over its lines reads it again in pieces
// of kReadPieceSize bytes, checking at the end that the file did not change. Other
// text is decoded into memory whole.
class TLineCursor;

// A place where an OBJ line begins (one that does not continue the line before
// it), with how many vertex lines, facet lines and facet corners come before it.
struct TLinePlace {
  std::int64_t Offset = 0;
  std::int64_t Vertices = 0;
  std::int64_t Facets = 0;
  std::int64_t Corners = 0;
};

// The OBJ lines from place Begin up to place End.
struct TLineRange {
  TLinePlace Begin;
  TLinePlace End;
};

// Where the OBJ lines of the text lie, as the load counts them.
struct TObjCounts {
  // from the first vertex line to the end of the last; both at the text's end when there is none
  TLineRange VertexLines;
  // from the first facet line to the end of the last; both at the text's end when there is none
  TLineRange FacetLines;
  // places in the text's order, about kPlaceSpacing bytes apart, where a walk over the lines may be split
  std::vector<TLinePlace> Places;
};

class TObjLines {
 public:
  // An empty text; LoadFromFile makes the others.
  TObjLines() = default;

  std::int64_t LineCount() const { return lineCount_; }
  // The length of the text in bytes.
  std::int64_t Size() const { return size_; }
  const TObjCounts& Counts() const { return counts_; }

  // A cursor at the first line.
  TLineCursor Lines() const;
  // A cursor over the text from offset begin, where a line begins, to offset end.
  TLineCursor Lines(std::int64_t begin, std::int64_t end) const;

  // A place of Counts().Places near the middle of range, from which the range's
  // second half may be walked on its own; nullptr when the range is too small to
  // be worth splitting or has no place inside it.
  const TLinePlace* MiddlePlace(const TLineRange& range) const;

  // Throws EFOpenError saying that the file changed while it was being converted:
  // for a walk that finds other lines than the load counted.
  [[noreturn]] void ThrowChanged() const;

 private:
  friend class TLineCursor;
  friend TObjLines LoadFromFile(const std::string& fileName);

  // decodes the first size bytes of storage in place
  TObjLines(TLargeBlock storage, std::size_t size);

  // Walks all lines once: counts them and the OBJ lines, and for a file read in
  // pieces finds where its text ends and checks its encoding. A large text is
  // walked in two halves on two threads.
  void Scan();
  // the offset of a line near the middle of the text that does not continue the
  // line before it; 0 when none is found soon after the middle
  std::int64_t MiddleLineStart() const;
  // Throws EEncodingError when the text from begin, where a character begins, to
  // end is not UTF-8.
  void CheckUtf8(std::int64_t begin, std::int64_t end) const;

  // Copies up to size bytes of the text from offset on into buffer and returns
  // how many. Throws EFOpenError when the file cannot be read or is shorter than
  // when it was loaded.
  std::size_t Read(std::int64_t offset, char* buffer, std::size_t size) const;
  // Throws EFOpenError when the file has changed since it was loaded.
  void CheckUnchanged() const;

  // held in memory
  TLargeBlock storage_;
  const char* text_ = "";
  bool held_ = true;
  // read from the file: the text is its bytes from textStart_ on
  TFile file_;
  std::string fileName_;
  std::int64_t textStart_ = 0;
  bool utf8_ = false;
  TFileStatus identity_;

  std::int64_t size_ = 0;
  std::int64_t lineCount_ = 0;
  TObjCounts counts_;
};

// true when name names an existing regular file, following symbolic links. A
// folder, a device or an empty name is no file.
bool FileExists(const std::string& name);

// Why name is no file to read, as FileExists sees it: the system's reason when
// it cannot be examined, "Is a directory" or "Not a regular file"; empty when it
// is a file.
std::string NotAFileReason(const std::string& name);

// Loads the file into a TObjLines, checking its encoding, finding where its text
// ends and counting its lines and OBJ lines. Throws EFOpenError when the file
// cannot be opened or read (its message names the file and the system's reason),
// and EEncodingError when the bytes after a UTF-8 mark are not UTF-8, or exactly
// one byte follows a UTF-16 mark. Running out of memory throws std::bad_alloc.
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
  // checkText: the load's own walk over a file read in pieces, which ends at the
  // first zero byte and checks UTF-8 text as it reads (the bytes after the end too)
  TLineCursor(const TObjLines& lines, std::int64_t begin, std::int64_t end, bool checkText = false);

  // Whether every line has been taken. Reads on when all that was read has been
  // taken: only the text read tells whether it ends there.
  bool AtEnd() {
    if (at_ == end_ && unread_ > 0) ReadMore();
    return at_ == end_ && unread_ == 0;
  }
  // The offset in the text where the next line begins; at the end, where the text ended.
  std::int64_t Offset() const { return bufferOffset_ + (at_ - bufferStart_); }

  // The next line without its line break. Not to be called AtEnd(). Throws
  // EFOpenError when the file cannot be read again, or has changed; when checking
  // text, EEncodingError.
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
  // for checkText: the bytes just read, from fresh to end_
  void CheckText(const char* fresh);

  const TObjLines* lines_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  const char* bufferStart_ = nullptr;  // the text at bufferOffset_
  std::int64_t bufferOffset_ = 0;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  std::int64_t unread_ = 0;  // bytes of the part not yet in the buffer
  bool checkText_ = false;
  const char* checkedEnd_ = nullptr;  // UTF-8 checked up to here
};

// Removes every character at or below the space (blanks and control characters)
// from both ends of a line. The reader's tests are blind to case, so no
// lower-cased copy of the line is needed.
inline std::string_view NormalizeLine(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

enum class TLineKind { Vertex, Facet, Other };

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The kind of a trimmed line, and in fields the text after its keyword.
inline TLineKind KindOf(std::string_view line, std::string_view& fields) {
  if (line.empty() || (line.size() > 1 && !IsBlank(line[1]))) return TLineKind::Other;
  fields = line.substr(1);
  switch (line[0]) {
    case 'v':
    case 'V':
      return TLineKind::Vertex;
    case 'f':
    case 'F':
      return TLineKind::Facet;
    default:
      return TLineKind::Other;
  }
}

// Takes the next field off the front of fields; empty when none is left, or when
// the field begins with "#": it and everything after it are a comment.
inline std::string_view NextField(std::string_view& fields) {
  const char* at = fields.data();
  const char* const end = at + fields.size();
  while (at < end && IsBlank(*at)) ++at;
  if (at < end && *at == '#') at = end;
  const char* const start = at;
  while (at < end && !IsBlank(*at)) ++at;
  fields = std::string_view(at, static_cast<std::size_t>(end - at));
  return std::string_view(start, static_cast<std::size_t>(at - start));
}

// Calls visit(kind, fields, start, end) for each OBJ line of the cursor's lines,
// continued lines joined (in joined); start and end are the offsets where the
// line and its line break begin and end. Returns how many lines it walked.
template <class Visit>
std::int64_t ForEachObjLine(TLineCursor& lines, std::string& joined, Visit&& visit) {
  std::int64_t count = 0;
  while (!lines.AtEnd()) {
    const std::int64_t start = lines.Offset();
    std::string_view raw = lines.Next();
    ++count;
    std::string_view line = NormalizeLine(raw);
    if (!line.empty() && line.back() == '\\') {
      // the backslash and the line break become one space
      joined.clear();
      for (;;) {
        joined.append(raw.data(), line.data() + line.size() - 1 - raw.data());
        joined += ' ';
        if (lines.AtEnd()) break;
        raw = lines.Next();
        ++count;
        line = NormalizeLine(raw);
        if (line.empty() || line.back() != '\\') {
          joined.append(raw);
          break;
        }
      }
      line = NormalizeLine(joined);
    }
    std::string_view fields;
    visit(KindOf(line, fields), fields, start, lines.Offset());
  }
  return count;
}

}  // namespace meshbridge

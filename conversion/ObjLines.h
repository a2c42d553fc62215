#pragma once

// Walking the lines of the input's text (TLineCursor), and the OBJ lines they
// make: trimmed, continued lines joined, their kind and fields (ForEachObjLine).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ObjText.h"

namespace meshbridge {

// Lines: CR LF, a lone CR and a lone LF each end one line; LF followed by CR ends
// a line and then an empty line; text after the last line break is a line of its
// own; a line break at the very end adds no empty line; an empty text has no lines.
// A UTF-8 byte-order mark (EF BB BF) at the start of a line is no part of it: a
// file joined to the end of another brings its mark there.
//
// OBJ lines: a line is trimmed of blanks and control characters at both ends; its
// keyword is "v" or "f" in either case, alone or followed by a space or a tab, and
// its fields are separated by runs of spaces and tabs; a field that begins with
// "#" and everything after it are a comment. A line whose last character is a
// backslash continues on the next line, the two joined by one space.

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

// Walks the lines of a TObjText, or of part of it, one by one, as NextLine takes
// them. A line it returns stays valid until the next call of Next or NextStart.
//
// A file read in pieces is walked through a buffer of one piece. Next makes the
// buffer grow to hold a longer line whole; NextStart gives such a line only as far
// as the buffer holds it, and the caller then takes the rest with Whole, or reads
// past it with SkipRest without holding it.
class TLineCursor {
 public:
  // A cursor over the text from offset begin, where a line begins, to offset end.
  // checkText: the first walk over a file read in pieces, which ends at the first
  // zero byte and checks UTF-8 text as it reads (the bytes after the end too).
  TLineCursor(const TObjText& text, std::int64_t begin, std::int64_t end, bool checkText = false);

  // Whether every line has been taken. Reads on when all that was read has been
  // taken: only the text read tells whether it ends there.
  bool AtEnd() {
    if (at_ == end_ && unread_ > 0) ReadMore();
    return at_ == end_ && unread_ == 0;
  }
  // The offset in the text where the next line begins; at the end, where the text ended.
  std::int64_t Offset() const { return bufferOffset_ + (at_ - bufferStart_); }

  // The next line without its line break, nor a byte-order mark at its start. Not
  // to be called AtEnd(). Throws EFOpenError when the file cannot be read again, or
  // has changed; when checking text, EEncodingError.
  std::string_view Next() {
    PassMark();
    return Take(true);
  }

  // The next line as Next gives it, or, when it does not fit in the buffer with
  // its line break, the start of it that does: Cut() is then true, and the line
  // stays the next one until Whole or SkipRest takes it. Throws as Next.
  std::string_view NextStart() {
    PassMark();
    return Take(false);
  }
  // Whether NextStart gave only the start of its line.
  bool Cut() const { return cut_; }
  // The line that NextStart cut, whole. Throws as Next.
  std::string_view Whole() {
    cut_ = false;
    return Take(true);
  }

  // How many of the lines taken so far began with a byte-order mark, and the first
  // of them, counted from 1 among the lines this cursor took; 0 when none did.
  std::int64_t MarkedLines() const { return markedLines_; }
  std::int64_t FirstMarkedLine() const { return firstMarkedLine_; }
  // Reads past the line that NextStart cut, and its line break, holding no more
  // of it than a piece at a time. Returns whether the line continues on the next:
  // whether its last character above the space is a backslash. Throws as Next.
  bool SkipRest();

 private:
  // the next line; one that does not fit in the buffer makes it grow, or, unless
  // grow, is cut
  std::string_view Take(bool grow) {
    for (;;) {
      const char* const lineBreak = FindLineBreak(at_, end_);
      if (ReadsOn(lineBreak)) {
        if (!grow && end_ - at_ == static_cast<std::ptrdiff_t>(capacity_)) {
          cut_ = true;
          return std::string_view(at_, static_cast<std::size_t>(lineBreak - at_));
        }
        ReadMore();
        continue;
      }
      std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
      const std::string_view line = TakeLine(rest, lineBreak);
      at_ = rest.data();
      return line;
    }
  }
  // at the start of a line: counts it, and steps over a byte-order mark there
  void PassMark() {
    ++lines_;
    // a mark that a piece's end cuts is read whole first
    while (end_ - at_ < 3 && unread_ > 0) ReadMore();
    if (end_ - at_ < 3 || at_[0] != '\xEF' || at_[1] != '\xBB' || at_[2] != '\xBF') [[likely]]
      return;
    at_ += 3;
    if (markedLines_++ == 0) firstMarkedLine_ = lines_;
  }
  // whether the text after lineBreak, the first break from at_ on or end_, must be
  // read to end the line: there is no break, or a CR whose LF may be the next byte
  // not yet read; not when the text ends here
  bool ReadsOn(const char* lineBreak) const {
    return (lineBreak == end_ || (*lineBreak == '\r' && lineBreak + 1 == end_)) && unread_ > 0;
  }
  // moves the unfinished line to the front of the buffer and reads the text after
  // it; the buffer grows when that line fills it
  void ReadMore();
  // for checkText: the bytes just read, from fresh to end_
  void CheckText(const char* fresh);

  const TObjText* text_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  const char* bufferStart_ = nullptr;  // the text at bufferOffset_
  std::int64_t bufferOffset_ = 0;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  std::int64_t unread_ = 0;  // bytes of the part not yet in the buffer
  bool checkText_ = false;
  const char* checkedEnd_ = nullptr;  // UTF-8 checked up to here
  bool cut_ = false;
  std::int64_t lines_ = 0;  // lines begun
  std::int64_t markedLines_ = 0;
  std::int64_t firstMarkedLine_ = 0;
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

// Whether a trimmed line continues on the next line: its last character is a backslash.
inline bool EndsInBackslash(std::string_view line) { return !line.empty() && line.back() == '\\'; }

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

// For ForEachObjLine: the joined line that begins with raw, a line as NextStart
// gave it that is cut or continued, trimmed as NormalizeLine trims. The lines that
// continue it are taken from lines and counted in count; text joined from several
// lines is kept in joined. A joined line that is no vertex or facet line is read
// past as soon as its start shows it, not held: passedOver is then set, and the
// line returned is its first word alone (up to a blank or control character),
// when it has at most 6 characters (enough for any keyword), else empty.
std::string_view JoinLines(TLineCursor& lines, std::string_view raw, std::string& joined, std::int64_t& count,
                           bool& passedOver);

// An OBJ line as ForEachObjLine gives it.
struct TObjLine {
  TLineKind Kind;
  // the text after the keyword; of a line of kind Other, the whole trimmed line
  // (of a joined line passed over, its first word: JoinLines)
  std::string_view Fields;
  // the offsets where the line and its line break begin and end
  std::int64_t Start;
  std::int64_t End;
  // how many lines of the walk come before the line, and up to its end: a line
  // continued on others counts them all
  std::int64_t LinesBefore;
  std::int64_t LinesThrough;
};

// Calls visit(line), a TObjLine, for each OBJ line of the cursor's lines,
// continued lines joined (in joined); a visit that returns a bool ends the walk
// by returning false. Returns how many lines it walked. The text of a line passed
// over (kind Other) is not held whole (JoinLines).
template <class Visit>
std::int64_t ForEachObjLine(TLineCursor& lines, std::string& joined, Visit&& visit) {
  std::int64_t count = 0;
  while (!lines.AtEnd()) {
    const std::int64_t start = lines.Offset();
    const std::int64_t before = count;
    const std::string_view raw = lines.NextStart();
    ++count;
    std::string_view line = NormalizeLine(raw);
    bool passedOver = false;
    if (lines.Cut() || EndsInBackslash(line)) line = JoinLines(lines, raw, joined, count, passedOver);
    std::string_view fields;
    // a line passed over is no vertex or facet line, whatever its first word
    TLineKind kind = passedOver ? TLineKind::Other : KindOf(line, fields);
    if (kind == TLineKind::Other) fields = line;
    const TObjLine objLine{kind, fields, start, lines.Offset(), before, count};
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const TObjLine&>, bool>) {
      if (!visit(objLine)) break;
    } else {
      visit(objLine);
    }
  }
  return count;
}

}  // namespace meshbridge

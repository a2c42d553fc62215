#include "ObjLines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "Errors.h"
#include "TwoThreads.h"
#include "Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace meshbridge {

namespace {

// How much of bytes is well-formed UTF-8: all of it, or, when more bytes are to
// come, all but a sequence cut short at the end. Nothing when it is not.
std::optional<std::size_t> WellFormedUtf8(const unsigned char* bytes, std::size_t size, bool moreToCome) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const TUtf8Sequence sequence = DecodeUtf8(text.substr(i));
    if (sequence.CutShort && moreToCome) return i;
    if (sequence.Length == 0) return std::nullopt;
    i += sequence.Length;
  }
  return size;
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

bool IsUtf16Mark(const unsigned char* bytes, std::size_t size) {
  return size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

bool IsUtf8Mark(const unsigned char* bytes, std::size_t size) {
  return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

}  // namespace

const char* FindLineBreak(const char* at, const char* end) {
#if defined(__SSE2__)
  // sixteen bytes a step: a file of lone CRs then costs no more than one of LFs
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  for (; end - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const int found =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn)));
    if (found != 0) return at + std::countr_zero(static_cast<unsigned>(found));
  }
#endif
  for (; at < end; ++at)
    if (*at == '\n' || *at == '\r') return at;
  return end;
}

TObjLines::TObjLines(TLargeBlock storage, std::size_t size) : storage_(std::move(storage)) {
  char* const bytes = storage_.Data();
  const auto* const raw = reinterpret_cast<const unsigned char*>(bytes);
  const char* text = bytes;
  std::size_t length = size;
  if (IsUtf8Mark(raw, size)) {
    if (WellFormedUtf8(raw + 3, size - 3, false) != size - 3) throw EEncodingError();
    text = bytes + 3;
    length = size - 3;
  } else if (IsUtf16Mark(raw, size)) {
    if (size == 3) throw EEncodingError();
    length = NarrowUtf16(raw + 2, size - 2, raw[0] == 0xFE, bytes);
  }
  // the first U+0000 ends the text
  if (const void* nul = std::memchr(text, '\0', length)) {
    length = static_cast<const char*>(nul) - text;
    endsAtZero_ = true;
  }
  text_ = text;
  size_ = static_cast<std::int64_t>(length);
}

TLineCursor TObjLines::Lines() const { return Lines(0, size_); }

TLineCursor TObjLines::Lines(std::int64_t begin, std::int64_t end) const { return TLineCursor(*this, begin, end); }

void TObjLines::ThrowChanged() const {
  throw EFOpenError("Cannot read file", fileName_, "The file changed while it was being converted");
}

void TObjLines::CheckUnchanged() const {
  TFileStatus status;
  if (file_.Status(status) || !SameContent(status, identity_)) ThrowChanged();
}

std::size_t TObjLines::Read(std::int64_t offset, char* buffer, std::size_t size) const {
  const auto available = static_cast<std::size_t>(std::max<std::int64_t>(0, size_ - offset));
  size = std::min(size, available);
  if (held_) {
    std::memcpy(buffer, text_ + offset, size);
    return size;
  }
  std::size_t got = 0;
  if (const std::error_code error = file_.Read(buffer, size, textStart_ + offset, got))
    throw EFOpenError("Cannot read file", fileName_, error);
  // the file is shorter than when it was loaded
  if (got < size) ThrowChanged();
  return got;
}

void TObjLines::CheckUtf8(std::int64_t begin, std::int64_t end) const {
  const auto piece = std::make_unique_for_overwrite<char[]>(kReadPieceSize);
  const auto* const bytes = reinterpret_cast<const unsigned char*>(piece.get());
  std::size_t carried = 0;  // a sequence that the end of the previous piece cut short
  for (std::int64_t at = begin; at < end;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - at, kReadPieceSize - carried));
    const std::size_t size = carried + Read(at, piece.get() + carried, wanted);
    at += static_cast<std::int64_t>(wanted);
    const auto checked = WellFormedUtf8(bytes, size, at < end);
    if (!checked) throw EEncodingError();
    carried = size - *checked;
    std::memmove(piece.get(), piece.get() + *checked, carried);
  }
}

namespace {

// What a walk over a run of whole lines finds, counted from the run's start.
struct TScan {
  std::int64_t Lines = 0;
  TLinePlace End;  // where the text ended, and the totals
  TObjCounts Counts;
};

// The walk over the lines from offset begin to end. progress, when given, learns
// how far it has gone at each place noted.
TScan ScanLines(TLineCursor lines, std::int64_t begin, std::int64_t end, const TStepProgress* progress) {
  TScan scan;
  TObjCounts& counts = scan.Counts;
  TLinePlace at{begin};
  std::int64_t nextPlace = begin;
  std::string joined;
  scan.Lines = ForEachObjLine(lines, joined, [&](const TObjLine& line) {
    at.Offset = line.Start;
    at.Lines = line.LinesBefore;
    if (line.Start >= nextPlace) {
      counts.Places.push_back(at);
      nextPlace = line.Start + kPlaceSpacing;
      if (progress) (*progress)(static_cast<double>(line.Start - begin) / static_cast<double>(end - begin));
    }
    auto endOfLine = [&] { return TLinePlace{line.End, line.LinesThrough, at.Vertices, at.Facets, at.Corners}; };
    if (line.Kind == TLineKind::Vertex) {
      if (at.Vertices == 0) counts.VertexLines.Begin = at;
      ++at.Vertices;
      counts.VertexLines.End = endOfLine();
    } else if (line.Kind == TLineKind::Facet) {
      if (at.Facets == 0) counts.FacetLines.Begin = at;
      ++at.Facets;
      for (std::string_view fields = line.Fields; !NextField(fields).empty();) ++at.Corners;
      counts.FacetLines.End = endOfLine();
    } else if (TWarningKind element; UnheldElement(line.Fields, element)) {
      counts.Elements.Add(element, line.LinesBefore + 1);
    }
  });
  scan.End = {lines.Offset(), scan.Lines, at.Vertices, at.Facets, at.Corners};
  return scan;
}

// place in a run of lines that comes after lines whose totals are before
TLinePlace After(const TLinePlace& before, TLinePlace place) {
  place.Lines += before.Lines;
  place.Vertices += before.Vertices;
  place.Facets += before.Facets;
  place.Corners += before.Corners;
  return place;
}

// adds to first the scan of the lines that follow it
void Append(TScan& first, const TScan& second) {
  TObjCounts& counts = first.Counts;
  const TLinePlace& before = first.End;
  for (const TLinePlace& place : second.Counts.Places) counts.Places.push_back(After(before, place));
  if (second.End.Vertices > 0) {
    if (before.Vertices == 0) counts.VertexLines.Begin = After(before, second.Counts.VertexLines.Begin);
    counts.VertexLines.End = After(before, second.Counts.VertexLines.End);
  }
  if (second.End.Facets > 0) {
    if (before.Facets == 0) counts.FacetLines.Begin = After(before, second.Counts.FacetLines.Begin);
    counts.FacetLines.End = After(before, second.Counts.FacetLines.End);
  }
  counts.Elements.Append(second.Counts.Elements, before.Lines);
  first.Lines += second.Lines;
  first.End = After(before, second.End);
}

}  // namespace

std::int64_t TObjLines::MiddleLineStart() const {
  const std::int64_t middle = size_ / 2;
  constexpr std::size_t kLooked = 64 << 10;
  const auto bytes = std::make_unique_for_overwrite<char[]>(kLooked);
  std::string_view rest(bytes.get(), Read(middle, bytes.get(), kLooked));
  // the first line may have begun before the middle; only its end matters
  while (!rest.empty()) {
    const std::string_view line = NormalizeLine(NextLine(rest));
    // a break at the end of the bytes read may be a CR whose LF comes after them
    if (rest.empty()) break;
    if (!line.empty() && line.back() != '\\') return middle + (rest.data() - bytes.get());
  }
  return 0;
}

void TObjLines::Scan(const TStepProgress& progress) {
  const bool checkText = !held_;
  const std::int64_t split = WorthTwoThreads(size_) ? MiddleLineStart() : 0;
  // the halves go alike: the first tells how far both have gone
  const TStepProgress* const told = progress ? &progress : nullptr;
  TScan scan;
  if (split == 0) {
    scan = ScanLines(TLineCursor(*this, 0, size_, checkText), 0, size_, told);
  } else {
    TScan second;
    InTwoParts([&] { scan = ScanLines(TLineCursor(*this, 0, split, checkText), 0, split, told); },
               [&] { second = ScanLines(TLineCursor(*this, split, size_, checkText), split, size_, nullptr); });
    // when the text ended in the first half, the second was walked only for its checks
    if (scan.End.Offset == split) Append(scan, second);
  }
  if (scan.End.Vertices == 0) scan.Counts.VertexLines = {scan.End, scan.End};
  if (scan.End.Facets == 0) scan.Counts.FacetLines = {scan.End, scan.End};
  // a file read in pieces finds its end only now
  endsAtZero_ = endsAtZero_ || scan.End.Offset < size_;
  size_ = scan.End.Offset;
  lineCount_ = scan.Lines;
  counts_ = std::move(scan.Counts);
}

const TLinePlace* TObjLines::MiddlePlace(const TLineRange& range) const {
  const std::int64_t begin = range.Begin.Offset, end = range.End.Offset;
  if (!WorthTwoThreads(end - begin)) return nullptr;
  const std::int64_t middle = begin + (end - begin) / 2;
  const auto& places = counts_.Places;
  auto place = std::lower_bound(places.begin(), places.end(), middle,
                                [](const TLinePlace& noted, std::int64_t offset) { return noted.Offset < offset; });
  if (place == places.end() || place->Offset >= end) {
    if (place == places.begin()) return nullptr;
    --place;
  }
  return place->Offset > begin && place->Offset < end ? &*place : nullptr;
}

TLineCursor::TLineCursor(const TObjLines& lines, std::int64_t begin, std::int64_t end, bool checkText)
    : lines_(&lines), bufferOffset_(begin), checkText_(checkText) {
  if (lines.held_) {
    bufferStart_ = at_ = lines.text_ + begin;
    end_ = lines.text_ + end;
    return;
  }
  // a small part needs no more room than itself
  capacity_ = static_cast<std::size_t>(std::clamp<std::int64_t>(end - begin, 1, kReadPieceSize));
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  bufferStart_ = at_ = end_ = checkedEnd_ = buffer_.get();
  unread_ = end - begin;
}

void TLineCursor::ReadMore() {
  const auto kept = static_cast<std::size_t>(end_ - at_);
  const std::ptrdiff_t keptChecked = checkedEnd_ - at_;
  bufferOffset_ += at_ - bufferStart_;
  if (kept == capacity_) {
    // a line longer than the buffer: make room for more of it
    auto larger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
    std::memcpy(larger.get(), at_, kept);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  } else if (kept > 0) {
    std::memmove(buffer_.get(), at_, kept);
  }
  bufferStart_ = at_ = buffer_.get();
  end_ = at_ + kept;
  checkedEnd_ = at_ + keptChecked;
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(unread_, capacity_ - kept));
  end_ += lines_->Read(bufferOffset_ + static_cast<std::int64_t>(kept), buffer_.get() + kept, wanted);
  unread_ -= static_cast<std::int64_t>(wanted);
  if (checkText_) CheckText(buffer_.get() + kept);
  if (unread_ == 0) lines_->CheckUnchanged();
}

bool TLineCursor::SkipRest() {
  cut_ = false;
  bool continues = false;
  for (;;) {
    const char* const lineBreak = FindLineBreak(at_, end_);
    // the last character above the space tells; a part of blanks alone leaves it as it was
    const std::string_view seen = NormalizeLine(std::string_view(at_, static_cast<std::size_t>(lineBreak - at_)));
    if (!seen.empty()) continues = EndsInBackslash(seen);
    if (ReadsOn(lineBreak)) {
      // what was seen is let go, but for a UTF-8 sequence whose check waits for its end in the next piece
      at_ = checkText_ && lines_->utf8_ ? std::min(lineBreak, checkedEnd_) : lineBreak;
      ReadMore();
      continue;
    }
    std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
    TakeLine(rest, lineBreak);
    at_ = rest.data();
    return continues;
  }
}

void TLineCursor::CheckText(const char* fresh) {
  if (lines_->utf8_) {
    const auto* const start = reinterpret_cast<const unsigned char*>(checkedEnd_);
    const auto checked = WellFormedUtf8(start, static_cast<std::size_t>(end_ - checkedEnd_), unread_ > 0);
    if (!checked) throw EEncodingError();
    checkedEnd_ += *checked;
  }
  const void* const nul = std::memchr(fresh, '\0', static_cast<std::size_t>(end_ - fresh));
  if (!nul) return;
  // the text ends here; after the UTF-8 mark, a fault in the bytes after it still fails the load
  const std::int64_t checkedOffset = bufferOffset_ + (checkedEnd_ - bufferStart_);
  if (lines_->utf8_) lines_->CheckUtf8(checkedOffset, checkedOffset + (end_ - checkedEnd_) + unread_);
  end_ = static_cast<const char*>(nul);
  unread_ = 0;
}

namespace {

// What the text of a joined line shows of its kind, read as it comes: its first
// character above the space, and when that is a keyword the character after it
// (KindOf). A keyword followed by a control character shows nothing more until a
// character above the space comes, or the line ends: the trimmed line may be the
// keyword alone.
class TKindShown {
 public:
  // Reads on in the joined line's text; stops as soon as the kind shows.
  void Read(std::string_view text) {
    for (const char c : text) {
      if (state_ == kPassedOver || state_ == kKept) return;
      const bool shown = static_cast<unsigned char>(c) > ' ';
      if (state_ == kNothing) {
        std::string_view fields;
        if (shown) state_ = KindOf(std::string_view(&c, 1), fields) == TLineKind::Other ? kPassedOver : kKeyword;
      } else if (state_ == kKeyword) {
        state_ = IsBlank(c) ? kKept : shown ? kPassedOver : kKeywordThenControl;
      } else if (shown) {
        state_ = kPassedOver;
      }
    }
  }
  // Whether the joined line is no vertex or facet line, whatever follows.
  bool PassedOver() const { return state_ == kPassedOver; }

 private:
  enum { kNothing, kKeyword, kKeywordThenControl, kPassedOver, kKept } state_ = kNothing;
};

// The part of a cut line's start that is its text whatever follows: a backslash
// last above the space in it may end the line, and then stands for a blank.
std::string_view SettledPart(std::string_view start) {
  const std::string_view shown = NormalizeLine(start);
  if (!EndsInBackslash(shown)) return start;
  return start.substr(0, static_cast<std::size_t>(shown.data() + shown.size() - 1 - start.data()));
}

// The first word of a joined line passed over, from the text joined so far and
// the part that showed the line passed over: its characters up to a blank or
// control character, when it has at most 6 (enough for any keyword); else none.
// The word always ends inside that text: a part is followed by the space of its
// line break, and the start of a cut line is longer than any keyword.
class TFirstWord {
 public:
  TFirstWord(std::string_view joined, std::string_view part) {
    if (!Take(joined)) Take(part);
  }
  std::string_view Text() const { return std::string_view(text_, length_); }

 private:
  // takes the word from text; false when text holds none
  bool Take(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ') ++start;
    if (start == text.size()) return false;
    std::size_t end = start;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
    if (end - start <= sizeof text_) {
      std::memcpy(text_, text.data() + start, end - start);
      length_ = end - start;
    }
    return true;
  }

  char text_[6];
  std::size_t length_ = 0;
};

// reads past the lines that continue a line passed over, when it continues
void SkipContinuedLines(TLineCursor& lines, bool continues, std::int64_t& count) {
  while (continues && !lines.AtEnd()) {
    const std::string_view line = NormalizeLine(lines.NextStart());
    ++count;
    continues = lines.Cut() ? lines.SkipRest() : EndsInBackslash(line);
  }
}

}  // namespace

std::string_view JoinLines(TLineCursor& lines, std::string_view raw, std::string& joined, std::int64_t& count,
                           bool& passedOver) {
  // a line passed over is read past and given as its first word, taken before the reading on moves the text
  auto readPast = [&](std::string_view part, bool cut) {
    const TFirstWord word(joined, part);
    if (cut)
      SkipContinuedLines(lines, lines.SkipRest(), count);
    else
      SkipContinuedLines(lines, true, count);
    passedOver = true;
    joined.assign(word.Text());
    return std::string_view(joined);
  };
  joined.clear();
  TKindShown shown;
  for (bool first = true;; first = false) {
    if (lines.Cut()) {
      // a line longer than the cursor's buffer: read past it when its start shows the joined line passed over
      TKindShown withStart = shown;
      const std::string_view settled = SettledPart(raw);
      withStart.Read(settled);
      if (withStart.PassedOver()) return readPast(settled, true);
      raw = lines.Whole();
    }
    const std::string_view line = NormalizeLine(raw);
    if (!EndsInBackslash(line)) {
      // a line held whole stays in the cursor's buffer, not copied
      if (first) return line;
      joined.append(raw);
      break;
    }
    // the backslash and the line break become one space
    const std::string_view part(raw.data(), static_cast<std::size_t>(line.data() + line.size() - 1 - raw.data()));
    shown.Read(part);
    shown.Read(" ");
    if (shown.PassedOver()) return readPast(part, false);
    joined.append(part);
    joined += ' ';
    if (lines.AtEnd()) break;
    raw = lines.NextStart();
    ++count;
  }
  return NormalizeLine(joined);
}

std::string NotAFileReason(const std::string& name) {
  TFileStatus status;
  if (name.empty()) return SystemReason(std::make_error_code(std::errc::no_such_file_or_directory));
  if (const std::error_code error = FileStatus(name, status)) return SystemReason(error);
  if (status.Kind == TFileKind::Directory) return SystemReason(std::make_error_code(std::errc::is_a_directory));
  if (status.Kind != TFileKind::Regular) return "Not a regular file";
  return {};
}

bool FileExists(const std::string& name) { return NotAFileReason(name).empty(); }

TObjLines LoadFromFile(const std::string& fileName, const TStepProgress& progress) {
  auto openError = [&](std::error_code error) { return EFOpenError("Cannot open file", fileName, error); };

  TFile file;
  if (const std::error_code error = TFile::OpenForReading(fileName, file)) throw openError(error);
  TFileStatus status;
  if (const std::error_code error = file.Status(status)) throw openError(error);
  if (status.Kind == TFileKind::Directory) throw openError(std::make_error_code(std::errc::is_a_directory));

  // the first piece tells the encoding; a small file needs no more room than
  // itself, and one byte to find its end
  const bool sized = status.Kind == TFileKind::Regular && status.Size > 0;
  TLargeBlock piece(sized ? static_cast<std::size_t>(std::min<std::int64_t>(status.Size + 1, kReadPieceSize))
                          : kReadPieceSize);
  std::size_t size = 0;
  if (const std::error_code error = file.Read(piece.Data(), piece.Size(), -1, size)) throw openError(error);
  const auto* raw = reinterpret_cast<const unsigned char*>(piece.Data());

  TObjLines lines;
  // a file without a size to go by (a pipe, or the files of /proc, which have the
  // size 0 and yet a content) is read to its end; UTF-16 is decoded in memory
  if (!sized || IsUtf16Mark(raw, size)) {
    TLargeBlock storage = std::move(piece);
    for (;;) {
      if (size == storage.Size()) {
        TLargeBlock larger(storage.Size() * 2);
        std::memcpy(larger.Data(), storage.Data(), size);
        storage = std::move(larger);
      }
      std::size_t got = 0;
      if (const std::error_code error = file.Read(storage.Data() + size, storage.Size() - size, -1, got))
        throw openError(error);
      if (got == 0) break;
      size += got;
    }
    lines = TObjLines(std::move(storage), size);
  } else {
    lines.held_ = false;
    lines.utf8_ = IsUtf8Mark(raw, size);
    lines.textStart_ = lines.utf8_ ? 3 : 0;
    lines.size_ = status.Size - lines.textStart_;
    lines.identity_ = status;
    lines.file_ = std::move(file);
  }
  lines.fileName_ = fileName;
  lines.Scan(progress);
  return lines;
}

}  // namespace meshbridge

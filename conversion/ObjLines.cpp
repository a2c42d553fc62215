#include "ObjLines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "Errors.h"
#include "Tuning.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace meshbridge {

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

TLineCursor::TLineCursor(const TObjText& text, std::int64_t begin, std::int64_t end, bool checkText)
    : text_(&text), bufferOffset_(begin), checkText_(checkText) {
  if (const char* const held = text.Held()) {
    bufferStart_ = at_ = held + begin;
    end_ = held + end;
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
  end_ += text_->Read(bufferOffset_ + static_cast<std::int64_t>(kept), buffer_.get() + kept, wanted);
  unread_ -= static_cast<std::int64_t>(wanted);
  if (checkText_) CheckText(buffer_.get() + kept);
  if (unread_ == 0) text_->CheckUnchanged();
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
      at_ = checkText_ && text_->ChecksUtf8() ? std::min(lineBreak, checkedEnd_) : lineBreak;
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
  if (text_->ChecksUtf8()) {
    const auto* const start = reinterpret_cast<const unsigned char*>(checkedEnd_);
    const auto checked = WellFormedUtf8(start, static_cast<std::size_t>(end_ - checkedEnd_), unread_ > 0);
    if (!checked) throw EEncodingError();
    checkedEnd_ += *checked;
  }
  const void* const nul = std::memchr(fresh, '\0', static_cast<std::size_t>(end_ - fresh));
  if (!nul) return;
  // the text ends here; after the UTF-8 mark, a fault in the bytes after it still fails the walk
  const std::int64_t checkedOffset = bufferOffset_ + (checkedEnd_ - bufferStart_);
  if (text_->ChecksUtf8()) text_->CheckUtf8(checkedOffset, checkedOffset + (end_ - checkedEnd_) + unread_);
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

}  // namespace meshbridge

#include "ObjLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "Errors.h"
#include "SecondThread.h"
#include "Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace meshbridge {

namespace {

// How many line breaks text holds: every CR, and every LF but one right after a
// CR (afterCarriageReturn: the byte before text is a CR). Sixteen bytes a step
// where the processor has SSE2 (every x86-64 does), so that a file of short lines
// is not one library call per line.
std::int64_t CountLineBreaks(const char* text, std::size_t size, bool afterCarriageReturn) {
  if (size == 0) return 0;
  std::int64_t count = text[0] == '\r' || (text[0] == '\n' && !afterCarriageReturn);
  std::size_t i = 1;
#if defined(__SSE2__)
  // each byte of counts counts the breaks at its place, for up to 255 blocks at a time
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  while (i + 16 <= size) {
    __m128i counts = _mm_setzero_si128();
    for (int blocks = 0; blocks < 255 && i + 16 <= size; ++blocks, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i - 1));
      const __m128i breaks =
          _mm_or_si128(_mm_cmpeq_epi8(block, carriageReturn),
                       _mm_andnot_si128(_mm_cmpeq_epi8(before, carriageReturn), _mm_cmpeq_epi8(block, lineFeed)));
      counts = _mm_sub_epi8(counts, breaks);
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
  }
#endif
  for (; i < size; ++i) count += text[i] == '\r' || (text[i] == '\n' && text[i - 1] != '\r');
  return count;
}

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

// Counts the lines of a text given piece by piece, as NextLine takes them.
class TLineCounter {
 public:
  // counts a text that comes right after the character previous of another
  void StartAfter(char previous) { carriageReturnBefore_ = previous == '\r'; }

  // counts the text counted by next after this one's; next started after this one's last character
  void Append(const TLineCounter& next) {
    breaks_ += next.breaks_;
    if (next.last_ != '\0') {
      last_ = next.last_;
      carriageReturnBefore_ = next.carriageReturnBefore_;
    }
  }

  void Add(const char* text, std::size_t size) {
    if (size == 0) return;
    breaks_ += CountLineBreaks(text, size, carriageReturnBefore_);
    last_ = text[size - 1];
    carriageReturnBefore_ = last_ == '\r';
  }

  // every break ends a line, and text after the last break is one more
  std::int64_t Lines() const { return breaks_ + (last_ != '\0' && last_ != '\n' && last_ != '\r' ? 1 : 0); }

 private:
  std::int64_t breaks_ = 0;
  bool carriageReturnBefore_ = false;
  char last_ = '\0';  // the text's last character; no text has U+0000 in it
};

// closes a descriptor however the load ends, unless it is handed on
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~TFileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return descriptor_; }
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// reads until size bytes are in or the file ends; returns how many
std::size_t ReadFully(int descriptor, char* buffer, std::size_t size, std::int64_t* offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = offset
                            ? ::pread(descriptor, buffer + done, size - done, *offset + static_cast<std::int64_t>(done))
                            : ::read(descriptor, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return static_cast<std::size_t>(-1);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool IsUtf16Mark(const unsigned char* bytes, std::size_t size) {
  return size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

bool IsUtf8Mark(const unsigned char* bytes, std::size_t size) {
  return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// What the scan of part of a file finds.
struct TScannedPart {
  TLineCounter Lines;        // of the text in the part, up to its first U+0000
  bool Ended = false;        // a U+0000 was met
  std::int64_t TextEnd = 0;  // the offset of that U+0000, or where the part ended
  bool WellFormed = true;    // no UTF-8 fault, when the text is checked for one
  int ReadError = 0;         // the system's reason when the file could not be read
  bool Short = false;        // the file ended before the part
};

// Scans the bytes from begin to end of the file, or to its end when end is
// kToTheEnd: where the text ends, its lines, and with utf8 whether it is
// well-formed (begin and end must then lie where a character begins). previous is
// the byte before begin when a part of the text comes before it. Reading to the
// end, not to the size the system gives, keeps files whose size is not known in
// advance (those of /proc) whole.
constexpr std::int64_t kToTheEnd = -1;

TScannedPart ScanPart(int descriptor, std::int64_t begin, std::int64_t end, bool utf8, char previous) {
  TScannedPart part;
  part.Lines.StartAfter(previous);
  const auto piece = std::make_unique_for_overwrite<char[]>(kReadPieceSize);
  std::size_t carried = 0;  // bytes of a UTF-8 sequence cut short at the end of the previous piece
  std::int64_t at = begin;
  while (end == kToTheEnd || at < end) {
    const std::size_t room = kReadPieceSize - carried;
    const auto wanted = end == kToTheEnd ? room : static_cast<std::size_t>(std::min<std::int64_t>(end - at, room));
    std::int64_t offset = at;
    const std::size_t got = ReadFully(descriptor, piece.get() + carried, wanted, &offset);
    if (got == static_cast<std::size_t>(-1)) {
      part.ReadError = errno;
      return part;
    }
    if (got < wanted && end != kToTheEnd) {
      part.Short = true;
      return part;
    }
    const char* const fresh = piece.get() + carried;
    if (!part.Ended) {
      const void* nul = std::memchr(fresh, '\0', got);
      const std::size_t textPart = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - fresh) : got;
      part.Lines.Add(fresh, textPart);
      if (nul) {
        part.Ended = true;
        part.TextEnd = at + static_cast<std::int64_t>(textPart);
        // the bytes after the text matter only to the UTF-8 check
        if (!utf8) return part;
      }
    }
    if (utf8) {
      const auto* start = reinterpret_cast<const unsigned char*>(piece.get());
      const auto checked = WellFormedUtf8(start, carried + got, true);
      if (!checked) {
        part.WellFormed = false;
        return part;
      }
      carried = carried + got - *checked;
      std::memmove(piece.get(), start + *checked, carried);
    }
    at += static_cast<std::int64_t>(got);
    // the end of the file
    if (got < wanted) break;
  }
  if (!part.Ended) part.TextEnd = at;
  // a sequence cut short by the end of the part
  if (carried > 0) part.WellFormed = false;
  return part;
}

// Where a large file is split for scanning: at its middle, moved on past UTF-8
// continuation bytes when the text is UTF-8, so that no character is cut; and the
// byte before that place. At 0 when the file cannot be read there.
struct TSplit {
  std::int64_t At = 0;
  char Before = '\0';
};

TSplit SplitPoint(int descriptor, std::int64_t end, bool utf8) {
  // the byte before the middle and the four from it
  char bytes[5];
  std::int64_t offset = end / 2 - 1;
  if (ReadFully(descriptor, bytes, sizeof bytes, &offset) != sizeof bytes) return {};
  // a well-formed character has at most three continuation bytes
  int moved = 0;
  while (utf8 && moved < 3 && (static_cast<unsigned char>(bytes[moved + 1]) & 0xC0) == 0x80) ++moved;
  return {end / 2 + moved, bytes[moved]};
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

TObjLines::TObjLines() = default;

TObjLines::~TObjLines() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

TObjLines::TObjLines(TObjLines&& other) noexcept
    : storage_(std::move(other.storage_)),
      text_(other.text_),
      held_(other.held_),
      descriptor_(std::exchange(other.descriptor_, -1)),
      fileName_(std::move(other.fileName_)),
      textStart_(other.textStart_),
      identity_(other.identity_),
      size_(other.size_),
      lineCount_(other.lineCount_) {}

TObjLines& TObjLines::operator=(TObjLines&& other) noexcept {
  TObjLines taken(std::move(other));
  std::swap(storage_, taken.storage_);
  std::swap(text_, taken.text_);
  std::swap(held_, taken.held_);
  std::swap(descriptor_, taken.descriptor_);
  std::swap(fileName_, taken.fileName_);
  std::swap(textStart_, taken.textStart_);
  std::swap(identity_, taken.identity_);
  std::swap(size_, taken.size_);
  std::swap(lineCount_, taken.lineCount_);
  return *this;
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
  if (const void* nul = std::memchr(text, '\0', length)) length = static_cast<const char*>(nul) - text;
  text_ = text;
  size_ = static_cast<std::int64_t>(length);
  TLineCounter counter;
  counter.Add(text, length);
  lineCount_ = counter.Lines();
}

TObjLines TObjLines::FromBytes(std::string_view bytes) {
  TLargeBlock storage(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(storage.Data(), bytes.data(), bytes.size());
  return TObjLines(std::move(storage), bytes.size());
}

std::string TObjLines::Text() const {
  std::string text(static_cast<std::size_t>(size_), '\0');
  if (size_ > 0) Read(0, text.data(), text.size());
  return text;
}

TLineCursor TObjLines::Lines() const { return Lines(0, size_); }

TLineCursor TObjLines::Lines(std::int64_t begin, std::int64_t end) const { return TLineCursor(*this, begin, end); }

void TObjLines::ThrowChanged() const {
  throw EFOpenError("Cannot read file", fileName_, "The file changed while it was being converted");
}

void TObjLines::CheckUnchanged() const {
  if (held_) return;
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || !SameFile(status, identity_)) ThrowChanged();
}

std::size_t TObjLines::Read(std::int64_t offset, char* buffer, std::size_t size) const {
  const auto available = static_cast<std::size_t>(std::max<std::int64_t>(0, size_ - offset));
  size = std::min(size, available);
  if (held_) {
    std::memcpy(buffer, text_ + offset, size);
    return size;
  }
  std::int64_t at = textStart_ + offset;
  const std::size_t got = ReadFully(descriptor_, buffer, size, &at);
  if (got == static_cast<std::size_t>(-1)) throw EFOpenError("Cannot read file", fileName_, errno);
  // the file is shorter than when it was loaded
  if (got < size) ThrowChanged();
  return got;
}

TLineCursor::TLineCursor(const TObjLines& lines, std::int64_t begin, std::int64_t end)
    : lines_(&lines), bufferOffset_(begin) {
  const std::string_view held = lines.HeldText();
  if (!held.empty() || lines.Size() == 0) {
    bufferStart_ = held.data() + begin;
    at_ = bufferStart_;
    end_ = held.data() + end;
    return;
  }
  lines.CheckUnchanged();
  capacity_ = kReadPieceSize;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  bufferStart_ = at_ = end_ = buffer_.get();
  unread_ = end - begin;
}

void TLineCursor::ReadMore() {
  const auto kept = static_cast<std::size_t>(end_ - at_);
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
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(unread_, capacity_ - kept));
  const std::size_t got = lines_->Read(bufferOffset_ + static_cast<std::int64_t>(kept), buffer_.get() + kept, wanted);
  end_ += got;
  unread_ -= static_cast<std::int64_t>(got);
}

std::string NotAFileReason(const std::string& name) {
  struct stat status {};
  if (name.empty()) return SystemReason(ENOENT);
  if (::stat(name.c_str(), &status) != 0) return SystemReason(errno);
  if (S_ISDIR(status.st_mode)) return SystemReason(EISDIR);
  if (!S_ISREG(status.st_mode)) return "Not a regular file";
  return {};
}

bool FileExists(const std::string& name) { return NotAFileReason(name).empty(); }

TObjLines LoadFromFile(const std::string& fileName) {
  auto openError = [&](int errorNumber) { return EFOpenError("Cannot open file", fileName, errorNumber); };

  TFileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) throw openError(errno);
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) throw openError(errno);
  if (S_ISDIR(status.st_mode)) throw openError(EISDIR);

  // the first piece tells the encoding
  TLargeBlock piece(kReadPieceSize);
  std::size_t size = ReadFully(file.Get(), piece.Data(), piece.Size(), nullptr);
  if (size == static_cast<std::size_t>(-1)) throw openError(errno);
  const auto* raw = reinterpret_cast<const unsigned char*>(piece.Data());

  if (!S_ISREG(status.st_mode) || IsUtf16Mark(raw, size)) {
    // decoded in memory whole: read the rest
    TLargeBlock storage = std::move(piece);
    for (;;) {
      if (size == storage.Size()) {
        TLargeBlock larger(storage.Size() * 2);
        std::memcpy(larger.Data(), storage.Data(), size);
        storage = std::move(larger);
      }
      const std::size_t got = ReadFully(file.Get(), storage.Data() + size, storage.Size() - size, nullptr);
      if (got == static_cast<std::size_t>(-1)) throw openError(errno);
      if (got == 0) break;
      size += got;
    }
    return TObjLines(std::move(storage), size);
  }

  // the text is the file's bytes: scan it once for where it ends, its lines and,
  // after the UTF-8 mark, its encoding; a large file in two halves on two threads
  TObjLines lines;
  lines.held_ = false;
  lines.fileName_ = fileName;
  const bool utf8 = IsUtf8Mark(raw, size);
  lines.textStart_ = utf8 ? 3 : 0;
  const std::int64_t end = status.st_size;
  const TSplit middle = end - lines.textStart_ >= kSmallestSplitFile ? SplitPoint(file.Get(), end, utf8) : TSplit{};
  const std::int64_t split = middle.At;
  TScannedPart first, second;
  if (split == 0) {
    first = ScanPart(file.Get(), lines.textStart_, kToTheEnd, utf8, '\0');
  } else {
    auto secondHalf = OnSecondThread([&] { return ScanPart(file.Get(), split, kToTheEnd, utf8, middle.Before); });
    first = ScanPart(file.Get(), lines.textStart_, split, utf8, '\0');
    second = secondHalf.get();
  }
  // the first fault in the order of the file
  for (const TScannedPart* part : {&first, &second}) {
    if (part->ReadError != 0) throw openError(part->ReadError);
    if (!part->WellFormed) throw EEncodingError();
    if (part->Short) lines.ThrowChanged();
  }
  TLineCounter counter = first.Lines;
  std::int64_t textEnd = first.TextEnd;
  if (split != 0 && !first.Ended) {
    counter.Append(second.Lines);
    textEnd = second.TextEnd;
  }
  const std::int64_t textSize = textEnd - lines.textStart_;

  struct stat after {};
  if (::fstat(file.Get(), &after) != 0) throw openError(errno);
  lines.size_ = textSize;
  lines.lineCount_ = counter.Lines();
  lines.identity_ = after;
  lines.descriptor_ = file.Release();
  if (!SameFile(status, after)) lines.ThrowChanged();
  return lines;
}

}  // namespace meshbridge

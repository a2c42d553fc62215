#include "ObjText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "Errors.h"
#include "Tuning.h"
#include "Utf8.h"

namespace meshbridge {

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

namespace {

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

TObjText::TObjText(TLargeBlock storage, std::size_t size) : storage_(std::move(storage)) {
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

void TObjText::ThrowChanged() const {
  throw EFOpenError("Cannot read file", fileName_, "The file changed while it was being converted");
}

void TObjText::CheckUnchanged() const {
  TFileStatus status;
  if (file_.Status(status) || !SameContent(status, identity_)) ThrowChanged();
}

std::size_t TObjText::Read(std::int64_t offset, char* buffer, std::size_t size) const {
  const auto available = static_cast<std::size_t>(std::max<std::int64_t>(0, size_ - offset));
  size = std::min(size, available);
  if (held_) {
    std::memcpy(buffer, text_ + offset, size);
    return size;
  }
  std::size_t got = 0;
  if (const std::error_code error = file_.Read(buffer, size, textStart_ + offset, got))
    throw EFOpenError("Cannot read file", fileName_, error);
  if (got < size) ThrowShort();
  return got;
}

void TObjText::ThrowShort() const {
  TFileStatus status;
  // the file is as it was loaded, and yet ends before its size: the system reports a size its content does not
  // have, and no read can tell which of its bytes are the text
  if (!file_.Status(status) && SameContent(status, identity_))
    throw EFOpenError("Cannot read file", fileName_,
                      "The file's size is not what the system reports (" + std::to_string(identity_.Size) +
                          " bytes), so it cannot be read safely");
  // the file is shorter than when it was loaded
  ThrowChanged();
}

void TObjText::CheckUtf8(std::int64_t begin, std::int64_t end) const {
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

std::string NotAFileReason(const std::string& name) {
  TFileStatus status;
  if (name.empty()) return SystemReason(std::make_error_code(std::errc::no_such_file_or_directory));
  if (const std::error_code error = FileStatus(name, status)) return SystemReason(error);
  if (status.Kind == TFileKind::Directory) return SystemReason(std::make_error_code(std::errc::is_a_directory));
  if (status.Kind != TFileKind::Regular) return "Not a regular file";
  return {};
}

bool FileExists(const std::string& name) { return NotAFileReason(name).empty(); }

TObjText TObjText::Load(const std::string& fileName) {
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

  TObjText text;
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
    text = TObjText(std::move(storage), size);
  } else {
    text.held_ = false;
    text.utf8_ = IsUtf8Mark(raw, size);
    text.textStart_ = text.utf8_ ? 3 : 0;
    text.size_ = status.Size - text.textStart_;
    text.identity_ = status;
    text.file_ = std::move(file);
  }
  text.fileName_ = fileName;
  return text;
}

}  // namespace meshbridge

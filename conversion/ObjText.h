#pragma once

// The input file's text: its bytes decoded (UTF-8 or UTF-16), held in memory or
// read again from the file in pieces, and the check that the file did not change
// while it was read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "LargeMemory.h"
#include "Platform.h"

namespace meshbridge {

// The input file's text.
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
// A regular file whose text is its bytes (no mark, or the UTF-8 mark) is not held
// in memory: it stays open, and each walk over its lines reads it again in pieces
// (TLineCursor, ObjLines.h), checking at the end that the file did not change.
// Such a file's end and UTF-8 are found by the first walk over all of it, which
// reads every byte (CountObjLines, ObjReader.h); Size is then the file's size.
// Other text is decoded into memory whole, its end and UTF-8 known at once.
class TObjText {
 public:
  // An empty text.
  TObjText() = default;

  // Opens the file and decodes its text. Throws EFOpenError when the file cannot
  // be opened or read (its message names the file and the system's reason), and
  // EEncodingError when text held in memory is not UTF-8 after a UTF-8 mark, or
  // exactly one byte follows a UTF-16 mark. Running out of memory throws
  // std::bad_alloc.
  static TObjText Load(const std::string& fileName);

  // The length of the text in bytes; of a file read in pieces, up to the file's end.
  std::int64_t Size() const { return size_; }
  // Text held in memory, Size() bytes; nullptr for a file read in pieces.
  const char* Held() const { return held_ ? text_ : nullptr; }
  // Whether a U+0000 character ended text held in memory before its end.
  bool HeldEndsAtZero() const { return endsAtZero_; }
  // Whether a file read in pieces has the UTF-8 mark, so that its first walk checks its bytes.
  bool ChecksUtf8() const { return !held_ && utf8_; }

  // Copies up to size bytes of the text from offset on into buffer and returns
  // how many. Throws EFOpenError when the file cannot be read or gives fewer bytes
  // than its size when it was loaded: it has changed, or, when its status is as it
  // was, its size is not what the system reports (the files of /sys report 4096
  // bytes and hold fewer).
  std::size_t Read(std::int64_t offset, char* buffer, std::size_t size) const;
  // Throws EFOpenError when the file has changed since it was loaded.
  void CheckUnchanged() const;
  // Throws EFOpenError saying that the file changed while it was being converted:
  // for a walk that finds other lines than the first walk counted.
  [[noreturn]] void ThrowChanged() const;
  // Throws EEncodingError when the text from begin, where a character begins, to
  // end is not UTF-8.
  void CheckUtf8(std::int64_t begin, std::int64_t end) const;

 private:
  // decodes the first size bytes of storage in place
  TObjText(TLargeBlock storage, std::size_t size);
  // for a read that ended before the file's size: says why
  [[noreturn]] void ThrowShort() const;

  // held in memory
  TLargeBlock storage_;
  const char* text_ = "";
  bool held_ = true;
  bool endsAtZero_ = false;
  // read from the file: the text is its bytes from textStart_ on
  TFile file_;
  std::string fileName_;
  std::int64_t textStart_ = 0;
  bool utf8_ = false;
  TFileStatus identity_;

  std::int64_t size_ = 0;
};

// How much of bytes is well-formed UTF-8: all of it, or, when more bytes are to
// come, all but a sequence cut short at the end. Nothing when it is not.
std::optional<std::size_t> WellFormedUtf8(const unsigned char* bytes, std::size_t size, bool moreToCome);

// true when name names an existing regular file, following symbolic links. A
// folder, a device or an empty name is no file.
bool FileExists(const std::string& name);

// Why name is no file to read, as FileExists sees it: the system's reason when
// it cannot be examined, "Is a directory" or "Not a regular file"; empty when it
// is a file.
std::string NotAFileReason(const std::string& name);

}  // namespace meshbridge

#include "OutputFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "Errors.h"
#include "Platform.h"
#include "Utf8.h"

namespace meshbridge {

bool SameFile(const std::string& first, const std::string& second) {
  TFileStatus a, b;
  return !first.empty() && !second.empty() && !FileStatus(first, a) && !FileStatus(second, b) && SameFile(a, b);
}

namespace {

// the length a temporary name may take from the output's own name, so that the
// temporary name stays within the 255 bytes a folder entry may have
constexpr std::size_t kMaxBaseLength = 200;
constexpr int kCreateAttempts = 100;
// permission bits: those a new file is made with, less the umask's, and those
// of a file its maker alone may open
constexpr std::uint32_t kNewFileMode = 0666;
constexpr std::uint32_t kOwnerOnlyMode = 0600;
// the piece two files are compared in
constexpr std::size_t kComparedPiece = 64 * 1024;

// Sixteen hex digits from the system's random bytes, so that no one can take the
// temporary name first; nothing, or why the system gave none.
std::error_code RandomSuffix(std::string& suffix) {
  unsigned char bytes[8] = {};
  if (const std::error_code error = RandomBytes(bytes, sizeof bytes)) return error;
  static constexpr char kHex[] = "0123456789abcdef";
  suffix.clear();
  for (unsigned char b : bytes) suffix.append({kHex[b >> 4], kHex[b & 15]});
  return {};
}

// the folder part of a name, with its last separator; empty for a name in the current folder
std::string FolderOf(const std::string& name) {
  const std::size_t separator = name.find_last_of(kFolderSeparators);
  return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// false only when both files could be read and some byte differs
bool SameBytes(const std::string& first, const std::string& second) {
  TFile a, b;
  if (TFile::OpenForReading(first, a) || TFile::OpenForReading(second, b)) return true;
  const auto pieces = std::make_unique_for_overwrite<char[]>(2 * kComparedPiece);
  char* const pieceA = pieces.get();
  char* const pieceB = pieces.get() + kComparedPiece;
  for (std::int64_t offset = 0;; offset += static_cast<std::int64_t>(kComparedPiece)) {
    std::size_t gotA = 0, gotB = 0;
    if (a.Read(pieceA, kComparedPiece, offset, gotA) || b.Read(pieceB, kComparedPiece, offset, gotB)) return true;
    if (gotA != gotB || std::memcmp(pieceA, pieceB, gotA) != 0) return false;
    if (gotA < kComparedPiece) return true;
  }
}

// Whether a file cannot be made in a folder for want of the right to: a folder
// the user may not write, or one of a read-only file system.
bool CannotMakeFilesThere(std::error_code error) {
  return error == std::errc::permission_denied || error == std::errc::read_only_file_system;
}

// why an existing file cannot be replaced, as TFolder::CheckReplace or the
// creation of a file beside it found
std::string WhyNotReplaced(std::error_code error) {
  if (error == std::errc::read_only_file_system) return "its folder is on a read-only file system";
  if (error == std::errc::permission_denied) return "its folder cannot be written";
  if (error == std::errc::operation_not_permitted)
    return "it belongs to another user in a sticky folder, where only they may replace it";
  if (error == std::errc::device_or_resource_busy) return "it is mounted in its place";
  return "it cannot be replaced (" + SystemReason(error) + ")";
}

}  // namespace

bool MayBeSameFile(const std::string& first, const std::string& second) {
  if (SameFile(first, second)) return true;
  TFileStatus a, b;
  if (FileStatus(first, a) || FileStatus(second, b)) return false;
  if (a.Kind != TFileKind::Regular || b.Kind != TFileKind::Regular || a.Size != b.Size) return false;
  const std::string folderA = FolderOf(first), folderB = FolderOf(second);
  if (!EqualIgnoringAsciiCase(std::string_view(first).substr(folderA.size()),
                              std::string_view(second).substr(folderB.size())))
    return false;
  const bool sameFolder = EqualIgnoringAsciiCase(folderA, folderB) ||
                          SameFile(folderA.empty() ? "." : folderA, folderB.empty() ? "." : folderB);
  return sameFolder && SameBytes(first, second);
}

TOutputFile::TOutputFile(const std::string& fileName) : fileName_(fileName) {
  auto createError = [&](std::error_code error) { return EFCreateError("Cannot create file", fileName_, error); };
  if (fileName.empty()) throw createError(std::make_error_code(std::errc::no_such_file_or_directory));
  if (const std::error_code error = CheckFileName(fileName)) throw createError(error);

  // one of the program's own open files, whatever it is: the bytes go where its descriptor's go
  if (const std::error_code error = TFile::OpenOwnDescriptor(fileName, file_)) throw createError(error);
  if (file_.IsOpen()) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
    return;
  }

  TFileStatus existing;
  const bool exists = !FileStatus(fileName, existing);
  if (exists && existing.Kind == TFileKind::Directory)
    throw createError(std::make_error_code(std::errc::is_a_directory));
  if (exists && existing.Kind == TFileKind::Other)
    throw EFCreateError("Cannot create file", fileName_, "Not a regular file, a pipe or a character device");
  if (exists && existing.Kind == TFileKind::Stream) {
    // a pipe, a terminal or /dev/null: nothing to replace, the bytes go to it as they come
    buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
    if (const std::error_code error = TFile::OpenForWriting(fileName, file_)) throw createError(error);
    return;
  }

  // The file there, also at the end of links, as the system opens it for a
  // program that writes over it; nothing where there is none. A stat that the
  // system's protection of links refused shows no file, and this open the refusal.
  TFile older;
  if (const std::error_code error = TFile::OpenExisting(fileName, older);
      error && error != std::errc::no_such_file_or_directory) {
    std::string finalName;
    std::string refusal = SharedFolderRefusal(fileName);
    if (refusal.empty() && !FollowLinks(fileName, finalName)) refusal = SharedFolderRefusal(finalName);
    if (refusal.empty()) throw createError(error);
    throw EFCreateError("Cannot create file", fileName_, SystemReason(error) + ": " + refusal);
  }
  if (older.IsOpen()) {
    if (const std::error_code error = older.Status(existing)) throw createError(error);
    if (existing.Kind != TFileKind::Regular)
      throw EFCreateError("Cannot create file", fileName_, "Not a regular file, a pipe or a character device");
  }
  std::string finalName;
  if (const std::error_code error = FollowLinks(fileName, finalName)) throw createError(error);
  // the links, read here, lead to the file the system opened: the one to replace
  TFileStatus there;
  if (older.IsOpen() && (FileStatus(finalName, there) || !SameFile(there, existing)))
    throw EFCreateError("Cannot create file", fileName_, "It was moved or replaced while it was being opened");

  // before the file exists: a constructor that throws leaves nothing to remove it
  buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);

  const std::string folder = FolderOf(finalName);
  if (const std::error_code error = TFolder::Open(folder, folder_)) throw createError(error);
  ownName_ = finalName.substr(folder.size());
  std::error_code cannotReplace = older.IsOpen() ? folder_.CheckReplace(ownName_, existing) : std::error_code();
  if (!cannotReplace) {
    const std::string base = ownName_.substr(0, Utf8CutLength(ownName_, kMaxBaseLength));
    // a file that replaces another is its maker's alone until it has the other's owner and bits
    const std::uint32_t mode = older.IsOpen() ? existing.Mode & kOwnerOnlyMode : kNewFileMode;
    for (int attempt = 0; attempt < kCreateAttempts && !file_.IsOpen(); ++attempt) {
      std::string suffix;
      if (const std::error_code error = RandomSuffix(suffix)) throw createError(error);
      temporaryName_ = "." + base + "." + suffix + ".part";
      const std::error_code error = folder_.CreateNew(temporaryName_, mode, file_);
      if (error && error != std::errc::file_exists) {
        // a file that can be written where no other can be made is written in place
        if (!older.IsOpen() || !CannotMakeFilesThere(error)) throw createError(error);
        cannotReplace = error;
        break;
      }
    }
    if (!file_.IsOpen() && !cannotReplace) throw createError(std::make_error_code(std::errc::file_exists));
  }
  if (cannotReplace) {
    temporaryName_.clear();
    inPlace_ = true;
    file_ = std::move(older);
    if (const std::error_code error = file_.Truncate()) throw EWriteError(fileName_, error);
    warnings_.push_back("written over in place, since " + WhyNotReplaced(cannotReplace) +
                        ": the older file was not kept while the new one was written");
    return;
  }
  if (older.IsOpen()) {
    if (const std::error_code error = file_.TakeAttributesOf(older, existing))
      warnings_.push_back("the older file's access control list or extended attributes could not all be kept (" +
                          SystemReason(error) + "); no one may do more with the new file than with the older");
  }
}

TOutputFile::~TOutputFile() {
  if (!file_.IsOpen()) return;
  // a file written over in place holds no part of an STL that could pass for the whole
  if (inPlace_ && !committed_) (void)file_.Truncate();
  file_.Close();
  if (!temporaryName_.empty()) folder_.Remove(temporaryName_);
}

void TOutputFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = 0;
    if (const std::error_code error = file_.Write(bytes.data(), bytes.size(), n)) throw EWriteError(fileName_, error);
    // the disk starts on these bytes now, while the next are made, so that the
    // flush at the commit finds little left to wait for
    if (!temporaryName_.empty()) file_.StartWriteBack(written_, static_cast<std::int64_t>(n));
    written_ += static_cast<std::int64_t>(n);
    bytes.remove_prefix(n);
  }
}

void TOutputFile::Flush() {
  WriteAll(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

void TOutputFile::Write(std::string_view bytes) {
  // a block as large as the buffer goes to the file as it is, without a copy
  if (bytes.size() >= kOutputBufferSize) {
    Flush();
    WriteAll(bytes);
    return;
  }
  while (!bytes.empty()) {
    if (used_ == kOutputBufferSize) Flush();
    const std::size_t part = std::min(bytes.size(), kOutputBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

void TOutputFile::Commit(const std::function<bool()>& stopRequested) {
  Flush();
  const bool stream = temporaryName_.empty() && !inPlace_;
  // the data is on the disk before the name points to it
  if (const std::error_code error = stream ? std::error_code() : file_.FlushToDisk())
    throw EWriteError(fileName_, error);
  // the rename is the step that replaces the older file: a stop before it keeps that
  if (!temporaryName_.empty() && stopRequested && stopRequested()) throw ECancelled();
  if (inPlace_) committed_ = true;
  if (const std::error_code error = file_.Close()) {
    if (!temporaryName_.empty()) folder_.Remove(temporaryName_);
    throw EWriteError(fileName_, error);
  }
  if (temporaryName_.empty()) return;
  if (const std::error_code error = folder_.MoveIntoPlace(temporaryName_, ownName_)) {
    folder_.Remove(temporaryName_);
    throw EFCreateError("Cannot create file", fileName_, error);
  }
  temporaryName_.clear();
  if (const std::error_code error = folder_.FlushToDisk())
    warnings_.push_back("the new file is in place, but its folder could not be flushed to the disk (" +
                        SystemReason(error) + "), so it may not survive a power cut");
}

}  // namespace meshbridge

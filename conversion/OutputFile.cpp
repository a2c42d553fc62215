#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "Errors.h"
#include "Platform.h"

namespace meshbridge {

bool SameFile(const std::string& first, const std::string& second) {
  TFileStatus a, b;
  return !first.empty() && !second.empty() && FileStatus(first, a) == 0 && FileStatus(second, b) == 0 && SameFile(a, b);
}

namespace {

// the length a temporary name may take from the output's own name, so that the
// temporary name stays within the 255 bytes a folder entry may have
constexpr std::size_t kMaxBaseLength = 200;
constexpr int kCreateAttempts = 100;

std::string RandomSuffix() {
  unsigned char bytes[8] = {};
  RandomBytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char b : bytes) suffix.append({kHex[b >> 4], kHex[b & 15]});
  return suffix;
}

// the folder part of a name, with its last separator; empty for a name in the current folder
std::string FolderOf(const std::string& name) {
  const std::size_t separator = name.find_last_of(kFolderSeparators);
  return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

}  // namespace

TOutputFile::TOutputFile(const std::string& fileName) : fileName_(fileName), finalName_(fileName) {
  auto createError = [&](int errorNumber) { return EFCreateError("Cannot create file", fileName_, errorNumber); };
  if (fileName.empty()) throw createError(ENOENT);
  if (const int error = CheckFileName(fileName)) throw createError(error);

  TFileStatus existing;
  const bool exists = FileStatus(fileName, existing) == 0;
  if (exists && existing.Kind == TFileKind::Directory) throw createError(EISDIR);
  if (exists && existing.Kind == TFileKind::Other)
    throw EFCreateError("Cannot create file", fileName_, "Not a regular file, a pipe or a character device");
  if (exists && existing.Kind == TFileKind::Stream) {
    // a pipe, a terminal or /dev/null: nothing to replace, the bytes go to it as they come
    buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
    if (const int error = TFile::OpenForWriting(fileName, file_)) throw createError(error);
    return;
  }
  if (const int error = exists ? CheckWritable(fileName) : 0) throw createError(error);
  if (const int error = FollowLinks(fileName, finalName_)) throw createError(error);

  // before the file exists: a constructor that throws leaves nothing to remove it
  buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);

  const std::string folder = FolderOf(finalName_);
  const std::string base = finalName_.substr(folder.size()).substr(0, kMaxBaseLength);
  for (int attempt = 0; attempt < kCreateAttempts && !file_.IsOpen(); ++attempt) {
    temporaryName_ = folder + "." + base + "." + RandomSuffix() + ".part";
    const int error = TFile::CreateNew(temporaryName_, file_);
    if (error != 0 && error != EEXIST) throw createError(error);
  }
  if (!file_.IsOpen()) throw createError(EEXIST);
  if (exists) file_.TakeOwnerAndMode(existing);
}

TOutputFile::~TOutputFile() {
  if (file_.IsOpen()) {
    file_.Close();
    if (!temporaryName_.empty()) RemoveFile(temporaryName_);
  }
}

void TOutputFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = 0;
    if (const int error = file_.Write(bytes.data(), bytes.size(), n)) throw EWriteError(fileName_, error);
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

void TOutputFile::Commit() {
  Flush();
  const bool stream = temporaryName_.empty();
  // the data is on the disk before the name points to it
  if (const int error = stream ? 0 : file_.FlushToDisk()) throw EWriteError(fileName_, error);
  if (const int error = file_.Close()) {
    if (!stream) RemoveFile(temporaryName_);
    throw EWriteError(fileName_, error);
  }
  if (stream) return;
  if (const int error = MoveIntoPlace(temporaryName_, finalName_)) {
    RemoveFile(temporaryName_);
    throw EFCreateError("Cannot create file", fileName_, error);
  }
  FlushFolder(FolderOf(finalName_));
}

}  // namespace meshbridge

#include "OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "Errors.h"

namespace meshbridge {

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a {
  }, b{};
  return !first.empty() && !second.empty() && ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// the length a temporary name may take from the output's own name, so that the
// temporary name stays within the 255 bytes a folder entry may have
constexpr std::size_t kMaxBaseLength = 200;
constexpr int kCreateAttempts = 100;
// as many links as the system follows in one name
constexpr int kMaxLinks = 40;

std::string RandomSuffix() {
  unsigned char bytes[8] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char b : bytes) suffix.append({kHex[b >> 4], kHex[b & 15]});
  return suffix;
}

// the folder part of a name, with its last "/"; empty for a name in the current folder
std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Where a name leads once its symbolic links are followed, also when the last one
// points to no file yet; a relative link is read from its own folder. 0 in
// errorNumber, or the system's reason when the links cannot be read.
std::string EndOfLinks(std::string name, int& errorNumber) {
  errorNumber = 0;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    std::vector<char> target(PATH_MAX);
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
      errorNumber = length < 0 ? errno : ENAMETOOLONG;
      return name;
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    name = next.front() == '/' ? next : FolderOf(name) + next;
  }
  errorNumber = ELOOP;
  return name;
}

// flushes a folder's entries to the disk; a file system that cannot is left as it is
void SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  (void)::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

TOutputFile::TOutputFile(const std::string& fileName) : fileName_(fileName), finalName_(fileName) {
  auto createError = [&](int errorNumber) { return EFCreateError("Cannot create file", fileName_, errorNumber); };
  if (fileName.empty()) throw createError(ENOENT);

  struct stat existing {};
  const bool exists = ::stat(fileName.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw createError(EISDIR);
  if (exists && (S_ISSOCK(existing.st_mode) || S_ISBLK(existing.st_mode)))
    throw EFCreateError("Cannot create file", fileName_, "Not a regular file, a pipe or a character device");
  if (exists && !S_ISREG(existing.st_mode)) {
    // a pipe, a terminal or /dev/null: nothing to replace, the bytes go to it as they come
    buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
    descriptor_ = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) throw createError(errno);
    return;
  }
  if (exists && ::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0) throw createError(errno);
  int linkError = 0;
  finalName_ = EndOfLinks(fileName, linkError);
  if (linkError != 0) throw createError(linkError);

  // before the file exists: a constructor that throws leaves nothing to remove it
  buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);

  const std::string folder = FolderOf(finalName_);
  const std::string base = finalName_.substr(folder.size()).substr(0, kMaxBaseLength);
  for (int attempt = 0; attempt < kCreateAttempts && descriptor_ < 0; ++attempt) {
    temporaryName_ = folder + "." + base + "." + RandomSuffix() + ".part";
    descriptor_ = ::open(temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor_ < 0 && errno != EEXIST) throw createError(errno);
  }
  if (descriptor_ < 0) throw createError(EEXIST);
  if (exists) {
    // the owner where the user may give it (root), else the group where the user belongs to it, else the
    // user's own; then the permission bits, which a change of owner may have cleared
    if (::fchown(descriptor_, existing.st_uid, existing.st_gid) != 0 &&
        ::fchown(descriptor_, static_cast<uid_t>(-1), existing.st_gid) != 0) {
      // the file stays the user's, as any file the user makes
    }
    (void)::fchmod(descriptor_, existing.st_mode & 07777);
  }
}

TOutputFile::~TOutputFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    if (!temporaryName_.empty()) ::unlink(temporaryName_.c_str());
  }
}

void TOutputFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EWriteError(fileName_, errno);
    if (n == 0) throw EWriteError(fileName_, EIO);
    // the disk starts on these bytes now, while the next are made, so that the
    // flush at the commit finds little left to wait for; a hint only
    if (!temporaryName_.empty()) (void)::sync_file_range(descriptor_, written_, n, SYNC_FILE_RANGE_WRITE);
    written_ += n;
    bytes.remove_prefix(static_cast<std::size_t>(n));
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
  if (!stream && ::fsync(descriptor_) != 0) throw EWriteError(fileName_, errno);
  if (::close(std::exchange(descriptor_, -1)) != 0) {
    const int errorNumber = errno;
    if (!stream) ::unlink(temporaryName_.c_str());
    throw EWriteError(fileName_, errorNumber);
  }
  if (stream) return;
  if (::rename(temporaryName_.c_str(), finalName_.c_str()) != 0) {
    const int errorNumber = errno;
    ::unlink(temporaryName_.c_str());
    throw EFCreateError("Cannot create file", fileName_, errorNumber);
  }
  SyncFolder(FolderOf(finalName_));
}

}  // namespace meshbridge

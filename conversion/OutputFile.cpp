#include "OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Errors.h"

namespace meshbridge {

bool FileExists(const std::string& name) {
  struct stat status {};
  return !name.empty() && ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

namespace {

// the length a temporary name may take from the output's own name, so that the
// temporary name stays within the 255 bytes a folder entry may have
constexpr std::size_t kMaxBaseLength = 200;
constexpr int kCreateAttempts = 100;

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
  for (unsigned char b : bytes) {
    suffix += kHex[b >> 4];
    suffix += kHex[b & 15];
  }
  return suffix;
}

}  // namespace

TOutputFile::TOutputFile(const std::string& fileName) : fileName_(fileName), finalName_(fileName) {
  auto createError = [&](int errorNumber) {
    return EFCreateError(FileErrorMessage("Cannot create file", fileName_, errorNumber));
  };
  if (fileName.empty()) throw createError(ENOENT);

  struct stat existing {};
  const bool exists = ::stat(fileName.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) throw createError(EISDIR);
    if (::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0) throw createError(errno);
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char* resolved = ::realpath(fileName.c_str(), nullptr)) {
        finalName_ = resolved;
        std::free(resolved);
      }
    }
  }

  // before the file exists: a constructor that throws leaves nothing to remove it
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);

  const std::size_t slash = finalName_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalName_.substr(0, slash + 1);
  const std::string base = finalName_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kMaxBaseLength);
  for (int attempt = 0; attempt < kCreateAttempts && descriptor_ < 0; ++attempt) {
    temporaryName_ = folder + "." + base + "." + RandomSuffix() + ".part";
    descriptor_ = ::open(temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor_ < 0 && errno != EEXIST) throw createError(errno);
  }
  if (descriptor_ < 0) throw createError(EEXIST);
  if (exists) (void)::fchmod(descriptor_, existing.st_mode & 07777);
}

TOutputFile::~TOutputFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    ::unlink(temporaryName_.c_str());
  }
}

void TOutputFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EWriteError();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TOutputFile::Flush() {
  WriteAll(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

char* TOutputFile::Space(std::size_t size) {
  if (kBufferSize - used_ < size) Flush();
  return buffer_.get() + used_;
}

void TOutputFile::Write(std::string_view bytes) {
  // a block as large as the buffer goes to the file as it is, without a copy
  if (bytes.size() >= kBufferSize) {
    Flush();
    WriteAll(bytes);
    return;
  }
  while (!bytes.empty()) {
    if (used_ == kBufferSize) Flush();
    const std::size_t part = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

void TOutputFile::Commit() {
  Flush();
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) {
    ::unlink(temporaryName_.c_str());
    throw EWriteError();
  }
  if (::rename(temporaryName_.c_str(), finalName_.c_str()) != 0) {
    const int errorNumber = errno;
    ::unlink(temporaryName_.c_str());
    throw EFCreateError(FileErrorMessage("Cannot create file", fileName_, errorNumber));
  }
}

}  // namespace meshbridge

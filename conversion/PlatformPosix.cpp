// The system's services on Linux and other POSIX systems.

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Platform.h"
#include "Process.h"

namespace meshbridge {

namespace {

// as many links as the system follows in one name
constexpr int kMaxLinks = 40;

TFileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return TFileKind::Regular;
  if (S_ISDIR(mode)) return TFileKind::Directory;
  if (S_ISFIFO(mode) || S_ISCHR(mode)) return TFileKind::Stream;
  return TFileKind::Other;
}

TFileStatus StatusFrom(const struct stat& status) {
  TFileStatus result;
  result.Kind = KindOf(status.st_mode);
  result.Size = status.st_size;
  result.Device = status.st_dev;
  result.Index = status.st_ino;
  result.Modified = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
  result.Owner = status.st_uid;
  result.Group = status.st_gid;
  result.Mode = status.st_mode & 07777;
  return result;
}

// why the last system call failed
std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code Open(const std::string& name, int flags, std::intptr_t& handle) {
  const int descriptor = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) return LastError();
  handle = descriptor;
  return {};
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// Where the symbolic link name points, read from the link's own folder when
// relative; next is empty when name is no link.
std::error_code NextLink(const std::string& name, std::string& next) {
  next.clear();
  struct stat status {};
  if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
  std::vector<char> link(PATH_MAX);
  const ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
  if (length < 0) return LastError();
  if (static_cast<std::size_t>(length) == link.size()) return std::make_error_code(std::errc::filename_too_long);
  next.assign(link.data(), static_cast<std::size_t>(length));
  if (next.front() != '/') next.insert(0, name.substr(0, name.rfind('/') + 1));
  return {};
}

// The descriptor of this process that name stands for, -1 for any other name.
// The links in /proc name where an open file was found when it was opened, which
// a deleted file or a file in memory no longer has: their text is never a name
// to make a file at.
int NamedDescriptor(std::string_view name) {
  constexpr std::pair<std::string_view, int> kStandard[] = {
      {"/dev/stdin", STDIN_FILENO}, {"/dev/stdout", STDOUT_FILENO}, {"/dev/stderr", STDERR_FILENO}};
  for (const auto& [standardName, descriptor] : kStandard)
    if (name == standardName) return descriptor;
  const std::string ownFolder = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                        std::string_view("/proc/thread-self/fd/"), std::string_view(ownFolder)}) {
    if (!name.starts_with(folder)) continue;
    const std::string_view number = name.substr(folder.size());
    int descriptor = -1;
    const char* const end = number.data() + number.size();
    // the system's own names have no sign and no leading zero
    if (number.empty() || (number.front() < '1' && number != "0")) return -1;
    const auto [stop, error] = std::from_chars(number.data(), end, descriptor);
    return error == std::errc() && stop == end ? descriptor : -1;
  }
  return -1;
}

}  // namespace

std::error_code TFile::Close() {
  if (handle_ == kNone) return {};
  return ::close(Descriptor(std::exchange(handle_, kNone))) == 0 ? std::error_code() : LastError();
}

std::error_code TFile::Read(char* buffer, std::size_t size, std::int64_t offset, std::size_t& got) const {
  got = 0;
  while (got < size) {
    const ssize_t n =
        offset >= 0 ? ::pread(Descriptor(handle_), buffer + got, size - got, offset + static_cast<std::int64_t>(got))
                    : ::read(Descriptor(handle_), buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code TFile::Write(const char* bytes, std::size_t size, std::size_t& written) const {
  for (;;) {
    const ssize_t n = ::write(Descriptor(handle_), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    written = static_cast<std::size_t>(n);
    return {};
  }
}

void TFile::StartWriteBack([[maybe_unused]] std::int64_t offset, [[maybe_unused]] std::int64_t size) const {
#if defined(__linux__)
  (void)::sync_file_range(Descriptor(handle_), offset, size, SYNC_FILE_RANGE_WRITE);
#endif
}

std::error_code TFile::FlushToDisk() const {
  return ::fsync(Descriptor(handle_)) == 0 ? std::error_code() : LastError();
}

std::error_code TFile::Status(TFileStatus& status) const {
  struct stat found {};
  if (::fstat(Descriptor(handle_), &found) != 0) return LastError();
  status = StatusFrom(found);
  return {};
}

std::error_code TFile::Truncate() const {
  return ::ftruncate(Descriptor(handle_), 0) == 0 ? std::error_code() : LastError();
}

std::error_code TFile::TakeAttributesOf(const TFile& older, const TFileStatus& olderStatus) const {
  const int descriptor = Descriptor(handle_);
  const int olderDescriptor = Descriptor(older.handle_);
  // a change of owner may clear the permission bits, so they come after it
  if (::fchown(descriptor, olderStatus.Owner, olderStatus.Group) != 0 &&
      ::fchown(descriptor, static_cast<uid_t>(-1), olderStatus.Group) != 0) {
    // the file stays the user's, as any file the user makes
  }
  // the access control list and the permission bits it implies, as they are
  if (::perm_copy_fd("", olderDescriptor, "", descriptor, nullptr) != 0) {
    const std::error_code error = LastError();
    // The group bits of a file with a list are its mask, the most any named user
    // or group may do; without the list they would be the owning group's, which
    // may have had less. They are taken away rather than given.
    mode_t mode = olderStatus.Mode;
    if (::acl_extended_fd(olderDescriptor) != 0) mode &= ~static_cast<mode_t>(S_IRWXG);
    (void)::fchmod(descriptor, mode);
    return error;
  }
  // the set-user, set-group and sticky bits, which the list leaves out; the
  // rest are what the list made them
  (void)::fchmod(descriptor, olderStatus.Mode);
  // the other extended attributes, but for those /etc/xattr.conf says are not
  // to be copied: those of one file system, or that only the system may write
  if (::attr_copy_fd("", olderDescriptor, "", descriptor, attr_copy_check_permissions, nullptr) != 0)
    return LastError();
  return {};
}

std::error_code TFile::OpenForReading(const std::string& name, TFile& file) {
  return Open(name, O_RDONLY, file.handle_);
}

std::error_code TFile::OpenForWriting(const std::string& name, TFile& file) {
  return Open(name, O_WRONLY, file.handle_);
}

std::error_code TFile::OpenExisting(const std::string& name, TFile& file) {
  // O_NONBLOCK: a pipe put in the file's place meanwhile opens at once
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  // first without O_CREAT, so that no file is made where there is none, also at
  // the end of a link the system follows; its protection of links holds here
  const int descriptor = ::open(name.c_str(), kFlags);
  if (descriptor < 0) return LastError();
  TFile opened;
  opened.handle_ = descriptor;
  // then with it, for the protection of others' files in shared folders, which
  // only an open that may create a file gets; the file is there, and it must be
  // the same file
  const int checked = ::open(name.c_str(), kFlags | O_CREAT, 0);
  if (checked < 0) return LastError();
  struct stat first {};
  struct stat second {};
  const bool same = ::fstat(descriptor, &first) == 0 && ::fstat(checked, &second) == 0 &&
                    first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  ::close(checked);
  if (!same) return std::make_error_code(std::errc::device_or_resource_busy);
  file = std::move(opened);
  return {};
}

std::error_code TFile::OpenOwnDescriptor(const std::string& name, TFile& file) {
  std::string target = name;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (const int descriptor = NamedDescriptor(target); descriptor >= 0) {
      const int flags = ::fcntl(descriptor, F_GETFL);
      if (flags < 0) return LastError();
      if ((flags & O_ACCMODE) == O_RDONLY) return std::make_error_code(std::errc::bad_file_descriptor);
      const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) return LastError();
      file.handle_ = copy;
      return {};
    }
    std::string next;
    if (NextLink(target, next) || next.empty()) return {};
    target = std::move(next);
  }
  return {};
}

// any name a folder may hold is a file's
std::error_code CheckFileName(const std::string&) { return {}; }

std::error_code FileStatus(const std::string& name, TFileStatus& status) {
  struct stat found {};
  if (::stat(name.c_str(), &found) != 0) return LastError();
  status = StatusFrom(found);
  return {};
}

namespace {

// the name of the user whose number is user, or the number
std::string UserName(uid_t user) {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return "user " + std::to_string(user);
}

}  // namespace

std::string SharedFolderRefusal(const std::string& name) {
  struct stat entry {};
  struct stat folder {};
  const std::size_t separator = name.rfind('/');
  const std::string folderName = separator == std::string::npos ? "." : name.substr(0, separator + 1);
  if (::lstat(name.c_str(), &entry) != 0 || ::stat(folderName.c_str(), &folder) != 0) return {};
  // the system's protections bind in a sticky folder others may write, on what
  // belongs neither to the user nor to the folder's owner
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWOTH | S_IWGRP));
  if (!shared || entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid) return {};
  const std::string owner = UserName(entry.st_uid);
  if (S_ISLNK(entry.st_mode))
    return "it is a link of " + owner + "'s in a shared folder, which the system lets no one else follow";
  if (S_ISREG(entry.st_mode))
    return "it is a file of " + owner + "'s in a shared folder, which the system lets no one else write over";
  return {};
}

std::error_code FollowLinks(const std::string& name, std::string& target) {
  target = name;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    std::string next;
    if (const std::error_code error = NextLink(target, next)) return error;
    if (next.empty()) return {};
    target = std::move(next);
  }
  return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

std::error_code TFolder::Open(const std::string& name, TFolder& folder) {
  folder.Close();
  const char* const path = name.empty() ? "." : name.c_str();
  int descriptor = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
  // a folder the user may write in but not list: its entries are made and
  // renamed all the same, only the flush to the disk needs it readable
  if (descriptor < 0 && errno == EACCES) descriptor = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  if (descriptor < 0) return LastError();
  folder.handle_ = descriptor;
  return {};
}

void TFolder::Close() {
  if (handle_ != TFile::kNone) ::close(Descriptor(std::exchange(handle_, TFile::kNone)));
}

std::error_code TFolder::CreateNew(const std::string& name, std::uint32_t mode, TFile& file) const {
  const int descriptor = ::openat(Descriptor(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                  static_cast<mode_t>(mode));
  if (descriptor < 0) return LastError();
  file.Close();
  file.handle_ = descriptor;
  return {};
}

std::error_code TFolder::MoveIntoPlace(const std::string& from, const std::string& to) const {
  return ::renameat(Descriptor(handle_), from.c_str(), Descriptor(handle_), to.c_str()) == 0 ? std::error_code()
                                                                                             : LastError();
}

void TFolder::Remove(const std::string& name) const { ::unlinkat(Descriptor(handle_), name.c_str(), 0); }

std::error_code TFolder::CheckReplace(const std::string& name, const TFileStatus& status) const {
  const int folder = Descriptor(handle_);
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
  // in a sticky folder only the file's owner, the folder's and root may take a
  // file's name from it
  struct stat folderStatus {};
  if (::fstat(folder, &folderStatus) != 0) return LastError();
  const uid_t user = ::geteuid();
  if ((folderStatus.st_mode & S_ISVTX) && user != 0 && user != folderStatus.st_uid && user != status.Owner)
    return std::make_error_code(std::errc::operation_not_permitted);
#if defined(STATX_ATTR_MOUNT_ROOT)
  // a file mounted in its place (a container's volume of one file) cannot be renamed over
  struct statx found {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &found) == 0 &&
      (found.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (found.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    return std::make_error_code(std::errc::device_or_resource_busy);
#endif
  return {};
}

std::error_code TFolder::FlushToDisk() const {
  if (::fsync(Descriptor(handle_)) == 0) return {};
  // a folder opened only to be passed through (O_PATH), or on a file system
  // that has no flush of folders
  if (errno == EBADF || errno == EINVAL || errno == ENOTSUP || errno == EROFS) return {};
  return LastError();
}

std::error_code RandomBytes(unsigned char* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    got += static_cast<std::size_t>(n);
  }
  return {};
}

void* MapMemory(std::size_t size) {
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // a hint only: without huge pages the block works the same
  (void)::madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void UnmapMemory(void* block, std::size_t size) { ::munmap(block, size); }

// The process: start-up and the stop signals.

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
// the handler writes a byte to the pipe's second end; an event loop watches the first
int stopPipe[2] = {-1, -1};

void OnStopSignal(int number) {
  const int savedErrno = errno;
  int none = 0;
  stopSignal.compare_exchange_strong(none, number);
  if (stopPipe[1] >= 0) (void)!::write(stopPipe[1], "", 1);
  errno = savedErrno;
}

}  // namespace

void PrepareProcess() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // the lowest free descriptor is the closed one
    const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }

  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    // a signal ignored when the program started (a job run with nohup) stays ignored
    struct sigaction before {};
    if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &stop, nullptr);
  }
}

int StopSignal() { return stopSignal.load(); }

int StopSignalDescriptor() { return stopPipe[0]; }

}  // namespace meshbridge

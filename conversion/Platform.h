#pragma once

// The system's services the engine uses (files, folders, memory, random bytes),
// the one place the engine meets POSIX or Windows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace meshbridge {

// The system's services the engine and its programs use: files, memory and
// random bytes. PlatformPosix.cpp and PlatformWindows.cpp give them, and
// PlatformError.cpp the program's own category of errors; no other file of the
// engine includes a system header. What the command line alone uses (its
// arguments, the terminal) is in cli/Terminal.h.
//
// File names are UTF-8 (Windows gets them as UTF-16). A call that fails returns
// why, as a std::error_code; an empty one is success. An error that an errno
// value names is that value in std::generic_category(), on Windows the system's
// own error translated to the errno value that means the same, so that messages
// read alike on every system. The rest are in the program's own category,
// ErrorCategory(): on Windows the system's errors without such a value, with the
// system's texts (WindowsError), and two reasons that Windows alone has, with
// texts of the program's own (TOwnError).

// The reasons of the program's own.
enum class TOwnError {
  // a name with a character Windows refuses (<>"|?* and the control
  // characters), or a path of a wrong form: "Invalid file name"
  InvalidFileName = 1,
  // a name that Windows reads as a device although it looks like a file's
  // (CheckFileName): "The name is that of a Windows device"
  DeviceName = 2,
};

// The program's own category of errors, named "meshbridge"; its message() is the
// reason without a final period.
const std::error_category& ErrorCategory();
std::error_code MakeError(TOwnError reason);

// The characters after which a name's own part begins, its folder before them.
#if defined(_WIN32)
inline constexpr char kFolderSeparators[] = "/\\:";
#else
inline constexpr char kFolderSeparators[] = "/";
#endif

enum class TFileKind {
  Regular,
  Directory,
  // a pipe, a terminal, /dev/null: read or written as a stream of bytes
  Stream,
  // a socket or a block device
  Other,
};

struct TFileStatus {
  TFileKind Kind = TFileKind::Other;
  std::int64_t Size = 0;
  // which file it is: the same file under any name has the same two numbers
  std::uint64_t Device = 0;
  std::uint64_t Index = 0;
  // the time of its last change, in nanoseconds
  std::int64_t Modified = 0;
  // where the system has them (not on Windows): owner, group and permission bits
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  std::uint32_t Mode = 0;
};

// Both are the same file, under whatever names.
inline bool SameFile(const TFileStatus& a, const TFileStatus& b) { return a.Device == b.Device && a.Index == b.Index; }

// Both are the same file, with the same size and time of change.
inline bool SameContent(const TFileStatus& a, const TFileStatus& b) {
  return SameFile(a, b) && a.Size == b.Size && a.Modified == b.Modified;
}

// An open file, closed with the object.
class TFile {
 public:
  TFile() = default;
  ~TFile() { Close(); }
  TFile(TFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  TFile& operator=(TFile&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }

  bool IsOpen() const { return handle_ != kNone; }
  // Closes the file; nothing, or why the system could not (its last writes may be lost).
  std::error_code Close();

  // Reads until size bytes are in or the file ends, from offset on, or, when
  // offset is negative, from where the last read stopped. got is how many.
  std::error_code Read(char* buffer, std::size_t size, std::int64_t offset, std::size_t& got) const;
  // Writes some of size bytes, at least one; written is how many.
  std::error_code Write(const char* bytes, std::size_t size, std::size_t& written) const;
  // Asks the system to start writing size bytes from offset on to the disk; a hint only.
  void StartWriteBack(std::int64_t offset, std::int64_t size) const;
  // Returns once all that was written is on the disk.
  std::error_code FlushToDisk() const;
  std::error_code Status(TFileStatus& status) const;
  // Empties the file.
  std::error_code Truncate() const;
  // Gives this file, new and its maker's alone, what the existing file older
  // (whose status is olderStatus) has: its owner and group where the user may
  // give them (the owner, else the group, else neither), its permission bits,
  // its access control list and its extended attributes, where the system has
  // them. Returns nothing, or why the list or an attribute could not be copied;
  // the permission bits then give no one more than older gave.
  std::error_code TakeAttributesOf(const TFile& older, const TFileStatus& olderStatus) const;

  // Opens an existing file for reading.
  static std::error_code OpenForReading(const std::string& name, TFile& file);
  // Opens an existing file (a stream) for writing, as it is.
  static std::error_code OpenForWriting(const std::string& name, TFile& file);
  // Opens the existing file that name leads to for writing, without changing it,
  // as a program that writes over it would: the system's protections of links
  // and of others' files in shared folders (POSIX systems: O_CREAT without
  // O_TRUNC) and its permissions hold for the program as for any other. ENOENT
  // when there is no file, also at the end of a link the system lets it follow.
  static std::error_code OpenExisting(const std::string& name, TFile& file);
  // Opens for writing the open file of this process that name stands for:
  // /dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N, /proc/self/fd/N or
  // /proc/thread-self/fd/N, also at the end of symbolic links. file is another
  // descriptor of it, so that bytes go where that descriptor's go, from where it
  // stands. Returns nothing with file left closed when name stands for none
  // (always on Windows), EBADF when that descriptor is not open for writing.
  static std::error_code OpenOwnDescriptor(const std::string& name, TFile& file);

 private:
  friend class TFolder;
  static constexpr std::intptr_t kNone = -1;
  // a descriptor, or a Windows handle
  std::intptr_t handle_ = kNone;
};

// A folder opened once, in which files are made, renamed and removed by their
// own names (without a folder part). On POSIX systems they stay in that folder
// whatever it is renamed to meanwhile. On Windows, whose calls take full names,
// the folder is held open as a current folder is, so that it cannot be renamed,
// moved or deleted while the object lives.
class TFolder {
 public:
  TFolder() = default;
  ~TFolder() { Close(); }
  TFolder(TFolder&& other) noexcept
      : handle_(std::exchange(other.handle_, TFile::kNone)), name_(std::move(other.name_)) {}
  TFolder& operator=(TFolder&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(name_, other.name_);
    return *this;
  }

  // Opens the folder name, which may end in a separator; the current folder when
  // name is empty.
  static std::error_code Open(const std::string& name, TFolder& folder);

  // Creates a new file that no one else can have made, with the permission bits
  // mode less those the umask takes away, where the system has them: EEXIST when
  // the name is taken.
  std::error_code CreateNew(const std::string& name, std::uint32_t mode, TFile& file) const;
  // Puts file from in the place of to, replacing any file there, in one step that
  // a crash leaves done or not done.
  std::error_code MoveIntoPlace(const std::string& from, const std::string& to) const;
  void Remove(const std::string& name) const;
  // Nothing when a new file can be made in the folder and renamed over its
  // existing file name (whose status is status), or why not: EACCES or EROFS
  // when the folder cannot be written, EPERM when it is sticky and neither it
  // nor the file is the user's, EBUSY when the file is mounted in its place.
  std::error_code CheckReplace(const std::string& name, const TFileStatus& status) const;
  // Flushes the folder's entries to the disk where the system needs that for a
  // rename to last. A folder that cannot be flushed (the system has no way to)
  // is left as it is; an error of the disk is returned.
  std::error_code FlushToDisk() const;

 private:
  void Close();

  // a descriptor, or a Windows handle
  std::intptr_t handle_ = TFile::kNone;
  // the folder's name as opened, before the names in it (Windows only)
  std::string name_;
};

// Nothing when the system may make a file of that name, as far as the name alone
// tells, or why not. On Windows, a name that Windows reads as a device although
// it looks like a file's (nul.stl, com1.stl: IsDisguisedDeviceName) is refused
// with TOwnError::DeviceName; a device's own name (NUL) is not refused here.
std::error_code CheckFileName(const std::string& name);
// The status of the file a name leads to, after symbolic links.
std::error_code FileStatus(const std::string& name, TFileStatus& status);
// Why the system may have refused the user to open name for writing, when name
// is a link or a file of another user in a folder that others may write and that
// is sticky: "it is a link of alice's in a shared folder..."; empty otherwise
// (always on Windows).
std::string SharedFolderRefusal(const std::string& name);
// Where a name leads once its symbolic links are followed, also when the last
// one points to no file yet; the name itself where there are none.
std::error_code FollowLinks(const std::string& name, std::string& target);

// Fills bytes with random bytes from the system, unpredictable to others;
// nothing, or why the system gave none (the bytes are then not to be used).
[[nodiscard]] std::error_code RandomBytes(unsigned char* bytes, std::size_t size);

// Zeroed memory straight from the system, in whole pages, preferably large ones;
// nullptr when there is none.
void* MapMemory(std::size_t size);
void UnmapMemory(void* block, std::size_t size);

#if defined(_WIN32)
// UTF-16 text of size characters as UTF-8, for the system's texts that reach the
// programs as UTF-16.
std::string Utf8FromUtf16(const wchar_t* text, int size);

// A Windows error that no errno value names, in ErrorCategory().
std::error_code WindowsError(std::uint32_t systemError);
// The system's text for one of its errors, without a final period.
std::string WindowsErrorText(std::uint32_t systemError);
#endif

}  // namespace meshbridge

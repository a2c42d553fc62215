// The system's services on Windows. Names are UTF-8 in the engine and UTF-16
// here, at the system's calls, so that any Unicode name works.

#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "DeviceNames.h"
#include "Platform.h"
#include "Process.h"

namespace meshbridge {

namespace {

// the most one ReadFile or WriteFile call moves
constexpr std::size_t kLargestTransfer = 1 << 30;

// an errno value, in std::generic_category()
std::error_code Errno(std::errc error) { return std::make_error_code(error); }

// The errno value that means what a Windows error means, or the error itself in
// the program's own category.
std::error_code ErrorCode(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Errno(std::errc::no_such_file_or_directory);
    // a character Windows refuses in names (<>"|?* and the control characters), or a path of a wrong form
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return MakeError(TOwnError::InvalidFileName);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return Errno(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Errno(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Errno(std::errc::no_space_on_device);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Errno(std::errc::not_enough_memory);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return Errno(std::errc::broken_pipe);
    case ERROR_FILENAME_EXCED_RANGE:
      return Errno(std::errc::filename_too_long);
    case ERROR_DIRECTORY:
      return Errno(std::errc::not_a_directory);
    case ERROR_NOT_SAME_DEVICE:
      return Errno(std::errc::cross_device_link);
    case ERROR_TOO_MANY_OPEN_FILES:
      return Errno(std::errc::too_many_files_open);
    case ERROR_INVALID_HANDLE:
      return Errno(std::errc::bad_file_descriptor);
    case ERROR_NO_UNICODE_TRANSLATION:
      return Errno(std::errc::illegal_byte_sequence);
    default:
      return WindowsError(error);
  }
}

std::error_code LastError() { return ErrorCode(::GetLastError()); }

// UTF-8 to UTF-16; false for a name that is not UTF-8
bool Wide(const std::string& utf8, std::wstring& wide) {
  wide.clear();
  if (utf8.empty()) return true;
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return true;
}

std::string Narrow(const wchar_t* wide, int size) {
  if (size == 0) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Opens name with CreateFileW; a folder opens too, so that its status can be read.
std::error_code Open(const std::string& name, DWORD access, DWORD share, DWORD disposition, std::intptr_t& handle) {
  std::wstring wide;
  if (!Wide(name, wide)) return Errno(std::errc::illegal_byte_sequence);
  if (wide.empty()) return Errno(std::errc::no_such_file_or_directory);
  const HANDLE opened = ::CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  handle = reinterpret_cast<std::intptr_t>(opened);
  return {};
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::error_code StatusOf(HANDLE handle, TFileStatus& status) {
  status = TFileStatus();
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
      status.Kind = TFileKind::Stream;
      return {};
    case FILE_TYPE_DISK:
      break;
    default:
      status.Kind = TFileKind::Other;
      return {};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) return LastError();
  status.Kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TFileKind::Directory : TFileKind::Regular;
  status.Size = static_cast<std::int64_t>(std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow);
  status.Device = information.dwVolumeSerialNumber;
  status.Index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  // in units of 100 nanoseconds
  status.Modified = static_cast<std::int64_t>(
      (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 | information.ftLastWriteTime.dwLowDateTime) *
      100);
  return {};
}

}  // namespace

std::string WindowsErrorText(std::uint32_t systemError) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, systemError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason =
      length > 0 ? Narrow(text, static_cast<int>(length)) : "System error " + std::to_string(systemError);
  ::LocalFree(text);
  reason.erase(reason.find_last_not_of(" \r\n.") + 1);
  return reason;
}

std::error_code TFile::Close() {
  if (handle_ == kNone) return {};
  return ::CloseHandle(Handle(std::exchange(handle_, kNone))) ? std::error_code() : LastError();
}

std::error_code TFile::Read(char* buffer, std::size_t size, std::int64_t offset, std::size_t& got) const {
  got = 0;
  while (got < size) {
    const auto wanted = static_cast<DWORD>(std::min(size - got, kLargestTransfer));
    DWORD n = 0;
    OVERLAPPED at{};
    if (offset >= 0) {
      const auto position = static_cast<std::uint64_t>(offset) + got;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
    }
    if (!::ReadFile(Handle(handle_), buffer + got, wanted, &n, offset >= 0 ? &at : nullptr)) {
      const DWORD error = ::GetLastError();
      // the end of a file read at an offset, or of a pipe whose writer closed it
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      return ErrorCode(error);
    }
    if (n == 0) break;
    got += n;
  }
  return {};
}

std::error_code TFile::Write(const char* bytes, std::size_t size, std::size_t& written) const {
  DWORD n = 0;
  if (!::WriteFile(Handle(handle_), bytes, static_cast<DWORD>(std::min(size, kLargestTransfer)), &n, nullptr))
    return LastError();
  if (n == 0) return Errno(std::errc::io_error);
  written = n;
  return {};
}

// Windows has no call that starts the write-back of part of a file without waiting for it.
void TFile::StartWriteBack(std::int64_t, std::int64_t) const {}

std::error_code TFile::FlushToDisk() const {
  return ::FlushFileBuffers(Handle(handle_)) ? std::error_code() : LastError();
}

std::error_code TFile::Status(TFileStatus& status) const { return StatusOf(Handle(handle_), status); }

std::error_code TFile::Truncate() const {
  FILE_END_OF_FILE_INFO end{};
  return ::SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &end, sizeof end) ? std::error_code()
                                                                                            : LastError();
}

// A file that replaces another takes its attributes and security from it in
// ReplaceFile; there are no POSIX owner and bits to copy.
std::error_code TFile::TakeAttributesOf(const TFile&, const TFileStatus&) const { return {}; }

std::error_code TFile::OpenForReading(const std::string& name, TFile& file) {
  return Open(name, GENERIC_READ, kShareAll, OPEN_EXISTING, file.handle_);
}

std::error_code TFile::OpenForWriting(const std::string& name, TFile& file) {
  return Open(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, file.handle_);
}

// A read-only file refuses it, by its attribute, which the system may not test
// for a user it lets write anything; so does one another program holds open
// without sharing it.
std::error_code TFile::OpenExisting(const std::string& name, TFile& file) {
  std::wstring wide;
  if (!Wide(name, wide)) return Errno(std::errc::illegal_byte_sequence);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (attributes & FILE_ATTRIBUTE_READONLY) return Errno(std::errc::permission_denied);
  return Open(name, GENERIC_WRITE, kShareAll, OPEN_EXISTING, file.handle_);
}

// Windows has no names for a program's own handles.
std::error_code TFile::OpenOwnDescriptor(const std::string&, TFile&) { return {}; }

std::error_code CheckFileName(const std::string& name) {
  return IsDisguisedDeviceName(name) ? MakeError(TOwnError::DeviceName) : std::error_code();
}

std::error_code FileStatus(const std::string& name, TFileStatus& status) {
  std::intptr_t handle = -1;
  if (const std::error_code error = Open(name, 0, kShareAll, OPEN_EXISTING, handle)) return error;
  const std::error_code error = StatusOf(Handle(handle), status);
  ::CloseHandle(Handle(handle));
  return error;
}

// Windows has no sticky folders.
std::string SharedFolderRefusal(const std::string&) { return {}; }

// The system follows links as it opens a name; a link in the output's place is
// replaced by the new file, as on a system without links.
std::error_code FollowLinks(const std::string& name, std::string& target) {
  target = name;
  return {};
}

// The folder is opened as a program's current folder is: to pass through, with
// others free to read and write in it but not to delete it, so that it keeps
// its name and place until it is closed.
std::error_code TFolder::Open(const std::string& name, TFolder& folder) {
  folder.Close();
  std::intptr_t handle = TFile::kNone;
  if (const std::error_code error = meshbridge::Open(name.empty() ? "." : name, FILE_TRAVERSE | SYNCHRONIZE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, handle))
    return error;
  folder.handle_ = handle;
  TFileStatus status;
  if (const std::error_code error = StatusOf(Handle(handle), status)) return error;
  if (status.Kind != TFileKind::Directory) return Errno(std::errc::not_a_directory);
  folder.name_ = name;
  return {};
}

void TFolder::Close() {
  if (handle_ != TFile::kNone) ::CloseHandle(Handle(std::exchange(handle_, TFile::kNone)));
}

// There are no POSIX permission bits: the new file takes its security from the folder.
std::error_code TFolder::CreateNew(const std::string& name, std::uint32_t, TFile& file) const {
  file.Close();
  return meshbridge::Open(name_ + name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, file.handle_);
}

std::error_code TFolder::MoveIntoPlace(const std::string& from, const std::string& to) const {
  std::wstring wideFrom, wideTo;
  if (!Wide(name_ + from, wideFrom) || !Wide(name_ + to, wideTo)) return Errno(std::errc::illegal_byte_sequence);
  // an existing file is replaced keeping its attributes and security, as a
  // replaced file keeps its permission bits elsewhere
  if (::GetFileAttributesW(wideTo.c_str()) != INVALID_FILE_ATTRIBUTES &&
      ::ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return {};
  return ::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? std::error_code()
             : LastError();
}

void TFolder::Remove(const std::string& name) const {
  std::wstring wide;
  if (Wide(name_ + name, wide)) ::DeleteFileW(wide.c_str());
}

// A file the user may write can be replaced in any folder it may create files
// in, which creating the temporary file tells.
std::error_code TFolder::CheckReplace(const std::string&, const TFileStatus&) const { return {}; }

// The rename is written through to the disk (MOVEFILE_WRITE_THROUGH); a folder
// cannot be flushed on its own.
std::error_code TFolder::FlushToDisk() const { return {}; }

std::error_code RandomBytes(unsigned char* bytes, std::size_t size) {
  // the status is an NTSTATUS, which no errno value names
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG))
             ? std::error_code()
             : Errno(std::errc::io_error);
}

// Large pages need a privilege users do not have; the plain pages come zeroed.
void* MapMemory(std::size_t size) { return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void UnmapMemory(void* block, std::size_t) { ::VirtualFree(block, 0, MEM_RELEASE); }

std::string Utf8FromUtf16(const wchar_t* text, int size) { return Narrow(text, size); }

// The process: start-up and the console's stop events.

namespace {

// the POSIX numbers of the signals the events stand for, so that a stop ends the
// program with the same status everywhere
constexpr int kInterrupt = 2;   // Ctrl+C and Ctrl+Break, as SIGINT
constexpr int kHangUp = 1;      // the console window closed, as SIGHUP
constexpr int kTerminate = 15;  // logoff or shutdown, as SIGTERM
// what the system waits for a handler of a closing console before it ends the program
constexpr DWORD kCloseGraceMs = 4000;

std::atomic<int> stopSignal{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  const int number = event == CTRL_CLOSE_EVENT ? kHangUp : closing ? kTerminate : kInterrupt;
  int none = 0;
  // a second stop ends the program at once, as the system's own handler does
  if (!stopSignal.compare_exchange_strong(none, number)) return FALSE;
  // the system ends the program once this returns: give the run time to stop
  // and remove its temporary file; the program's own end comes first
  if (closing) ::Sleep(kCloseGraceMs);
  return TRUE;
}

}  // namespace

void PrepareProcess() {
  // file names and messages go to the console as UTF-8
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int StopSignal() { return stopSignal.load(); }

int StopSignalDescriptor() { return -1; }

}  // namespace meshbridge

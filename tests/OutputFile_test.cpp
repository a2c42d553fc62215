#include "OutputFile.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <acl/libacl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#endif

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Errors.h"
#include "Platform.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;
namespace fs = std::filesystem;

TEST(OutputFile, AppearsOnlyOnCommit) {
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  {
    TOutputFile file(name);
    file.Write("abc");
    file.Write("def");
    EXPECT_FALSE(fs::exists(name)) << "the output appeared before it was complete";
    file.Commit();
  }
  EXPECT_EQ(ReadFile(name), "abcdef");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.stl"}) << "a temporary file was left behind";
}

TEST(OutputFile, AbandonedFileLeavesNothingAndKeepsTheOldFile) {
  TTempDir dir;
  const std::string fresh = dir.File("fresh.stl");
  const std::string old = dir.File("old.stl");
  WriteFile(old, "previous content");
  {
    TOutputFile freshFile(fresh);
    TOutputFile oldFile(old);
    freshFile.Write("partial");
    oldFile.Write("partial");
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.stl"});
  EXPECT_EQ(ReadFile(old), "previous content");
}

TEST(OutputFile, BuffersLargeOutputWhole) {
  TTempDir dir;
  const std::string name = dir.File("big.stl");
  std::string expected;
  for (int i = 0; expected.size() < 3 * kOutputBufferSize; ++i) expected += std::to_string(i) + ",";
  {
    TOutputFile file(name);
    // uneven pieces across buffer boundaries
    for (std::size_t at = 0; at < expected.size(); at += 70001)
      file.Write(std::string_view(expected).substr(at, 70001));
    file.Commit();
  }
  EXPECT_EQ(ReadFile(name), expected);
}

#if !defined(_WIN32)  // POSIX permission bits
TEST(OutputFile, ReplacedFileKeepsItsPermissions) {
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  WriteFile(name, "old");
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  TOutputFile file(name);
  file.Write("new");
  file.Commit();
  struct stat status {};
  ASSERT_EQ(::stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(name), "new");
}
#endif

#if defined(__linux__)  // a seccomp filter
// Runs check in a child process in which the system call numbered call fails
// with error; only when its first argument is firstArgument, when that is given.
// Returns check's answer.
bool WithSystemCallFailing(unsigned call, unsigned error, const std::function<bool()>& check,
                           std::optional<unsigned> firstArgument = std::nullopt) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 3),
        // the low half of the first argument
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, firstArgument.value_or(0), 0,
                 static_cast<std::uint8_t>(firstArgument ? 1 : 0)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs check in a child process in which fchmod fails, so that a file keeps the
// permission bits it was created with. Returns check's answer.
bool WithModesUnchangeable(const std::function<bool()>& check) {
  return WithSystemCallFailing(SYS_fchmod, EPERM, check);
}

// Without random bytes from the system the temporary name would be one that
// anyone can guess and take first: the output is not made, and the error says why.
TEST(OutputFile, NoRandomBytesIsAnErrorThatLeavesTheOldFile) {
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  WriteFile(name, "previous");
  EXPECT_TRUE(WithSystemCallFailing(SYS_getrandom, ENOSYS, [&name] {
    try {
      TOutputFile file(name);
    } catch (const EFCreateError& error) {
      return std::string(error.what()).find(std::generic_category().message(ENOSYS)) != std::string::npos;
    }
    return false;
  }));
  EXPECT_EQ(ReadFile(name), "previous");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.stl"});
}

// the permission bits of a file
mode_t ModeOf(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

TEST(OutputFile, TemporaryFileIsNoMoreOpenThanTheOutput) {
  struct TRow {
    const char* Name;
    std::optional<mode_t> OldMode;  // none for a new output
    mode_t FinalMode;
  };
  // a new output gets the bits any new file gets under the umask
  const TRow rows[] = {
      {"a private file replaced", 0600, 0600},
      {"a read-only file replaced", 0400, 0400},
      {"a file its group may read replaced", 0640, 0640},
      {"a new file", std::nullopt, 0644},
  };
  const mode_t savedMask = ::umask(022);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    const std::string name = dir.File("out.stl");
    auto prepare = [&] {
      fs::remove(name);
      if (!row.OldMode) return;
      WriteFile(name, "old");
      ASSERT_EQ(::chmod(name.c_str(), *row.OldMode), 0);
    };
    prepare();
    // the bits the temporary file was created with, before anything could change them
    EXPECT_TRUE(WithModesUnchangeable([&] {
      TOutputFile file(name);
      for (const std::string& entry : dir.Entries()) {
        if (entry == "out.stl") continue;
        const mode_t created = ModeOf(dir.File(entry));
        if ((created & ~row.FinalMode) == 0) return true;
        std::fprintf(stderr, "%s was created with the bits %o\n", entry.c_str(), created);
      }
      return false;
    }));
    prepare();
    TOutputFile file(name);
    file.Write("new");
    file.Commit();
    EXPECT_EQ(ModeOf(name), row.FinalMode);
  }
  ::umask(savedMask);
}
#endif

#if !defined(_WIN32)  // symbolic links, which Windows programs rarely meet
TEST(OutputFile, WritesThroughASymbolicLink) {
  TTempDir dir;
  const std::string target = dir.File("target.stl");
  const std::string link = dir.File("link.stl");
  WriteFile(target, "old");
  fs::create_symlink(target, link);
  TOutputFile file(link);
  file.Write("new");
  file.Commit();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "new");
}
#endif

#if !defined(_WIN32)  // symbolic links, which Windows programs rarely meet
TEST(OutputFile, FollowsADanglingLinkToItsTarget) {
  TTempDir dir;
  fs::create_directory(dir.Path() / "models");
  // a relative link is read from its own folder, and a link may lead to another
  fs::create_symlink("models/part.stl", dir.Path() / "first.stl");
  fs::create_symlink("first.stl", dir.Path() / "second.stl");
  TOutputFile file(dir.File("second.stl"));
  file.Write("new");
  file.Commit();
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "second.stl"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "first.stl"));
  EXPECT_EQ(ReadFile(dir.File("models/part.stl")), "new");
}
#endif

#if !defined(_WIN32)  // owners
TEST(OutputFile, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  WriteFile(name, "old");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(name.c_str(), kNobody, kNobody), 0);
  TOutputFile file(name);
  file.Write("new");
  file.Commit();
  struct stat status {};
  ASSERT_EQ(::stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
}
#endif

#if !defined(_WIN32)  // a FIFO and /dev/null
TEST(OutputFile, PipesAndCharacterDevicesAreWrittenAsStreams) {
  TTempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // the reading end open first, so that opening the writing end does not wait
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    TOutputFile file(fifo);
    file.Write("through the pipe");
    file.Commit();
  }
  char received[64] = {};
  EXPECT_EQ(::read(reader, received, sizeof received), 16);
  ::close(reader);
  EXPECT_STREQ(received, "through the pipe");

  TOutputFile null("/dev/null");
  null.Write("nothing");
  null.Commit();
  struct stat status {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null was replaced";
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pipe"});
}
#endif

#if defined(__linux__)  // /dev/fd, /proc and memory files
TEST(OutputFile, OwnDescriptorsAreWrittenAsTheyStand) {
  struct TRow {
    const char* Name;
    std::function<int(const TTempDir&)> Open;  // makes the descriptor
    std::function<std::string(const TTempDir&, int)> OutputName;
    std::string Expected;  // the descriptor's file afterwards
  };
  const TRow rows[] = {
      {"a deleted file as /dev/fd/N",
       [](const TTempDir& dir) {
         const int descriptor = ::open(dir.File("gone.stl").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         ::unlink(dir.File("gone.stl").c_str());
         return descriptor;
       },
       [](const TTempDir&, int descriptor) { return "/dev/fd/" + std::to_string(descriptor); }, "new"},
      {"a memory file as /proc/self/fd/N", [](const TTempDir&) { return ::memfd_create("meshbridge-test", 0); },
       [](const TTempDir&, int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }, "new"},
      {"a file from where its descriptor stands, through a link to /dev/fd/N",
       [](const TTempDir& dir) {
         const int descriptor = ::open(dir.File("kept.stl").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         if (::write(descriptor, "head ", 5) != 5) return -1;
         fs::create_symlink("/dev/fd/" + std::to_string(descriptor), dir.Path() / "link.stl");
         return descriptor;
       },
       [](const TTempDir& dir, int) { return dir.File("link.stl"); }, "head new"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    const int descriptor = row.Open(dir);
    ASSERT_GE(descriptor, 0);
    const std::vector<std::string> entries = dir.Entries();
    {
      TOutputFile file(row.OutputName(dir, descriptor));
      file.Write("new");
      file.Commit();
    }
    char content[64] = {};
    EXPECT_EQ(::pread(descriptor, content, sizeof content, 0), static_cast<ssize_t>(row.Expected.size()));
    EXPECT_EQ(content, row.Expected);
    EXPECT_EQ(dir.Entries(), entries) << "a file was made beside the descriptor's";
    ::close(descriptor);
  }

  TTempDir dir;
  WriteFile(dir.File("in.obj"), "keep");
  const int reading = ::open(dir.File("in.obj").c_str(), O_RDONLY | O_CLOEXEC);
  const std::string name = "/dev/fd/" + std::to_string(reading);
  try {
    TOutputFile file(name);
    ADD_FAILURE() << "a descriptor open for reading only was taken";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.what(), "Cannot create file \"" + name + "\". Bad file descriptor");
  }
  ::close(reading);
  EXPECT_EQ(ReadFile(dir.File("in.obj")), "keep");
}
#endif

TEST(OutputFile, StaysInItsFolderWhenTheFolderIsRenamed) {
  enum class TEnd { Commit, Abandon, FailedCommit };
  struct TRow {
    const char* Name;
    TEnd End;
    std::vector<std::string> Left;  // in the folder afterwards
  };
  std::vector<TRow> rows = {
      {"committed", TEnd::Commit, {"out.stl"}},
      {"abandoned", TEnd::Abandon, {}},
  };
#if !defined(_WIN32)  // Wine's ReplaceFileW puts a file in a folder's place
  // a folder in the output's place: the rename into place fails
  rows.push_back({"failing at the commit", TEnd::FailedCommit, {"out.stl"}});
#endif
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    fs::create_directory(dir.Path() / "models");
    const std::string name = dir.File("models/out.stl");
    std::error_code renamed;
    {
      TOutputFile file(name);
      file.Write("new");
      fs::rename(dir.Path() / "models", dir.Path() / "moved", renamed);
#if defined(_WIN32)
      // the folder is held while the file is written: it cannot be renamed
      EXPECT_TRUE(renamed) << "the folder was renamed";
#else
      ASSERT_FALSE(renamed) << renamed.message();
#endif
      const fs::path folder = dir.Path() / (renamed ? "models" : "moved");
      if (row.End == TEnd::FailedCommit) fs::create_directory(folder / "out.stl");
      try {
        if (row.End != TEnd::Abandon) file.Commit();
        EXPECT_NE(row.End, TEnd::FailedCommit) << "no error";
      } catch (const EFCreateError& error) {
        EXPECT_EQ(row.End, TEnd::FailedCommit) << error.what();
        EXPECT_EQ(error.FileName(), name);
      }
    }
    const std::string folder = renamed ? "models" : "moved";
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{folder});
    EXPECT_EQ(dir.Entries(folder), row.Left) << "a temporary file was left behind";
    if (row.End == TEnd::Commit) {
      EXPECT_EQ(ReadFile(dir.File(folder + "/out.stl")), "new");
    }
  }
}

TEST(OutputFile, LongNamesOfManyByteCharactersWork) {
  struct TRow {
    const char* Name;
    std::string Repeated;
    int Count;
  };
  // each name is cut, for its temporary name, in the middle of a character
  const TRow rows[] = {
      {"two-byte letters", "\u00e9", 101},
      {"three-byte kanji", "\u6f22", 67},
      {"four-byte symbols", "\U0001F600", 50},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    std::string own = "ab";
    for (int i = 0; i < row.Count; ++i) own += row.Repeated;
    own += ".stl";
    ASSERT_LE(own.size(), 255u);
    TOutputFile file(dir.File(own));
    file.Write("new");
    const std::vector<std::string> entries = dir.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string_view temporary = entries.front();
    EXPECT_LE(temporary.size(), 255u);
    for (std::string_view rest = temporary; !rest.empty();) {
      const std::size_t length = DecodeUtf8(rest).Length;
      ASSERT_NE(length, 0u) << "the temporary name is not UTF-8 at byte " << temporary.size() - rest.size();
      rest.remove_prefix(length);
    }
    file.Commit();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{own});
  }
}

TEST(OutputFile, RefusesNamesThatCannotBeCreated) {
  TTempDir dir;
  fs::create_directory(dir.Path() / "folder");
  const std::string absoluteFolder = dir.File("folder");
  struct TRow {
    const char* Name;
    std::string FileName;
    std::string Message;
  };
  std::vector<TRow> rows = {
      {"empty name", "", "Cannot create file \"\". No such file or directory"},
      {"missing folder", dir.File("missing/out.stl"),
       "Cannot create file \"" + dir.File("missing/out.stl") + "\". No such file or directory"},
      {"a folder", absoluteFolder, "Cannot create file \"" + absoluteFolder + "\". Is a directory"},
  };
  std::vector<std::string> entries = {"folder"};
#if !defined(_WIN32)
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  dir.File("socket").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("loop", dir.Path() / "loop");
  rows.push_back(
      {"a socket", dir.File("socket"),
       "Cannot create file \"" + dir.File("socket") + "\". Not a regular file, a pipe or a character device"});
  rows.push_back({"a link loop", dir.File("loop"),
                  "Cannot create file \"" + dir.File("loop") + "\". Too many levels of symbolic links"});
  entries = {"folder", "loop", "socket"};
#endif
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    try {
      TOutputFile file(row.FileName);
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
      EXPECT_EQ(error.what(), row.Message);
    }
  }
#if !defined(_WIN32)
  ::close(socket);
#endif
  EXPECT_EQ(dir.Entries(), entries);
}

TEST(OutputFile, RelativeNameIsMadeAbsoluteInMessages) {
  const std::string message = EFCreateError("Cannot create file", "no/such/folder/x.stl",
                                            std::make_error_code(std::errc::no_such_file_or_directory))
                                  .what();
  EXPECT_EQ(message, "Cannot create file \"" + Utf8((fs::current_path() / "no/such/folder/x.stl").lexically_normal()) +
                         "\". No such file or directory");
}

TEST(OutputFile, RefusesWhatTheUserMayNotWrite) {
  TTempDir dir;
  fs::permissions(dir.Path(), fs::perms::all);
  fs::create_directory(dir.Path() / "locked");
  const std::string readOnlyFile = dir.File("read-only.stl");
  const std::string inLockedFolder = dir.File("locked/out.stl");
  WriteFile(readOnlyFile, "keep");
  fs::permissions(readOnlyFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // a folder's permissions bind on POSIX systems only
  std::vector<std::string> refused = {readOnlyFile};
#if !defined(_WIN32)
  fs::permissions(dir.Path() / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  refused.push_back(inLockedFolder);
#endif

  // the folder would allow replacing the read-only file; it is refused all the same
  EXPECT_TRUE(AsUnprivilegedUser([&] {
    for (const std::string& name : refused) {
      try {
        TOutputFile file(name);
        return false;
      } catch (const EFCreateError& error) {
        if (std::string(error.what()) != "Cannot create file \"" + name + "\". Permission denied") return false;
      }
    }
    return true;
  }));
  EXPECT_EQ(ReadFile(readOnlyFile), "keep");
  EXPECT_TRUE(fs::is_empty(dir.Path() / "locked"));
}

#if !defined(_WIN32)  // a file size limit
TEST(OutputFile, FailedWriteIsAnErrorAndLeavesNothing) {
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  WriteFile(name, "previous");
  {
    TFileSizeLimit limit(1000);
    TOutputFile file(name);
    const std::string block(kOutputBufferSize / 2, 'x');
    EXPECT_THROW(
        {
          for (int i = 0; i < 4; ++i) file.Write(block);
          file.Commit();
        },
        EWriteError);
  }
  EXPECT_EQ(ReadFile(name), "previous");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.stl"});
}
#endif

#if defined(__linux__)  // the kernel's protections, access control lists, mount namespaces
constexpr uid_t kNobody = 65534;

// Whether the warnings hold one with text in it; says which they hold when not.
bool HasWarning(const std::vector<std::string>& warnings, std::string_view text) {
  for (const std::string& warning : warnings)
    if (warning.find(text) != std::string::npos) return true;
  std::fprintf(stderr, "no warning with \"%.*s\" among %zu:\n", static_cast<int>(text.size()), text.data(),
               warnings.size());
  for (const std::string& warning : warnings) std::fprintf(stderr, "  %s\n", warning.c_str());
  return false;
}

// While it lives, a setting of the system's (a file under /proc/sys) has the
// value it was given; afterwards the value it had.
class TSystemSetting {
 public:
  TSystemSetting(std::string name, const std::string& value) : name_(std::move(name)) {
    std::ifstream(name_) >> saved_;
    set_ = !saved_.empty() && Write(value);
  }
  ~TSystemSetting() {
    if (set_) Write(saved_);
  }
  TSystemSetting(const TSystemSetting&) = delete;
  TSystemSetting& operator=(const TSystemSetting&) = delete;
  bool Set() const { return set_; }

 private:
  bool Write(const std::string& value) const { return static_cast<bool>(std::ofstream(name_) << value << std::flush); }

  std::string name_;
  std::string saved_;
  bool set_ = false;
};

// With Debian's protections of shared folders on, a link or a file another user
// planted in a sticky folder that others may write is not written through, by
// root least of all: the system refuses to open it so, and the output is refused
// with a reason that names the owner, leaving every file as it was.
TEST(OutputFile, KeepsTheSystemsProtectionsOfSharedFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "plants another user's files, and sets the system's protections, as root";
  const TSystemSetting links("/proc/sys/fs/protected_symlinks", "1");
  const TSystemSetting regular("/proc/sys/fs/protected_regular", "1");
  if (!links.Set() || !regular.Set()) GTEST_SKIP() << "the system's protections of shared folders cannot be set";
  TTempDir dir;
  const fs::path shared = dir.Path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string secret = dir.File("secret");
  WriteFile(secret, "root's own");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  const std::string linkReason =
      "Permission denied: it is a link of nobody's in a shared folder, which the system "
      "lets no one else follow";
  struct TRow {
    const char* Name;
    std::string Planted;
    std::function<void(const std::string&)> Plant;
    std::string Reason;
  };
  const TRow rows[] = {
      {"a link to root's file", "model.stl", [&](const std::string& name) { fs::create_symlink(secret, name); },
       linkReason},
      {"a link to no file yet", "dangling.stl",
       [&](const std::string& name) { fs::create_symlink(dir.File("made-through-the-link"), name); }, linkReason},
      {"a file open to all", "planted.stl",
       [](const std::string& name) {
         WriteFile(name, "theirs");
         ::chmod(name.c_str(), 0666);
       },
       "Permission denied: it is a file of nobody's in a shared folder, which the system lets no one else write "
       "over"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string name = Utf8(shared / row.Planted);
    row.Plant(name);
    ASSERT_EQ(::lchown(name.c_str(), kNobody, kNobody), 0);
    try {
      TOutputFile file(name);
      file.Write("the STL");
      file.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
      EXPECT_EQ(error.Reason(), row.Reason);
    }
  }
  EXPECT_EQ(ReadFile(secret), "root's own");
  EXPECT_EQ(ReadFile(Utf8(shared / "planted.stl")), "theirs");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"secret", "shared"}));
  EXPECT_EQ(dir.Entries("shared"), (std::vector<std::string>{"dangling.stl", "model.stl", "planted.stl"}));

  // root's own link there is followed, as the system follows it
  const std::string own = Utf8(shared / "own.stl");
  fs::create_symlink(secret, own);
  TOutputFile file(own);
  file.Write("written through root's link");
  file.Commit();
  EXPECT_EQ(ReadFile(secret), "written through root's link");
}

// the access control list of a file, in its short form ("u::rw-,g::r--,o::---")
std::string AccessList(const std::string& name) {
  const acl_t acl = ::acl_get_file(name.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return "none";
  char* const text = ::acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE);
  std::string result = text ? text : "none";
  ::acl_free(text);
  ::acl_free(acl);
  return result;
}

std::string Attribute(const std::string& name, const char* attribute) {
  char value[256] = {};
  const ssize_t size = ::getxattr(name.c_str(), attribute, value, sizeof value);
  return size < 0 ? "none" : std::string(value, static_cast<std::size_t>(size));
}

// A replaced file keeps who may do what with it: its access control list, so that
// the owning group gains nothing from the mask's bits and the user named in it
// keeps what it had, and its extended attributes. Where the list cannot be given
// to the new file, the group loses its bits rather than gain the mask's, and a
// warning says so.
TEST(OutputFile, ReplacedFileKeepsItsAccessControlListAndAttributes) {
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  // the group that owns the file may do nothing; nobody, named in the list, may read and write
  constexpr char kList[] = "u::rw-,u:nobody:rw-,g::---,m::rw-,o::---";
  auto prepare = [&] {
    fs::remove(name);
    WriteFile(name, "old");
    const acl_t acl = ::acl_from_text(kList);
    const bool listed = ::acl_set_file(name.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    return listed && ::setxattr(name.c_str(), "user.origin", "modeller", 8, 0) == 0;
  };
  if (!prepare()) GTEST_SKIP() << "the temporary folder's file system has no access control lists or attributes";
  {
    TOutputFile file(name);
    file.Write("new");
    file.Commit();
    EXPECT_EQ(file.Warnings(), std::vector<std::string>{});
  }
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(AccessList(name), kList);
  EXPECT_EQ(ModeOf(name), 0660u) << "the group bits are the mask's, as the list has them";
  EXPECT_EQ(Attribute(name, "user.origin"), "modeller");

  ASSERT_TRUE(prepare());
  EXPECT_TRUE(WithSystemCallFailing(SYS_fsetxattr, EIO, [&] {
    TOutputFile file(name);
    file.Write("newer");
    file.Commit();
    return HasWarning(file.Warnings(), "access control list");
  }));
  EXPECT_EQ(ReadFile(name), "newer");
  EXPECT_EQ(ModeOf(name) & 070, 0u) << "the owning group was given the mask's bits";
}

// the entries of a folder, and whether an output replaced there in a child
// process as the user made nothing beside it
bool OnlyEntry(const TTempDir& dir, std::string_view folder, std::string_view entry) {
  return dir.Entries(folder) == std::vector<std::string>{std::string(entry)};
}

// An output that can be written but not replaced, where a program that writes
// over it (as the shell's ">" does) would succeed, is written over in place, with
// a warning that names why and says the older file was not kept meanwhile. A file
// written in place and abandoned holds nothing, not the part written.
TEST(OutputFile, FileThatCanBeWrittenButNotReplacedIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "makes files of other users, and mounts a file, as root";
  struct TRow {
    const char* Name;
    mode_t FolderMode;
    uid_t FileOwner;
    bool Mounted;  // the file is mounted in its place, as a container's volume of one file
    const char* Why;
  };
  const TRow rows[] = {
      {"a folder the user cannot write", 0755, kNobody, false, "its folder cannot be written"},
      {"another user's file in a sticky folder", 01777, 0, false, "in a sticky folder"},
      {"a file mounted in its place", 0755, 0, true, "it is mounted in its place"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    fs::create_directory(dir.Path() / "folder");
    ASSERT_EQ(::chmod(dir.File("folder").c_str(), row.FolderMode), 0);
    const std::string name = dir.File("folder/out.stl");
    // the file that the name shows: the mounted one, or the file itself
    const std::string shown = row.Mounted ? dir.File("volume.stl") : name;
    WriteFile(name, "old");
    WriteFile(shown, "old");
    ASSERT_EQ(::chown(shown.c_str(), row.FileOwner, row.FileOwner), 0);
    ASSERT_EQ(::chmod(shown.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.File("").c_str(), 0755), 0);
    const auto replace = [&](bool commit) {
      TOutputFile file(name);
      file.Write("new");
      if (commit) file.Commit();
      return HasWarning(file.Warnings(), row.Why) &&
             HasWarning(file.Warnings(), "the older file was not kept while the new one was written");
    };
    const auto inPlace = [&](bool commit) {
      if (!row.Mounted) return AsUnprivilegedUser([&] { return replace(commit); });
      // a mount of the child's own, which goes with it
      const pid_t child = ::fork();
      if (child == 0) {
        const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount(shown.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) == 0;
        ::_exit(!mounted ? 2 : replace(commit) ? 0 : 1);
      }
      int status = 0;
      return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(inPlace(true));
    EXPECT_EQ(ReadFile(shown), "new");
    EXPECT_TRUE(OnlyEntry(dir, "folder", "out.stl"));
    struct stat status {};
    ASSERT_EQ(::stat(shown.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, row.FileOwner) << "the file written in place is not the one that was there";
    EXPECT_TRUE(inPlace(false));
    EXPECT_EQ(ReadFile(shown), "") << "an abandoned file written in place holds a part of an STL";
  }
}

// The rename is what replaces the older file: a stop that comes while the new one
// is flushed to the disk keeps the older file and leaves nothing beside it.
TEST(OutputFile, StopBeforeTheRenameKeepsTheOlderFile) {
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  WriteFile(name, "older");
  {
    TOutputFile file(name);
    file.Write("new");
    EXPECT_THROW(file.Commit([] { return true; }), ECancelled);
  }
  EXPECT_EQ(ReadFile(name), "older");
  EXPECT_TRUE(OnlyEntry(dir, "", "out.stl"));
  TOutputFile file(name);
  file.Write("new");
  file.Commit([] { return false; });
  EXPECT_EQ(ReadFile(name), "new");
}

// Once the new file is in place, a folder that could not be flushed to the disk
// after the rename does not undo the conversion, but the user is told the file
// may not survive a power cut.
TEST(OutputFile, FolderThatCannotBeFlushedIsAWarning) {
  TTempDir dir;
  const std::string name = dir.File("out.stl");
  // the folder is the first file a new output opens and keeps: it takes the lowest free descriptor
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  EXPECT_TRUE(WithSystemCallFailing(
      SYS_fsync, EIO,
      [&] {
        TOutputFile file(name);
        file.Write("new");
        file.Commit();
        return HasWarning(file.Warnings(),
                          "its folder could not be flushed to the disk (Input/output error), so "
                          "it may not survive a power cut");
      },
      static_cast<unsigned>(lowestFree)));
  EXPECT_EQ(ReadFile(name), "new");
}
#endif

}  // namespace

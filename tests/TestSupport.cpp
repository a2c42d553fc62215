/*
 * Prepares what the tests run on: throwaway folders, files with known bytes, OBJ texts read by the
 * real loader, a process with fewer rights and, on POSIX, a lower file size limit. LoadObj and
 * LoadObjThroughPipe put the bytes behind a name that TObjText::Load can open and then count the
 * lines, so text and counts come back as a pair; MeshFromObj hands such a pair to ReadObjMesh. The
 * pipe loaders write from a second thread, because a pipe holds only so much before its writer has
 * to wait for the reader.
 */
#include "TestSupport.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>

#include "ObjLines.h"
#include "ObjReader.h"

namespace meshbridge::testing {

TTempDir::TTempDir() {
  // a name no one else has taken: creating the folder fails when one has
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("meshbridge-test-" + std::to_string(random()));
    // An existing folder of that name gives false, which leads to another random name; other
    // failures, such as a missing parent folder, throw at once instead of using up the attempts.
    if (std::filesystem::create_directory(path)) {
      path_ = path;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // a test may have taken write permission from a folder inside
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Works on the text of the path alone, so name need not exist yet: "a/../b" becomes "b" inside the
// folder, and an empty name gives the folder itself with a separator at its end.
std::string TTempDir::File(std::string_view name) const { return Utf8((path_ / PathOf(name)).lexically_normal()); }

std::filesystem::path PathOf(std::string_view utf8) { return std::u8string(utf8.begin(), utf8.end()); }

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TConversionSummary RunOrThrow(TConversionHost& host, const TModelTransform& transform) {
  TConversionSummary summary = RunConversion(host, transform);
  // Rethrowing the stored pointer keeps the type of the original exception, so a test can expect
  // that very class.
  if (summary.Error) std::rethrow_exception(summary.Error);
  return summary;
}

bool CanMakeSymbolicLinks() {
  const TTempDir dir;
  std::error_code error;
  // The target does not exist and need not: a dangling link is enough to learn whether the system
  // grants the right.
  std::filesystem::create_symlink("target", dir.Path() / "link", error);
  return !error;
}

std::vector<std::string> TTempDir::Entries(std::string_view folder) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_ / PathOf(folder)))
    names.push_back(Utf8(entry.path().filename()));
  // A directory iterator promises no order, so without the sort a comparison with a fixed list
  // could fail on another file system.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream file(PathOf(name), std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream buffers its output; flushing here brings a full disk or a size limit to light while
  // it can still be thrown, which the stream's destructor would not do.
  if (!file.flush()) throw std::runtime_error("cannot write " + name);
}

std::string ReadFile(const std::string& name) {
  std::ifstream file(PathOf(name), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#if defined(_WIN32)

bool AsUnprivilegedUser(const std::function<bool()>& check) { return check(); }

namespace {

// a file of the system's temporary folder that no one else has taken, removed with the object
class TTempFile {
 public:
  explicit TTempFile(std::string_view bytes) : name_(folder_.File("obj")) { WriteFile(name_, bytes); }
  const std::string& Name() const { return name_; }

 private:
  // Has to stay above name_: members are initialised in the order of declaration, and name_ is
  // built by calling folder_.File.
  TTempDir folder_;
  std::string name_;
};

}  // namespace

TLoadedObj LoadObj(std::string_view bytes) {
  const TTempFile file(bytes);
  return LoadAndCount(file.Name());
}

TLoadedObj LoadObjThroughPipe(std::string_view bytes) {
  // a named pipe, whose server end a thread writes the bytes into
  static std::atomic<int> pipes{0};
  // The process id keeps test programs that run side by side apart, and the counter does so for
  // calls within one process.
  const std::string name =
      "\\\\.\\pipe\\meshbridge-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++pipes);
  const std::wstring wideName(name.begin(), name.end());
  const HANDLE server = ::CreateNamedPipeW(wideName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                           64 * 1024, 0, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a pipe");
  std::thread writer([&] {
    // The loader may open the pipe between its creation and this call; ConnectNamedPipe then
    // returns false with ERROR_PIPE_CONNECTED, which still means a client is there.
    if (::ConnectNamedPipe(server, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
      // a load that stops early closes its end, and the next write fails instead of waiting
      for (std::string_view rest = bytes; !rest.empty();) {
        DWORD written = 0;
        // WriteFile takes a 32-bit length, so a longer text goes out in parts of at most 1 MiB.
        const auto part = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20));
        if (!::WriteFile(server, rest.data(), part, &written, nullptr) || written == 0) break;
        rest.remove_prefix(written);
      }
      ::FlushFileBuffers(server);
    }
    ::CloseHandle(server);
  });
  try {
    TObjText text = TObjText::Load(name);
    writer.join();
    TObjCounts counts = CountObjLines(text);
    return {std::move(text), std::move(counts)};
  } catch (...) {
    // a load that failed before it opened the pipe leaves the writer waiting for it
    const HANDLE client = ::CreateFileW(wideName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The open fails when the loader did reach the pipe, as it has a single instance; the writer
    // is then not waiting for a client.
    if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
    writer.join();
    throw;
  }
}

#else

bool AsUnprivilegedUser(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // the conventional unprivileged user and group
    constexpr uid_t kNobody = 65534;
    // The group goes first, since a process that has given up root may no longer change it. A
    // failure ends the child with status 2, which the parent reads as false.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit status is all that comes back, so what check changes in the child's memory is lost; a
  // child killed by a signal counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TFileSizeLimit::TFileSizeLimit(rlim_t limit) {
  // By default this signal ends the process; ignored, it lets the write past the limit return
  // EFBIG.
  std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &saved_);
  rlimit reduced = saved_;
  // Lowers the soft limit and leaves the hard one, so the destructor can raise it again without
  // privileges.
  reduced.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &reduced);
}

TFileSizeLimit::~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

namespace {

// the name under which this process opens its own descriptor anew
std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// One write may take just a part of the bytes, hence the loop. It stops quietly on an error, such
// as a reader that has closed its end.
void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

TLoadedObj LoadObj(std::string_view bytes) {
  const int file = ::memfd_create("obj", MFD_CLOEXEC);
  if (file < 0) throw std::runtime_error("cannot create a file in memory");
  WriteAll(file, bytes);
  try {
    // Opening the /proc name starts at offset 0, while the descriptor itself stands at the end
    // after WriteAll.
    TObjText text = TObjText::Load(DescriptorPath(file));
    ::close(file);
    TObjCounts counts = CountObjLines(text);
    return {std::move(text), std::move(counts)};
  } catch (...) {
    ::close(file);
    throw;
  }
}

TLoadedObj LoadObjThroughPipe(std::string_view bytes) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  // a load that stops early closes the pipe, and the writer's next write fails instead of waiting
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    WriteAll(ends[1], bytes);
    ::close(ends[1]);
  });
  try {
    TObjText text = TObjText::Load(DescriptorPath(ends[0]));
    writer.join();
    ::close(ends[0]);
    TObjCounts counts = CountObjLines(text);
    return {std::move(text), std::move(counts)};
  } catch (...) {
    ::close(ends[0]);
    // Must follow the close above: while this process holds the read end, a writer blocked on a
    // full pipe would get no error and the join would not return.
    writer.join();
    throw;
  }
}

#endif

TLoadedObj LoadAndCount(const std::string& fileName) {
  TObjText text = TObjText::Load(fileName);
  TObjCounts counts = CountObjLines(text);
  return {std::move(text), std::move(counts)};
}

TMeshTables MeshFromObj(std::string_view objText) {
  TRecordingHost host;
  TMeshTables mesh;
  const TLoadedObj loaded = LoadObj(objText);
  ReadObjMesh(loaded.Text, loaded.Counts, mesh, host);
  return mesh;
}

// Steps by pi / tips through 2 * tips corners: 5 tips give 10 corners 36 degrees apart, even ones
// at outer and odd ones at inner. The first corner is not repeated at the end, and 0 tips give an
// empty list.
std::vector<vector3D> Star(int tips, double outer, double inner) {
  std::vector<vector3D> star;
  for (int i = 0; i < 2 * tips; ++i) {
    const double angle = std::numbers::pi * i / tips, radius = i % 2 == 0 ? outer : inner;
    star.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
  }
  return star;
}

}  // namespace meshbridge::testing

#include "TestSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "ObjLines.h"
#include "ObjReader.h"

namespace meshbridge::testing {

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "meshbridge-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // a test may have taken write permission from a folder inside
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TTempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream file(name, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + name);
}

std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool AsUnprivilegedUser(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // the conventional unprivileged user and group
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TFileSizeLimit::TFileSizeLimit(rlim_t limit) {
  std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &saved_);
  rlimit reduced = saved_;
  reduced.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &reduced);
}

TFileSizeLimit::~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

namespace {

// the name under which this process opens its own descriptor anew
std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

TObjLines LoadObj(std::string_view bytes) {
  const int file = ::memfd_create("obj", MFD_CLOEXEC);
  if (file < 0) throw std::runtime_error("cannot create a file in memory");
  WriteAll(file, bytes);
  try {
    TObjLines lines = LoadFromFile(DescriptorPath(file));
    ::close(file);
    return lines;
  } catch (...) {
    ::close(file);
    throw;
  }
}

TObjLines LoadObjThroughPipe(std::string_view bytes) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  // a load that stops early closes the pipe, and the writer's next write fails instead of waiting
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    WriteAll(ends[1], bytes);
    ::close(ends[1]);
  });
  try {
    TObjLines lines = LoadFromFile(DescriptorPath(ends[0]));
    writer.join();
    ::close(ends[0]);
    return lines;
  } catch (...) {
    ::close(ends[0]);
    writer.join();
    throw;
  }
}

TMeshTables MeshFromObj(std::string_view objText) {
  TRecordingHost host;
  TMeshTables mesh;
  ReadObjMesh(LoadObj(objText), mesh, host);
  return mesh;
}

std::vector<vector3D> Star(int tips, double outer, double inner) {
  std::vector<vector3D> star;
  for (int i = 0; i < 2 * tips; ++i) {
    const double angle = std::numbers::pi * i / tips, radius = i % 2 == 0 ? outer : inner;
    star.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
  }
  return star;
}

}  // namespace meshbridge::testing

#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionHost.h"
#include "ObjReader.h"

namespace meshbridge::fuzzing {

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* file, int line, std::string_view what) {
  std::fprintf(stderr, "%s:%d: broken promise: %.*s\n", file, line, static_cast<int>(what.size()), what.data());
  std::abort();
}

#define MESHBRIDGE_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::meshbridge::fuzzing::Fail(__FILE__, __LINE__, #condition))

// Writes bytes into descriptor whole; false when it cannot.
inline bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// An OBJ text loaded as a run loads it, and what the first walk over its lines counted.
struct TLoadedObj {
  TObjText Text;
  TObjCounts Counts;
};

// Loads the file fileName and counts its lines, as a run does.
inline TLoadedObj LoadAndCount(const std::string& fileName) {
  TObjText text = TObjText::Load(fileName);
  TObjCounts counts = CountObjLines(text);
  return {std::move(text), std::move(counts)};
}

// Loads bytes from a file that lives in memory only: a regular file, read in
// pieces as it is walked.
inline TLoadedObj LoadFromMemoryFile(std::string_view bytes) {
  const int file = ::memfd_create("obj", MFD_CLOEXEC);
  MESHBRIDGE_REQUIRE(file >= 0 && WriteAll(file, bytes));
  struct TCloser {
    int Descriptor;
    ~TCloser() { ::close(Descriptor); }
  } closer{file};
  return LoadAndCount("/proc/self/fd/" + std::to_string(file));
}

// Loads bytes from a pipe, which the load reads to the end and holds in memory.
// The pipe is made large enough to take the bytes at once.
inline TLoadedObj LoadFromPipe(std::string_view bytes) {
  int ends[2];
  MESHBRIDGE_REQUIRE(::pipe2(ends, O_CLOEXEC) == 0);
  struct TCloser {
    int Descriptor;
    ~TCloser() { ::close(Descriptor); }
  } closer{ends[0]};
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(bytes.size() + 1));
  MESHBRIDGE_REQUIRE(WriteAll(ends[1], bytes));
  ::close(ends[1]);
  return LoadAndCount("/proc/self/fd/" + std::to_string(ends[0]));
}

// A host that converts one named file to another and keeps what the run told it.
class TFuzzHost : public TConversionHost {
 public:
  TFuzzHost(std::string input, std::string output, bool binary)
      : input_(std::move(input)), output_(std::move(output)), binary_(binary) {}

  std::string Status;
  std::vector<std::string> Painted;
  std::vector<TCursor> Cursors;
  int Boxes = 0;

  std::string InputName() override { return input_; }
  std::string OutputName() override { return output_; }
  bool BinaryChecked() override { return binary_; }
  void SetStatusText(std::string_view text) override { Status = text; }
  void Repaint() override { Painted.push_back(Status); }
  void SetCursor(TCursor cursor) override { Cursors.push_back(cursor); }
  TBoxResult MessageBox(std::string_view, std::string_view, TBoxIcon, TBoxButtons) override {
    ++Boxes;
    return TBoxResult::Ok;
  }

 private:
  std::string input_;
  std::string output_;
  bool binary_;
};

// A host that ignores everything: the reader alone needs nothing of it.
class TQuietHost : public TConversionHost {
 public:
  std::string InputName() override { return {}; }
  std::string OutputName() override { return {}; }
  bool BinaryChecked() override { return true; }
  void SetStatusText(std::string_view) override {}
  void Repaint() override {}
  void SetCursor(TCursor) override {}
  TBoxResult MessageBox(std::string_view, std::string_view, TBoxIcon, TBoxButtons) override { return TBoxResult::Ok; }
};

}  // namespace meshbridge::fuzzing

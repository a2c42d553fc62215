// meshbridge-generate: writes a benchmark OBJ file of a named size, the same bytes on every run.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TorusObj.h"

namespace {

using namespace meshbridge;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// the star file's corners: a concave facet as large as ear clipping is asked to split quickly
constexpr std::int32_t kStarCorners = 10'000;

constexpr std::string_view kUsage =
    "Usage: meshbridge-generate [--sphere] SIZE OUTPUT_FILE\n"
    "Writes a torus (or with --sphere a sphere) as a Wavefront OBJ file and prints its\n"
    "triangle count. SIZE is small (10 thousand triangles), medium (1 million, about\n"
    "100 MB) or large (5 million, about 560 MB); SIZE-quad writes the same grid as quads;\n"
    "star writes one facet of 10,000 corners shaped as a star.\n";

class TWriteFailed : public std::exception {
 public:
  explicit TWriteFailed(int errorNumber) : errorNumber_(errorNumber) {}
  int ErrorNumber() const { return errorNumber_; }

 private:
  int errorNumber_;
};

// each chunk is a few megabytes, so the stream needs no buffer of its own
class TFileSink : public TTextSink {
 public:
  explicit TFileSink(std::FILE* file) : file_(file) {}
  void Write(std::string_view chunk) override {
    errno = 0;
    if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) throw TWriteFailed(errno);
  }

 private:
  std::FILE* file_;
};

// a partial file is no use to anyone; a device such as /dev/full is left alone
void RemovePartial(const std::string& outputName) {
  std::error_code error;
  if (std::filesystem::is_regular_file(outputName, error)) std::filesystem::remove(outputName, error);
}

int Fail(const std::string& outputName, const char* what, int errorNumber) {
  std::fprintf(stderr, "meshbridge-generate: %s %s: %s\n", what, outputName.c_str(),
               errorNumber != 0 ? std::strerror(errorNumber) : "unknown error");
  return kExitFailure;
}

int Usage(std::string_view problem) {
  std::fprintf(stderr, "meshbridge-generate: %.*s\n%.*s", static_cast<int>(problem.size()), problem.data(),
               static_cast<int>(kUsage.size()), kUsage.data());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  TSurface surface = TSurface::Torus;
  int first = 1;
  if (argc > 1 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage.data(), stdout);
    return kExitSuccess;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--sphere") {
    surface = TSurface::Sphere;
    ++first;
  }
  if (argc - first != 2) return Usage("needs a size and an output file");
  const bool star = std::string_view(argv[first]) == "star";
  const auto grid = star ? std::optional<TObjGrid>() : GridForSize(argv[first], surface);
  if (!star && !grid) return Usage("unknown size '" + std::string(argv[first]) + "'");
  const std::string outputName = argv[first + 1];

  std::FILE* file = std::fopen(outputName.c_str(), "wb");
  if (!file) return Fail(outputName, "cannot create", errno);
  std::setvbuf(file, nullptr, _IONBF, 0);
  try {
    TFileSink sink(file);
    if (star) {
      sink.Write(StarObjText(kStarCorners));
    } else {
      WriteGridObj(*grid, sink);
    }
  } catch (const TWriteFailed& error) {
    std::fclose(file);
    RemovePartial(outputName);
    return Fail(outputName, "cannot write", error.ErrorNumber());
  }
  errno = 0;
  if (std::fclose(file) != 0) {
    const int errorNumber = errno;
    RemovePartial(outputName);
    return Fail(outputName, "cannot close", errorNumber);
  }
  std::printf("%lld\n", static_cast<long long>(star ? kStarCorners - 2 : GridTriangleCount(*grid)));
  return kExitSuccess;
}

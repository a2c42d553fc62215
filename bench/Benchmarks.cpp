// Micro-benchmarks of the conversion's hot paths, on torus meshes made in memory.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AsciiStl.h"
#include "BinaryStl.h"
#include "FloatFormat.h"
#include "MeshTables.h"
#include "Normal.h"
#include "ObjLines.h"
#include "ObjReader.h"
#include "QuietHost.h"
#include "Tokens.h"
#include "TorusObj.h"
#include "TriangleWriter.h"

namespace {

using namespace meshbridge;

// a small mesh that stays in the caches and one several times their size
constexpr std::int64_t kSmallMesh = 10'000;
constexpr std::int64_t kLargeMesh = 200'000;

// a folder under /tmp for the writers' files, removed when the program ends
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = "/tmp/meshbridge-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder under /tmp");
    path_ = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

const TScratchFolder& Scratch() {
  static const TScratchFolder folder;
  return folder;
}

struct TTriangleCorners {
  vector3D a, b, c;
};

// one mesh's text and what the benchmarks take from it
// A file that lives in memory only, holding text, for the loader; its name.
std::string MemoryFile(std::string_view text) {
  const int file = ::memfd_create("obj", MFD_CLOEXEC);
  if (file < 0 || ::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot write a file in memory");
  // kept open to the end of the run, for the loads that name it
  return "/proc/self/fd/" + std::to_string(file);
}

struct TInput {
  std::string text;
  std::string file;
  TObjText objText;
  TObjCounts counts;
  TMeshTables mesh;
  std::int64_t triangles = 0;
  std::vector<std::string_view> coordinateTokens;
  std::vector<std::string_view> cornerTokens;
  std::vector<double> coordinates;
  std::vector<TTriangleCorners> corners;
};

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    fields.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return fields;
}

TInput MakeInput(std::int64_t triangles, bool quads) {
  TInput input;
  const TObjGrid grid = GridForTriangles(triangles, TSurface::Torus, quads);
  input.text = GridObjText(grid);
  input.triangles = GridTriangleCount(grid);
  input.file = MemoryFile(input.text);
  input.objText = TObjText::Load(input.file);
  input.counts = CountObjLines(input.objText);
  TQuietHost host;
  ReadObjMesh(input.objText, input.counts, input.mesh, host);
  for (TLineCursor cursor(input.objText, 0, input.counts.TextEnd); !cursor.AtEnd();) {
    const std::string_view line = cursor.Next();
    const bool vertex = line.starts_with("v ");
    if (!vertex && !line.starts_with("f ")) continue;
    const auto fields = Fields(line.substr(2));
    auto& tokens = vertex ? input.coordinateTokens : input.cornerTokens;
    tokens.insert(tokens.end(), fields.begin(), fields.end());
  }
  for (const std::string_view token : input.coordinateTokens) input.coordinates.push_back(TextToDouble(token, 0.0));
  input.corners.reserve(input.triangles);
  for (std::int64_t k = 0; k < input.mesh.FacetLength(); ++k) {
    const auto facet = input.mesh.Facet(k);
    for (std::size_t i = 2; i < facet.size(); ++i)
      input.corners.push_back(
          {input.mesh.Vertex(facet[0]), input.mesh.Vertex(facet[i - 1]), input.mesh.Vertex(facet[i])});
  }
  return input;
}

// made once per size and kept for the whole run
const TInput& Input(std::int64_t triangles, bool quads = false) {
  static std::map<std::pair<std::int64_t, bool>, TInput> inputs;
  const auto key = std::make_pair(triangles, quads);
  auto found = inputs.find(key);
  if (found == inputs.end()) found = inputs.emplace(key, MakeInput(triangles, quads)).first;
  return found->second;
}

std::int64_t TotalSize(const std::vector<std::string_view>& tokens) {
  std::int64_t size = 0;
  for (const std::string_view token : tokens) size += static_cast<std::int64_t>(token.size());
  return size;
}

void BM_TextToDouble(benchmark::State& state) {
  const TInput& input = Input(state.range(0));
  for (auto _ : state)
    for (const std::string_view token : input.coordinateTokens) benchmark::DoNotOptimize(TextToDouble(token, 0.0));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.coordinateTokens.size()));
  state.SetBytesProcessed(state.iterations() * TotalSize(input.coordinateTokens));
}
BENCHMARK(BM_TextToDouble)->Arg(kSmallMesh)->Unit(benchmark::kMicrosecond);

void BM_TryStrToFloat(benchmark::State& state) {
  const TInput& input = Input(state.range(0));
  for (auto _ : state)
    for (const std::string_view token : input.coordinateTokens) benchmark::DoNotOptimize(TryStrToFloat(token));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.coordinateTokens.size()));
  state.SetBytesProcessed(state.iterations() * TotalSize(input.coordinateTokens));
}
BENCHMARK(BM_TryStrToFloat)->Arg(kSmallMesh)->Unit(benchmark::kMicrosecond);

void BM_FirstInteger(benchmark::State& state) {
  const TInput& input = Input(state.range(0));
  for (auto _ : state)
    for (const std::string_view token : input.cornerTokens) benchmark::DoNotOptimize(FirstInteger(token));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.cornerTokens.size()));
  state.SetBytesProcessed(state.iterations() * TotalSize(input.cornerTokens));
}
BENCHMARK(BM_FirstInteger)->Arg(kSmallMesh)->Unit(benchmark::kMicrosecond);

void BM_FormatFloat(benchmark::State& state) {
  const TInput& input = Input(state.range(0));
  char text[kMaxFloatTextLength + 1];
  std::int64_t written = 0;
  for (auto _ : state) {
    for (const double value : input.coordinates) {
      written += static_cast<std::int64_t>(FormatFloat(value, text));
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.coordinates.size()));
  state.SetBytesProcessed(written);
}
BENCHMARK(BM_FormatFloat)->Arg(kSmallMesh)->Unit(benchmark::kMicrosecond);

void BM_CalculateNormal(benchmark::State& state) {
  const TInput& input = Input(state.range(0));
  for (auto _ : state)
    for (const TTriangleCorners& triangle : input.corners)
      benchmark::DoNotOptimize(CalculateNormal(triangle.a, triangle.b, triangle.c));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.corners.size()));
}
BENCHMARK(BM_CalculateNormal)->Arg(kSmallMesh)->Unit(benchmark::kMicrosecond);

void BM_LoadAndCount(benchmark::State& state) {
  const TInput& input = Input(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(CountObjLines(TObjText::Load(input.file)).Lines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.text.size()));
}
BENCHMARK(BM_LoadAndCount)->Arg(kSmallMesh)->Arg(kLargeMesh)->Unit(benchmark::kMillisecond);

void BM_LineCursor(benchmark::State& state) {
  const TInput& input = Input(state.range(0));
  for (auto _ : state) {
    std::int64_t lines = 0;
    for (TLineCursor cursor(input.objText, 0, input.counts.TextEnd); !cursor.AtEnd(); ++lines)
      benchmark::DoNotOptimize(cursor.Next());
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * input.counts.Lines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.text.size()));
}
BENCHMARK(BM_LineCursor)->Arg(kSmallMesh)->Arg(kLargeMesh)->Unit(benchmark::kMillisecond);

// the tables are made anew every time, as in a conversion run
void ReadMesh(benchmark::State& state, bool quads) {
  const TInput& input = Input(state.range(0), quads);
  TQuietHost host;
  for (auto _ : state) {
    TMeshTables mesh;
    ReadObjMesh(input.objText, input.counts, mesh, host);
    benchmark::DoNotOptimize(mesh.FacetLength());
  }
  state.SetItemsProcessed(state.iterations() * input.triangles);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.text.size()));
}

void BM_ReadObjMesh(benchmark::State& state) { ReadMesh(state, false); }
BENCHMARK(BM_ReadObjMesh)->Arg(kSmallMesh)->Arg(kLargeMesh)->Unit(benchmark::kMillisecond);

void BM_ReadObjMeshQuads(benchmark::State& state) { ReadMesh(state, true); }
BENCHMARK(BM_ReadObjMeshQuads)->Arg(kSmallMesh)->Arg(kLargeMesh)->Unit(benchmark::kMillisecond);

// items are triangles, bytes those of the file written
template <class Write>
void WriteStl(benchmark::State& state, std::string_view fileName, Write&& write) {
  const TInput& input = Input(state.range(0));
  const std::string outputName = Scratch().File(fileName);
  TQuietHost host;
  for (auto _ : state) benchmark::DoNotOptimize(write(input.mesh, outputName, host));
  std::error_code error;
  const auto size = std::filesystem::file_size(outputName, error);
  if (error) {
    state.SkipWithError("the file was not written");
    return;
  }
  std::filesystem::remove(outputName, error);
  state.SetItemsProcessed(state.iterations() * input.triangles);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_WriteBinaryStl(benchmark::State& state) {
  WriteStl(state, "binary.stl", [](const TMeshTables& mesh, const std::string& name, TConversionHost& host) {
    return WriteBinaryStl(mesh, name, host).value_or(-1);
  });
}
BENCHMARK(BM_WriteBinaryStl)->Arg(kSmallMesh)->Arg(kLargeMesh)->Unit(benchmark::kMillisecond);

void BM_WriteAsciiStl(benchmark::State& state) {
  WriteStl(state, "ascii.stl", [](const TMeshTables& mesh, const std::string& name, TConversionHost& host) {
    return WriteAsciiStl(mesh, name, host);
  });
}
BENCHMARK(BM_WriteAsciiStl)->Arg(kSmallMesh)->Arg(kLargeMesh)->Unit(benchmark::kMillisecond);

}  // namespace

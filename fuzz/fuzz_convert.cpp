// any bytes as an input file through a whole run, checked against the same bytes read from memory

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "AsciiStl.h"
#include "BinaryStl.h"
#include "ConversionRun.h"
#include "Errors.h"
#include "FuzzSupport.h"
#include "MeshTables.h"
#include "ObjLines.h"
#include "ObjReader.h"
#include "TriangleWriter.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::fuzzing;
namespace fs = std::filesystem;

constexpr std::string_view kPreviousOutput = "an older output file";

void RemoveFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// made at the first run and removed at exit; never destroyed, so that it outlives the exit handler
const fs::path& Folder() {
  static const fs::path* const folder = [] {
    std::string pattern = (fs::temp_directory_path() / "meshbridge-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail(__FILE__, __LINE__, "cannot create a temporary folder");
    const fs::path made(pattern);
    fs::create_directory(made / "run");
    fs::create_directory(made / "reference");
    std::atexit([] { RemoveFolder(Folder()); });
    return new fs::path(made);
  }();
  return *folder;
}

void WriteBytes(const fs::path& name, std::string_view bytes) {
  const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  MESHBRIDGE_REQUIRE(file >= 0);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t written = ::write(file, bytes.data() + at, bytes.size() - at);
    MESHBRIDGE_REQUIRE(written > 0);
    at += static_cast<std::size_t>(written);
  }
  MESHBRIDGE_REQUIRE(::close(file) == 0);
}

std::string ReadBytes(const fs::path& name) {
  std::string bytes;
  const int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  MESHBRIDGE_REQUIRE(file >= 0);
  char buffer[1 << 16];
  for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) != 0;) {
    MESHBRIDGE_REQUIRE(got > 0);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(file);
  return bytes;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// first byte's bit 2 without bit 7: a comment line ends the file's first piece at the second byte; bit 3: UTF-8 mark.
// Bits 2 and 7 without bit 6 (which the first byte of every byte order mark has): the file begins with a line longer
// than a piece, its start picked by bits 4 and 5, continued by the bytes from the third on; its first piece ends as
// many of those bytes in as the second byte says
std::string InputFile(std::string_view bytes) {
  const unsigned choice = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  const bool commentFirst = (choice & 0x84) == 0x04, longLine = (choice & 0xC4) == 0x84;
  if (!(commentFirst || longLine) || bytes.size() < 2) return std::string(bytes);
  const std::size_t shift = static_cast<unsigned char>(bytes[1]);
  if (longLine) {
    // a comment, passed over; a vertex line; blanks, which show no kind; a keyword, then control characters
    constexpr std::string_view kStarts[] = {"#", "v ", " ", "v\x01"};
    const std::string_view start = kStarts[(choice >> 4) & 3];
    std::string file = (choice & 8) != 0 ? "\xEF\xBB\xBF" : "";
    file += start;
    file.resize(file.size() - start.size() + kReadPieceSize - shift, start.back());
    file += bytes.substr(2);
    return file;
  }
  std::string file = (choice & 8) != 0 ? "\xEF\xBB\xBF#" : "#";
  file.resize(kReadPieceSize - shift - 1, '#');
  file += '\n';
  file += bytes;
  return file;
}

// what the file's bytes give when read through a pipe and held in memory: the mesh, or the error
struct TReference {
  TMeshTables Mesh;
  std::int64_t LineCount = 0;
  const std::type_info* Error = nullptr;
};

void ReadReference(std::string_view file, TReference& reference) {
  TQuietHost host;
  try {
    const TLoadedObj loaded = LoadFromPipe(file);
    reference.LineCount = loaded.Counts.Lines;
    ReadObjMesh(loaded.Text, loaded.Counts, reference.Mesh, host);
  } catch (const Exception& error) {
    reference.Error = &typeid(error);
  }
}

// the writer's file of the reference mesh, or nothing when the writer refuses it
std::optional<std::string> ReferenceOutput(const TMeshTables& mesh, bool binary) {
  const fs::path output = Folder() / "reference" / "out.stl";
  TQuietHost host;
  try {
    if (binary)
      WriteBinaryStl(mesh, output.string(), host);
    else
      WriteAsciiStl(mesh, output.string(), host);
  } catch (const Exception&) {
    return std::nullopt;
  }
  std::string bytes = ReadBytes(output);
  fs::remove(output);
  return bytes;
}

void CheckBinaryFile(std::string_view stl, const TConversionSummary& summary) {
  MESHBRIDGE_REQUIRE(stl.size() >= kBinaryHeaderSize + kBinaryCountSize);
  MESHBRIDGE_REQUIRE(stl.substr(0, kBinaryHeaderText.size()) == kBinaryHeaderText);
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i) count |= std::uint32_t{static_cast<unsigned char>(stl[80 + i])} << (8 * i);
  MESHBRIDGE_REQUIRE(stl.size() == 84 + 50 * std::uint64_t{count});
  MESHBRIDGE_REQUIRE(count == summary.TriangleCount);
}

void CheckAsciiFile(std::string_view stl, const TConversionSummary& summary) {
  MESHBRIDGE_REQUIRE(stl.starts_with("solid out.stl\r\n"));
  MESHBRIDGE_REQUIRE(stl.ends_with("endsolid\r\n"));
  MESHBRIDGE_REQUIRE(Count(stl, "\r\n facet normal ") == static_cast<std::size_t>(summary.TriangleCount));
  MESHBRIDGE_REQUIRE(Count(stl, "\r\n   vertex ") == 3 * static_cast<std::size_t>(summary.TriangleCount));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // bit 0 of the first byte: binary or ASCII; bit 1: an older output exists
  const unsigned choice = size > 0 ? data[0] : 0;
  const bool binary = (choice & 1) != 0;
  const bool previousOutput = (choice & 2) != 0;

  const std::string file = InputFile(bytes);
  const fs::path run = Folder() / "run";
  const fs::path input = run / "in.obj", output = run / "out.stl";
  WriteBytes(input, file);
  if (previousOutput) WriteBytes(output, kPreviousOutput);

  TFuzzHost host(input.string(), output.string(), binary);
  const TConversionSummary summary = RunConversion(host);
  const std::type_info* error = nullptr;
  if (summary.Error) {
    try {
      std::rethrow_exception(summary.Error);
    } catch (const Exception& thrown) {
      error = &typeid(thrown);
    } catch (...) {
      MESHBRIDGE_REQUIRE(!"an error that is no Exception");
    }
  }

  MESHBRIDGE_REQUIRE((host.Cursors == std::vector<TCursor>{TCursor::crHourGlass, TCursor::crDefault}));
  MESHBRIDGE_REQUIRE(host.Boxes == 0);
  // the input is never changed, whatever the run made of it
  MESHBRIDGE_REQUIRE(ReadBytes(input) == file);
  const std::vector<std::string> entries = Entries(run);
  // a run that fails leaves no output, and an older one as it was
  const bool failed = !Succeeded(summary.Outcome);
  // every run ends with its outcome's text, and a failure names its file
  MESHBRIDGE_REQUIRE(host.Status == OutcomeText(summary.Outcome));
  MESHBRIDGE_REQUIRE(!failed || summary.FailedFile == input.string());
  if (failed && previousOutput) {
    MESHBRIDGE_REQUIRE((entries == std::vector<std::string>{"in.obj", "out.stl"}));
    MESHBRIDGE_REQUIRE(ReadBytes(output) == kPreviousOutput);
  } else if (failed) {
    MESHBRIDGE_REQUIRE(entries == std::vector<std::string>{"in.obj"});
  }
  TReference reference;
  ReadReference(file, reference);
  if (error) {
    // an input error is a reading failure, wherever it is found; the files here are always writable
    MESHBRIDGE_REQUIRE(summary.Outcome == TOutcome::ReadFailed);
    // an error while reading is the error of reading from memory; a writer's error comes from a mesh read whole
    if (reference.Error)
      MESHBRIDGE_REQUIRE(*reference.Error == *error);
    else
      MESHBRIDGE_REQUIRE(!ReferenceOutput(reference.Mesh, binary));
  } else if (summary.LineCount == 0) {
    // a text without a line: the verdict alone tells of the failure
    MESHBRIDGE_REQUIRE(summary.Outcome == TOutcome::ReadFailed);
    MESHBRIDGE_REQUIRE(!reference.Error && reference.LineCount == 0);
  } else if (failed) {
    // a text that gives no triangle: nothing is written, and the summary says why
    MESHBRIDGE_REQUIRE(summary.Outcome == TOutcome::ReadFailed);
    MESHBRIDGE_REQUIRE(!reference.Error && CountTriangles(reference.Mesh) == 0);
    MESHBRIDGE_REQUIRE(summary.FailureReason == kNoTriangleReason || summary.FailureReason == kNotTextReason);
  } else {
    MESHBRIDGE_REQUIRE(CountTriangles(reference.Mesh) > 0);
    const TOutcome verdict = summary.LineCount < kFewestSoundLines ? TOutcome::ProbablyFaulty : TOutcome::Complete;
    MESHBRIDGE_REQUIRE(summary.Outcome == verdict);
    MESHBRIDGE_REQUIRE((entries == std::vector<std::string>{"in.obj", "out.stl"}));
    const std::string stl = ReadBytes(output);
    if (binary)
      CheckBinaryFile(stl, summary);
    else
      CheckAsciiFile(stl, summary);

    MESHBRIDGE_REQUIRE(!reference.Error);
    MESHBRIDGE_REQUIRE(summary.LineCount == reference.LineCount);
    MESHBRIDGE_REQUIRE(summary.VertexCount == reference.Mesh.VertexLength() - 1);
    MESHBRIDGE_REQUIRE(summary.FacetCount == reference.Mesh.FacetLength());
    MESHBRIDGE_REQUIRE(ReferenceOutput(reference.Mesh, binary) == stl);
  }

  std::error_code ignored;
  fs::remove(input, ignored);
  fs::remove(output, ignored);
  return 0;
}

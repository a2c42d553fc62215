#include "AsciiStl.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "Errors.h"
#include "FloatFormat.h"
#include "LargeMemory.h"
#include "Normal.h"
#include "OutputFile.h"
#include "Platform.h"
#include "TriangleWriter.h"
#include "TwoThreads.h"
#include "Utf8.h"

namespace meshbridge {

namespace {

// the characters of Windows-1252 at 0x80 .. 0x9F; 0 where the code page has none
constexpr char32_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToWindows1252(char32_t c) {
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kWindows1252High[i] == c && c != 0) return static_cast<char>(0x80 + i);
  return '?';
}

char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutVector(char* out, const vector3D& v) {
  out += FormatFloat(v.x, out);
  *out++ = ' ';
  out += FormatFloat(v.y, out);
  *out++ = ' ';
  return out + FormatFloat(v.z, out);
}

// the corner line "   vertex X Y Z \r\n" around the text of a corner's vector
char* PutCorner(char* out, std::string_view vector) {
  out = PutText(out, "   vertex ");
  out = PutText(out, vector);
  return PutText(out, " \r\n");
}

// the longest text of a vector, and of one triangle: seven lines, twelve numbers
constexpr std::size_t kMaxVectorText = 3 * kMaxFloatTextLength + 2;
constexpr std::size_t kMaxTriangleText = 12 * kMaxFloatTextLength + 160;
static_assert(kMaxVectorText < 256, "a vector's text length is kept in one byte");

// The text "X Y Z" of every vertex slot, formatted once for the whole file: in a
// closed mesh a vertex is a corner of about six triangles, and formatting numbers
// is most of the writer's work. Only the numbers are kept, not the words of the
// corner line around them, which would take a fifth more memory. The two halves
// of the table are formatted on two threads.
class TVertexTexts {
 public:
  explicit TVertexTexts(const TMeshTables& mesh)
      : text_(static_cast<std::size_t>(mesh.VertexLength()) * kMaxVectorText),
        lines_(static_cast<std::size_t>(mesh.VertexLength()) * sizeof(std::uint64_t)) {
    const std::int32_t slots = mesh.VertexLength();
    const std::int32_t half = slots / 2;
    if (WorthTwoThreads(static_cast<std::int64_t>(slots) * static_cast<std::int64_t>(kMaxVectorText)))
      InTwoParts([&] { Format(mesh, 0, half); }, [&] { Format(mesh, half, slots); });
    else
      Format(mesh, 0, slots);
  }

  std::string_view Of(std::int32_t slot) const {
    const std::uint64_t line = Lines()[slot];
    return std::string_view(text_.Data() + (line >> 8), line & 0xFF);
  }

 private:
  // each line as its offset in the text, shifted past the low byte that holds its length
  std::uint64_t* Lines() const { return reinterpret_cast<std::uint64_t*>(lines_.Data()); }

  // formats the slots first .. end - 1 into their own part of the text
  void Format(const TMeshTables& mesh, std::int32_t first, std::int32_t end) noexcept {
    char* out = text_.Data() + static_cast<std::size_t>(first) * kMaxVectorText;
    for (std::int32_t slot = first; slot < end; ++slot) {
      char* const line = PutVector(out, mesh.Vertex(slot));
      Lines()[slot] = static_cast<std::uint64_t>(out - text_.Data()) << 8 | static_cast<std::uint64_t>(line - out);
      out = line;
    }
  }

  TLargeBlock text_;
  TLargeBlock lines_;
};

// The vertices' texts, when formatting them once is cheaper than formatting the
// corners of every triangle, and the memory for them can be had.
std::optional<TVertexTexts> VertexTextsFor(const TMeshTables& mesh, std::int64_t triangles) {
  if (mesh.VertexLength() >= 3 * triangles) return std::nullopt;
  try {
    return std::optional<TVertexTexts>(std::in_place, mesh);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

std::string AsciiHeaderName(std::string_view outputName) {
  std::string_view namePart = outputName.substr(outputName.find_last_of(kFolderSeparators) + 1);
  std::string name;
  while (!namePart.empty()) {
    // a byte that does not start a well-formed sequence is taken alone
    const TUtf8Sequence sequence = DecodeUtf8(namePart);
    namePart.remove_prefix(sequence.Length == 0 ? 1 : sequence.Length);
    name += sequence.Length == 0 ? '?' : ToWindows1252(sequence.CodePoint);
  }
  return name;
}

std::int64_t WriteAsciiStl(const TMeshTables& mesh, const std::string& outputName, TConversionHost& host,
                           TFacetSplits* splits, const TStepProgress& progress,
                           std::vector<std::string>* outputWarnings) {
  ShowStatus(host, "Creating Ascii STL File in memory");
  std::optional<TOutputFile> file;
  try {
    file.emplace(outputName);
  } catch (const EFCreateError&) {
    // the file is created when the text is saved: that is where it is found wanting
    ShowStatus(host, "Saving Ascii STL File to Disc");
    throw;
  }
  // an older file written over in place is said to be so also when the writing fails
  if (outputWarnings) *outputWarnings = file->Warnings();

  file->Write("solid ");
  file->Write(AsciiHeaderName(outputName));
  file->Write("\r\n");
  const std::int64_t triangles = CountTriangles(mesh);
  const std::optional<TVertexTexts> vertexTexts = VertexTextsFor(mesh, triangles);
  const TFacetSplits facetSplits = WriteTriangles(
      mesh, *file, kMaxTriangleText,
      [&vertexTexts](const TTriangle& triangle, char* start) {
        const vector3D normal = CalculateNormal(*triangle.Corner[0], *triangle.Corner[1], *triangle.Corner[2]);
        char* out = PutText(start, " facet normal ");
        out = PutVector(out, normal);
        out = PutText(out, "\r\n  outer loop\r\n");
        char vector[kMaxVectorText];
        for (int i = 0; i < 3; ++i)
          out = PutCorner(out, vertexTexts ? vertexTexts->Of(triangle.Index[i])
                                           : std::string_view(vector, PutVector(vector, *triangle.Corner[i]) - vector));
        out = PutText(out, "  endloop\r\n endfacet\r\n");
        return static_cast<std::size_t>(out - start);
      },
      host, BatchesProgress(progress));
  file->Write("endsolid\r\n");

  ShowStatus(host, "Saving Ascii STL File to Disc");
  // a stop that comes while the file is flushed keeps the older file, until it is renamed
  file->Commit([&host] { return host.StopRequested(); });
  if (outputWarnings) *outputWarnings = file->Warnings();
  if (progress) progress(1);
  if (splits) *splits = facetSplits;
  return triangles;
}

}  // namespace meshbridge

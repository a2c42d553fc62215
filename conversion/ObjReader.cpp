#include "ObjReader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "Errors.h"
#include "LargeMemory.h"
#include "SecondThread.h"
#include "Tokens.h"
#include "Tuning.h"

namespace meshbridge {

namespace {

constexpr std::int64_t kProgressStep = 1000;

enum class TLineKind { Vertex, Facet, Other };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// the kind of a trimmed line, and the text after its keyword
TLineKind KindOf(std::string_view line, std::string_view& fields) {
  if (line.empty() || (line.size() > 1 && !IsBlank(line[1]))) return TLineKind::Other;
  fields = line.substr(1);
  switch (line[0]) {
    case 'v':
    case 'V':
      return TLineKind::Vertex;
    case 'f':
    case 'F':
      return TLineKind::Facet;
    default:
      return TLineKind::Other;
  }
}

// takes the next field, a run of characters other than spaces and tabs, off the
// front of fields; empty when none is left, or when the field begins with "#":
// it and everything after it are a comment
std::string_view NextField(std::string_view& fields) {
  const char* at = fields.data();
  const char* const end = at + fields.size();
  while (at < end && IsBlank(*at)) ++at;
  if (at < end && *at == '#') at = end;
  const char* const start = at;
  while (at < end && !IsBlank(*at)) ++at;
  fields = std::string_view(at, static_cast<std::size_t>(end - at));
  return std::string_view(start, static_cast<std::size_t>(at - start));
}

// Error messages show at most this many characters of a corner as written.
constexpr std::size_t kShownCornerLength = 24;

// a corner as written, for an error message: its vertex number, the text before
// the first "/", or the whole field when that is empty; cut short when long
std::string CornerAsWritten(std::string_view field) {
  std::string_view number = field.substr(0, field.find('/'));
  if (number.empty()) number = field;
  if (number.size() <= kShownCornerLength) return std::string(number);
  return std::string(number.substr(0, kShownCornerLength)) + "...";
}

// Calls visit(kind, fields, start, end) for each line, with continued lines
// joined; start and end are the offsets where the line and its line break begin
// and end.
template <class Visit>
void ForEachObjLine(TLineCursor lines, std::string& joined, Visit&& visit) {
  while (!lines.AtEnd()) {
    const std::int64_t start = lines.Offset();
    std::string_view raw = lines.Next();
    std::string_view line = NormalizeLine(raw);
    if (!line.empty() && line.back() == '\\') {
      // the backslash and the line break become one space
      joined.clear();
      for (;;) {
        joined.append(raw.data(), line.data() + line.size() - 1 - raw.data());
        joined += ' ';
        if (lines.AtEnd()) break;
        raw = lines.Next();
        line = NormalizeLine(raw);
        if (line.empty() || line.back() != '\\') {
          joined.append(raw);
          break;
        }
      }
      line = NormalizeLine(joined);
    }
    std::string_view fields;
    visit(KindOf(line, fields), fields, start, lines.Offset());
  }
}

std::string CountText(std::string_view before, std::int64_t count, std::string_view after) {
  std::string text(before);
  text += std::to_string(count);
  text += after;
  return text;
}

// What the counting pass finds in a run of whole lines: how many vertex and facet
// lines, where the first vertex line begins and the last one ends, where the first
// facet line begins and how many vertex lines come before it.
struct TLineCounts {
  std::int64_t Vertices = 0;
  std::int64_t Facets = 0;
  std::int64_t VertexLinesBegin = 0;
  std::int64_t VertexLinesEnd = 0;
  std::int64_t FacetLinesBegin = 0;
  std::int64_t VerticesBeforeFacets = 0;
};

TLineCounts CountLines(TLineCursor lines) {
  TLineCounts counts;
  std::string joined;
  ForEachObjLine(std::move(lines), joined, [&](TLineKind kind, std::string_view, std::int64_t start, std::int64_t end) {
    if (kind == TLineKind::Vertex) {
      if (counts.Vertices++ == 0) counts.VertexLinesBegin = start;
      counts.VertexLinesEnd = end;
    } else if (kind == TLineKind::Facet) {
      if (counts.Facets++ == 0) {
        counts.FacetLinesBegin = start;
        counts.VerticesBeforeFacets = counts.Vertices;
      }
    }
  });
  return counts;
}

// the counts of a run of lines followed by another
TLineCounts Concatenate(const TLineCounts& first, const TLineCounts& second) {
  TLineCounts counts = first;
  counts.Vertices += second.Vertices;
  counts.Facets += second.Facets;
  if (second.Vertices > 0) {
    if (first.Vertices == 0) counts.VertexLinesBegin = second.VertexLinesBegin;
    counts.VertexLinesEnd = second.VertexLinesEnd;
  }
  if (first.Facets == 0 && second.Facets > 0) {
    counts.FacetLinesBegin = second.FacetLinesBegin;
    counts.VerticesBeforeFacets = first.Vertices + second.VerticesBeforeFacets;
  }
  return counts;
}

// The offset of a line near the middle of the text that begins a line of its own:
// the line before it ends in a line break and is not continued by a backslash. 0
// when none is seen in the bytes after the middle.
std::int64_t MiddleLineStart(const TObjLines& objLines) {
  const std::int64_t middle = objLines.Size() / 2;
  constexpr std::size_t kLooked = 64 << 10;
  const auto bytes = std::make_unique_for_overwrite<char[]>(kLooked);
  std::string_view rest(bytes.get(), objLines.Read(middle, bytes.get(), kLooked));
  // the first line may have begun before the middle; only its end matters
  while (!rest.empty()) {
    const std::string_view line = NormalizeLine(NextLine(rest));
    // a break at the end of the bytes read may be a CR whose LF comes after them
    if (rest.empty()) break;
    if (!line.empty() && line.back() != '\\') return middle + (rest.data() - bytes.get());
  }
  return 0;
}

// The counts of the whole text; a large text's two halves are counted on two threads.
TLineCounts CountLines(const TObjLines& objLines) {
  const std::int64_t split = objLines.Size() >= kSmallestSplitText ? MiddleLineStart(objLines) : 0;
  if (split == 0) return CountLines(objLines.Lines());
  auto secondHalf = OnSecondThread([&] { return CountLines(objLines.Lines(split, objLines.Size())); });
  // an error of the first half is the first in order; the second half is waited for all the same
  const TLineCounts firstHalf = CountLines(objLines.Lines(0, split));
  return Concatenate(firstHalf, secondHalf.get());
}

// Reserves the facet table's memory and faults it in on another thread, where a thread and the memory can
// be had: the page faults then fall on the otherwise idle second core while the vertices are read. Without
// a thread nothing is faulted in, as the future is never asked for its result. The limits are checked when
// the table is sized, after the vertices, as before.
std::future<void> FaultInFacetTable(TMeshTables& mesh, std::int64_t facetCount) {
  const std::int64_t cornerCount = std::min(3 * facetCount, TMeshTables::kMaxCorners);
  // a table smaller than a large block comes from operator new, which FaultIn leaves alone: no thread for it
  const auto indexBytes = static_cast<std::uint64_t>(cornerCount) * sizeof(std::int32_t);
  if (facetCount > kMaxTableLength || indexBytes < kLargeBlockSize) return {};
  try {
    const auto blocks = mesh.ReserveFacetTable(facetCount, cornerCount);
    return OnSecondThread([blocks] {
      for (const std::span<const std::byte> block : blocks) FaultIn(block.data(), block.size());
    });
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return {};
}

}  // namespace

void ReadObjMesh(const TObjLines& objLines, TMeshTables& mesh, TConversionHost& host) {
  // one pass counts what both tables need, and finds where the vertex lines and the
  // facet lines lie, so that the reading passes walk only those parts; the texts
  // tell of the counts in their order
  const TLineCounts counts = CountLines(objLines);
  const std::int64_t vertexCount = counts.Vertices;
  const std::int64_t facetCount = counts.Facets;
  const std::int64_t vertexLinesBegin = counts.VertexLinesBegin;
  const std::int64_t vertexLinesEnd = counts.VertexLinesEnd;
  const std::int64_t facetLinesBegin = facetCount > 0 ? counts.FacetLinesBegin : objLines.Size();
  const std::int64_t verticesBeforeFacets = facetCount > 0 ? counts.VerticesBeforeFacets : vertexCount;
  std::string joined;
  ShowStatus(host, CountText("Reading ", vertexCount, " Vertices"));
  mesh.SizeVertexTable(vertexCount);
  // waited for when the reading ends, however it ends
  const std::future<void> facetMemory = FaultInFacetTable(mesh, facetCount);

  // a file read again for each pass could have changed in between: the counts must still hold
  std::int64_t slot = 1;
  const std::string ofVertices = " of " + std::to_string(vertexCount);
  ForEachObjLine(objLines.Lines(vertexLinesBegin, vertexLinesEnd), joined,
                 [&](TLineKind kind, std::string_view fields, std::int64_t, std::int64_t) {
                   if (kind != TLineKind::Vertex) return;
                   if (slot > vertexCount) objLines.ThrowChanged();
                   vector3D& vertex = mesh.Vertex(slot);
                   vertex.x = TextToDouble(NextField(fields), 0);
                   vertex.y = TextToDouble(NextField(fields), 0);
                   vertex.z = TextToDouble(NextField(fields), 0);
                   if (std::isinf(vertex.x) || std::isinf(vertex.y) || std::isinf(vertex.z)) throw EOverflow();
                   ++slot;
                   if (slot % kProgressStep == 0) ShowStatus(host, CountText("Reading Vertex ", slot, ofVertices));
                 });
  if (slot != vertexCount + 1) objLines.ThrowChanged();
  ShowStatus(host, "Counting Facets");

  // room for triangles; facets of more corners make the table grow
  mesh.SizeFacetTable(facetCount, std::min(3 * facetCount, TMeshTables::kMaxCorners));
  ShowStatus(host, CountText("Reading ", facetCount, " Facets"));

  std::int64_t position = 0;
  std::int64_t verticesSoFar = verticesBeforeFacets;
  const std::string ofFacets = " of " + std::to_string(facetCount);
  ForEachObjLine(objLines.Lines(facetLinesBegin, objLines.Size()), joined,
                 [&](TLineKind kind, std::string_view fields, std::int64_t, std::int64_t) {
                   if (kind == TLineKind::Vertex) ++verticesSoFar;
                   if (kind != TLineKind::Facet) return;
                   if (position == facetCount) objLines.ThrowChanged();
                   for (std::string_view field; !(field = NextField(fields)).empty();) {
                     // FirstInteger gives 0 for a field without digits and for a number beyond the 32-bit range too
                     std::int64_t number = FirstInteger(field);
                     // -m is the m-th vertex line counting back from here, none when it counts back past the first
                     if (number != 0 && field.front() == '-') number = verticesSoFar - number + 1;
                     if (number <= 0)
                       mesh.AppendBadCorner(CornerAsWritten(field));
                     else
                       mesh.AppendCorner(static_cast<std::int32_t>(number));
                   }
                   mesh.CloseFacet();
                   if (position % kProgressStep == 0) ShowStatus(host, CountText("Reading Facet ", position, ofFacets));
                   ++position;
                 });
  if (position != facetCount || verticesSoFar != vertexCount) objLines.ThrowChanged();
  objLines.CheckUnchanged();
}

}  // namespace meshbridge

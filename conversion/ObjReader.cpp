#include "ObjReader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Errors.h"
#include "Tokens.h"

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
// front of fields; empty when none is left
std::string_view NextField(std::string_view& fields) {
  const char* at = fields.data();
  const char* const end = at + fields.size();
  while (at < end && IsBlank(*at)) ++at;
  const char* const start = at;
  while (at < end && !IsBlank(*at)) ++at;
  fields = std::string_view(at, static_cast<std::size_t>(end - at));
  return std::string_view(start, static_cast<std::size_t>(at - start));
}

// takes the next field off the front of fields as a corner: its number is the
// first run of digits (FirstInteger), made negative for a field that begins with
// "-"; false when no field is left
bool NextCorner(std::string_view& fields, std::int64_t& number) {
  const std::string_view field = NextField(fields);
  if (field.empty()) return false;
  number = FirstInteger(field);
  if (field.front() == '-') number = -number;
  return true;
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

}  // namespace

void ReadObjMesh(const TObjLines& objLines, TMeshTables& mesh, TConversionHost& host) {
  std::string joined;

  // one pass counts what both tables need, and finds where the vertex lines and the
  // facet lines lie, so that the reading passes walk only those parts; the texts
  // tell of the counts in their order
  std::int64_t vertexCount = 0;
  std::int64_t facetCount = 0;
  std::int64_t vertexLinesBegin = 0;
  std::int64_t vertexLinesEnd = 0;
  std::int64_t facetLinesBegin = objLines.Size();
  std::int64_t verticesBeforeFacets = 0;
  ForEachObjLine(objLines.Lines(), joined, [&](TLineKind kind, std::string_view, std::int64_t start, std::int64_t end) {
    if (kind == TLineKind::Vertex) {
      if (vertexCount++ == 0) vertexLinesBegin = start;
      vertexLinesEnd = end;
    } else if (kind == TLineKind::Facet) {
      if (facetCount++ == 0) {
        facetLinesBegin = start;
        verticesBeforeFacets = vertexCount;
      }
    }
  });
  if (facetCount == 0) verticesBeforeFacets = vertexCount;
  ShowStatus(host, CountText("Reading ", vertexCount, " Vertices"));
  mesh.SizeVertexTable(vertexCount);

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
                   for (std::int64_t number = 0; NextCorner(fields, number);) {
                     // -m is the m-th vertex line counting back from here; "-0" stays 0
                     if (number < 0) number = verticesSoFar + number + 1;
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

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ConversionHost.h"
#include "MeshTables.h"
#include "OutputFile.h"

namespace meshbridge {

// A facet of n >= 3 corners P0 .. Pn-1 is written as n - 2 triangles fanned out
// from its first corner: (P0, P1, P2), (P0, P2, P3) ... A facet of fewer than
// three corners gives no triangle.

// The number of triangles of a facet of `corners` corners.
inline std::int64_t FacetTriangles(std::int64_t corners) { return corners >= 3 ? corners - 2 : 0; }

// The number of triangles of all facets.
std::int64_t CountTriangles(const TMeshTables& mesh);

// Throws DynArrayOutOfRange "Facet 3 refers to vertex 9, but the file has 8
// vertices" for corner index of facet `facet` (0-based). A kBadCorner is named
// as written in the file; one written as 0 adds that the file may number its
// vertices from 0.
[[noreturn]] void ThrowBadCorner(const TMeshTables& mesh, std::int64_t facet, std::int32_t index);

// The vertex that corner `index` of facet `facet` (0-based) refers to. Throws as
// ThrowBadCorner when the index lies outside VertexTable.
inline const vector3D& CornerVertex(const TMeshTables& mesh, std::int64_t facet, std::int32_t index) {
  if (index < 0 || index >= mesh.VertexLength()) ThrowBadCorner(mesh, facet, index);
  return mesh.Vertex(index);
}

// One triangle to write: its corners' vertex numbers, already checked, and their vertices.
struct TTriangle {
  std::int32_t Index[3];
  const vector3D* Corner[3];
};

// Writes the text of one triangle at out (at most the maxBytes given to
// WriteTriangles) and returns how many bytes it wrote.
using TTriangleFormat = std::function<std::size_t(const TTriangle&, char* out)>;

// The triangles are formatted in batches, a facet's triangles split among batches
// where it has many, each batch into a buffer of about kBatchBytes, small enough to
// be still in the processor's cache when it is written. BatchTriangles is how many
// triangles of at most maxBytes bytes each a batch takes.
inline constexpr std::size_t kBatchBytes = std::size_t{2} << 20;
std::int64_t BatchTriangles(std::size_t maxBytes);

// Writes the text of every triangle to file, in order, as format makes it. The
// batches are formatted on two threads; the bytes are the same as one
// thread's. An error of format, or of a corner's look-up, is thrown for the first
// triangle in order that has one. Before each batch host is asked whether to stop,
// and ECancelled thrown when it says so.
void WriteTriangles(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const TTriangleFormat& format,
                    TConversionHost& host);

}  // namespace meshbridge

#pragma once

// The triangles a run wrote, kept in single precision for the window's 3D view.

#include <array>
#include <cstdint>
#include <vector>

#include "ConversionHost.h"
#include "LargeMemory.h"
#include "MeshTables.h"

namespace meshbridge {

// The triangles a run wrote, kept for a view of the model: each vertex that a
// triangle uses, once, as the single-precision numbers a binary STL holds, and
// three vertex numbers per triangle in the order the writers wrote them. A
// vertex takes 12 bytes and a triangle 12, against a binary STL's 50 bytes a
// triangle: since a triangle brings at most three vertices, the copy is never
// larger than the binary file.
struct TWrittenMesh {
  template <class T>
  using TTable = std::vector<T, TLargeAllocator<T>>;

  TTable<float> Positions;               // x, y and z of each vertex
  TTable<std::uint32_t> Indices;         // three vertex numbers a triangle
  std::array<float, 3> Low = {0, 0, 0};  // the corners of the bounding box; 0 when there is no triangle
  std::array<float, 3> High = {0, 0, 0};
  // a corner lies beyond the single-precision range (SingleOf gives it no float), as
  // ASCII STL may hold: the copy then holds no triangle
  bool BeyondSingleRange = false;

  std::int64_t TriangleCount() const { return static_cast<std::int64_t>(Indices.size() / 3); }
  std::int64_t VertexCount() const { return static_cast<std::int64_t>(Positions.size() / 3); }
};

// The triangles of mesh as the writers split its facets, the vertices numbered
// in the order the triangles first use them. host is asked, during a long
// split, whether to stop, as the writers ask it. A coordinate beyond the
// single-precision range leaves the copy without triangles and BeyondSingleRange
// set. Throws as the writers do for a corner that names no vertex, and
// std::bad_alloc when the copy does not fit.
TWrittenMesh CollectWrittenMesh(const TMeshTables& mesh, TConversionHost& host);

}  // namespace meshbridge

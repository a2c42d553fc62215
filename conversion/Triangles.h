#pragma once

#include <cstdint>

#include "MeshTables.h"

namespace meshbridge {

// A facet of n >= 3 corners P0 .. Pn-1 is written as n - 2 triangles fanned out
// from its first corner: (P0, P1, P2), (P0, P2, P3) ... A facet of fewer than
// three corners gives no triangle.

// The number of triangles of all facets.
std::int64_t CountTriangles(const TMeshTables& mesh);

// Throws DynArrayOutOfRange "Facet 3 refers to vertex 9, but the file has 8
// vertices" for corner index of facet `facet` (0-based).
[[noreturn]] void ThrowBadCorner(const TMeshTables& mesh, std::int64_t facet, std::int32_t index);

// The vertex that corner `index` of facet `facet` (0-based) refers to. Throws as
// ThrowBadCorner when the index lies outside VertexTable.
inline const vector3D& CornerVertex(const TMeshTables& mesh, std::int64_t facet, std::int32_t index) {
  if (index < 0 || index >= mesh.VertexLength()) ThrowBadCorner(mesh, facet, index);
  return mesh.Vertex(index);
}

// Calls visit(a, b, c) for every triangle, facet by facet, in order; all three
// corners are looked up before visit is called.
template <class Visit>
void ForEachTriangle(const TMeshTables& mesh, Visit&& visit) {
  const std::int64_t facets = mesh.FacetLength();
  for (std::int64_t k = 0; k < facets; ++k) {
    const auto corners = mesh.Facet(k);
    for (std::size_t i = 2; i < corners.size(); ++i)
      visit(CornerVertex(mesh, k, corners[0]), CornerVertex(mesh, k, corners[i - 1]),
            CornerVertex(mesh, k, corners[i]));
  }
}

}  // namespace meshbridge

/*
 * Counts the triangles that a mesh's facets yield and builds the error for a corner index outside
 * the vertex table.
 */
#include "Triangles.h"

#include <string>

#include "Errors.h"

namespace meshbridge {

std::int64_t CountTriangles(const TMeshTables& mesh) {
  std::int64_t count = 0;
  const std::int64_t facets = mesh.FacetLength();
  for (std::int64_t k = 0; k < facets; ++k) {
    const auto corners = static_cast<std::int64_t>(mesh.Facet(k).size());
    if (corners >= 3) count += corners - 2;
  }
  return count;
}

void ThrowBadCorner(const TMeshTables& mesh, std::int64_t facet, std::int32_t index) {
  // One slot of the table is not counted as a vertex of the file, so a VertexLength of 9 is told
  // as 8 vertices.
  const std::int64_t vertices = mesh.VertexLength() - 1;
  throw DynArrayOutOfRange(index, mesh.VertexLength(),
                           "Facet " + std::to_string(facet + 1) + " refers to vertex " + std::to_string(index) +
                               ", but the file has " + std::to_string(vertices) +
                               (vertices == 1 ? " vertex" : " vertices"));
}

}  // namespace meshbridge

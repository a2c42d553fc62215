/*
 * Builds a compact indexed copy of the triangles in one pass over the facets. Each facet is split
 * into triangles, and each corner is looked up in a table that gives a vertex its number, position
 * and share of the bounding box on first use. One coordinate without a single-precision value
 * discards the whole copy.
 */
#include "WrittenMesh.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "BinaryStl.h"
#include "TriangleWriter.h"

namespace meshbridge {

TWrittenMesh CollectWrittenMesh(const TMeshTables& mesh, TConversionHost& host) {
  TWrittenMesh written;
  const std::int64_t triangles = CountTriangles(mesh);
  // the tables come in huge pages, all zero, as the run's own do: a few page faults instead of thousands
  written.Indices.resize(static_cast<std::size_t>(triangles) * 3);
  // An upper bound, trimmed at the end: 8 vertices and 12 triangles give min(8, 36) = 8 places, or
  // 24 floats.
  written.Positions.resize(static_cast<std::size_t>(std::min<std::int64_t>(mesh.VertexLength() - 1, triangles * 3)) *
                           3);
  // one more than the number each vertex slot has in the copy; 0 until a triangle uses it
  TWrittenMesh::TTable<std::uint32_t> numbers(static_cast<std::size_t>(mesh.VertexLength()));
  std::uint32_t* index = written.Indices.data();
  float* position = written.Positions.data();
  std::uint32_t vertices = 0;
  constexpr float kFar = std::numeric_limits<float>::max();
  std::array<float, 3> low = {kFar, kFar, kFar};
  std::array<float, 3> high = {-kFar, -kFar, -kFar};

  TFacetSplitter splitter(host);
  bool beyond = false;
  const auto keep = [&](const TTriangle& triangle) {
    // The loop over the facets stops only between facets, so the remaining triangles of this one
    // may still arrive.
    if (beyond) return;
    for (int i = 0; i < 3; ++i) {
      std::uint32_t& number = numbers[static_cast<std::size_t>(triangle.Index[i])];
      if (number == 0) {
        number = ++vertices;
        const vector3D& vertex = *triangle.Corner[i];
        const std::optional<float> x = SingleOf(vertex.x), y = SingleOf(vertex.y), z = SingleOf(vertex.z);
        if (!x || !y || !z) {
          beyond = true;
          return;
        }
        const std::array<float, 3> point = {*x, *y, *z};
        for (std::size_t axis = 0; axis < 3; ++axis) {
          *position++ = point[axis];
          low[axis] = std::min(low[axis], point[axis]);
          high[axis] = std::max(high[axis], point[axis]);
        }
      }
      *index++ = number - 1;
    }
  };
  for (std::int64_t k = 0; k < mesh.FacetLength() && !beyond; ++k) ForEachFacetTriangle(mesh, k, splitter, keep);
  if (beyond) {
    TWrittenMesh none;
    none.BeyondSingleRange = true;
    return none;
  }
  written.Positions.resize(static_cast<std::size_t>(vertices) * 3);
  // Without a triangle, low and high still hold their starting extremes, so the box keeps its
  // zeros.
  if (triangles > 0) {
    written.Low = low;
    written.High = high;
  }
  return written;
}

}  // namespace meshbridge

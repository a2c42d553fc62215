#include "WrittenMesh.h"

#include <algorithm>
#include <limits>

#include "TriangleWriter.h"

namespace meshbridge {

TWrittenMesh CollectWrittenMesh(const TMeshTables& mesh, TConversionHost& host) {
  TWrittenMesh written;
  const std::int64_t triangles = CountTriangles(mesh);
  written.Indices.reserve(static_cast<std::size_t>(triangles) * 3);
  written.Positions.reserve(static_cast<std::size_t>(std::min<std::int64_t>(mesh.VertexLength() - 1, triangles * 3)) * 3);
  // the number each vertex slot has in the copy, or none until a triangle uses it
  constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> numbers(static_cast<std::size_t>(mesh.VertexLength()), kUnused);
  constexpr float kFar = std::numeric_limits<float>::max();
  std::array<float, 3> low = {kFar, kFar, kFar};
  std::array<float, 3> high = {-kFar, -kFar, -kFar};

  TClippedFacets clipped(host);
  TFacetSplit split(clipped);
  ForEachTriangle(mesh, TBatchPlace{0, 0, triangles}, split, [&](const TTriangle& triangle) {
    for (int i = 0; i < 3; ++i) {
      std::uint32_t& number = numbers[static_cast<std::size_t>(triangle.Index[i])];
      if (number == kUnused) {
        number = static_cast<std::uint32_t>(written.Positions.size() / 3);
        const vector3D& vertex = *triangle.Corner[i];
        const std::array<float, 3> point = {static_cast<float>(vertex.x), static_cast<float>(vertex.y),
                                            static_cast<float>(vertex.z)};
        written.Positions.insert(written.Positions.end(), point.begin(), point.end());
        for (std::size_t axis = 0; axis < 3; ++axis) {
          low[axis] = std::min(low[axis], point[axis]);
          high[axis] = std::max(high[axis], point[axis]);
        }
      }
      written.Indices.push_back(number);
    }
  });
  if (triangles > 0) {
    written.Low = low;
    written.High = high;
  }
  written.Positions.shrink_to_fit();
  return written;
}

}  // namespace meshbridge

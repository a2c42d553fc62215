#include "WrittenMesh.h"

#include <algorithm>
#include <limits>

#include "TriangleWriter.h"

namespace meshbridge {

TWrittenMesh CollectWrittenMesh(const TMeshTables& mesh, TConversionHost& host) {
  TWrittenMesh written;
  const std::int64_t triangles = CountTriangles(mesh);
  // the tables come in huge pages, all zero, as the run's own do: a few page faults instead of thousands
  written.Indices.resize(static_cast<std::size_t>(triangles) * 3);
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
  const auto keep = [&](const TTriangle& triangle) {
    for (int i = 0; i < 3; ++i) {
      std::uint32_t& number = numbers[static_cast<std::size_t>(triangle.Index[i])];
      if (number == 0) {
        number = ++vertices;
        const vector3D& vertex = *triangle.Corner[i];
        const std::array<float, 3> point = {static_cast<float>(vertex.x), static_cast<float>(vertex.y),
                                            static_cast<float>(vertex.z)};
        for (std::size_t axis = 0; axis < 3; ++axis) {
          *position++ = point[axis];
          low[axis] = std::min(low[axis], point[axis]);
          high[axis] = std::max(high[axis], point[axis]);
        }
      }
      *index++ = number - 1;
    }
  };
  for (std::int64_t k = 0; k < mesh.FacetLength(); ++k) ForEachFacetTriangle(mesh, k, splitter, keep);
  written.Positions.resize(static_cast<std::size_t>(vertices) * 3);
  if (triangles > 0) {
    written.Low = low;
    written.High = high;
  }
  return written;
}

}  // namespace meshbridge

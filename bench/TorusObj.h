#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meshbridge {

// The OBJ text of a benchmark mesh, written as modellers write it: a comment, one
// "o" line, the "v" lines, the "vt" lines, the "vn" lines, "s 1", then the facets
// as "f a/a/a b/b/b c/c/c" (vertex, texture and normal share one number). Every
// number goes through std::to_chars, so the bytes are the same on every run and
// in every locale.

enum class TSurface { Torus, Sphere };

// A grid of quads wrapped around a surface. Torus: Segments around the main axis
// times Rings around the tube, every cell two triangles. Sphere: Segments around
// the axis times Rings bands from pole to pole; the bands at the poles are fans of
// triangles, every other cell two triangles.
struct TObjGrid {
  TSurface Surface = TSurface::Torus;
  std::int32_t Segments = 0;
  std::int32_t Rings = 0;
  // each cell as one quad facet instead of two triangle facets
  bool Quads = false;
};

std::int64_t GridVertexCount(const TObjGrid& grid);
std::int64_t GridFacetCount(const TObjGrid& grid);
// The triangles a converter makes of the grid: quads split in two.
std::int64_t GridTriangleCount(const TObjGrid& grid);

// The grid of a size name: "small" (10 thousand triangles), "medium" (1 million),
// "large" (5 million), each optionally followed by "-quad" for the same grid as quads.
std::optional<TObjGrid> GridForSize(std::string_view size, TSurface surface);

// A grid of about the given number of triangles, for benchmarks that make their input in memory.
TObjGrid GridForTriangles(std::int64_t triangles, TSurface surface, bool quads);

// A star of `corners` corners (an even number, at least 6) as one facet, every
// other corner on the outer circle, its inner corners close to the outer ones:
// the shape whose fan from its first corner folds the most, split by ear
// clipping. The whole OBJ text: a comment, the "v" lines, then one "f" line.
std::string StarObjText(std::int32_t corners);

// Receives the text in chunks of a few megabytes.
class TTextSink {
 public:
  virtual ~TTextSink() = default;
  virtual void Write(std::string_view chunk) = 0;
};

// Writes the whole OBJ text of grid to sink. Exceptions from the sink pass through.
void WriteGridObj(const TObjGrid& grid, TTextSink& sink);

// The whole OBJ text of grid in memory.
std::string GridObjText(const TObjGrid& grid);

}  // namespace meshbridge

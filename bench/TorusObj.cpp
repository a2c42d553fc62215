#include "TorusObj.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <stdexcept>
#include <system_error>

namespace meshbridge {

namespace {

constexpr double kMajorRadius = 1.0;
constexpr double kMinorRadius = 0.35;
constexpr double kSphereRadius = 1.0;
constexpr std::size_t kChunkSize = std::size_t{4} << 20;
// room for the longest line the writer appends between two checks of the chunk size
constexpr std::size_t kLineRoom = 256;

// collects lines into a chunk and hands full chunks to the sink
class TObjWriter {
 public:
  explicit TObjWriter(TTextSink& sink) : sink_(sink) { chunk_.resize(kChunkSize); }

  void Text(std::string_view text) {
    Reserve(text.size());
    text.copy(chunk_.data() + used_, text.size());
    used_ += text.size();
  }

  void Char(char c) { chunk_[used_++] = c; }

  // a value that rounds to zero is written "0.000000": a minus sign there would only be noise
  void Fixed(double value) {
    if (std::fabs(value) < 5e-7) value = 0.0;
    const auto [end, error] =
        std::to_chars(chunk_.data() + used_, chunk_.data() + chunk_.size(), value, std::chars_format::fixed, 6);
    if (error != std::errc()) throw std::runtime_error("number does not fit the line");
    used_ = end - chunk_.data();
  }

  void Integer(std::int64_t value) {
    const auto [end, error] = std::to_chars(chunk_.data() + used_, chunk_.data() + chunk_.size(), value);
    if (error != std::errc()) throw std::runtime_error("number does not fit the line");
    used_ = end - chunk_.data();
  }

  // a line has room for kLineRoom characters once this returns
  void Reserve(std::size_t extra = 0) {
    if (used_ + extra + kLineRoom > chunk_.size()) Flush();
    if (extra + kLineRoom > chunk_.size()) chunk_.resize(extra + kLineRoom);
  }

  void Flush() {
    if (used_ > 0) sink_.Write(std::string_view(chunk_.data(), used_));
    used_ = 0;
  }

 private:
  TTextSink& sink_;
  std::string chunk_;
  std::size_t used_ = 0;
};

struct TPoint {
  double x, y, z;
};

struct TSample {
  TPoint position;
  TPoint normal;
  double u, v;
};

// vertex numbers are 1-based and shared by v, vt and vn
std::int64_t TorusVertex(const TObjGrid& grid, std::int64_t segment, std::int64_t ring) {
  return (segment % grid.Segments) * grid.Rings + ring % grid.Rings + 1;
}

std::int64_t SphereVertex(const TObjGrid& grid, std::int64_t segment, std::int64_t ring) {
  if (ring == 0) return 1;
  if (ring == grid.Rings) return 2 + std::int64_t{grid.Rings - 1} * grid.Segments;
  return 2 + (ring - 1) * grid.Segments + segment % grid.Segments;
}

TSample TorusSample(const TObjGrid& grid, std::int64_t segment, std::int64_t ring) {
  const double theta = 2.0 * std::numbers::pi * static_cast<double>(segment) / grid.Segments;
  const double phi = 2.0 * std::numbers::pi * static_cast<double>(ring) / grid.Rings;
  const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double distance = kMajorRadius + kMinorRadius * cosPhi;
  return {{distance * cosTheta, distance * sinTheta, kMinorRadius * sinPhi},
          {cosPhi * cosTheta, cosPhi * sinTheta, sinPhi},
          static_cast<double>(segment) / grid.Segments,
          static_cast<double>(ring) / grid.Rings};
}

// ring 0 is the north pole, ring Rings the south pole
TSample SphereSample(const TObjGrid& grid, std::int64_t segment, std::int64_t ring) {
  const double theta = 2.0 * std::numbers::pi * static_cast<double>(segment) / grid.Segments;
  const double psi = std::numbers::pi * static_cast<double>(ring) / grid.Rings;
  const double sinPsi = std::sin(psi);
  const TPoint normal{sinPsi * std::cos(theta), sinPsi * std::sin(theta), std::cos(psi)};
  return {{kSphereRadius * normal.x, kSphereRadius * normal.y, kSphereRadius * normal.z},
          normal,
          static_cast<double>(segment) / grid.Segments,
          1.0 - static_cast<double>(ring) / grid.Rings};
}

template <class Visit>
void ForEachSample(const TObjGrid& grid, Visit&& visit) {
  if (grid.Surface == TSurface::Torus) {
    for (std::int64_t segment = 0; segment < grid.Segments; ++segment)
      for (std::int64_t ring = 0; ring < grid.Rings; ++ring) visit(TorusSample(grid, segment, ring));
    return;
  }
  visit(SphereSample(grid, 0, 0));
  for (std::int64_t ring = 1; ring < grid.Rings; ++ring)
    for (std::int64_t segment = 0; segment < grid.Segments; ++segment) visit(SphereSample(grid, segment, ring));
  visit(SphereSample(grid, 0, grid.Rings));
}

void Corner(TObjWriter& out, std::int64_t vertex) {
  out.Char(' ');
  out.Integer(vertex);
  out.Char('/');
  out.Integer(vertex);
  out.Char('/');
  out.Integer(vertex);
}

void Facet(TObjWriter& out, std::initializer_list<std::int64_t> corners) {
  out.Reserve();
  out.Char('f');
  for (const std::int64_t vertex : corners) Corner(out, vertex);
  out.Char('\n');
}

// a, b, c, d run counter-clockwise seen from outside; two triangles fan from a, as a quad's split does
void Cell(TObjWriter& out, bool quads, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  if (a == d) {
    Facet(out, {a, b, c});
  } else if (b == c) {
    Facet(out, {a, b, d});
  } else if (quads) {
    Facet(out, {a, b, c, d});
  } else {
    Facet(out, {a, b, c});
    Facet(out, {a, c, d});
  }
}

void WriteFacets(TObjWriter& out, const TObjGrid& grid) {
  if (grid.Surface == TSurface::Torus) {
    // along the main axis first, then around the tube: the normal points outwards
    for (std::int64_t segment = 0; segment < grid.Segments; ++segment)
      for (std::int64_t ring = 0; ring < grid.Rings; ++ring)
        Cell(out, grid.Quads, TorusVertex(grid, segment, ring), TorusVertex(grid, segment + 1, ring),
             TorusVertex(grid, segment + 1, ring + 1), TorusVertex(grid, segment, ring + 1));
    return;
  }
  // from pole to pole first, then around the axis: the normal points outwards
  for (std::int64_t ring = 0; ring < grid.Rings; ++ring)
    for (std::int64_t segment = 0; segment < grid.Segments; ++segment)
      Cell(out, grid.Quads, SphereVertex(grid, segment, ring), SphereVertex(grid, segment, ring + 1),
           SphereVertex(grid, segment + 1, ring + 1), SphereVertex(grid, segment + 1, ring));
}

class TStringSink : public TTextSink {
 public:
  explicit TStringSink(std::string& text) : text_(text) {}
  void Write(std::string_view chunk) override { text_.append(chunk); }

 private:
  std::string& text_;
};

}  // namespace

std::int64_t GridVertexCount(const TObjGrid& grid) {
  if (grid.Surface == TSurface::Torus) return std::int64_t{grid.Segments} * grid.Rings;
  return std::int64_t{grid.Segments} * (grid.Rings - 1) + 2;
}

std::int64_t GridTriangleCount(const TObjGrid& grid) {
  if (grid.Surface == TSurface::Torus) return 2 * std::int64_t{grid.Segments} * grid.Rings;
  return 2 * std::int64_t{grid.Segments} * (grid.Rings - 1);
}

std::int64_t GridFacetCount(const TObjGrid& grid) {
  // one facet per cell: a quad, or a triangle in a sphere's pole bands
  return grid.Quads ? std::int64_t{grid.Segments} * grid.Rings : GridTriangleCount(grid);
}

std::optional<TObjGrid> GridForSize(std::string_view size, TSurface surface) {
  constexpr std::string_view kQuadSuffix = "-quad";
  bool quads = false;
  if (size.ends_with(kQuadSuffix)) {
    quads = true;
    size.remove_suffix(kQuadSuffix.size());
  }
  TObjGrid grid{surface, 0, 0, quads};
  if (size == "small") {
    grid.Segments = 100, grid.Rings = 50;
  } else if (size == "medium") {
    grid.Segments = 1000, grid.Rings = 500;
  } else if (size == "large") {
    grid.Segments = 2500, grid.Rings = 1000;
  } else {
    return std::nullopt;
  }
  // the sphere's two pole bands are fans: one band more gives the torus's triangle count
  if (surface == TSurface::Sphere) ++grid.Rings;
  return grid;
}

TObjGrid GridForTriangles(std::int64_t triangles, TSurface surface, bool quads) {
  // segments twice the rings, as in the named sizes
  const auto rings = static_cast<std::int32_t>(std::max(3.0, std::round(std::sqrt(triangles / 4.0))));
  TObjGrid grid{surface, 2 * rings, rings, quads};
  if (surface == TSurface::Sphere) ++grid.Rings;
  return grid;
}

void WriteGridObj(const TObjGrid& grid, TTextSink& sink) {
  if (grid.Segments < 3 || grid.Rings < (grid.Surface == TSurface::Torus ? 3 : 2))
    throw std::invalid_argument("grid too small");
  TObjWriter out(sink);
  const bool torus = grid.Surface == TSurface::Torus;
  out.Text("# meshbridge-generate ");
  out.Text(torus ? "torus " : "sphere ");
  out.Integer(grid.Segments);
  out.Text(" x ");
  out.Integer(grid.Rings);
  out.Text(grid.Quads ? " quads\n" : " triangles\n");
  out.Text(torus ? "o Torus\n" : "o Sphere\n");
  ForEachSample(grid, [&](const TSample& sample) {
    out.Reserve();
    out.Text("v ");
    out.Fixed(sample.position.x);
    out.Char(' ');
    out.Fixed(sample.position.y);
    out.Char(' ');
    out.Fixed(sample.position.z);
    out.Char('\n');
  });
  ForEachSample(grid, [&](const TSample& sample) {
    out.Reserve();
    out.Text("vt ");
    out.Fixed(sample.u);
    out.Char(' ');
    out.Fixed(sample.v);
    out.Char('\n');
  });
  ForEachSample(grid, [&](const TSample& sample) {
    out.Reserve();
    out.Text("vn ");
    out.Fixed(sample.normal.x);
    out.Char(' ');
    out.Fixed(sample.normal.y);
    out.Char(' ');
    out.Fixed(sample.normal.z);
    out.Char('\n');
  });
  out.Text("s 1\n");
  WriteFacets(out, grid);
  out.Flush();
}

std::string StarObjText(std::int32_t corners) {
  if (corners < 6 || corners % 2 != 0) throw std::invalid_argument("a star needs an even number of corners, 6 or more");
  constexpr double kOuterRadius = 1.0, kInnerRadius = 0.9;
  std::string text;
  TStringSink sink(text);
  TObjWriter out(sink);
  out.Text("# meshbridge-generate star of ");
  out.Integer(corners);
  out.Text(" corners\n");
  for (std::int32_t i = 0; i < corners; ++i) {
    const double angle = 2 * std::numbers::pi * i / corners, radius = i % 2 == 0 ? kOuterRadius : kInnerRadius;
    out.Reserve();
    out.Text("v ");
    out.Fixed(radius * std::cos(angle));
    out.Char(' ');
    out.Fixed(radius * std::sin(angle));
    out.Text(" 0.000000\n");
  }
  out.Text("f");
  for (std::int32_t i = 1; i <= corners; ++i) {
    out.Reserve();
    out.Char(' ');
    out.Integer(i);
  }
  out.Char('\n');
  out.Flush();
  return text;
}

std::string GridObjText(const TObjGrid& grid) {
  std::string text;
  TStringSink sink(text);
  WriteGridObj(grid, sink);
  return text;
}

}  // namespace meshbridge

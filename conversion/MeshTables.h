#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LargeMemory.h"

namespace meshbridge {

// One vertex or normal.
struct vector3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Table lengths are signed 32-bit: no table holds more than this many elements.
inline constexpr std::int64_t kMaxTableLength = std::numeric_limits<std::int32_t>::max();

// The mesh between reading and writing.
//
// VertexTable: slot k (1 <= k <= VertexCount) holds the k-th vertex line of the
// input in file order, so that a 1-based vertex number addresses its slot
// directly; slot 0 holds (0, 0, 0).
//
// FacetTable: facet k holds the vertex numbers of the k-th facet line, in the
// order of the line. All facets share one flat array of indices; FacetStarts[k]
// is where facet k begins and FacetStarts[k + 1] where it ends.
//
// A corner whose number names no vertex at all (it reads as 0, has no digits,
// lies beyond the 32-bit range or counts back past the first vertex line) is
// kBadCorner in its facet; the text of the first
// such corner of each facet is kept beside the table for the error that names it.
class TMeshTables {
 public:
  // No number read from a file, nor one counted back from a facet line, gives this value.
  static constexpr std::int32_t kBadCorner = std::numeric_limits<std::int32_t>::min();

  // Sizes VertexTable to vertexCount + 1 slots, all (0, 0, 0).
  // Throws ERangeError when the table would exceed kMaxTableLength slots.
  void SizeVertexTable(std::int64_t vertexCount);

  // Sizes FacetTable to facetCount empty facets with room for cornerCount indices
  // (more can be added). Throws ERangeError when facetCount exceeds kMaxTableLength
  // or cornerCount exceeds kMaxCorners.
  void SizeFacetTable(std::int64_t facetCount, std::int64_t cornerCount);

  // Reserves FacetTable's memory for facetCount facets of cornerCount indices in all
  // ahead of SizeFacetTable, which then finds it, and returns that memory as blocks
  // for FaultIn. Checks no limit. Throws std::bad_alloc or std::length_error when
  // the memory cannot be had.
  std::array<std::span<const std::byte>, 2> ReserveFacetTable(std::int64_t facetCount, std::int64_t cornerCount);

  // The facet offsets are unsigned 32-bit: all facets together hold no more indices than this.
  static constexpr std::int64_t kMaxCorners = std::numeric_limits<std::uint32_t>::max();

  std::int32_t VertexLength() const { return static_cast<std::int32_t>(vertices_.size()); }
  std::int32_t FacetLength() const {
    return static_cast<std::int32_t>(facetStarts_.empty() ? 0 : facetStarts_.size() - 1);
  }

  // The vertex in slot index. Throws DynArrayOutOfRange when index is outside the table.
  const vector3D& Vertex(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(vertices_.size()))
      ThrowOutOfRange(index, static_cast<std::int64_t>(vertices_.size()));
    return vertices_[static_cast<std::size_t>(index)];
  }
  vector3D& Vertex(std::int64_t index) {
    return const_cast<vector3D&>(static_cast<const TMeshTables&>(*this).Vertex(index));
  }

  // The indices of facet k. Throws DynArrayOutOfRange when k is outside the table.
  std::span<const std::int32_t> Facet(std::int64_t k) const {
    if (k < 0 || k >= FacetLength()) ThrowOutOfRange(k, FacetLength());
    if (k >= facetsFilled_) return {};
    const auto first = facetStarts_[static_cast<std::size_t>(k)];
    const auto last = facetStarts_[static_cast<std::size_t>(k) + 1];
    return std::span<const std::int32_t>(indices_.data() + first, last - first);
  }

  // Facets are filled in order after SizeFacetTable: AppendCorner adds an index
  // to the facet being filled, CloseFacet ends it so that the next index goes to
  // the next facet. Throws DynArrayOutOfRange when more facets are filled than
  // sized, ERangeError when the facets would hold more than kMaxCorners indices.
  void AppendCorner(std::int32_t index) {
    if (facetsFilled_ >= FacetLength()) ThrowOutOfRange(facetsFilled_, FacetLength());
    if (static_cast<std::int64_t>(indices_.size()) == kMaxCorners) ThrowTooManyCorners(kMaxCorners + 1);
    indices_.push_back(index);
  }
  // Adds kBadCorner to the facet being filled, keeping text, the corner as written,
  // when it is the facet's first. Throws as AppendCorner.
  void AppendBadCorner(std::string_view text);
  // The text kept for the first kBadCorner of facet k; empty when it has none.
  std::string_view BadCornerText(std::int64_t k) const;

  void CloseFacet() {
    if (facetsFilled_ >= FacetLength()) ThrowOutOfRange(facetsFilled_, FacetLength());
    ++facetsFilled_;
    facetStarts_[static_cast<std::size_t>(facetsFilled_)] = static_cast<std::uint32_t>(indices_.size());
  }

 private:
  template <class T>
  using TTable = std::vector<T, TLargeAllocator<T>>;

  [[noreturn]] static void ThrowOutOfRange(std::int64_t index, std::int64_t length);
  [[noreturn]] static void ThrowTooManyCorners(std::int64_t cornerCount);

  TTable<vector3D> vertices_;
  TTable<std::int32_t> indices_;
  // one entry more than facets; facets past facetsFilled_ are empty
  TTable<std::uint32_t> facetStarts_;
  std::int64_t facetsFilled_ = 0;

  // in facet order, one for each facet that has a bad corner
  struct TBadCorner {
    std::int64_t Facet;
    std::string Text;
  };
  std::vector<TBadCorner> badCorners_;
};

}  // namespace meshbridge

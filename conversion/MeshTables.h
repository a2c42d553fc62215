#pragma once

// The mesh between reading and writing: the vertex table and the facets'
// corners, as the OBJ file numbers them; bounds-checked access.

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

  // Sizes FacetTable to facetCount empty facets holding cornerCount indices in
  // all, to be filled by TFacetFiller. Throws ERangeError when facetCount exceeds
  // kMaxTableLength or cornerCount exceeds kMaxCorners.
  void SizeFacetTable(std::int64_t facetCount, std::int64_t cornerCount);

  // The facet offsets are unsigned 32-bit: all facets together hold no more indices than this.
  static constexpr std::int64_t kMaxCorners = std::numeric_limits<std::uint32_t>::max();

  std::int32_t VertexLength() const { return static_cast<std::int32_t>(vertices_.size()); }
  std::int32_t FacetLength() const {
    return static_cast<std::int32_t>(facetStarts_.empty() ? 0 : facetStarts_.size() - 1);
  }
  // The corners of all facets together.
  std::int64_t CornerLength() const { return static_cast<std::int64_t>(indices_.size()); }

  // The vertex in slot index. Throws DynArrayOutOfRange when index is outside the table.
  const vector3D& Vertex(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(vertices_.size()))
      ThrowOutOfRange(index, static_cast<std::int64_t>(vertices_.size()));
    return vertices_[static_cast<std::size_t>(index)];
  }
  vector3D& Vertex(std::int64_t index) {
    return const_cast<vector3D&>(static_cast<const TMeshTables&>(*this).Vertex(index));
  }

  // The indices of facet k; none while it is not filled. Throws DynArrayOutOfRange
  // when k is outside the table.
  std::span<const std::int32_t> Facet(std::int64_t k) const {
    if (k < 0 || k >= FacetLength()) ThrowOutOfRange(k, FacetLength());
    const auto first = facetStarts_[static_cast<std::size_t>(k)];
    const auto last = facetStarts_[static_cast<std::size_t>(k) + 1];
    if (last < first) return {};
    return std::span<const std::int32_t>(indices_.data() + first, last - first);
  }

 private:
  struct TBadCorner {
    std::int64_t Facet;
    std::string Text;
  };

 public:
  // Fills the facets from firstFacet up to endFacet, one after another, with the
  // indices from firstIndex up to endIndex. Fillers of different parts of the
  // table may work at once, on different threads. The bounds are checked: a
  // filler never writes outside its part.
  class TFacetFiller {
   public:
    // Throws DynArrayOutOfRange when the part does not lie inside the table.
    TFacetFiller(TMeshTables& mesh, std::int64_t firstFacet, std::int64_t firstIndex, std::int64_t endFacet,
                 std::int64_t endIndex);

    // true when every index of the part is filled
    bool Full() const { return index_ == endIndex_; }

    // Adds index to the facet being filled. Throws DynArrayOutOfRange when the part is full.
    void AppendCorner(std::int32_t index) {
      if (index_ >= endIndex_) ThrowOutOfRange(index_, endIndex_);
      mesh_.indices_[static_cast<std::size_t>(index_++)] = index;
    }
    // Adds kBadCorner to the facet being filled, keeping text, the corner as
    // written, when it is the facet's first. Throws as AppendCorner.
    void AppendBadCorner(std::string_view text);
    // Ends the facet being filled, so that the next index goes to the next facet.
    // Throws DynArrayOutOfRange when the part has no facet left.
    void CloseFacet() {
      if (facet_ >= endFacet_) ThrowOutOfRange(facet_, endFacet_);
      mesh_.facetStarts_[static_cast<std::size_t>(++facet_)] = static_cast<std::uint32_t>(index_);
    }

   private:
    friend TMeshTables;
    TMeshTables& mesh_;
    std::int64_t facet_, index_;
    const std::int64_t endFacet_, endIndex_;
    std::vector<TBadCorner> badCorners_;  // in facet order
  };

  // Keeps the texts of the bad corners that filler met, for BadCornerText. The
  // fillers of a table are kept in the order of their facets.
  void KeepBadCorners(TFacetFiller& filler);
  // The text kept for the first kBadCorner of facet k; empty when it has none.
  std::string_view BadCornerText(std::int64_t k) const;

 private:
  template <class T>
  using TTable = std::vector<T, TLargeAllocator<T>>;

  [[noreturn]] static void ThrowOutOfRange(std::int64_t index, std::int64_t length);
  [[noreturn]] static void ThrowTooManyCorners(std::int64_t cornerCount);

  TTable<vector3D> vertices_;
  TTable<std::int32_t> indices_;
  // one entry more than facets: facet k's indices run from facetStarts_[k] to facetStarts_[k + 1]
  TTable<std::uint32_t> facetStarts_;
  std::vector<TBadCorner> badCorners_;  // in facet order, one for each facet that has a bad corner
};

}  // namespace meshbridge

/*
 * Sizes the mesh's tables, checks the parts given to fillers and gathers the bad corners they met.
 * SizeFacetTable must come before a filler is made, since the constructor checks its part against
 * the sizes set there. Each filler collects bad corner texts in a list of its own, so that threads
 * share none; KeepBadCorners then appends them to the mesh's list, whose facet order the binary
 * search in BadCornerText relies on.
 */
#include "MeshTables.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Errors.h"

namespace meshbridge {

void TMeshTables::SizeVertexTable(std::int64_t vertexCount) {
  if (vertexCount < 0 || vertexCount + 1 > kMaxTableLength)
    throw ERangeError("The file has " + std::to_string(vertexCount) + " vertex lines; at most " +
                      std::to_string(kMaxTableLength - 1) + " can be converted");
  vertices_ = TTable<vector3D>(static_cast<std::size_t>(vertexCount) + 1);
}

void TMeshTables::SizeFacetTable(std::int64_t facetCount, std::int64_t cornerCount) {
  if (facetCount < 0 || facetCount > kMaxTableLength)
    throw ERangeError("The file has " + std::to_string(facetCount) + " facet lines; at most " +
                      std::to_string(kMaxTableLength) + " can be converted");
  if (cornerCount < 0 || cornerCount > kMaxCorners) ThrowTooManyCorners(cornerCount);
  indices_ = TTable<std::int32_t>(static_cast<std::size_t>(cornerCount));
  // Entry 0 stays zero, since CloseFacet writes only the entry after the facet it closes: facets
  // of 3 and 4 corners give 0, 3, 7.
  facetStarts_ = TTable<std::uint32_t>(static_cast<std::size_t>(facetCount) + 1);
  badCorners_.clear();
}

TMeshTables::TFacetFiller::TFacetFiller(TMeshTables& mesh, std::int64_t firstFacet, std::int64_t firstIndex,
                                        std::int64_t endFacet, std::int64_t endIndex)
    : mesh_(mesh), facet_(firstFacet), index_(firstIndex), endFacet_(endFacet), endIndex_(endIndex) {
  const std::int64_t indexCount = static_cast<std::int64_t>(mesh.indices_.size());
  if (firstFacet < 0 || firstFacet > endFacet) ThrowOutOfRange(firstFacet, endFacet);
  if (endFacet > mesh.FacetLength()) ThrowOutOfRange(endFacet, mesh.FacetLength());
  if (firstIndex < 0 || firstIndex > endIndex) ThrowOutOfRange(firstIndex, endIndex);
  if (endIndex > indexCount) ThrowOutOfRange(endIndex, indexCount);
}

void TMeshTables::TFacetFiller::AppendBadCorner(std::string_view text) {
  AppendCorner(kBadCorner);
  // Facets are filled in rising order, so a look at the last entry is enough to keep one text for
  // each.
  if (badCorners_.empty() || badCorners_.back().Facet != facet_) badCorners_.push_back({facet_, std::string(text)});
}

void TMeshTables::KeepBadCorners(TFacetFiller& filler) {
  for (TBadCorner& corner : filler.badCorners_) badCorners_.push_back(std::move(corner));
  filler.badCorners_.clear();
}

std::string_view TMeshTables::BadCornerText(std::int64_t k) const {
  const auto found =
      std::lower_bound(badCorners_.begin(), badCorners_.end(), k,
                       [](const TBadCorner& corner, std::int64_t facet) { return corner.Facet < facet; });
  // The search stops at the first entry not before k: with entries for facets 2 and 5, k = 3 finds
  // 5, and the text is empty.
  return found != badCorners_.end() && found->Facet == k ? std::string_view(found->Text) : std::string_view();
}

void TMeshTables::ThrowTooManyCorners(std::int64_t cornerCount) {
  throw ERangeError("The file's facets have " + std::to_string(cornerCount) + " corners in all; at most " +
                    std::to_string(kMaxCorners) + " can be converted");
}

void TMeshTables::ThrowOutOfRange(std::int64_t index, std::int64_t length) { throw DynArrayOutOfRange(index, length); }

}  // namespace meshbridge

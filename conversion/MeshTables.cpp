#include "MeshTables.h"

#include <algorithm>
#include <string>

#include "Errors.h"

namespace meshbridge {

void TMeshTables::SizeVertexTable(std::int64_t vertexCount) {
  if (vertexCount < 0 || vertexCount + 1 > kMaxTableLength)
    throw ERangeError("The file has " + std::to_string(vertexCount) + " vertex lines; at most " +
                      std::to_string(kMaxTableLength - 1) + " can be converted");
  vertices_.assign(static_cast<std::size_t>(vertexCount) + 1, vector3D{});
}

void TMeshTables::SizeFacetTable(std::int64_t facetCount, std::int64_t cornerCount) {
  if (facetCount < 0 || facetCount > kMaxTableLength)
    throw ERangeError("The file has " + std::to_string(facetCount) + " facet lines; at most " +
                      std::to_string(kMaxTableLength) + " can be converted");
  if (cornerCount < 0 || cornerCount > kMaxCorners) ThrowTooManyCorners(cornerCount);
  indices_.clear();
  indices_.reserve(static_cast<std::size_t>(cornerCount));
  facetStarts_.assign(static_cast<std::size_t>(facetCount) + 1, 0);
  facetsFilled_ = 0;
  badCorners_.clear();
}

std::array<std::span<const std::byte>, 2> TMeshTables::ReserveFacetTable(std::int64_t facetCount,
                                                                         std::int64_t cornerCount) {
  indices_.reserve(static_cast<std::size_t>(cornerCount));
  facetStarts_.reserve(static_cast<std::size_t>(facetCount) + 1);
  return {std::as_bytes(std::span(indices_.data(), indices_.capacity())),
          std::as_bytes(std::span(facetStarts_.data(), facetStarts_.capacity()))};
}

void TMeshTables::AppendBadCorner(std::string_view text) {
  AppendCorner(kBadCorner);
  if (badCorners_.empty() || badCorners_.back().Facet != facetsFilled_)
    badCorners_.push_back({facetsFilled_, std::string(text)});
}

std::string_view TMeshTables::BadCornerText(std::int64_t k) const {
  const auto found =
      std::lower_bound(badCorners_.begin(), badCorners_.end(), k,
                       [](const TBadCorner& corner, std::int64_t facet) { return corner.Facet < facet; });
  return found != badCorners_.end() && found->Facet == k ? std::string_view(found->Text) : std::string_view();
}

void TMeshTables::ThrowTooManyCorners(std::int64_t cornerCount) {
  throw ERangeError("The file's facets have " + std::to_string(cornerCount) + " corners in all; at most " +
                    std::to_string(kMaxCorners) + " can be converted");
}

void TMeshTables::ThrowOutOfRange(std::int64_t index, std::int64_t length) { throw DynArrayOutOfRange(index, length); }

}  // namespace meshbridge

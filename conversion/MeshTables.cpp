#include "MeshTables.h"

#include <cassert>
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
  if (cornerCount < 0 || cornerCount > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
    throw ERangeError("The file's facets have " + std::to_string(cornerCount) + " corners in all; at most " +
                      std::to_string(std::numeric_limits<std::uint32_t>::max()) + " can be converted");
  indices_.clear();
  indices_.reserve(static_cast<std::size_t>(cornerCount));
  facetStarts_.assign(static_cast<std::size_t>(facetCount) + 1, 0);
  facetsFilled_ = 0;
}

const vector3D& TMeshTables::Vertex(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(vertices_.size()))
    throw DynArrayOutOfRange(index, static_cast<std::int64_t>(vertices_.size()));
  return vertices_[static_cast<std::size_t>(index)];
}

vector3D& TMeshTables::Vertex(std::int64_t index) {
  return const_cast<vector3D&>(static_cast<const TMeshTables&>(*this).Vertex(index));
}

std::span<const std::int32_t> TMeshTables::Facet(std::int64_t k) const {
  if (k < 0 || k >= FacetLength()) throw DynArrayOutOfRange(k, FacetLength());
  if (k >= facetsFilled_) return {};
  const auto first = facetStarts_[static_cast<std::size_t>(k)];
  const auto last = facetStarts_[static_cast<std::size_t>(k) + 1];
  return std::span<const std::int32_t>(indices_.data() + first, last - first);
}

void TMeshTables::AppendCorner(std::int32_t index) {
  assert(facetsFilled_ < FacetLength());
  assert(indices_.size() < indices_.capacity());
  indices_.push_back(index);
}

void TMeshTables::CloseFacet() {
  assert(facetsFilled_ < FacetLength());
  ++facetsFilled_;
  facetStarts_[static_cast<std::size_t>(facetsFilled_)] = static_cast<std::uint32_t>(indices_.size());
}

void TMeshTables::Release() {
  TTable<vector3D>().swap(vertices_);
  TTable<std::int32_t>().swap(indices_);
  TTable<std::uint32_t>().swap(facetStarts_);
  facetsFilled_ = 0;
}

}  // namespace meshbridge

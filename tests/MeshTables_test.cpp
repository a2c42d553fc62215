/*
 * Checks how TMeshTables sizes, fills, reads and guards its vertex and facet tables. A table is
 * sized first; facets are then written through a TFacetFiller, which covers a range of facets and
 * a range of corner indices, and CloseFacet ends each facet before Facet reads it back. Fillers on
 * separate ranges may run on two threads, after which KeepBadCorners passes their unreadable
 * corners to the mesh in facet order. Wrong indices raise DynArrayOutOfRange and counts that are
 * too large raise ERangeError, the latter leaving the tables unchanged.
 */
#include "MeshTables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"

namespace {

using namespace meshbridge;

using TIndices = std::vector<std::int32_t>;

// Copies the facet's corners into a vector, so that they can be compared with a list and printed
// when a test fails.
TIndices IndicesOf(const TMeshTables& mesh, std::int64_t k) {
  const auto facet = mesh.Facet(k);
  return TIndices(facet.begin(), facet.end());
}

template <class TAction>
void ExpectOutOfRange(TAction&& action, std::int64_t index, std::int64_t length) {
  // A try block is used rather than EXPECT_THROW because the index and length inside the error are
  // checked too. An exception of another type passes through and fails the test.
  try {
    action();
    ADD_FAILURE() << "index " << index << " was accepted";
  } catch (const DynArrayOutOfRange& error) {
    EXPECT_EQ(error.Index(), index);
    EXPECT_EQ(error.Length(), length);
    EXPECT_EQ(error.what(),
              "Index " + std::to_string(index) + " is outside a table of " + std::to_string(length) + " elements");
  }
}

// The counterpart for refused counts, where the message is the only detail compared.
template <class TAction>
void ExpectRangeError(TAction&& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const ERangeError& error) {
    EXPECT_EQ(error.what(), message);
  }
}

TEST(MeshTables, VertexTableHasSlotZeroAndAllSlotsZero) {
  TMeshTables mesh;
  mesh.SizeVertexTable(3);
  // An assertion that ends the test, since the loop below would otherwise run into accesses
  // outside the table.
  ASSERT_EQ(mesh.VertexLength(), 4);
  for (std::int64_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(mesh.Vertex(k).x, 0.0);
    EXPECT_EQ(mesh.Vertex(k).y, 0.0);
    EXPECT_EQ(mesh.Vertex(k).z, 0.0);
  }
  mesh.Vertex(3) = {7, 8, 9};
  // Reads through the const overload what was written through the other one.
  const TMeshTables& readOnly = mesh;
  EXPECT_EQ(readOnly.Vertex(3).z, 9.0);

  // sizing again starts from zeros, not from the old content
  mesh.SizeVertexTable(3);
  EXPECT_EQ(mesh.Vertex(3).x, 0.0);

  TMeshTables noVertices;
  noVertices.SizeVertexTable(0);
  // Sizing for no vertices still creates slot zero, unlike a table never sized, where index 0 is
  // refused.
  EXPECT_EQ(noVertices.VertexLength(), 1);
}

TEST(MeshTables, VertexAccessOutsideTheTableThrows) {
  struct TRow {
    const char* Name;
    std::int64_t VertexCount;  // -1: never sized
    std::int64_t Index;
  };
  const std::vector<TRow> rows = {
      {"IndexEqualToLength", 3, 4},
      {"NegativeIndex", 3, -1},
      {"UnsizedTableHasNoSlotZero", -1, 0},
      // would land on slot 1 if the index were cut to 32 bits
      {"IndexBeyond32Bits", 3, (std::int64_t{1} << 32) + 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TMeshTables mesh;
    if (row.VertexCount >= 0) mesh.SizeVertexTable(row.VertexCount);
    // Taken from the mesh, so the error must report the same length as VertexLength: 4 for three
    // vertices, slot zero included.
    const std::int64_t length = mesh.VertexLength();
    // Both the writable and the const access must refuse the index with the same details.
    ExpectOutOfRange([&] { mesh.Vertex(row.Index).x = 1; }, row.Index, length);
    ExpectOutOfRange([&] { static_cast<void>(static_cast<const TMeshTables&>(mesh).Vertex(row.Index)); }, row.Index,
                     length);
  }
}

TEST(MeshTables, FacetsHoldTheirCornersInOrder) {
  TMeshTables mesh;
  // Room for four facets with five corners in all: three go to facet 0, none to facet 1, two to
  // facet 2, and facet 3 stays open.
  mesh.SizeFacetTable(4, 5);
  ASSERT_EQ(mesh.FacetLength(), 4);
  for (std::int64_t k = 0; k < 4; ++k) EXPECT_TRUE(mesh.Facet(k).empty()) << "facet " << k << " before filling";

  TMeshTables::TFacetFiller filler(mesh, 0, 0, 4, 5);
  for (const std::int32_t index : {3, 1, 2}) filler.AppendCorner(index);
  filler.CloseFacet();
  // Closing again with no corner in between makes facet 1 an empty facet.
  filler.CloseFacet();
  // A negative index is stored as it stands; the filler does not compare corners with the vertex
  // table.
  filler.AppendCorner(-1);
  filler.AppendBadCorner("0");
  filler.CloseFacet();
  // Full already holds when the five corner places are used, although only three of the four
  // facets are closed.
  EXPECT_TRUE(filler.Full());

  EXPECT_EQ(IndicesOf(mesh, 0), (TIndices{3, 1, 2}));
  EXPECT_EQ(IndicesOf(mesh, 1), TIndices{});
  EXPECT_EQ(IndicesOf(mesh, 2), (TIndices{-1, TMeshTables::kBadCorner}));
  EXPECT_EQ(IndicesOf(mesh, 3), TIndices{}) << "a facet not yet filled";

  // sizing again drops the old facets
  mesh.SizeFacetTable(1, 1);
  EXPECT_EQ(mesh.FacetLength(), 1);
  EXPECT_TRUE(mesh.Facet(0).empty());
  TMeshTables::TFacetFiller again(mesh, 0, 0, 1, 1);
  again.AppendCorner(9);
  again.CloseFacet();
  EXPECT_EQ(IndicesOf(mesh, 0), TIndices{9});
}

TEST(MeshTables, TwoFillersFillTheirPartsAtOnce) {
  // a million facets, as a real file has, filled in two parts on two threads; each
  // part's bad corners are kept in facet order
  constexpr std::int64_t kFacets = 1000000;
  constexpr std::int64_t kHalf = kFacets / 2;
  TMeshTables mesh;
  mesh.SizeFacetTable(kFacets, 3 * kFacets);
  // Both threads share this lambda, but each writes only through the filler passed to it.
  auto fill = [&](TMeshTables::TFacetFiller& filler, std::int64_t first, std::int64_t end) {
    for (std::int64_t k = first; k < end; ++k) {
      for (std::int32_t corner = 0; corner < 3; ++corner) {
        // Picks the middle corner of facets 7, 100007 and so on up to 900007, ten in all and five
        // in each half, so both fillers have bad corners to hand over.
        if (k % 100'000 == 7 && corner == 1)
          filler.AppendBadCorner("x" + std::to_string(k));
        else
          filler.AppendCorner(static_cast<std::int32_t>(k) + corner);
      }
      filler.CloseFacet();
    }
  };
  TMeshTables::TFacetFiller first(mesh, 0, 0, kHalf, 3 * kHalf);
  // Starts exactly where the first part ends, at facet 500000 and corner 1500000. The corner start
  // is known in advance because every facet has three corners.
  TMeshTables::TFacetFiller second(mesh, kHalf, 3 * kHalf, kFacets, 3 * kFacets);
  std::thread other([&] { fill(second, kHalf, kFacets); });
  fill(first, 0, kHalf);
  // Both parts must be complete before the bad corners are collected and the facets read.
  other.join();
  // The calls follow the order of the parts, which keeps the collected bad corners in facet order.
  mesh.KeepBadCorners(first);
  mesh.KeepBadCorners(second);

  EXPECT_EQ(IndicesOf(mesh, 0), (TIndices{0, 1, 2}));
  // The 64-bit constants are allowed in this list of 32-bit values only because they are
  // compile-time constants that fit.
  EXPECT_EQ(IndicesOf(mesh, kHalf - 1), (TIndices{kHalf - 1, kHalf, kHalf + 1}));
  EXPECT_EQ(IndicesOf(mesh, kHalf), (TIndices{kHalf, kHalf + 1, kHalf + 2}));
  EXPECT_EQ(IndicesOf(mesh, kFacets - 1), (TIndices{kFacets - 1, kFacets, kFacets + 1}));
  for (std::int64_t k = 7; k < kFacets; k += 100'000) {
    EXPECT_EQ(IndicesOf(mesh, k)[1], TMeshTables::kBadCorner);
    EXPECT_EQ(mesh.BadCornerText(k), "x" + std::to_string(k));
  }
  EXPECT_EQ(mesh.BadCornerText(8), "");
}

TEST(MeshTables, FacetAccessOutsideTheTableThrows) {
  struct TRow {
    const char* Name;
    // Facets count from 0 and have no spare slot, so a table sized for 0 has length 0 and refuses
    // index 0, just like one never sized.
    std::int64_t FacetCount;  // -1: never sized
    std::int64_t Index;
  };
  const std::vector<TRow> rows = {
      {"IndexEqualToLength", 2, 2},
      {"NegativeIndex", 2, -1},
      {"UnsizedTable", -1, 0},
      {"EmptyTable", 0, 0},
      {"IndexBeyond32Bits", 2, std::int64_t{1} << 32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TMeshTables mesh;
    if (row.FacetCount >= 0) mesh.SizeFacetTable(row.FacetCount, 0);
    ExpectOutOfRange([&] { mesh.Facet(row.Index); }, row.Index, mesh.FacetLength());
  }
}

TEST(MeshTables, AFillerKeepsToItsPart) {
  TMeshTables mesh;
  mesh.SizeFacetTable(2, 4);
  // parts that do not lie inside the table
  ExpectOutOfRange([&] { TMeshTables::TFacetFiller(mesh, 0, 0, 3, 4); }, 3, 2);
  // The arguments are first facet, first corner, end facet and end corner. Each error names the
  // bound that failed: here corner end 5 against the table's 4, and in the next line a first facet
  // 2 beyond the part's own end 1.
  ExpectOutOfRange([&] { TMeshTables::TFacetFiller(mesh, 0, 0, 2, 5); }, 5, 4);
  ExpectOutOfRange([&] { TMeshTables::TFacetFiller(mesh, 2, 0, 1, 4); }, 2, 1);
  ExpectOutOfRange([&] { TMeshTables::TFacetFiller(mesh, 0, -1, 2, 4); }, -1, 4);

  // the first facet and two indices; the second part holds the rest
  TMeshTables::TFacetFiller first(mesh, 0, 0, 1, 2);
  first.AppendCorner(1);
  first.AppendCorner(2);
  // The table has room for four corners, but this part ends at 2, and the error reports that end
  // as the length.
  ExpectOutOfRange([&] { first.AppendCorner(3); }, 2, 2);
  ExpectOutOfRange([&] { first.AppendBadCorner("0"); }, 2, 2);
  first.CloseFacet();
  ExpectOutOfRange([&] { first.CloseFacet(); }, 1, 1);
  // The refused corners left no trace in the closed facet.
  EXPECT_EQ(IndicesOf(mesh, 0), (TIndices{1, 2}));
  EXPECT_TRUE(mesh.Facet(1).empty());
}

TEST(MeshTables, RefusesCountsBeyondTheTablesBeforeSizing) {
  constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
  struct TRow {
    const char* Name;
    // The limit of 2147483646 leaves room for slot zero, which brings the table to 2147483647
    // entries, the largest 32-bit signed value.
    std::int64_t VertexCount;  // -1: size the facets instead
    std::int64_t FacetCount;
    std::int64_t CornerCount;
    std::string Message;
  };
  const std::vector<TRow> rows = {
      {"OneVertexTooMany", 2147483647, 0, 0,
       "The file has 2147483647 vertex lines; at most 2147483646 can be converted"},
      {"HugeVertexCount", kInt64Max, 0, 0,
       "The file has " + std::to_string(kInt64Max) + " vertex lines; at most 2147483646 can be converted"},
      {"OneFacetTooMany", -1, 2147483648, 0,
       "The file has 2147483648 facet lines; at most 2147483647 can be converted"},
      {"TooManyCorners", -1, 1, 4294967296,
       "The file's facets have 4294967296 corners in all; at most 4294967295 can be converted"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // The tables get known content first, so that a refusal coming after part of the resizing
    // would show up below.
    TMeshTables mesh;
    mesh.SizeVertexTable(2);
    mesh.Vertex(2) = {1, 2, 3};
    mesh.SizeFacetTable(1, 3);
    TMeshTables::TFacetFiller filler(mesh, 0, 0, 1, 3);
    for (const std::int32_t index : {1, 2, 0}) filler.AppendCorner(index);
    filler.CloseFacet();

    // Adding slot zero to the largest 64-bit count would overflow, so the count has to be compared
    // with the limit before any such sum.
    if (row.VertexCount >= 0)
      ExpectRangeError([&] { mesh.SizeVertexTable(row.VertexCount); }, row.Message);
    else
      ExpectRangeError([&] { mesh.SizeFacetTable(row.FacetCount, row.CornerCount); }, row.Message);

    // a refused count leaves the tables as they were
    EXPECT_EQ(mesh.VertexLength(), 3);
    EXPECT_EQ(mesh.Vertex(2).z, 3.0);
    EXPECT_EQ(mesh.FacetLength(), 1);
    EXPECT_EQ(IndicesOf(mesh, 0), (TIndices{1, 2, 0}));
  }
}

}  // namespace

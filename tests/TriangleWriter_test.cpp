#include "TriangleWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "AsciiStl.h"
#include "BinaryStl.h"
#include "EarClipping.h"
#include "Errors.h"
#include "OutputFile.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;

// a strip of triangles, one facet each; vertex k has x = k - 1
std::string Strip(int triangles) {
  std::string obj;
  for (int i = 0; i < triangles + 2; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(i % 2) + " 0\n";
  for (int i = 1; i <= triangles; ++i)
    obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
  return obj;
}

// each triangle as the numbers of its corners' x, one line each
std::size_t Describe(const TTriangle& triangle, char* out) {
  std::string line;
  for (int i = 0; i < 3; ++i) {
    // the vertex number given is the one whose vertex is given
    if (triangle.Corner[i]->x != triangle.Index[i] - 1) return 0;
    line += std::to_string(static_cast<long>(triangle.Corner[i]->x)) + (i < 2 ? " " : "\n");
  }
  line.copy(out, line.size());
  return line.size();
}

std::string Written(const TMeshTables& mesh, const TTempDir& dir) {
  const std::string name = dir.File("out.txt");
  TOutputFile file(name);
  TRecordingHost host;
  WriteTriangles(mesh, file, 64, Describe, host);
  file.Commit();
  return ReadFile(name);
}

TEST(TriangleWriter, ManyBatchesComeOutInOrder) {
  constexpr int kTriangles = 100'000;
  std::string expected;
  for (int i = 0; i < kTriangles; ++i)
    expected += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
  TTempDir dir;
  EXPECT_EQ(Written(MeshFromObj(Strip(kTriangles)), dir), expected);
}

TEST(TriangleWriter, AFacetOfManyCornersIsSplitAmongBatches) {
  // a fan of 100,000 corners: 99,998 triangles from the first corner, several batches' worth
  constexpr int kCorners = 100'000;
  std::string obj;
  for (int i = 0; i < kCorners; ++i) obj += "v " + std::to_string(i) + " 0 0\n";
  obj += "f";
  for (int i = 1; i <= kCorners; ++i) obj += " " + std::to_string(i);
  obj += "\nv 0 0 0\nf 1 2 3\n";
  std::string expected;
  for (int i = 2; i < kCorners; ++i) expected += "0 " + std::to_string(i - 1) + " " + std::to_string(i) + "\n";
  expected += "0 1 2\n";
  TTempDir dir;
  EXPECT_EQ(Written(MeshFromObj(obj), dir), expected);
}

TEST(TriangleWriter, FirstErrorInOrderWins) {
  // the batches are formatted by two threads in turn; 100,000 triangles make four of them
  const int batch = static_cast<int>(BatchTriangles(64));
  ASSERT_LT(3 * batch, 100'000);
  struct TRow {
    const char* Name;
    std::vector<int> BadFacets;  // 1-based facet numbers whose corners are made bad
  };
  const TRow rows[] = {
      {"in the first batch only", {5}},
      {"in the second batch only", {batch + 100}},
      {"first and second batch", {5, batch + 100}},
      {"second and third batch", {batch + 100, 2 * batch + 100}},
      {"first and last triangle of the second batch", {batch + 1, 2 * batch}},
      {"late in the last batch", {99'999}},
  };
  const TMeshTables mesh = MeshFromObj(Strip(100'000));
  for (const TRow& row : rows) {
    // a missing vertex's number, or a corner that names no vertex, written "x" and the facet's number
    for (const bool named : {false, true}) {
      SCOPED_TRACE(std::string(row.Name) + (named ? ", corners that name no vertex" : ", missing vertices"));
      // rebuild with bad corners where the row says
      TMeshTables bad;
      bad.SizeVertexTable(mesh.VertexLength() - 1);
      for (int k = 1; k < mesh.VertexLength(); ++k) bad.Vertex(k) = mesh.Vertex(k);
      const std::int64_t corners = 3 * static_cast<std::int64_t>(mesh.FacetLength());
      bad.SizeFacetTable(mesh.FacetLength(), corners);
      TMeshTables::TFacetFiller filler(bad, 0, 0, mesh.FacetLength(), corners);
      for (int k = 0; k < mesh.FacetLength(); ++k) {
        const bool broken = std::find(row.BadFacets.begin(), row.BadFacets.end(), k + 1) != row.BadFacets.end();
        for (const std::int32_t corner : mesh.Facet(k)) {
          if (!broken) {
            filler.AppendCorner(corner);
          } else if (named) {
            filler.AppendBadCorner("x" + std::to_string(k + 1));
          } else {
            filler.AppendCorner(999'999);
          }
        }
        filler.CloseFacet();
      }
      bad.KeepBadCorners(filler);
      const std::string first = std::to_string(row.BadFacets.front());
      TTempDir dir;
      try {
        Written(bad, dir);
        ADD_FAILURE() << "no error";
      } catch (const DynArrayOutOfRange& error) {
        EXPECT_EQ(error.what(), "Facet " + first + " refers to vertex " + (named ? "x" + first : "999999") +
                                    ", but the file has 100002 vertices");
      }
      EXPECT_TRUE(dir.Entries().empty());
    }
  }
}

TEST(TriangleWriter, AFacetSpanningBatchesNamesItsFirstBadCorner) {
  // a triangle, then a fan of 100,000 corners over several batches, its bad corners where each row says; the
  // batches after the first that comes to the fan find its error too
  constexpr int kCorners = 100'000;
  ASSERT_LT(3 * BatchTriangles(64), kCorners);
  const std::vector<std::vector<int>> rows = {{3}, {kCorners}, {60'000, kCorners - 1}, {kCorners / 2, 99, 5}};
  for (const std::vector<int>& bad : rows) {
    SCOPED_TRACE("bad corners from " + std::to_string(bad.front()));
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (int i = 0; i < kCorners; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(i % 3) + " 1\n";
    obj += "f";
    for (int i = 1; i <= kCorners; ++i) {
      const bool broken = std::find(bad.begin(), bad.end(), i) != bad.end();
      obj += " " + std::to_string(broken ? 900'000 + i : i + 3);
    }
    obj += "\n";
    TTempDir dir;
    try {
      Written(MeshFromObj(obj), dir);
      ADD_FAILURE() << "no error";
    } catch (const DynArrayOutOfRange& error) {
      const int first = *std::min_element(bad.begin(), bad.end());
      EXPECT_EQ(error.what(), "Facet 2 refers to vertex " + std::to_string(900'000 + first) + ", but the file has " +
                                  std::to_string(kCorners + 3) + " vertices");
    }
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(TriangleWriter, AFacetLargerThanABatchFailingAfterItsFirstPiecesLeavesNothingAndItsErrorWins) {
  // a convex fan of 100,000 corners, written a buffer at a time, whose text fails at triangle 60,000, then a
  // triangle that fails too, formatted on the other thread meanwhile: the fan's error is the first in order
  constexpr int kCorners = 100'000;
  ASSERT_LT(3 * BatchTriangles(64), kCorners);
  std::string obj;
  for (std::int64_t i = 0; i < kCorners; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(i * i) + " 1\n";
  obj += "f";
  for (int i = 1; i <= kCorners; ++i) obj += " " + std::to_string(i);
  obj += "\nf 3 2 1\n";
  const TMeshTables mesh = MeshFromObj(obj);
  const auto failing = [](const TTriangle& triangle, char* out) -> std::size_t {
    if (triangle.Index[2] == 60'000) throw ERangeError("the fan's");
    if (triangle.Index[0] == 3) throw ERangeError("the last");
    return Describe(triangle, out);
  };
  TTempDir dir;
  {
    TRecordingHost host;
    TOutputFile file(dir.File("out.txt"));
    try {
      WriteTriangles(mesh, file, 64, failing, host);
      ADD_FAILURE() << "no error";
    } catch (const ERangeError& error) {
      EXPECT_STREQ(error.what(), "the fan's");
    }
  }
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(TriangleWriter, ClippingStopsWhenTheRunIsAskedTo) {
  // One star of 20,000 corners, clipped in one batch, by one worker: the file is too small for two. The worker asks
  // whether to stop before each batch it looks for, two asks in all for one batch; the host says stop from the
  // fourth on, which only the clipping makes.
  class TStopFromFourthAsk : public TRecordingHost {
   public:
    bool StopRequested() override { return ++asked_ >= 4; }

   private:
    std::atomic<int> asked_ = 0;
  };
  std::string obj;
  for (const vector3D& corner : Star(10'000, 10, 9))
    obj += "v " + std::to_string(corner.x) + " " + std::to_string(corner.y) + " 0\n";
  obj += "f";
  for (int i = 1; i <= 20'000; ++i) obj += " " + std::to_string(i);
  const TMeshTables mesh = MeshFromObj(obj + "\n");
  constexpr std::size_t kMaxBytes = 32;
  ASSERT_GT(BatchTriangles(kMaxBytes), 20'000);
  TTempDir dir;
  TStopFromFourthAsk host;
  TOutputFile file(dir.File("out.txt"));
  EXPECT_THROW(WriteTriangles(mesh, file, kMaxBytes, Describe, host), ECancelled);
}

TEST(TriangleWriter, ATriangleNamesItsFirstMissingCorner) {
  // the corners of a triangle are looked up first, second, third
  struct TRow {
    const char* Name;
    std::string Obj;
    std::string Message;
  };
  const std::vector<TRow> rows = {
      {"second and third missing", "v 0 0 0\nf 1 2 3\n", "Facet 1 refers to vertex 2, but the file has 1 vertex"},
      {"first and third missing", "v 0 0 0\nf 3 1 2\n", "Facet 1 refers to vertex 3, but the file has 1 vertex"},
      {"only the third missing", "v 0 0 0\nv 0 0 0\nf 1 2 7\n",
       "Facet 1 refers to vertex 7, but the file has 2 vertices"},
      {"all counted back past the file", "f -4 -3 -2\n", "Facet 1 refers to vertex -4, but the file has 0 vertices"},
      {"second triangle of a quad", "v 0 0 0\nf 1 1 1 9\n", "Facet 1 refers to vertex 9, but the file has 1 vertex"},
      {"beyond the integer range, as written", "v 0 0 0\nf 1 1 99999999999/2/3\n",
       "Facet 1 refers to vertex 99999999999, but the file has 1 vertex"},
      {"no digits, as written", "v 0 0 0\nf 1 x/y 1\n", "Facet 1 refers to vertex x, but the file has 1 vertex"},
      {"slashes alone, as written", "v 0 0 0\nf 1 1 //\n", "Facet 1 refers to vertex //, but the file has 1 vertex"},
      {"a long number cut short", "v 0 0 0\nf 1 1 " + std::string(30, '9') + "\n",
       "Facet 1 refers to vertex " + std::string(24, '9') + "..., but the file has 1 vertex"},
      {"zero, with a hint", "v 0 0 0\nv 0 0 0\nf 0/1 1 2\n",
       "Facet 1 refers to vertex 0, but the file has 2 vertices; OBJ numbers vertices from 1, and this file may "
       "number them from 0"},
      {"minus zero, with a hint", "v 0 0 0\nf 1 1 -00\n",
       "Facet 1 refers to vertex -00, but the file has 1 vertex; OBJ numbers vertices from 1, and this file may "
       "number them from 0"},
      {"the first bad corner of a facet", "v 0 0 0\nf 1 1 a 0 b\n",
       "Facet 1 refers to vertex a, but the file has 1 vertex"},
      {"a missing vertex before a bad corner", "v 0 0 0\nf 1 5 0\n",
       "Facet 1 refers to vertex 5, but the file has 1 vertex"},
      {"bad corners of a facet not written pass", "v 0 0 0\nf 0 x\nf 1\nf 1 1 1 y\n",
       "Facet 3 refers to vertex y, but the file has 1 vertex"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    try {
      Written(MeshFromObj(row.Obj), dir);
      ADD_FAILURE() << "no error";
    } catch (const DynArrayOutOfRange& error) {
      EXPECT_EQ(error.what(), row.Message);
    }
  }
}

// the "v" lines of corners, then one facet of them all
std::string PolygonObj(const std::vector<vector3D>& corners) {
  std::string obj, facet = "f";
  for (std::size_t i = 0; i < corners.size(); ++i) {
    obj += "v " + std::to_string(corners[i].x) + " " + std::to_string(corners[i].y) + " " +
           std::to_string(corners[i].z) + "\n";
    facet += " " + std::to_string(i + 1);
  }
  return obj + facet + "\n";
}

TEST(TriangleWriter, FacetsWhoseFanHoldsAreWrittenAsTheFanByteForByte) {
  struct TRow {
    const char* Name;
    std::vector<vector3D> Corners;
  };
  const TRow rows[] = {
      {"convex quad", {{0, 0, 0}, {2, 0, 0}, {2.5, 2, 0}, {0, 1, 0}}},
      {"convex quad, not planar", {{0, 0, 0}, {2, 0, 0.5}, {2, 2, 0}, {0, 2, 0.5}}},
      {"convex quad, far from the origin",
       {{1e6, 1e6, 1e6}, {1e6 + 1, 1e6, 1e6}, {1e6 + 1, 1e6 + 1, 1e6}, {1e6, 1e6 + 1, 1e6}}},
      {"quad, inward corner first", {{1, 1, 0}, {0, 0, 0}, {3, 1, 0}, {0, 2, 0}}},
      {"quad, inward corner third", {{3, 1, 0}, {0, 2, 0}, {1, 1, 0}, {0, 0, 0}}},
      {"quad with three corners in line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}},
      {"quad with a repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"L from its outer corner", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}},
      {"convex pentagon", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}}},
      {"five-pointed star drawn in one stroke",
       {{1, 0, 0}, {-0.809, 0.588, 0}, {0.309, -0.951, 0}, {0.309, 0.951, 0}, {-0.809, -0.588, 0}}},
      {"bow-tie, its halves cancelling", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"bow-tie of unequal halves, which folds but has no ear", {{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 1, 0}}},
      {"all corners on a line", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {2, 2, 2}}},
      {"all corners at one place", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string polygon = PolygonObj(row.Corners);
    std::string fan = polygon.substr(0, polygon.rfind("f "));
    for (std::size_t i = 2; i < row.Corners.size(); ++i)
      fan += "f 1 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
    for (const bool binary : {true, false}) {
      SCOPED_TRACE(binary ? "binary" : "ASCII");
      // the same file name, for the ASCII header
      TTempDir asFacet, asFan;
      TRecordingHost host;
      TFacetSplits splits;
      splits.Clipped = -1;
      const auto write = [&](const std::string& obj, const TTempDir& dir, TFacetSplits* counts) {
        const std::string name = dir.File("out.stl");
        if (binary) {
          WriteBinaryStl(MeshFromObj(obj), name, host, nullptr, counts);
        } else {
          WriteAsciiStl(MeshFromObj(obj), name, host, counts);
        }
        return ReadFile(name);
      };
      EXPECT_EQ(write(polygon, asFacet, &splits), write(fan, asFan, nullptr));
      EXPECT_EQ(splits.Clipped, 0);
      EXPECT_EQ(splits.FoldingFans, 0);
    }
  }
}

TEST(TriangleWriter, AClippedFacetSplitAmongBatchesIsClippedAsInOnePass) {
  // two stars of 1,000 corners, the second begun at an inner corner, with a square between them, in batches of
  // about 300 triangles that start inside the stars' facets, on both threads
  const std::vector<vector3D> star = Star(500, 10, 7);
  std::string obj;
  for (const vector3D& corner : star) obj += "v " + std::to_string(corner.x) + " " + std::to_string(corner.y) + " 0\n";
  obj += "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
  std::string tipFirst = "f", innerFirst = "f";
  for (std::size_t i = 1; i <= star.size(); ++i) {
    tipFirst += " " + std::to_string(i);
    innerFirst += " " + std::to_string(i % star.size() + 1);
  }
  obj += tipFirst + "\nf 1001 1002 1003 1004\n" + innerFirst + "\n";
  const TMeshTables mesh = MeshFromObj(obj);

  // each triangle as its corners' vertex numbers, one line each
  const auto numbers = [](const TTriangle& triangle, char* out) {
    const std::string line = std::to_string(triangle.Index[0]) + " " + std::to_string(triangle.Index[1]) + " " +
                             std::to_string(triangle.Index[2]) + "\n";
    line.copy(out, line.size());
    return line.size();
  };
  const std::size_t maxBytes = kBatchBytes / 300;
  ASSERT_LT(BatchTriangles(maxBytes), 998);
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("out.txt");
  TOutputFile file(name);
  EXPECT_EQ(WriteTriangles(mesh, file, maxBytes, numbers, host).Clipped, 2);
  file.Commit();

  // the triangles of a facet clipped in one piece
  const auto once = [&mesh](std::int64_t k) {
    const auto corners = mesh.Facet(k);
    std::vector<vector3D> polygon;
    for (const std::int32_t corner : corners) polygon.push_back(mesh.Vertex(corner));
    std::vector<TCornerTriple> triangles;
    EXPECT_EQ(ClipEars(polygon, triangles), TClipOutcome::Split);
    std::string lines;
    for (const auto [a, b, c] : triangles)
      lines += std::to_string(corners[a]) + " " + std::to_string(corners[b]) + " " + std::to_string(corners[c]) + "\n";
    return lines;
  };
  EXPECT_NE(once(0), once(2));
  EXPECT_EQ(ReadFile(name), once(0) + "1001 1002 1003\n1001 1003 1004\n" + once(2));
}

}  // namespace

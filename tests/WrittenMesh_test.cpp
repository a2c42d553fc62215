#include "WrittenMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "BinaryStl.h"
#include "ConversionRun.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;

using TCorners = std::vector<std::array<float, 9>>;

// the corners of every triangle of a binary STL, in the order of the file
TCorners StlCorners(const std::string& bytes) {
  TCorners corners;
  for (std::size_t at = kBinaryHeaderSize + kBinaryCountSize; at + kBinaryRecordSize <= bytes.size();
       at += kBinaryRecordSize) {
    std::array<float, 9> triangle;
    std::memcpy(triangle.data(), bytes.data() + at + 12, sizeof triangle);
    corners.push_back(triangle);
  }
  return corners;
}

TCorners CopyCorners(const TWrittenMesh& mesh) {
  TCorners corners;
  for (std::size_t t = 0; t + 2 < mesh.Indices.size(); t += 3) {
    std::array<float, 9> triangle;
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t axis = 0; axis < 3; ++axis)
        triangle[i * 3 + axis] = mesh.Positions.at(mesh.Indices[t + i] * 3 + axis);
    corners.push_back(triangle);
  }
  return corners;
}

// A square fanned, an L-shaped facet whose fan folds and is clipped, a facet of
// two corners, a vertex no facet uses, and counted-back corners: the copy holds
// the triangles the file holds, corner by corner, in order, after the transform.
TEST(WrittenMesh, HoldsTheTrianglesTheFileHoldsAndOnlyTheVerticesTheyUse) {
  constexpr std::string_view kModel =
      "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\n"
      "v 9 9 9\n"
      "v 4 0 1\nv 6 0 1\nv 6 1 1\nv 5 1 1\nv 5 3 1\nv 4 3 1\n"
      "f 1 2 3 4\n"
      "f 10 11 6 7 8 9\n"
      "f 1 2\n"
      "f -3 -2 -1\n";
  for (const TModelTransform transform : {TModelTransform{}, TModelTransform{25.4, true}}) {
    SCOPED_TRACE(transform.Scale);
    TTempDir dir;
    WriteFile(dir.File("in.obj"), kModel);
    TRecordingHost host;
    host.Input = dir.File("in.obj");
    host.Output = dir.File("out.stl");
    TWrittenMesh written;
    const TConversionSummary summary = RunConversion(host, transform, &written);
    ASSERT_EQ(summary.Outcome, TOutcome::Complete);
    EXPECT_EQ(summary.ClippedFacetCount, 1);

    EXPECT_EQ(CopyCorners(written), StlCorners(ReadFile(dir.File("out.stl"))));
    EXPECT_EQ(written.TriangleCount(), 2 + 4 + 1);
    // vertex 5 is used by no triangle
    EXPECT_EQ(written.VertexCount(), 4 + 6);
    const float s = static_cast<float>(transform.Scale);
    const std::array<float, 3> high =
        transform.YUp ? std::array<float, 3>{6 * s, 0, 3 * s} : std::array<float, 3>{6 * s, 3 * s, 1 * s};
    const std::array<float, 3> low = transform.YUp ? std::array<float, 3>{0, -1 * s, 0} : std::array<float, 3>{0, 0, 0};
    EXPECT_EQ(written.High, high);
    EXPECT_EQ(written.Low, low);
  }
}

// ASCII STL holds any double; the copy holds what a float holds, as binary STL does, and nothing of a model
// with a corner beyond: no infinity, and no conversion whose result is undefined.
TEST(WrittenMesh, HoldsOnlyWhatSinglePrecisionHolds) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  struct TRow {
    const char* Name;
    const char* Obj;
    double Scale;
    bool Beyond;
    float HighX;
  };
  const TRow rows[] = {
      {"wider than a float, each corner within", "v -3e38 0 0\nv 3e38 0 0\nv 0 1 0\nf 1 2 3\n", 1, false, 3e38f},
      {"at the largest float", "v 0 0 0\nv 3.4028234663852886e38 0 0\nv 0 1 0\nf 1 2 3\n", 1, false, kLargest},
      {"rounding down to the largest float", "v 0 0 0\nv 3.40282356e38 0 0\nv 0 1 0\nf 1 2 3\n", 1, false, kLargest},
      {"beyond, as read", "v 0 0 0\nv 0 1 0\nv 0 0 -1e39\nf 1 2 3\n", 1, true, 0},
      {"beyond after the unit", "v 0 0 0\nv 3e38 0 0\nv 0 1 0\nf 1 2 3\n", 10, true, 0},
      {"beyond in a later facet", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1e100 1 0\nf 1 2 3\nf 2 4 3\n", 1, true, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    WriteFile(dir.File("in.obj"), row.Obj);
    TRecordingHost host;
    host.Input = dir.File("in.obj");
    host.Output = dir.File("out.stl");
    host.Binary = false;
    TWrittenMesh written;
    EXPECT_TRUE(Succeeded(RunConversion(host, {row.Scale, false}, &written).Outcome));
    EXPECT_EQ(written.BeyondSingleRange, row.Beyond);
    for (const float coordinate : written.Positions) EXPECT_TRUE(std::isfinite(coordinate)) << coordinate;
    if (row.Beyond) {
      EXPECT_TRUE(written.Indices.empty());
      EXPECT_TRUE(written.Positions.empty());
    } else {
      EXPECT_EQ(written.TriangleCount(), 1);
      EXPECT_EQ(written.High[0], row.HighX);
    }
  }
}

TEST(WrittenMesh, StaysEmptyWhenTheRunFails) {
  TTempDir dir;
  WriteFile(dir.File("in.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n");
  TRecordingHost host;
  host.Input = dir.File("in.obj");
  host.Output = dir.File("out.stl");
  TWrittenMesh written;
  written.Indices = {0, 0, 0};
  EXPECT_EQ(RunConversion(host, {}, &written).Outcome, TOutcome::ReadFailed);
  EXPECT_TRUE(written.Indices.empty());
  EXPECT_TRUE(written.Positions.empty());
}

}  // namespace

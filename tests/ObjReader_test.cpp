#include "ObjReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Errors.h"
#include "TestSupport.h"

namespace {

constexpr std::int32_t kBad = meshbridge::TMeshTables::kBadCorner;

using namespace meshbridge;
using namespace meshbridge::testing;

using TPoint = std::array<double, 3>;
using TIndices = std::vector<std::int32_t>;
using TTexts = std::vector<std::string>;

struct TReadResult {
  std::int64_t VertexLength = 0;
  std::vector<TPoint> Vertices;  // slots 1 onwards
  TPoint SlotZero{};
  std::vector<TIndices> Facets;
  TTexts Painted;
};

// the mesh of a text loaded and counted as a run does
TInputWarnings ReadObj(const TLoadedObj& loaded, TMeshTables& mesh, TConversionHost& host) {
  return ReadObjMesh(loaded.Text, loaded.Counts, mesh, host);
}

TReadResult Read(std::string_view obj) {
  TRecordingHost host;
  TMeshTables mesh;
  ReadObj(LoadObj(obj), mesh, host);
  TReadResult result;
  result.VertexLength = mesh.VertexLength();
  const auto point = [](const vector3D& v) { return TPoint{v.x, v.y, v.z}; };
  if (mesh.VertexLength() > 0) result.SlotZero = point(mesh.Vertex(0));
  for (std::int64_t k = 1; k < mesh.VertexLength(); ++k) result.Vertices.push_back(point(mesh.Vertex(k)));
  for (std::int64_t k = 0; k < mesh.FacetLength(); ++k) {
    const auto facet = mesh.Facet(k);
    result.Facets.emplace_back(facet.begin(), facet.end());
  }
  result.Painted = std::move(host.Painted);
  return result;
}

std::string Repeat(std::string_view line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// the texts of a vertex pass over count vertices up to slot last
TTexts VertexTexts(std::int64_t count, std::int64_t last) {
  TTexts texts = {"Reading " + std::to_string(count) + " Vertices"};
  for (std::int64_t slot = 1000; slot <= last; slot += 1000)
    texts.push_back("Reading Vertex " + std::to_string(slot) + " of " + std::to_string(count));
  return texts;
}

TEST(ObjReader, ReadsVertexLines) {
  struct TRow {
    const char* Name;
    std::string_view Obj;
    std::vector<TPoint> Vertices;
  };
  const std::vector<TRow> rows = {
      {"ThreeFields", "v 1 2 3\n", {{1, 2, 3}}},
      {"MissingFieldIsZero", "v 1 2\nv -4\n", {{1, 2, 0}, {-4, 0, 0}}},
      {"FourthFieldIgnored", "v 1 2 3 4\n", {{1, 2, 3}}},
      {"NumberForms", "v 1.5E3 -2e-1 .5\n", {{1500, -0.2, 0.5}}},
      {"CapitalKeywordAndBlanksAround", "  \tV 1 2 3 \t\r\n", {{1, 2, 3}}},
      {"RunsOfSpaces", "v  1  2  3\n", {{1, 2, 3}}},
      {"TabsBetweenFields", "v\t1\t2\t3\n", {{1, 2, 3}}},
      {"MixedBlanks", "v \t 1\t \t2 \t 3\n", {{1, 2, 3}}},
      {"KeywordAloneIsOrigin", "v 1 2 3\nv\nV\nv 4 5 6\n", {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}, {4, 5, 6}}},
      {"OtherLinesPassedOver",
       R"(vt 0.5 0.5
vn 0 0 1
vp 1
# v 1 2 3
g group
o thing
usemtl red
mtllib red.mtl
s off
l 1 2
v1 2 3
vertex 4 5 6

v 7 8 9
)",
       {{7, 8, 9}}},
      {"TrailingComments", "v 1 2 3 # note\nv 4 5 #6\nv\t7\t#8 9\n", {{1, 2, 3}, {4, 5, 0}, {7, 0, 0}}},
      {"CommentAloneIsOrigin", "v # 1 2 3\n", {{0, 0, 0}}},
      {"ContinuedLine", "v 1 \\\n  2\\   \r\n3\n", {{1, 2, 3}}},
      {"ContinuationAtTheEnd", "v 1 2 \\", {{1, 2, 0}}},
      {"ContinuedCommentSwallowsTheNextLine", "# note \\\nv 1 2 3\nv 4 5 6\n", {{4, 5, 6}}},
      {"LoneCrEndsLines", "v 1 2 3\rv 4 5 6\r\rv 7 8 9", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"NoVertexLines", "f 1 2 3\n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TReadResult result = Read(row.Obj);
    EXPECT_EQ(result.VertexLength, static_cast<std::int64_t>(row.Vertices.size()) + 1);
    EXPECT_EQ(result.Vertices, row.Vertices);
    EXPECT_EQ(result.SlotZero, (TPoint{0, 0, 0}));
  }
}

TEST(ObjReader, ReadsFacetLines) {
  constexpr std::string_view kThree = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  struct TRow {
    const char* Name;
    std::string Obj;
    std::vector<TIndices> Facets;
  };
  const std::vector<TRow> rows = {
      {"PositiveNumbers", std::string(kThree) + "f 1 2 3\n", {{1, 2, 3}}},
      {"NegativeNumbers", std::string(kThree) + "f -3 -2 -1\n", {{1, 2, 3}}},
      {"SlashForms", std::string(kThree) + "f 1/4/7 2//8 3/6\n", {{1, 2, 3}}},
      {"NegativeSlashForms", std::string(kThree) + "f -3/-3/-3 -2//-2 -1/-1\n", {{1, 2, 3}}},
      {"CapitalKeywordAndBlanksAround", std::string(kThree) + " \tF 1 2 3\t \r\n", {{1, 2, 3}}},
      {"RunsOfSpaces", std::string(kThree) + "f 1  2   3\n", {{1, 2, 3}}},
      {"TabsBetweenFields", std::string(kThree) + "f\t1\t2 \t3\n", {{1, 2, 3}}},
      {"AllCornersKept", std::string(kThree) + "f 1 2 3 1 2\n", {{1, 2, 3, 1, 2}}},
      {"TwoCornersKept", std::string(kThree) + "f 1 2\n", {{1, 2}}},
      {"NumbersNotChecked", std::string(kThree) + "f 7 2147483647 1\n", {{7, 2147483647, 1}}},
      {"CountingBackPastTheFirstVertexIsBad", std::string(kThree) + "f -4 -5 -3\n", {{kBad, kBad, 1}}},
      {"ZeroIsBad", std::string(kThree) + "f 0 1 0/2/3 00\n", {{kBad, 1, kBad, kBad}}},
      {"MinusZeroIsBad", std::string(kThree) + "f -0 1 -0/2\n", {{kBad, 1, kBad}}},
      {"FieldsWithoutDigitsAreBad", std::string(kThree) + "f a 1 - //\n", {{kBad, 1, kBad, kBad}}},
      {"BeyondTheIntegerRangeIsBad",
       std::string(kThree) + "f 2147483648 -2147483648 99999999999//7 1\n",
       {{kBad, kBad, kBad, 1}}},
      {"TrailingComments",
       std::string(kThree) + "f 1 2 3 # note\nf 1 2 #3\nf 3 2\t#\t1\nf 1 2 3 ## 4 5\n",
       {{1, 2, 3}, {1, 2}, {3, 2}, {1, 2, 3}}},
      {"HashInsideAFieldIsNoComment", std::string(kThree) + "f 1 2#c 3\n", {{1, 2, 3}}},
      {"CommentAloneIsAnEmptyFacet", std::string(kThree) + "f # 1 2 3\n", {{}}},
      {"NegativeCountsBackFromTheFacetLine", "v\nv\nf -1\nv\nf -1 -3\nv\n", {{2}, {3, 1}}},
      {"ObjectsDoNotRenumber",
       "o a\n" + std::string(kThree) + "v 1 1 0\nf 1 2 3 4\no b\n" + std::string(kThree) + "f 5 6 7\n",
       {{1, 2, 3, 4}, {5, 6, 7}}},
      {"ObjectsDoNotRenumberNegatives",
       "o a\n" + std::string(kThree) + "v 1 1 0\nf 1 2 3 4\no b\n" + std::string(kThree) + "f -3 -2 -1\n",
       {{1, 2, 3, 4}, {5, 6, 7}}},
      {"KeywordAloneIsAnEmptyFacet",
       std::string(kThree) + "f 1 2 3\nf\nF\nf 3 2 1\nf\n",
       {{1, 2, 3}, {}, {}, {3, 2, 1}, {}}},
      {"VertexAloneCountsForNegatives", "v 1 2 3\nv\nf -1 -2\n", {{2, 1}}},
      {"ContinuedFacet", std::string(kThree) + "f 1 \\\n2\\\r\n  3\n", {{1, 2, 3}}},
      {"ContinuedVertexCountsOnce", "v 1 \\\n2 3\nv 4 5 6\nf -2 -1\n", {{1, 2}}},
      {"KeywordMustStandAlone", std::string(kThree) + "f1 2 3\nfo 1 2 3\nfacet 1 2 3\n# f 1 2 3\n", {}},
      {"NoFacetLines", std::string(kThree), {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Read(row.Obj).Facets, row.Facets);
  }
}

TEST(ObjReader, RefusesCoordinatesBeyondTheDoubleRange) {
  struct TRow {
    const char* Name;
    std::string_view Obj;
    bool Overflows;
  };
  const std::vector<TRow> rows = {
      {"HugeX", "v 1e400 0 0\n", true},
      {"HugeNegativeY", "v 0 -1e400 0\n", true},
      {"HugeZ", "v 0 0 1E400\n", true},
      {"HugeInALaterVertex", "v 1 2 3\nv 1 2 3\nv 0 0 1e309\n", true},
      {"LargestDoubleOrder", "v 1e308 -1.7e308 0\n", false},
      {"HugeFourthFieldIgnored", "v 0 0 0 1e400\n", false},
      {"HugeNormalPassedOver", "vn 1e400 0 0\nv 0 0 0\n", false},
      {"HugeFacetFieldPassedOver", "v 0 0 0\nf 1e400 1 1\n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    if (row.Overflows) {
      try {
        Read(row.Obj);
        ADD_FAILURE() << "no error";
      } catch (const EOverflow& error) {
        EXPECT_STREQ(error.what(), "Floating point overflow");
      }
    } else {
      EXPECT_NO_THROW(Read(row.Obj));
    }
  }
}

TEST(ObjReader, ShowsProgressBetweenAndDuringPasses) {
  struct TRow {
    const char* Name;
    std::string Obj;
    TTexts Painted;
  };
  const std::vector<TRow> rows = {
      {"EmptyInput", "", {"Reading 0 Vertices", "Counting Facets", "Reading 0 Facets"}},
      {"SmallMesh",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 3 2 1\n",
       {"Reading 3 Vertices", "Counting Facets", "Reading 2 Facets", "Reading Facet 0 of 2"}},
      {"KeywordsAloneCount",
       "v\nf\n",
       {"Reading 1 Vertices", "Counting Facets", "Reading 1 Facets", "Reading Facet 0 of 1"}},
      {"ContinuedLinesCountOnce",
       "v 1 \\\n2 3\nf 1 \\\n1 1\n",
       {"Reading 1 Vertices", "Counting Facets", "Reading 1 Facets", "Reading Facet 0 of 1"}},
      {"998Vertices", Repeat("v 1 2 3\n", 998), {"Reading 998 Vertices", "Counting Facets", "Reading 0 Facets"}},
      {"999Vertices",
       Repeat("v 1 2 3\n", 999),
       {"Reading 999 Vertices", "Reading Vertex 1000 of 999", "Counting Facets", "Reading 0 Facets"}},
      {"1000Vertices",
       Repeat("v 1 2 3\n", 1000),
       {"Reading 1000 Vertices", "Reading Vertex 1000 of 1000", "Counting Facets", "Reading 0 Facets"}},
      {"1999Vertices",
       Repeat("v 1 2 3\n", 1999),
       {"Reading 1999 Vertices", "Reading Vertex 1000 of 1999", "Reading Vertex 2000 of 1999", "Counting Facets",
        "Reading 0 Facets"}},
      {"1000Facets",
       "v 0 0 0\n" + Repeat("f 1 1 1\n", 1000),
       {"Reading 1 Vertices", "Counting Facets", "Reading 1000 Facets", "Reading Facet 0 of 1000"}},
      {"1001Facets",
       "v 0 0 0\n" + Repeat("f 1 1 1\n", 1001),
       {"Reading 1 Vertices", "Counting Facets", "Reading 1001 Facets", "Reading Facet 0 of 1001",
        "Reading Facet 1000 of 1001"}},
      {"EmptyFacetsMoveThePositionOn",
       "v 0 0 0\n" + Repeat("f\n", 1000) + "f 1 1 1\n",
       {"Reading 1 Vertices", "Counting Facets", "Reading 1001 Facets", "Reading Facet 0 of 1001",
        "Reading Facet 1000 of 1001"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Read(row.Obj).Painted, row.Painted);
  }
}

TEST(ObjReader, AnErrorAmongTheVerticesComesBeforeAnyFacetText) {
  // the error thrown is the first in file order, after the texts shown before it
  // and none of the facets'
  struct TRow {
    const char* Name;
    std::string Obj;
    TTexts Painted;
  };
  const std::vector<TRow> rows = {
      {"FacetsAfterTheVertices",
       Repeat("v 1 2 3\n", 2500) + "v 0 1e400 0\n" + Repeat("v 1 2 3\n", 499) + Repeat("f 1 2 -1\n", 5000),
       {"Reading 3000 Vertices", "Reading Vertex 1000 of 3000", "Reading Vertex 2000 of 3000"}},
      {"FacetsAmongTheVertices",
       Repeat("v 1 2 3\nf 1 -1 1\n", 1500) + "v 1e400 0 0\n" + Repeat("f 1 2 3\n", 3000),
       {"Reading 1501 Vertices", "Reading Vertex 1000 of 1501"}},
      // megabytes of vertex lines are read in two parts on two threads; the texts
      // are those of one thread, up to the error, wherever it lies
      {"InTheFirstPartOfManyVertices",
       Repeat("v 1 2 3\n", 1000) + "v 1e400 0 0\n" + Repeat("v 1 2 3\n", 299'000) + "f 1 2 3\n",
       {"Reading 300001 Vertices", "Reading Vertex 1000 of 300001"}},
      {"InTheSecondPartOfManyVertices",
       Repeat("v 1 2 3\n", 200'000) + "v 1e400 0 0\n" + Repeat("v 1 2 3\n", 100'000) + "f 1 2 3\n",
       VertexTexts(300'001, 200'000)},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TRecordingHost host;
    TMeshTables mesh;
    EXPECT_THROW(ReadObj(LoadObj(row.Obj), mesh, host), EOverflow);
    EXPECT_EQ(host.Painted, row.Painted);
  }
}

TEST(ObjReader, PassesReadInTwoPartsGiveWhatOnePartGives) {
  // megabytes of vertex lines and facet lines taking turns: both passes are read in
  // two parts, and facets in the second part count back from vertices of the first
  constexpr int kBlocks = 60'000;
  std::string obj;
  for (int block = 0; block < kBlocks; ++block) {
    for (int k = 1; k <= 3; ++k) obj += "v " + std::to_string(3 * block + k) + " 0 0\n";
    obj += "f -1 -2 -3\nf 1 " + std::to_string(3 * block + 1) + " -3\n";
  }
  ASSERT_GE(obj.size(), std::size_t{3} << 20);
  const TReadResult result = Read(obj);
  ASSERT_EQ(result.Vertices.size(), std::size_t{3} * kBlocks);
  for (std::size_t slot = 1; slot <= result.Vertices.size(); ++slot)
    ASSERT_EQ(result.Vertices[slot - 1], (TPoint{static_cast<double>(slot), 0, 0})) << "slot " << slot;
  ASSERT_EQ(result.Facets.size(), std::size_t{2} * kBlocks);
  for (int block = 0; block < kBlocks; ++block) {
    const std::int32_t first = 3 * block + 1;
    ASSERT_EQ(result.Facets[2 * block], (TIndices{first + 2, first + 1, first})) << "block " << block;
    ASSERT_EQ(result.Facets[2 * block + 1], (TIndices{1, first, first})) << "block " << block;
  }
  TTexts painted = VertexTexts(3 * kBlocks, 3 * kBlocks);
  painted.push_back("Counting Facets");
  painted.push_back("Reading " + std::to_string(2 * kBlocks) + " Facets");
  for (int position = 0; position < 2 * kBlocks; position += 1000)
    painted.push_back("Reading Facet " + std::to_string(position) + " of " + std::to_string(2 * kBlocks));
  EXPECT_EQ(result.Painted, painted);
}

TEST(ObjReader, LargeTextsCountedInTwoHalvesReadAsWhole) {
  // from a megabyte on, the counting pass splits the text at a line near its
  // middle; where the split falls must change nothing
  struct TRow {
    const char* Name;
    std::string Obj;
    std::int64_t Vertices;
    std::int64_t Facets;
    TIndices FirstFacet, LastFacet;
  };
  const std::string manyContinued = "v 1 \\\n" + Repeat(" \\\n", 400'000) + "2 3\n";
  const std::vector<TRow> rows = {
      {"MiddleAmongTheVertices",
       Repeat("v 1 2 3\n", 100'000) + Repeat("f 1 2 -1\n", 40'000),
       100'000,
       40'000,
       {1, 2, 100'000},
       {1, 2, 100'000}},
      {"MiddleAmongTheFacets",
       Repeat("v 1 2 3\n", 50'000) + Repeat("f 1 2 -1\n", 100'000),
       50'000,
       100'000,
       {1, 2, 50'000},
       {1, 2, 50'000}},
      {"NothingBeforeTheMiddle", Repeat("# a comment\n", 120'000) + "v 1 2 3\nf 1 1 -1\n", 1, 1, {1, 1, 1}, {1, 1, 1}},
      {"VerticesAndFacetsTakingTurns",
       Repeat("v 0 0 0\nf 1 -1 1\n", 70'000),
       70'000,
       70'000,
       {1, 1, 1},
       {1, 70'000, 1}},
      {"OneLineContinuedAcrossTheMiddle", "f 1 -1 1\n" + manyContinued + "f 1 -1 1\n", 1, 2, {1, kBad, 1}, {1, 1, 1}},
      // a vertex line continuing a comment is part of the comment, on whichever side of the middle it lies
      {"ContinuedCommentsAroundTheMiddle",
       Repeat("v 1 2 3\n", 70'000) + Repeat("# note \\\nv 9 9 9\n", 20'000) + Repeat("f -1 -2 -3\n", 60'000),
       70'000,
       60'000,
       {70'000, 69'999, 69'998},
       {70'000, 69'999, 69'998}},
      {"BackslashThenBlanksBeforeTheMiddleBreaks",
       Repeat("v 1 2 3\n", 60'000) + Repeat("# note \\ \t\r\nv 9 9 9\n", 20'000) + Repeat("f -1 -1 -1\r\n", 60'000),
       60'000,
       60'000,
       {60'000, 60'000, 60'000},
       {60'000, 60'000, 60'000}},
      // both passes in two parts, each part's lines in two pieces of the file
      {"MegabytesOfVerticesThenOfFacets",
       Repeat("v 1 2 3\n", 150'000) + Repeat("f 1 2 -1\n", 150'000),
       150'000,
       150'000,
       {1, 2, 150'000},
       {1, 2, 150'000}},
      {"LoneCarriageReturnsOnly",
       Repeat("v 1 2 3\r", 70'000) + Repeat("f 1 2 -1\r", 60'000),
       70'000,
       60'000,
       {1, 2, 70'000},
       {1, 2, 70'000}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    ASSERT_GE(row.Obj.size(), std::size_t{1} << 20);
    const TReadResult result = Read(row.Obj);
    EXPECT_EQ(result.VertexLength, row.Vertices + 1);
    ASSERT_EQ(static_cast<std::int64_t>(result.Facets.size()), row.Facets);
    EXPECT_EQ(result.Facets.front(), row.FirstFacet);
    EXPECT_EQ(result.Facets.back(), row.LastFacet);
    EXPECT_EQ(result.Painted.front(), "Reading " + std::to_string(row.Vertices) + " Vertices");
  }
}

}  // namespace

namespace meshbridge::testing {
namespace {

// a warning as a test compares it: the kind's count and first line
using TWarningSeen = std::pair<std::int64_t, std::int64_t>;

std::vector<TWarningSeen> WarningsOf(std::string_view obj) {
  TRecordingHost host;
  TMeshTables mesh;
  const TInputWarnings warnings = ReadObj(LoadObj(obj), mesh, host);
  std::vector<TWarningSeen> seen;
  for (std::size_t kind = 0; kind < kWarningKinds; ++kind) {
    const TWarningCount& count = warnings[static_cast<TWarningKind>(kind)];
    seen.emplace_back(count.Count, count.FirstLine);
  }
  return seen;
}

// What the STL will not get is counted by kind, each with the line of its first,
// counted as an editor counts lines: a continued line is the line it begins on.
TEST(ObjReader, CountsWhatTheStlWillNotGetWithItsFirstLine) {
  const std::string obj =
      "# 1\r\n"
      "v 0 0 0\r\n"
      "v 1,5 0 nan\r\n"      // 3: other characters, then no number
      "v \\\n 1 1.#IND 0\n"  // 4 and 5: other characters
      "v inf 1e5000 1\n"     // 6: two that are no numbers
      "f 1 2 3\n"
      "f 1 2\n"    // 8
      "F\n"        // 9
      "l 1 2 3\n"  // 10
      "L 2 \\\n"   // 11, continued
      "  3\n"
      "p 1\n"           // 13
      "curv 0 1 1 2\n"  // 14
      "curv2 1 2\n"
      "surf 0 1 0 1 1 2\n"
      "lod 1\n"  // no element
      "ply 1\n"
      "s 1\n"
      "f 1 3 4\n";
  EXPECT_EQ(WarningsOf(obj),
            (std::vector<TWarningSeen>{{3, 3}, {2, 3}, {0, 0}, {2, 8}, {0, 0}, {2, 10}, {1, 13}, {3, 14}, {0, 0}}));
  EXPECT_EQ(WarningsOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), std::vector<TWarningSeen>(kWarningKinds));
}

// A corner is read by the first run of digits in its field, whatever surrounds them; one whose vertex number is
// not written plainly (a sign and digits, then perhaps "/" and the texture and normal numbers) is told of, with
// the line of the first, and read all the same.
TEST(ObjReader, CornersThatAreNoPlainVertexNumbersAreToldOfAndReadByTheirFirstDigits) {
  struct TRow {
    const char* Name;
    std::string_view Facet;
    TIndices Corners;
    bool Told;
  };
  const TRow rows[] = {
      {"plain numbers", "f 1 2 3", {1, 2, 3}, false},
      {"texture and normal numbers", "f 1/2/3 2//3 3/1", {1, 2, 3}, false},
      {"signs, and relative numbers", "f +1 -3/-1/-1 -1//-2", {1, 2, 4}, false},
      {"an exponent", "f 1e3 2 3", {1, 2, 3}, true},
      {"a fraction", "f 1 2.9 3", {1, 2, 3}, true},
      {"letters before the digits", "f a1 b2 c3", {1, 2, 3}, true},
      {"no vertex number before the texture number", "f /1 /2 /3", {1, 2, 3}, true},
      {"a sign after the digits", "f 1 2 3-", {1, 2, 3}, true},
      {"two signs", "f --1 2 3", {4, 2, 3}, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string obj =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n# 5\n" + std::string(row.Facet) + "\n" + std::string(row.Facet) + "\n";
    EXPECT_EQ(Read(obj).Facets, (std::vector<TIndices>{row.Corners, row.Corners}));
    TRecordingHost host;
    TMeshTables mesh;
    const TWarningCount told = ReadObj(LoadObj(obj), mesh, host)[TWarningKind::CornerNotPlainNumber];
    EXPECT_EQ(told.Count > 0, row.Told);
    if (row.Told) {
      EXPECT_EQ(told.FirstLine, 6);
    }
  }
  // every corner is counted, and a corner that names no vertex is the error's, not the warning's
  TRecordingHost host;
  TMeshTables mesh;
  const TInputWarnings warnings =
      ReadObj(LoadObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1x 2x 3\nf 1 x 0.5\n"), mesh, host);
  EXPECT_EQ(warnings[TWarningKind::CornerNotPlainNumber].Count, 2);
  EXPECT_EQ(warnings[TWarningKind::CornerNotPlainNumber].FirstLine, 5);
}

// Two files joined by cat: the second's byte-order mark begins a line in the middle of the text. The line is read
// as if the mark were not there, so that the second file's relative corners name its own vertices, and the mark is
// told of, with the line of the first.
TEST(ObjReader, AByteOrderMarkAtTheStartOfALaterLineIsPassedOverAndToldOf) {
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
      "\xEF\xBB\xBFv 5 5 5\nv 6 5 5\nv 5 6 5\nf -3 -2 -1\n"
      "\xEF\xBB\xBF# a third file\n";
  const TReadResult result = Read(obj);
  EXPECT_EQ(result.Vertices, (std::vector<TPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}}));
  EXPECT_EQ(result.Facets, (std::vector<TIndices>{{1, 2, 3}, {4, 5, 6}}));
  TRecordingHost host;
  TMeshTables mesh;
  const TWarningCount marks = ReadObj(LoadObj(obj), mesh, host)[TWarningKind::ByteOrderMark];
  EXPECT_EQ((std::array{marks.Count, marks.FirstLine}), (std::array<std::int64_t, 2>{2, 5}));

  // a large text is counted in halves: marks in the second are numbered on from the first's lines
  constexpr int kLines = 300'000;
  std::string large;
  for (int line = 1; line <= kLines; ++line)
    large += line == 200'000 || line == 250'000 ? "\xEF\xBB\xBFv 1 2 3\n" : "v 1 2 3\n";
  large += "f 1 2 3\n";
  TMeshTables largeMesh;
  const TWarningCount largeMarks = ReadObj(LoadObj(large), largeMesh, host)[TWarningKind::ByteOrderMark];
  EXPECT_EQ(largeMesh.VertexLength(), kLines + 1);
  EXPECT_EQ((std::array{largeMarks.Count, largeMarks.FirstLine}), (std::array<std::int64_t, 2>{2, 200'000}));
}

// A facet's line, for a message about it once the tables hold no lines: found from the place noted nearest before
// it, counted as warnings count lines (a continued line is the line it begins on).
TEST(ObjReader, FacetLineIsTheLineTheFacetBeginsOn) {
  std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n# 4\n";
  std::vector<std::int64_t> facetLines;
  std::int64_t line = 4;
  for (int i = 0; i < 60'000; ++i) {
    if (i % 7 == 3) {
      obj += "f 1 \\\n 2 3\n";  // continued: two lines
      facetLines.push_back(++line);
      ++line;
    } else if (i % 7 == 5) {
      obj += "# f 1 2 3\n";
      ++line;
    } else {
      obj += "f 1 2 3\n";
      facetLines.push_back(++line);
    }
  }
  const TLoadedObj loaded = LoadObj(obj);
  ASSERT_GT(loaded.Counts.Places.size(), std::size_t{4});
  const auto facets = static_cast<std::int64_t>(facetLines.size());
  for (const std::int64_t k :
       {std::int64_t{0}, std::int64_t{3}, std::int64_t{20'000}, std::int64_t{40'001}, facets - 1}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(FacetLine(loaded.Text, loaded.Counts, k), facetLines[static_cast<std::size_t>(k)]);
  }
  EXPECT_EQ(FacetLine(loaded.Text, loaded.Counts, facets), 0);
}

// Large texts are counted in halves and read in parts on two threads: the lines
// of the second are numbered on from the first's, and the first warning of a kind
// is the first in the file.
TEST(ObjReader, WarningsOfTextsReadInPartsAreNumberedAsInTheFile) {
  constexpr int kVertexLines = 300'000, kFacetLines = 300'000;
  std::string obj;
  for (int line = 1; line <= kVertexLines; ++line)
    obj += line == 10 || line == 250'000 ? "v nan 0 0\n" : line == 290'000 ? "l 1 2\n" : "v 1 2 3\n";
  for (int line = 1; line <= kFacetLines; ++line)
    obj += line == 200'000 ? "f 1 2\n" : line == 250'000 ? "p 1\n" : "f 1 2 3\n";
  EXPECT_EQ(WarningsOf(obj), (std::vector<TWarningSeen>{{2, 10},
                                                        {0, 0},
                                                        {0, 0},
                                                        {1, kVertexLines + 200'000},
                                                        {0, 0},
                                                        {1, 290'000},
                                                        {1, kVertexLines + 250'000},
                                                        {0, 0},
                                                        {0, 0}}));
}

// A continued line read past is told of by its first word alone, which never makes it a vertex or facet line:
// "f", a control character and more is no facet, though its first word is "f".
TEST(ObjReader, ALineReadPastIsNoVertexOrFacetLineWhateverItsFirstWord) {
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "f\x01 1 2 3 \\\n\n"  // 4 and 5
      "v\x13 9 9 9\\\n\n"   // 6 and 7
      "f 1 2 3\n"
      "l\x13 1 2\\\n 3\n";  // 9 and 10: a line element, its keyword before a control character
  TRecordingHost host;
  TMeshTables mesh;
  const TInputWarnings warnings = ReadObj(LoadObj(obj), mesh, host);
  EXPECT_EQ(mesh.VertexLength(), 4);
  ASSERT_EQ(mesh.FacetLength(), 1);
  EXPECT_EQ(std::vector<std::int32_t>(mesh.Facet(0).begin(), mesh.Facet(0).end()),
            (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(warnings[TWarningKind::LineElement].Count, 1);
  EXPECT_EQ(warnings[TWarningKind::LineElement].FirstLine, 9);
}

TEST(Warnings, EachKindIsOneSentenceForOneAndForMany) {
  TInputWarnings warnings;
  warnings.Add(TWarningKind::CoordinateNotANumber, 12);
  for (int i = 0; i < 2; ++i) warnings.Add(TWarningKind::CoordinateNotANumber, 40);
  warnings.Add(TWarningKind::ShortFacet, 7);
  for (int i = 0; i < 5; ++i) warnings.Add(TWarningKind::FreeFormElement, 30 + i);
  EXPECT_EQ(WarningTexts(warnings),
            (std::vector<std::string>{
                "3 coordinates are not numbers and were read as 0 (first on line 12)",
                "1 facet has fewer than 3 corners and was left out (on line 7)",
                "5 free-form curves and surfaces (curv, curv2, surf) are not in the STL, which holds triangles only "
                "(first on line 30)"}));
  EXPECT_TRUE(WarningTexts(TInputWarnings()).empty());
}

}  // namespace
}  // namespace meshbridge::testing

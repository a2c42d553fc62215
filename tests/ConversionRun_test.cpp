/*
 * Runs whole conversions from small OBJ texts to STL files and checks what a host sees and what is
 * left on the disk. The fixture writes in.obj and points a recording host at it; RunConversion
 * then returns a summary, while RunOrThrow lets a test catch the error by its type. The host keeps
 * progress texts, status, cursors, boxes and fractions, so tests that reuse one must reset
 * whatever they compare. Many tests put an older out.stl in place first, to show that a failed or
 * cancelled run leaves it untouched. The last tests call the single steps directly to check their
 * progress, and derive output names without running a conversion.
 */
#include "ConversionRun.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "AsciiStl.h"
#include "BinaryStl.h"
#include "Errors.h"
#include "ObjLines.h"
#include "ObjReader.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;
namespace fs = std::filesystem;

using TTexts = std::vector<std::string>;
// Compared as a whole list, so a run must set the busy cursor once and the normal one once,
// whether it completes, fails or is cancelled. A missing restore or a second change fails the
// test.
const std::vector<TCursor> kBusyThenNormal = {TCursor::crHourGlass, TCursor::crDefault};

// eight lines: a square as two triangles
constexpr std::string_view kSquare = "# square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n\nf 1 2 3\nf 1 3 4\n";

class ConversionRunTest : public ::testing::Test {
 protected:
  // a host converting a file of the given content to out.stl
  TRecordingHost& Host(std::string_view objText, bool binary = true) {
    // Just the input, output and format are set here; what host_ has recorded stays. A loop that
    // compares recorded texts or cursors has to assign a fresh TRecordingHost or clear them before
    // the next run.
    WriteFile(dir_.File("in.obj"), objText);
    host_.Input = dir_.File("in.obj");
    host_.Output = dir_.File("out.stl");
    host_.Binary = binary;
    return host_;
  }
  std::string Output() const { return ReadFile(dir_.File("out.stl")); }

  TTempDir dir_;
  TRecordingHost host_;
};

TEST_F(ConversionRunTest, BinaryRunReportsEachStage) {
  auto& host = Host(kSquare);
  const TConversionSummary summary = RunConversion(host);
  // The whole list is compared, so a stage added, dropped or moved shows up here. The facet text
  // appears for facet 0 alone although there are two facets. The verdict is not among the painted
  // texts but is read from Status.
  EXPECT_EQ(host.Painted,
            (TTexts{"Reading Obj File", "Counting Vertices, Lines = 8", "Reading 4 Vertices", "Counting Facets",
                    "Reading 2 Facets", "Reading Facet 0 of 2", "Counting STL Triangles"}));
  EXPECT_EQ(host.Status, "Conversion Complete");
  EXPECT_EQ(host.Cursors, kBusyThenNormal);
  EXPECT_EQ(host.BinaryReads, 1);
  // A binary STL has an 80-byte header and a 4-byte triangle count, 84 bytes together, then 50
  // bytes for each triangle. Two triangles make 184 bytes.
  EXPECT_EQ(Output().size(), 84u + 2 * 50);
  EXPECT_EQ(summary.LineCount, 8);
  EXPECT_EQ(summary.VertexCount, 4);
  EXPECT_EQ(summary.FacetCount, 2);
  EXPECT_EQ(summary.TriangleCount, 2);
}

TEST_F(ConversionRunTest, AsciiRunReportsEachStage) {
  auto& host = Host(kSquare, false);
  RunConversion(host);
  // The first six texts are those of the binary run, since reading does not depend on the format.
  // The writer then has two stages of its own, building the text in memory and saving it.
  EXPECT_EQ(host.Painted, (TTexts{"Reading Obj File", "Counting Vertices, Lines = 8", "Reading 4 Vertices",
                                  "Counting Facets", "Reading 2 Facets", "Reading Facet 0 of 2",
                                  "Creating Ascii STL File in memory", "Saving Ascii STL File to Disc"}));
  EXPECT_EQ(host.Status, "Conversion Complete");
  // The solid is named after the output file without its folder, and lines end in CR LF. The
  // square runs counter-clockwise seen from above, so its normal is 0 0 1.
  EXPECT_TRUE(Output().starts_with("solid out.stl\r\n facet normal 0 0 1\r\n"));
}

// Twice the signed area shows the fold. The fan's (0,2) (1,1) (0,0) gives -2 and its (0,2) (0,0)
// (3,1) gives 6, so one triangle faces backwards. The two ears give 2 each: the same sum of 4,
// with both facing the same way.
TEST_F(ConversionRunTest, AFacetWhoseFanFoldsIsClippedAndCounted) {
  // the dart (0,0) (3,1) (0,2) (1,1) begun at (0,2): the fan would lay (0,2) (1,1) (0,0) over (0,0) (3,1) (0,2);
  // the ears are (3,1) (0,2) (1,1) and (0,0) (3,1) (1,1); a square beside it keeps its fan
  constexpr std::string_view kDartAndSquare =
      "v 0 2 0\nv 1 1 0\nv 0 0 0\nv 3 1 0\nf 1 2 3 4\n"
      "v 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\nf 5 6 7 8\n";
  constexpr std::string_view kTriangles =
      "solid out.stl\r\n"
      " facet normal 0 0 1\r\n  outer loop\r\n   vertex 3 1 0 \r\n   vertex 0 2 0 \r\n   vertex 1 1 0 \r\n"
      "  endloop\r\n endfacet\r\n"
      " facet normal 0 0 1\r\n  outer loop\r\n   vertex 0 0 0 \r\n   vertex 3 1 0 \r\n   vertex 1 1 0 \r\n"
      "  endloop\r\n endfacet\r\n"
      " facet normal 0 0 1\r\n  outer loop\r\n   vertex 5 0 0 \r\n   vertex 6 0 0 \r\n   vertex 6 1 0 \r\n"
      "  endloop\r\n endfacet\r\n"
      " facet normal 0 0 1\r\n  outer loop\r\n   vertex 5 0 0 \r\n   vertex 6 1 0 \r\n   vertex 5 1 0 \r\n"
      "  endloop\r\n endfacet\r\n"
      "endsolid\r\n";
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    // The host is not reset between the two formats. That is enough here because the status is
    // overwritten by each run and the counts come from the summary of the run itself.
    const TConversionSummary summary = RunConversion(Host(kDartAndSquare, binary));
    EXPECT_EQ(host_.Status, "Conversion Complete");
    EXPECT_EQ(summary.TriangleCount, 4);
    EXPECT_EQ(summary.ClippedFacetCount, 1);
    // The exact triangles are compared in the text format, where they can be read; the binary run
    // is held to the same counts.
    if (!binary) {
      EXPECT_EQ(Output(), kTriangles);
    }
  }
}

// A facet whose fan folds and whose clipping would take more work than it is given is fanned all the same, as
// before, and told of: counted, with the line of the first. The writers take the facets in batches on two
// threads; the count and the first are those of the file whichever thread wrote which.
TEST_F(ConversionRunTest, AFoldingFacetFannedForWantOfWorkIsWarnedOfWithItsLine) {
  // a comb of 500 teeth, its teeth up from a back along y = 0: far more work than ear clipping is given
  constexpr int kTeeth = 500;
  std::string obj;
  std::string comb = "f";
  // Each tooth adds four corners: tooth 1 has (2,1) (2,3) (3,3) (3,1). After the last tooth,
  // (999,0) and (0,0) close the back, which makes 2002 corners in one facet.
  for (int tooth = 0; tooth < kTeeth; ++tooth) {
    obj += "v " + std::to_string(2 * tooth) + " 1 0\nv " + std::to_string(2 * tooth) + " 3 0\nv " +
           std::to_string(2 * tooth + 1) + " 3 0\nv " + std::to_string(2 * tooth + 1) + " 1 0\n";
    // OBJ indices start at 1, so tooth 0 uses vertices 1 to 4 and tooth 1 uses 5 to 8.
    for (int corner = 1; corner <= 4; ++corner) comb += " " + std::to_string(4 * tooth + corner);
  }
  obj += "v " + std::to_string(2 * kTeeth - 1) + " 0 0\nv 0 0 0\n";
  comb += " " + std::to_string(4 * kTeeth + 1) + " " + std::to_string(4 * kTeeth + 2) + "\n";
  // Holds the number of the last line written so far, starting with the 2002 vertex lines.
  // Whatever is appended to obj from here on must move it by as many lines, or the expected line
  // of the warning is wrong.
  std::int64_t line = 4 * kTeeth + 2;
  // batches of many triangles each, both threads busy, the combs in two of them
  const auto triangles = [&](int count) {
    for (int i = 0; i < count; ++i) obj += "f 1 2 3\n";
    line += count;
  };
  triangles(30'000);
  obj += comb;
  // Incremented before it is copied, because the comb stands on the line after the last one
  // counted: 2002 + 30,000 + 1 = 32,003.
  const std::int64_t firstComb = ++line;
  triangles(30'000);
  obj += comb;
  ++line;
  triangles(10);
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    const TConversionSummary summary = RunConversion(Host(obj, binary));
    EXPECT_EQ(host_.Status, "Conversion Complete");
    // A facet of n corners gives n - 2 triangles, so each comb of 2002 corners gives 2000. With
    // the 60,010 single triangles that makes 64,010; fanning for want of work loses none.
    EXPECT_EQ(summary.TriangleCount, 60'010 + 2 * (4 * kTeeth));
    EXPECT_EQ(summary.ClippedFacetCount, 0);
    const TWarningCount& folding = summary.Warnings[TWarningKind::FoldingFan];
    EXPECT_EQ((std::array{folding.Count, folding.FirstLine}), (std::array<std::int64_t, 2>{2, firstComb}));
    // The list must hold this one text, so the run may not raise a warning of another kind. Two
    // facets are counted, but the line is that of the first comb.
    EXPECT_EQ(WarningTexts(summary.Warnings),
              std::vector<std::string>{"2 concave facets were too large to split and were fanned, which folds them "
                                       "(first on line " +
                                       std::to_string(firstComb) + ")"});
  }
}

// A file with triangles but fewer than six lines is converted and called probably faulty; from six
// lines on it is complete. Without a triangle the line count does not matter and the run fails.
TEST_F(ConversionRunTest, VerdictFollowsTheLineCount) {
  struct TRow {
    const char* Name;
    std::string Obj;
    std::string Status;
    std::size_t OutputSize;
  };
  // The size 134 is 84 bytes plus one triangle of 50. In the last row the facet is spread over
  // three physical lines, which with the three vertices make six, so the verdict is the plain one
  // although the file holds four statements.
  const TRow rows[] = {
      {"empty file: no output", "", "Conversion Failed, problem with reading input file.", 0},
      {"a mark alone: no output", "\xEF\xBB\xBF", "Conversion Failed, problem with reading input file.", 0},
      {"one line break: no triangle, no output", "\n", "Conversion Failed, problem with reading input file.", 0},
      {"five lines", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n\n", "Conversion Complete, but is probably faulty.", 134},
      {"six lines", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n\n\n", "Conversion Complete", 134},
      {"six lines of nothing: no output", "a\nb\nc\nd\ne\nf\n", "Conversion Failed, problem with reading input file.",
       0},
      {"continued lines count one by one", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 \\\n2 \\\n3\n", "Conversion Complete", 134},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    host_ = TRecordingHost();
    // An earlier row may have written out.stl. Left there, it would make a row that expects no
    // output fail.
    fs::remove(dir_.File("out.stl"));
    auto& host = Host(row.Obj);
    RunConversion(host);
    EXPECT_EQ(host.Status, row.Status);
    EXPECT_EQ(host.Cursors, kBusyThenNormal);
    if (row.OutputSize == 0)
      EXPECT_FALSE(fs::exists(dir_.File("out.stl")));
    else
      EXPECT_EQ(Output().size(), row.OutputSize);
  }
}

// The extent is that of the triangles written: vertices that no facet of three
// or more corners uses stay out of it, and the transform is applied first.
TEST_F(ConversionRunTest, ExtentIsThatOfTheTrianglesWritten) {
  struct TRow {
    const char* Name;
    std::string Obj;
    TModelTransform Transform;
    TModelExtent Extent;
  };
  const std::string triangle = "v -1 2 -3\nv 4 2 -3\nv -1 10 5\nf 1 2 3\n";
  // The triangle spans -1 to 4 in X, 2 to 10 in Y and -3 to 5 in Z, hence 5, 8 and 8. With Y up
  // the last two change places, which the flat square shows: 1 1 0 becomes 1 0 1. With no triangle
  // written the extent is zero on each axis.
  const TRow rows[] = {
      {"a triangle", triangle, {}, {5, 8, 8}},
      {"a vertex no facet uses", triangle + "v 100 100 100\n", {}, {5, 8, 8}},
      {"a facet of two corners", triangle + "v 100 100 100\nf 1 4\n", {}, {5, 8, 8}},
      {"vertices only", "v 1 2 3\nv 4 5 6\n", {}, {0, 0, 0}},
      {"a flat square", std::string(kSquare), {}, {1, 1, 0}},
      {"scaled", triangle, {.Scale = 25.4}, {5 * 25.4, 8 * 25.4, 8 * 25.4}},
      {"Y up", triangle, {.YUp = true}, {5, 8, 8}},
      {"Y up, flat", std::string(kSquare), {.YUp = true}, {1, 0, 1}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    host_ = TRecordingHost();
    auto& host = Host(row.Obj, false);
    const TConversionSummary summary = RunConversion(host, row.Transform);
    EXPECT_EQ(summary.Extent.X, row.Extent.X);
    EXPECT_EQ(summary.Extent.Y, row.Extent.Y);
    EXPECT_EQ(summary.Extent.Z, row.Extent.Z);
  }
}

// the facet's normal points down, along -y before the turn and along -z after it
TEST_F(ConversionRunTest, TransformTurnsTheVerticesBeforeTheyAreWritten) {
  auto& host = Host("v 1 2 3\nv 2 2 3\nv 1 2 4\nf 1 2 3\n", false);
  RunConversion(host, {.Scale = 10, .YUp = true});
  // The first vertex (1,2,3) is scaled to (10,20,30), and the turn takes (x,y,z) to (x,-z,y),
  // which gives (10,-30,20). The turn is a rotation and not a mirroring, so the order of the
  // corners is kept.
  EXPECT_EQ(Output(),
            "solid out.stl\r\n facet normal 0 0 -1\r\n  outer loop\r\n   vertex 10 -30 20 \r\n"
            "   vertex 20 -30 20 \r\n   vertex 10 -40 20 \r\n  endloop\r\n endfacet\r\nendsolid\r\n");
}

TEST_F(ConversionRunTest, ScalingPastTheDoubleRangeIsAnOverflow) {
  for (const double coordinate : {1e300, -1e300}) {
    SCOPED_TRACE(coordinate);
    host_ = TRecordingHost();
    // Each coordinate is itself a valid double and is written out in full digits by to_string. It
    // is the scaling to 1e310 that passes the limit of about 1.8e308, in either direction. The two
    // blank lines bring the file to six lines.
    auto& host = Host("v 0 0 0\nv 1 0 0\nv 0 " + std::to_string(coordinate) + " 0\nf 1 2 3\n\n\n");
    WriteFile(host.Output, "previous");
    try {
      RunOrThrow(host, {.Scale = 1e10});
      // Reached when nothing was thrown; without it such a run would skip the catch block and its
      // check of the message unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EOverflow& error) {
      EXPECT_STREQ(error.what(), "Floating point overflow");
    }
    EXPECT_EQ(host.Cursors, kBusyThenNormal);
    EXPECT_EQ(Output(), "previous");
  }
}

// A run that would write no triangle fails, saying why, writes nothing and
// leaves an older output as it was, in both formats.
TEST_F(ConversionRunTest, NoTriangleNoFile) {
  // The length is given because the data holds zero bytes, at which a plain literal would end. The
  // literal is split before the last letter, since a hex escape takes in every hex digit that
  // follows it.
  const std::string png(
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1f\xf3\xff"
      "a",
      33);
  struct TRow {
    const char* Name;
    std::string Obj;
    std::string_view Reason;
  };
  // The UTF-16 text is split for a like reason: a digit 0 right after \0 would be read as part of
  // the octal escape. Its 10 bytes are the two of the byte order mark and four characters of two
  // bytes each.
  const TRow rows[] = {
      {"a point cloud", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n", kNoTriangleReason},
      {"a wireframe", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\nl 3 1\n", kNoTriangleReason},
      {"facets of one and two corners", "v 0 0 0\nv 1 0 0\nf 1\nf 1 2\n\n\n", kNoTriangleReason},
      {"comments only", "# nothing\n# here\n", kNoTriangleReason},
      {"UTF-16 without a facet",
       std::string("\xFF\xFEv\0 \0"
                   "0\0\n\0",
                   10),
       kNoTriangleReason},
      {"an image named .obj", png, kNotTextReason},
  };
  for (const TRow& row : rows) {
    for (const bool binary : {true, false}) {
      SCOPED_TRACE(std::string(row.Name) + (binary ? ", binary" : ", ASCII"));
      host_ = TRecordingHost();
      // Written anew for each run, so that the comparison below shows what this run did to it and
      // not what an earlier one left.
      WriteFile(dir_.File("out.stl"), "older");
      const TConversionSummary summary = RunConversion(Host(row.Obj, binary));
      EXPECT_EQ(host_.Status, "Conversion Failed, problem with reading input file.");
      EXPECT_EQ(summary.FailedFile, dir_.File("in.obj"));
      EXPECT_EQ(summary.FailureReason, row.Reason);
      EXPECT_EQ(summary.TriangleCount, 0);
      EXPECT_EQ(host_.Cursors, kBusyThenNormal);
      EXPECT_EQ(Output(), "older");
      // The list of the folder also catches a temporary file left beside the output.
      EXPECT_EQ(dir_.Entries(), (TTexts{"in.obj", "out.stl"}));
    }
  }
}

TEST_F(ConversionRunTest, InputThatIsNoFileOnlySetsTheVerdict) {
  fs::create_directory(dir_.Path() / "folder");
  for (const std::string& input : {std::string(), dir_.File("missing.obj"), dir_.File("folder")}) {
    SCOPED_TRACE(input);
    TRecordingHost host;
    host.Input = input;
    host.Output = dir_.File("out.stl");
    const TConversionSummary summary = RunConversion(host);
    EXPECT_EQ(host.Status, "Conversion Failed, problem with reading input file.");
    EXPECT_EQ(summary.FailedFile, input);
    // The empty name and the missing file share one reason; the folder exists and gets its own.
    EXPECT_EQ(summary.FailureReason, input == dir_.File("folder") ? "Is a directory" : "No such file or directory");
    // The run fails before its first progress text, yet it still sets and restores the cursor.
    EXPECT_TRUE(host.Painted.empty());
    EXPECT_EQ(host.Cursors, kBusyThenNormal);
  }
  EXPECT_EQ(dir_.Entries(), TTexts{"folder"});
}

TEST_F(ConversionRunTest, UnwritableBinaryOutputEndsAsAWriteFailure) {
  // The second text has four lines and would be called probably faulty had it been written. The
  // write failure takes precedence over that verdict as well.
  for (std::string_view obj : {kSquare, std::string_view("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")}) {
    SCOPED_TRACE(obj);
    host_ = TRecordingHost();
    auto& host = Host(obj);
    host.Output = dir_.File("missing/out.stl");
    const TConversionSummary summary = RunConversion(host);
    EXPECT_EQ(summary.FailedFile, host.Output);
    EXPECT_EQ(summary.FailureReason, "No such file or directory");
    ASSERT_EQ(host.Boxes.size(), 1u);
    // The box is shown while the status still holds the last progress text, so the verdict is set
    // after it and not before.
    EXPECT_EQ(host.Boxes[0].StatusMeanwhile, "Counting STL Triangles");
    EXPECT_EQ(host.Status, "Conversion Failed, problem with writing output file.");
    EXPECT_EQ(host.Cursors, kBusyThenNormal);
  }
}

// An error ends the run as a failure whose status says so, not on the progress
// text it was found at, with the file at fault and the error's reason.
TEST_F(ConversionRunTest, ErrorEndsAsAFailureWithItsFileAndReasonAndNoOutput) {
  struct TRow {
    const char* Name;
    std::string Obj;
    bool Binary;
    std::string LastProgress;
    std::string Reason;
  };
  const std::string badIndex = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n";
  const std::string outOfRange = "Facet 2 refers to vertex 9, but the file has 3 vertices";
  // A bad index is not noticed while the facets are read but when a writer uses them, so the last
  // progress text is the writer's first. A coordinate beyond double fails earlier, among the
  // vertices. Facet numbers in the message start at 1, and the five-line row shows that the error
  // outranks the verdict of a faulty file.
  const TRow rows[] = {
      {"bad index, binary", badIndex + "\n\n", true, "Counting STL Triangles", outOfRange},
      {"bad index, ASCII", badIndex + "\n\n", false, "Creating Ascii STL File in memory", outOfRange},
      {"bad index in five lines", badIndex, true, "Counting STL Triangles", outOfRange},
      {"coordinate beyond double", "v 1 2 3\nv 1e400 0 0\n", true, "Reading 2 Vertices", "Floating point overflow"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    host_ = TRecordingHost();
    auto& host = Host(row.Obj, row.Binary);
    WriteFile(host.Output, "previous");
    const TConversionSummary summary = RunConversion(host);
    EXPECT_EQ(summary.Outcome, TOutcome::ReadFailed);
    EXPECT_EQ(host.Status, "Conversion Failed, problem with reading input file.");
    EXPECT_EQ(host.Painted.back(), row.LastProgress);
    EXPECT_EQ(summary.FailedFile, host.Input);
    EXPECT_EQ(summary.FailureReason, row.Reason);
    // The summary also carries the error itself, from which a caller can get its type back. It
    // must be set here, because rethrowing a null pointer is undefined.
    EXPECT_THROW(std::rethrow_exception(summary.Error), Exception);
    EXPECT_EQ(host.Cursors, kBusyThenNormal);
    EXPECT_EQ(Output(), "previous");
    EXPECT_EQ(dir_.Entries(), (TTexts{"in.obj", "out.stl"}));
  }
}

TEST_F(ConversionRunTest, LoadErrorIsAReadingFailure) {
  // The mark at the start declares the text as UTF-8, in which the byte FF cannot occur. The text
  // therefore fails while it is loaded, before a line is counted.
  auto& host = Host("\xEF\xBB\xBFv 1 2 3\n\xFF\n");
  try {
    RunOrThrow(host);
    ADD_FAILURE() << "no error";
  } catch (const EEncodingError& error) {
    EXPECT_STREQ(error.what(), "No mapping for the Unicode character exists in the target multi-byte code page");
  }
  EXPECT_EQ(host.Painted, TTexts{"Reading Obj File"});
  EXPECT_EQ(host.Status, "Conversion Failed, problem with reading input file.");
  EXPECT_EQ(host.Cursors, kBusyThenNormal);
}

#if !defined(_WIN32)  // a file size limit
TEST_F(ConversionRunTest, FullDiskIsAnErrorNotSuccess) {
  std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int i = 0; i < 50000; ++i) obj += "f 1 2 3\n";
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    host_ = TRecordingHost();
    auto& host = Host(obj, binary);
    WriteFile(host.Output, "previous");
    {
      // The input is 24 + 50,000 * 8 = 400,024 bytes and is written before the limit is set. The
      // binary output needs 84 + 50,000 * 50 = 2,500,084 bytes, and the ASCII one more still, so
      // both hit the limit. The block ends the limit before the checks below.
      TFileSizeLimit limit(obj.size() + 1);
      try {
        RunOrThrow(host);
        ADD_FAILURE() << "no error";
      } catch (const EWriteError& error) {
        EXPECT_EQ(error.FileName(), host.Output);
        EXPECT_EQ(error.Reason(), "File too large");
        EXPECT_EQ(error.what(), "Stream write error on \"" + host.Output + "\". File too large");
      }
    }
    EXPECT_EQ(host.Status, "Conversion Failed, problem with writing output file.");
    EXPECT_EQ(Output(), "previous");
    EXPECT_EQ(dir_.Entries(), (TTexts{"in.obj", "out.stl"}));
  }
}
#endif

TEST_F(ConversionRunTest, OutputNeverReplacesTheInput) {
  Host(kSquare);
  fs::create_hard_link(PathOf(dir_.File("in.obj")), PathOf(dir_.File("hard.obj")));
  std::vector<std::string> outputs = {dir_.File("in.obj"), dir_.File("hard.obj")};
  std::vector<std::string> entries = {"hard.obj", "in.obj"};
  // Creating a symbolic link may need a right the user lacks, so that case is tried where it is
  // possible. The names are appended in alphabetical order, as the folder list is compared with
  // them in order.
  if (CanMakeSymbolicLinks()) {
    fs::create_symlink(PathOf(dir_.File("in.obj")), PathOf(dir_.File("link.obj")));
    outputs.push_back(dir_.File("link.obj"));
    entries.push_back("link.obj");
  }
  for (const std::string& output : outputs) {
    for (const bool binary : {true, false}) {
      SCOPED_TRACE(output + (binary ? ", binary" : ", ASCII"));
      host_.Output = output;
      host_.Binary = binary;
      // The host is reused, and the check below takes an empty list to mean that the output was
      // refused before the input was read.
      host_.Painted.clear();
      try {
        RunOrThrow(host_);
        ADD_FAILURE() << "no error";
      } catch (const EFCreateError& error) {
        EXPECT_EQ(error.FileName(), output);
        EXPECT_EQ(error.Reason(), "It is the input file, which the output would replace");
      }
      EXPECT_TRUE(host_.Painted.empty()) << "the run went on: " << host_.Painted.front();
      EXPECT_EQ(host_.Status, "Conversion Failed, problem with writing output file.");
      EXPECT_EQ(ReadFile(dir_.File("in.obj")), kSquare);
      EXPECT_EQ(dir_.Entries(), entries);
    }
  }
}

#if !defined(_WIN32)  // a file system that tells letter cases apart
// A file system that ignores letter case may show one file under two names as
// two files (FAT through FUSE does): a name that differs from the input's by case
// alone is the input unless its bytes differ.
TEST_F(ConversionRunTest, CaseOnlyOtherNameIsTheInputUnlessItsBytesDiffer) {
  struct TRow {
    const char* Name;
    std::string OutputName;  // in the folder of in.obj
    std::string Content;     // the file of that name
    bool Refused;
  };
  const std::string square(kSquare);
  std::string otherBytes = square;
  // Changes one letter of the comment line, so the size stays the same and only a comparison of
  // the bytes can tell the files apart.
  otherBytes[2] = 'S';
  const TRow rows[] = {
      {"the same bytes", "IN.obj", square, true},
      {"the same bytes, the folder spelt otherwise", "./In.OBJ", square, true},
      {"another size", "IN.obj", square + "\n", false},
      {"the same size, other bytes", "In.obj", otherBytes, false},
      {"not a case-only difference", "in.obj2", square, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // A folder of its own for each row, as names that differ by case from the rows before would
    // otherwise pile up beside the input.
    TTempDir dir;
    WriteFile(dir.File("in.obj"), kSquare);
    // Joined by hand so that the "./" of the second row reaches the run as it is spelt.
    const std::string output = Utf8(dir.Path()) + "/" + row.OutputName;
    WriteFile(output, row.Content);
    TRecordingHost host;
    host.Input = dir.File("in.obj");
    host.Output = output;
    try {
      RunOrThrow(host);
      // Reached when the run did not throw, so the row must be one that allows the output; the
      // catch block holds the opposite check. Either way the input has to keep its bytes.
      EXPECT_FALSE(row.Refused) << "the output replaced what may be the input";
      EXPECT_EQ(ReadFile(output).size(), 84u + 2 * 50);
    } catch (const EFCreateError& error) {
      EXPECT_TRUE(row.Refused) << error.what();
      EXPECT_EQ(error.FileName(), output);
      EXPECT_EQ(error.Reason(), "It is the input file, which the output would replace");
      EXPECT_EQ(ReadFile(output), row.Content);
    }
    EXPECT_EQ(ReadFile(dir.File("in.obj")), kSquare);
  }
}
#endif

// a host that asks the run to stop from its stopAt-th question on
class TStoppingHost : public TRecordingHost {
 public:
  explicit TStoppingHost(int stopAt) : stopAt_(stopAt) {}
  // The comparison is >= and not ==, so once the answer is yes it stays yes for each later
  // question. With stopAt 1 the first question already stops the run.
  bool StopRequested() override { return ++questions_ >= stopAt_; }

 private:
  const int stopAt_;
  // Atomic, so that questions asked from more than one thread are each counted once.
  std::atomic<int> questions_{0};
};

TEST_F(ConversionRunTest, StopAtAnyStepLeavesNothing) {
  // one facet of 100,000 triangles: several of the writers' batches
  std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  // A facet of 100,002 corners fans into 100,000 triangles; the corners go round the same three
  // vertices. The line breaks after it make six lines, so a run that is not stopped ends as
  // complete and not as probably faulty.
  for (int i = 0; i < 100'002; ++i) obj += " " + std::to_string(i % 3 + 1);
  obj += "\n\n\n";
  WriteFile(dir_.File("in.obj"), obj);
  for (const bool binary : {true, false}) {
    int stopsInTheWriter = 0;
    // Stops at the first question, then the second and so on. The loop has no bound of its own: it
    // ends when a run asks fewer questions than stopAt and so completes.
    for (int stopAt = 1;; ++stopAt) {
      SCOPED_TRACE(std::string(binary ? "binary" : "ASCII") + ", stopped at question " + std::to_string(stopAt));
      WriteFile(dir_.File("out.stl"), "previous");
      TStoppingHost host(stopAt);
      host.Input = dir_.File("in.obj");
      host.Output = dir_.File("out.stl");
      host.Binary = binary;
      RunConversion(host);
      EXPECT_EQ(host.Cursors, kBusyThenNormal);
      EXPECT_EQ(dir_.Entries(), (TTexts{"in.obj", "out.stl"}));
      if (host.Status != "Conversion Cancelled") {
        EXPECT_EQ(host.Status, "Conversion Complete");
        EXPECT_GT(stopsInTheWriter, 1) << "the writer was not stopped between its batches";
        break;
      }
      EXPECT_EQ(Output(), "previous");
      // The last progress text tells where the run was stopped. More than one stop under a
      // writer's text shows that the writer asks again between batches and not just once at its
      // start.
      if (!host.Painted.empty() && (host.Painted.back() == "Counting STL Triangles" ||
                                    host.Painted.back() == "Creating Ascii STL File in memory"))
        ++stopsInTheWriter;
    }
  }
}

// a host that asks the run to stop once the ASCII writer is saving its file: while
// it is flushed to the disk, before it is put in place
class TStoppingWhileSavingHost : public TRecordingHost {
 public:
  // Relies on progress texts also being put in Status. If the text of this stage changes, it must
  // change here too, or the host never asks to stop and the run completes.
  bool StopRequested() override { return Status == "Saving Ascii STL File to Disc"; }
};

TEST_F(ConversionRunTest, StopWhileTheFileIsSavedKeepsTheOlderOne) {
  TStoppingWhileSavingHost host;
  WriteFile(dir_.File("in.obj"), kSquare);
  WriteFile(dir_.File("out.stl"), "previous");
  host.Input = dir_.File("in.obj");
  host.Output = dir_.File("out.stl");
  host.Binary = false;
  const TConversionSummary summary = RunConversion(host);
  EXPECT_EQ(summary.Outcome, TOutcome::Cancelled);
  EXPECT_EQ(Output(), "previous");
  EXPECT_EQ(dir_.Entries(), (TTexts{"in.obj", "out.stl"}));
}

TEST_F(ConversionRunTest, NextRunStartsClean) {
  auto& host = Host("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n\n\n");
  EXPECT_THROW(RunOrThrow(host), DynArrayOutOfRange);
  WriteFile(host.Input, kSquare);
  // The texts and cursors of the failed run are removed by the test, so what is compared below
  // belongs to the second run on the same host.
  host.Painted.clear();
  host.Cursors.clear();
  RunConversion(host);
  EXPECT_EQ(host.Status, "Conversion Complete");
  EXPECT_EQ(host.Painted.front(), "Reading Obj File");
  EXPECT_EQ(host.Cursors, kBusyThenNormal);
  EXPECT_EQ(Output().size(), 84u + 2 * 50);
}

TEST_F(ConversionRunTest, ExistingOutputTheUserMayNotWriteIsRefused) {
  // The folder is open to everyone, so that the read-only file alone stands in the way. Replacing
  // a file by renaming another over it needs rights on the folder and not on the file, so the run
  // has to check the file itself.
  fs::permissions(dir_.Path(), fs::perms::all);
  auto& host = Host(kSquare, false);
  WriteFile(host.Output, "keep");
  fs::permissions(host.Output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Run as another user because an administrator may write a file whatever its mode says. The
  // checks inside come back as one bool, and a run without an error counts as a failure.
  EXPECT_TRUE(AsUnprivilegedUser([&] {
    try {
      RunOrThrow(host);
      return false;
    } catch (const EFCreateError& error) {
      return std::string(error.what()) == "Cannot create file \"" + host.Output + "\". Permission denied" &&
             host.Status == "Conversion Failed, problem with writing output file.";
    }
  }));
  EXPECT_EQ(Output(), "keep");
  EXPECT_EQ(dir_.Entries(), (TTexts{"in.obj", "out.stl"}));
}

// Whether fractions rise from 0 to 1 and never fall.
::testing::AssertionResult Rising(const std::vector<double>& fractions) {
  // Equal neighbours are allowed, and the first fraction is compared with 0. An empty list passes,
  // so callers that need fractions check for that themselves.
  for (std::size_t i = 0; i < fractions.size(); ++i)
    if (fractions[i] < (i == 0 ? 0.0 : fractions[i - 1]) || fractions[i] > 1)
      return ::testing::AssertionFailure() << "fraction " << i << " is " << fractions[i];
  return ::testing::AssertionSuccess();
}

// Each step of a run tells how far it has gone, rising, without the pace a host
// is told at; the run tells the host the whole, ending at 1 when the file is written.
TEST_F(ConversionRunTest, ProgressRisesThroughEachStepToTheEnd) {
  // about 4 MB: the load and both passes are split in two
  std::string obj;
  for (int i = 0; i < 200'000; ++i) obj += "v 0.125 0.25 0.5\n";
  for (int i = 0; i < 200'000; ++i) obj += "f 1 2 3\n";
  auto& host = Host(obj);

  // One list for each step, as each step counts from 0 again and joined lists would fall. The
  // first is filled while the lines are counted.
  std::vector<double> load, reading, binary, ascii;
  const TObjText text = TObjText::Load(host.Input);
  const TObjCounts counts = CountObjLines(text, [&](double done) { load.push_back(done); });
  TMeshTables mesh;
  ReadObjMesh(text, counts, mesh, host, [&](double done) { reading.push_back(done); });
  WriteBinaryStl(mesh, host.Output, host, nullptr, nullptr, [&](double done) { binary.push_back(done); });
  WriteAsciiStl(mesh, host.Output, host, nullptr, [&](double done) { ascii.push_back(done); });
  for (const auto* step : {&load, &reading, &binary, &ascii}) {
    EXPECT_GT(step->size(), 10u);
    EXPECT_TRUE(Rising(*step));
  }
  // Counting stays short of 1, while both writers must end at exactly 1.
  EXPECT_LT(load.back(), 1);
  EXPECT_GT(reading.back(), 0.99);
  EXPECT_EQ(binary.back(), 1);
  EXPECT_EQ(ascii.back(), 1);

  for (const bool binaryFile : {true, false}) {
    // The run before ended at 1, and a new one starts low again; in one list that would look like
    // a fall.
    host.Fractions.clear();
    host.Binary = binaryFile;
    EXPECT_EQ(RunConversion(host).Outcome, TOutcome::Complete);
    EXPECT_TRUE(Rising(host.Fractions));
    ASSERT_FALSE(host.Fractions.empty());
    EXPECT_EQ(host.Fractions.back(), 1);
  }
  // a run that fails is never done
  host.Fractions.clear();
  // The bad facet comes last and refers to vertex 300,000 of 200,000, so the run gets through a
  // large file before it fails.
  WriteFile(host.Input, obj + "f 1 2 300000\n");
  EXPECT_EQ(RunConversion(host).Outcome, TOutcome::ReadFailed);
  EXPECT_TRUE(Rising(host.Fractions));
  // The host is told at a pace, so a failed run may have reported nothing; the test for an empty
  // list must come first, as back() needs an element.
  EXPECT_TRUE(host.Fractions.empty() || host.Fractions.back() < 1);
}

TEST(DeriveOutputName, ReplacesTheLastExtension) {
  struct TRow {
    const char* Name;
    const char* Input;
    const char* Output;
  };
  // The extension starts at the last dot after the last slash, so the dot in "models.v2" does not
  // count and ".stl" is appended. For "part.final.obj" just ".obj" is replaced. Blanks are kept as
  // part of the name: the one in front stays, while the one at the end goes with the extension.
  const TRow rows[] = {
      {"obj extension", "/models/part.obj", "/models/part.stl"},
      {"no extension", "/models/part", "/models/part.stl"},
      {"dots only in folders", "/models.v2/part", "/models.v2/part.stl"},
      {"several dots", "part.final.obj", "part.final.stl"},
      {"ends in a dot", "part.", "part.stl"},
      {"ends in a slash", "models/", "models/.stl"},
      {"empty", "", ".stl"},
      {"backslash is ordinary", "C:\\models\\part.obj", "C:\\models\\part.stl"},
      {"not trimmed", " part.obj ", " part.stl"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(DeriveOutputName(row.Input), row.Output);
  }
}

}  // namespace

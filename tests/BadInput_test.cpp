// malformed inputs and faults through whole runs: each ends as documented, and an error leaves no output behind

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "BinaryStl.h"
#include "ConversionRun.h"
#include "Errors.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;
namespace fs = std::filesystem;

using TTexts = std::vector<std::string>;
using TTriangle = std::array<float, 9>;  // three corners, x y z each

// Stands in for an output from an earlier run; finding exactly this text afterwards shows that the
// failed run did not touch the file.
constexpr std::string_view kPrevious = "previous";
// three vertex lines: (0, 0, 0), (1, 0, 0), (0, 1, 0)
constexpr std::string_view kThreeVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

std::string Repeat(std::string_view part, std::size_t count) {
  std::string text;
  text.reserve(part.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += part;
  return text;
}

// The parts are views, so they may point into temporaries of the calling expression; their bytes
// are copied before those go away. A view built with an explicit length can also bring in a zero
// byte, which a plain literal would end at.
std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// Works for ASCII alone, where the high byte of a UTF-16 unit is zero: "v" becomes 76 00 in
// hexadecimal. No byte order mark is added, so a caller that wants one must put it in front.
std::string Utf16LittleEndian(std::string_view ascii) {
  std::string bytes;
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// The resize pads the header text with zero bytes up to the end of the count field. Setting the
// lowest count byte to 1 then announces one triangle, as the count is little-endian.
std::string BinaryStlHeader() {
  std::string header(kBinaryHeaderText);
  header.resize(kBinaryHeaderSize + kBinaryCountSize, '\0');
  header[kBinaryHeaderSize] = '\x01';
  return header;
}

// the message for facet 1's first corner that is no vertex, as written in the file
std::string FacetOutOfRange(std::string_view written, std::int64_t vertices) {
  return "Facet 1 refers to vertex " + std::string(written) + ", but the file has " + std::to_string(vertices) +
         (vertices == 1 ? " vertex" : " vertices");
}

// For vertex numbers whose decimal form equals what the file says. Forms such as "-0", or numbers
// too large for the reader, go to the text overload, because the message quotes the corner as
// written.
std::string FacetOutOfRange(std::int64_t vertex, std::int64_t vertices) {
  return FacetOutOfRange(std::to_string(vertex), vertices);
}

// Expected only after corners 0 and -0; other missing corners get the message without it.
constexpr std::string_view kFromZeroHint = "; OBJ numbers vertices from 1, and this file may number them from 0";

// the first size bytes of a file
std::string ReadHead(const std::string& name, std::size_t size) {
  // Reading just the head keeps the check cheap for outputs with a million triangles, about 50 MB
  // each. If the file is shorter than asked, the string shrinks to the bytes that were read, so
  // callers must check the size before relying on offsets.
  std::ifstream file(name, std::ios::binary);
  std::string head(size, '\0');
  file.read(head.data(), static_cast<std::streamsize>(size));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head;
}

std::uint32_t TriangleCountOf(std::string_view stl) {
  std::uint32_t count = 0;
  // Copying the bytes avoids an unaligned read. The text must hold at least 84 bytes, and the
  // result is right on a little-endian machine, as STL stores the count in that order.
  std::memcpy(&count, stl.data() + kBinaryHeaderSize, sizeof count);
  return count;
}

// the corners of the first triangle of a binary STL file
TTriangle FirstTriangleOf(std::string_view stl) {
  TTriangle corners{};
  // A triangle record starts with its normal, three floats or 12 bytes, which is skipped. The
  // corners therefore begin at byte 84 + 12 = 96 and take 36 bytes, up to byte 132.
  std::memcpy(corners.data(), stl.data() + kBinaryHeaderSize + kBinaryCountSize + 12, sizeof corners);
  return corners;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  // The search resumes one character after the last hit, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// what a run ended with: the exception it threw, if any, and the status text
struct TRunOutcome {
  // Points to a type_info object, which lives until the program ends, so it stays valid after the
  // exception itself is gone. Null means that the run threw nothing.
  const std::type_info* Error = nullptr;
  std::string Message;
  std::string Status;
};

TRunOutcome Convert(TRecordingHost& host) {
  TRunOutcome outcome;
  try {
    RunOrThrow(host);
  } catch (const Exception& error) {
    // Because the exception is caught by reference, typeid gives its actual derived class, which
    // is what the rows name. Exceptions outside this hierarchy are not caught and fail the test
    // directly.
    outcome.Error = &typeid(error);
    outcome.Message = error.what();
  }
  // Read after the try block, so the status is recorded for failed and completed runs alike.
  outcome.Status = host.Status;
  return outcome;
}

struct TBadInput {
  const char* Name;
  std::string Obj;
  bool Binary;
  // Also selects the checks: a text starting with "Conversion Failed" means that no output may
  // appear, even when no exception is expected.
  std::string Status;
  const std::type_info* Error;  // none when the run completes
  std::string Message;
  std::int64_t Triangles;  // written by a complete run
  // Compared for binary output only; leave it empty where the count alone matters.
  std::optional<TTriangle> FirstTriangle;
};

// every row is run into an empty folder and over an existing output file
void RunRows(const std::vector<TBadInput>& rows) {
  for (const TBadInput& row : rows) {
    // Both passes get a fresh folder, so the second one cannot see leftovers from the first.
    for (const bool previousOutput : {false, true}) {
      SCOPED_TRACE(std::string(row.Name) + (previousOutput ? ", over an existing output" : ", no existing output"));
      TTempDir dir;
      WriteFile(dir.File("in.obj"), row.Obj);
      if (previousOutput) WriteFile(dir.File("out.stl"), kPrevious);
      TRecordingHost host;
      host.Input = dir.File("in.obj");
      host.Output = dir.File("out.stl");
      host.Binary = row.Binary;

      const TRunOutcome outcome = Convert(host);
      EXPECT_EQ(outcome.Status, row.Status);
      // Exactly two cursor changes are expected, also after an exception: the hourglass must be
      // taken back however the run ends.
      EXPECT_EQ(host.Cursors, (std::vector<TCursor>{TCursor::crHourGlass, TCursor::crDefault}));
      EXPECT_TRUE(host.Boxes.empty());
      // a run that fails, with an error or without, writes nothing and leaves an older output as it was
      if (row.Error || row.Status.starts_with("Conversion Failed")) {
        if (row.Error) {
          // Type names are compared rather than type_info objects, so a mismatch prints both and a
          // run without an exception shows up as "no error".
          EXPECT_EQ(outcome.Error ? outcome.Error->name() : "no error", std::string(row.Error->name()));
          EXPECT_EQ(outcome.Message, row.Message);
        } else {
          EXPECT_EQ(outcome.Error, nullptr) << outcome.Message;
        }
        if (previousOutput) {
          EXPECT_EQ(dir.Entries(), (TTexts{"in.obj", "out.stl"}));
          EXPECT_EQ(ReadFile(host.Output), kPrevious);
        } else {
          // Listing the whole folder, rather than looking for out.stl, also catches a temporary
          // file left behind under another name.
          EXPECT_EQ(dir.Entries(), TTexts{"in.obj"});
        }
        continue;
      }
      ASSERT_EQ(outcome.Error, nullptr) << outcome.Message;
      ASSERT_EQ(dir.Entries(), (TTexts{"in.obj", "out.stl"}));
      if (row.Binary) {
        // The size must be right before the fields below are read at fixed offsets. A failed
        // ASSERT leaves RunRows, so the remaining rows are not run either.
        ASSERT_EQ(fs::file_size(host.Output), 84 + 50 * static_cast<std::uintmax_t>(row.Triangles));
        const std::string stl = ReadHead(host.Output, 84 + 50);
        EXPECT_EQ(TriangleCountOf(stl), row.Triangles);
        if (row.FirstTriangle) {
          ASSERT_GT(row.Triangles, 0);
          // The floats must match exactly, though 0 and -0 compare equal.
          EXPECT_EQ(FirstTriangleOf(stl), *row.FirstTriangle);
        }
      } else {
        const std::string stl = ReadFile(host.Output);
        EXPECT_TRUE(stl.starts_with("solid out.stl\r\n"));
        EXPECT_TRUE(stl.ends_with("\r\nendsolid\r\n"));
        // The surrounding spaces and the word "normal" keep the "endfacet" lines out of the count.
        EXPECT_EQ(Count(stl, " facet normal "), static_cast<std::size_t>(row.Triangles));
      }
    }
  }
}

TEST(BadInput, MalformedBytes) {
  const std::string highBytes = [] {
    std::string line;
    // Together these are the 128 byte values from 0x80 to 0xFF, put on one line and repeated eight
    // times.
    for (int c = 0x80; c <= 0xFF; ++c) line += static_cast<char>(c);
    return Repeat(line + "\n", 8);
  }();
  // A row that stops at a zero byte proves it by what is not reported: facet 1 2 9 after the zero
  // would otherwise fail with vertex 9. In the control character row, "f\x02" is not the keyword
  // f, so its vertex 9 goes unnoticed as well. That literal is split before the f because the
  // hexadecimal escape would otherwise swallow it, f being a hexadecimal digit.
  const std::vector<TBadInput> rows = {
      {"eight lines of bytes above ASCII, no triangle", highBytes, true,
       "Conversion Failed, problem with reading input file.", nullptr, "", 0, std::nullopt},
      {"a binary STL file: its text ends at the first zero byte", BinaryStlHeader() + Repeat("\x01", 50), true,
       "Conversion Failed, problem with reading input file.", nullptr, "", 0, std::nullopt},
      {"control characters trimmed around a facet, kept inside a keyword",
       Concat({kThreeVertices,
               "\x01\x02 f 1 2 3\x7f\x1b\n\x01"
               "f\x02 1 2 9\n"}),
       true, "Conversion Complete, but is probably faulty.", nullptr, "", 1, std::nullopt},
      {"garbage fields name no vertex", Concat({kThreeVertices, "f \x01\x02 \xFF 9\n\n\n"}), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       FacetOutOfRange("\x01\x02", 3), 0, std::nullopt},
      {"UTF-16 without a mark ends at the first zero byte", Utf16LittleEndian(Concat({kThreeVertices, "f 1 2 3\n"})),
       true, "Conversion Failed, problem with reading input file.", nullptr, "", 0, std::nullopt},
      {"big-endian UTF-16 without a mark is empty",
       Utf16LittleEndian(Concat({kThreeVertices, "f 1 2 3\n"})).insert(0, 1, '\0'), true,
       "Conversion Failed, problem with reading input file.", nullptr, "", 0, std::nullopt},
      {"a UTF-16 mark and one byte", "\xFF\xFEv", true, "Conversion Failed, problem with reading input file.",
       &typeid(EEncodingError), "No mapping for the Unicode character exists in the target multi-byte code page", 0,
       std::nullopt},
      {"a zero byte ends the text before a bad facet",
       Concat({kThreeVertices, "f 1 2 3\n", std::string_view("\0", 1), "f 1 2 9\n\n\n\n"}), true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, std::nullopt},
      {"a thousand line feeds", Repeat("\n", 1000), true, "Conversion Failed, problem with reading input file.",
       nullptr, "", 0, std::nullopt},
      {"five carriage returns", Repeat("\r", 5), false, "Conversion Failed, problem with reading input file.", nullptr,
       "", 0, std::nullopt},
      {"LF CR is two line breaks", Repeat("v\n\r", 3), true, "Conversion Failed, problem with reading input file.",
       nullptr, "", 0, std::nullopt},
  };
  RunRows(rows);
}

TEST(BadInput, KeywordsWithoutFields) {
  // Facets without fields make no triangle but still take a number, so after five of them the bad
  // one is reported as facet 6. In the last row the first backslash joins "3" to the facet, giving
  // corners 1 2 3, and the second has no line left to join.
  const std::vector<TBadInput> rows = {
      {"vertices and facets without fields", "v\nv\nv\nf\nf\nf\n", true,
       "Conversion Failed, problem with reading input file.", nullptr, "", 0, std::nullopt},
      {"bare vertex lines are at the origin", "v\nV\t\nv \nf 1 2 3\n", true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{}},
      {"facets before any vertex", "f\nf\nf\nf\nf\nf 1 1 1\n", false,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       "Facet 6 refers to vertex 1, but the file has 0 vertices", 0, std::nullopt},
      {"a backslash at the end of the file continues nothing", Concat({kThreeVertices, "f 1 2 \\\n3 \\"}), true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0}},
  };
  RunRows(rows);
}

TEST(BadInput, CornerNumbersAtAndBeyondTheIntegerRange) {
  // Corners 1 and 2 are good, so the third one alone decides the outcome of the row.
  const auto facet = [](std::string_view corner) { return Concat({kThreeVertices, "f 1 2 ", corner, "\n"}); };
  // With three vertices, -1 is the last and -3 the first, so -4 is one step too far. In the row
  // with runs of signs, ---1 acts as -1 and picks vertex 3, ++2 picks vertex 2, and -+-3 acts as
  // -3 and picks vertex 1. The expected zeros for vertex 1 show that coordinates such as "+-1"
  // read as 0, while "-1x" and "4e" in vertex 2 keep their leading numbers.
  const std::vector<TBadInput> rows = {
      {"2147483647 is read and missing", facet("2147483647"), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       FacetOutOfRange(2147483647, 3), 0, std::nullopt},
      {"2147483647 is missing in ASCII too", facet("2147483647/1/1"), false,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       FacetOutOfRange(2147483647, 3), 0, std::nullopt},
      {"2147483648 names no vertex", facet("2147483648"), true, "Conversion Failed, problem with reading input file.",
       &typeid(DynArrayOutOfRange), FacetOutOfRange("2147483648", 3), 0, std::nullopt},
      {"-2147483648 names no vertex", facet("-2147483648"), true, "Conversion Failed, problem with reading input file.",
       &typeid(DynArrayOutOfRange), FacetOutOfRange("-2147483648", 3), 0, std::nullopt},
      {"twenty digits name no vertex, in ASCII too", facet("99999999999999999999//7"), false,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       FacetOutOfRange("99999999999999999999", 3), 0, std::nullopt},
      {"0 names no vertex: the file may number from 0", Concat({kThreeVertices, "f 0/1 1 2\n"}), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       Concat({FacetOutOfRange("0", 3), kFromZeroHint}), 0, std::nullopt},
      {"-0 names no vertex, in ASCII too", facet("-0"), false, "Conversion Failed, problem with reading input file.",
       &typeid(DynArrayOutOfRange), Concat({FacetOutOfRange("-0", 3), kFromZeroHint}), 0, std::nullopt},
      {"a trailing comment adds no corners", Concat({kThreeVertices, "f 3 1 2 # 0 0\n"}), true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{0, 1, 0, 0, 0, 0, 1, 0, 0}},
      {"-2147483647 counts back past the file", facet("-2147483647"), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       FacetOutOfRange("-2147483647", 3), 0, std::nullopt},
      {"counting back one past the first vertex names no vertex", facet("-4"), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange), FacetOutOfRange("-4", 3), 0,
       std::nullopt},
      {"counting back two past the first vertex", facet("-5"), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange), FacetOutOfRange("-5", 3), 0,
       std::nullopt},
      {"runs of signs", "v +-1 --2 ++3\nv -1x 2-3 4e\nv 1 2 3\nf ---1 ++2 -+-3\n", true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{1, 2, 3, -1, 0, 4, 0, 0, 0}},
  };
  RunRows(rows);
}

TEST(BadInput, HugeNumbersAndLines) {
  constexpr std::string_view kHugeFacetAfterAComment = "v 1.5e154 0 0\nv 0 1.5e154 0\nf 1 2 3\n# 7\nf 1 4 5\n";
  constexpr std::size_t kTenMegabytes = 10'000'000;
  constexpr std::size_t kMillion = 1'000'000;
  // 333333 groups of three and one more make 1000000 corners, and a fan over n corners has n - 2
  // triangles, here 999998.
  const std::string millionCorners = "f" + Repeat(" 1 2 3", kMillion / 3) + " 1";
  const std::vector<TBadInput> rows = {
      {"a 10 MB coordinate is beyond the extended range and reads as 0",
       Concat({"v ", std::string(kTenMegabytes, '7'), " 1 2\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}), true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{0, 1, 2, 1, 0, 0, 0, 1, 0}},
      {"a 10 MB corner number names no vertex, shown cut short",
       Concat({kThreeVertices, "f 1 2 ", std::string(kTenMegabytes, '9'), "\n"}), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange),
       FacetOutOfRange(std::string(24, '9') + "...", 3), 0, std::nullopt},
      {"10 MB of leading zeros before a corner number",
       Concat({kThreeVertices, "f 1 2 ", std::string(kTenMegabytes, '0'), "3\n"}), true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {"an exponent of a million digits is no number",
       Concat({"v 1e", std::string(kMillion, '1'), " 5 6\n", "v\nv\n", "f 1 2 3\n"}), true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{0, 5, 6, 0, 0, 0, 0, 0, 0}},
      {"an exponent of a million zeros and a digit",
       Concat({"v 1e", std::string(kMillion, '0'), "2 1e-", std::string(kMillion, '0'), "1 -1E+",
               std::string(kMillion, '0'), "\nv\nv\nf 1 2 3\n"}),
       true, "Conversion Complete, but is probably faulty.", nullptr, "", 1,
       TTriangle{100, 0.1f, -1, 0, 0, 0, 0, 0, 0}},
      {"an exponent beyond the extended range reads as 0", "v 1e4999 2 3\nv\nv\nf 1 2 3\n", true,
       "Conversion Complete, but is probably faulty.", nullptr, "", 1, TTriangle{0, 2, 3, 0, 0, 0, 0, 0, 0}},
      {"an exponent past the double range overflows", "v 1 2 3\nv 1e4931 2 3\n", true,
       "Conversion Failed, problem with reading input file.", &typeid(EOverflow), "Floating point overflow", 0,
       std::nullopt},
      // a triangle whose normal's squares overflow, of the second facet: the error names that facet's line
      {"coordinates of 1.5e154 overflow an ASCII normal", Concat({kThreeVertices, kHugeFacetAfterAComment}), false,
       "Conversion Failed, problem with reading input file.", &typeid(EOverflow),
       "Floating point overflow in a triangle of the facet on line 8", 0, std::nullopt},
      {"coordinates of 1.5e154 overflow a binary normal", Concat({kThreeVertices, kHugeFacetAfterAComment}), true,
       "Conversion Failed, problem with reading input file.", &typeid(EOverflow),
       "Floating point overflow in a triangle of the facet on line 8", 0, std::nullopt},
      {"a corner beyond the single-precision range of binary STL",
       Concat({kThreeVertices, "f 1 2 3\nv 1e39 0 0\nf \\\n 1 2 4\n"}), true,
       "Conversion Failed, problem with reading input file.", &typeid(EOverflow),
       "Floating point overflow in a triangle of the facet on line 6", 0, std::nullopt},
      {"a facet of a million corners", Concat({kThreeVertices, millionCorners, "\n"}), true,
       "Conversion Complete, but is probably faulty.", nullptr, "", static_cast<std::int64_t>(kMillion - 2),
       TTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {"a facet of a million corners, the last one missing", Concat({kThreeVertices, millionCorners, " 4\n"}), true,
       "Conversion Failed, problem with reading input file.", &typeid(DynArrayOutOfRange), FacetOutOfRange(4, 3), 0,
       std::nullopt},
  };
  RunRows(rows);
}

// RunConversion tests the input file, then says "Reading Obj File" and loads it: change comes in between
class TChangingInputHost : public TRecordingHost {
 public:
  // Must be set before the run: calling an empty function object would throw
  // std::bad_function_call in the middle of it.
  std::function<void(const std::string&)> Change;

  void SetStatusText(std::string_view text) override {
    // The change happens before the status is recorded, so the load that follows meets the altered
    // file. The text must match exactly, or the input stays as it was and the test loses its
    // point.
    if (text == "Reading Obj File") Change(Input);
    TRecordingHost::SetStatusText(text);
  }
};

TEST(BadInput, InputChangedBetweenTheCheckAndTheLoad) {
  struct TRow {
    const char* Name;
    std::function<void(const std::string&)> Change;
    const std::type_info* Error;
    // The folder is created anew for each pass, so the real path is not known until then and
    // replaces the placeholder below.
    std::string Message;  // with NAME for the input's name
  };
  const std::vector<TRow> rows = {
      {"removed", [](const std::string& name) { fs::remove(name); }, &typeid(EFOpenError),
       "Cannot open file \"NAME\". No such file or directory"},
      {"replaced by a folder",
       [](const std::string& name) {
         fs::remove(name);
         fs::create_directory(name);
       },
       &typeid(EFOpenError), "Cannot open file \"NAME\". Is a directory"},
      {"emptied", [](const std::string& name) { WriteFile(name, ""); }, nullptr, ""},
  };
  for (const TRow& row : rows) {
    for (const bool previousOutput : {false, true}) {
      SCOPED_TRACE(std::string(row.Name) + (previousOutput ? ", over an existing output" : ", no existing output"));
      TTempDir dir;
      TChangingInputHost host;
      host.Input = dir.File("in.obj");
      host.Output = dir.File("out.stl");
      host.Change = row.Change;
      // The input is good at first and would convert, so a failure can only come from the change
      // made during the run.
      WriteFile(host.Input, Concat({kThreeVertices, "f 1 2 3\n\n\n"}));
      if (previousOutput) WriteFile(host.Output, kPrevious);

      const TRunOutcome outcome = Convert(host);
      EXPECT_EQ(outcome.Status, "Conversion Failed, problem with reading input file.");
      // Stops here when nothing was painted, since front() on an empty vector is undefined.
      ASSERT_FALSE(host.Painted.empty());
      EXPECT_EQ(host.Painted.front(), "Reading Obj File");
      EXPECT_EQ(host.Cursors, (std::vector<TCursor>{TCursor::crHourGlass, TCursor::crDefault}));
      if (row.Error) {
        EXPECT_EQ(outcome.Error ? outcome.Error->name() : "no error", std::string(row.Error->name()));
        std::string message = row.Message;
        message.replace(message.find("NAME"), 4, host.Input);
        EXPECT_EQ(outcome.Message, message);
      } else {
        // an emptied input has no line: the verdict alone tells of the failure
        EXPECT_EQ(outcome.Error, nullptr) << outcome.Message;
      }
      if (previousOutput) {
        EXPECT_EQ(ReadFile(host.Output), kPrevious);
      }
      TTexts entries = dir.Entries();
      // The input is gone in the first row but present in the others, as a folder or an empty
      // file. Dropping it from the list lets one comparison cover them and leaves just what the
      // run may have written.
      std::erase(entries, "in.obj");
      EXPECT_EQ(entries, previousOutput ? TTexts{"out.stl"} : TTexts{});
    }
  }
}

#if !defined(_WIN32)  // an address-space limit, in a child process

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// the size of this process's address space
rlim_t AddressSpaceInUse() {
  // The first number in this Linux file is the total size of the process's address space in pages,
  // hence the multiplication by the page size.
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// the run in a child whose address space may grow by headroom bytes, as "ERROR|MESSAGE|STATUS"
std::string RunWithAddressSpaceHeadroom(TRecordingHost& host, rlim_t headroom) {
  // The limit is set in a child process so that it cannot starve the test program itself. The
  // child works on its own copy of the host, so what that records never reaches the caller's
  // object; the report comes back through the pipe, and files are checked on disc.
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("cannot make a pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    ::close(channel[0]);
    // The soft limit is the space in use right now plus the headroom, so what was inherited from
    // the parent does not eat into the allowance. If the limit is refused, the report stays "no
    // limit" and matches no expected row.
    const rlimit limit{AddressSpaceInUse() + headroom, RLIM_INFINITY};
    std::string report = "no limit";
    if (::setrlimit(RLIMIT_AS, &limit) == 0) {
      const TRunOutcome outcome = Convert(host);
      const bool outOfMemory = outcome.Error && *outcome.Error == typeid(EOutOfMemory);
      // a reading failure is told by where the run was when it failed, other outcomes by their status
      const bool readFailed = outcome.Status == kStatusReadFailed;
      // For example, running out while the facets are counted gives "EOutOfMemory|Out of
      // memory|Counting Facets", with the last painted text in place of the general failure
      // status.
      report = std::string(outOfMemory     ? "EOutOfMemory"
                           : outcome.Error ? "another error"
                                           : "no error") +
               "|" + outcome.Message + "|" +
               (!readFailed            ? outcome.Status
                : host.Painted.empty() ? ""
                                       : host.Painted.back());
    }
    // The child leaves through _exit, which runs no destructors or exit handlers. An ordinary
    // return would let its copy of the temporary folder object clean up files that the parent
    // still needs.
    const ssize_t written = ::write(channel[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[256];
  // The parent has closed its own writing end, so read returns 0 once the child is gone; with that
  // end still open the loop would wait forever.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  ::close(channel[0]);
  // Waiting collects the finished child, so repeated runs leave no zombie processes behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

TEST(BadInput, MemoryExhaustedIsOutOfMemoryAndLeavesNoOutput) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  constexpr rlim_t kHeadroom = 64 << 20;
  struct TRow {
    const char* Name;
    std::string Line;
    std::size_t Lines;
    std::string Report;
    std::string Head = "";  // before the lines
  };
  // UTF-16 text is decoded in memory whole; UTF-8 text is read from the file piece by piece
  const std::string utf16Line("v\0 \0001\0 \0002\0 \0003\0 \0004\0 \0005\0 \0006\0 \0007\0\n\0", 32);
  // The headroom is 67108864 bytes. The UTF-16 text of 80 MB exceeds it by itself, while 12000000
  // lines of "v" are just 24 MB, so there it is the tables that do not fit. The last row has the
  // same facets as the one before, but its 1e400 is beyond a double, and that error must win over
  // the lack of memory.
  const std::vector<TRow> rows = {
      {"a UTF-16 input larger than the memory", "\xFF\xFE" + Repeat(utf16Line, 80'000'000 / 32), 1,
       "EOutOfMemory|Out of memory|Reading Obj File"},
      {"a UTF-8 input larger than the memory, its vertices too", "v 1 2 3 4 5 6 7\n", 100'000'000 / 16,
       "EOutOfMemory|Out of memory|Reading 6250000 Vertices"},
      {"vertex tables larger than the memory", "v\n", 12'000'000,
       "EOutOfMemory|Out of memory|Reading 12000000 Vertices"},
      // a facet table that cannot be had fails once the vertices are read, and an
      // error among the vertices comes first
      {"facet tables larger than the memory", "f 1 1 1\n", 8'000'000, "EOutOfMemory|Out of memory|Counting Facets"},
      {"facet tables larger than the memory after a vertex too large", "f 1 1 1\n", 8'000'000,
       "another error|Floating point overflow|Reading 1 Vertices", "v 0 0 1e400\n"},
  };
  for (const TRow& row : rows) {
    TTempDir dir;
    const std::string input = dir.File("in.obj"), output = dir.File("out.stl");
    WriteFile(input, row.Head + Repeat(row.Line, row.Lines));
    // Both passes share one folder to avoid writing the large input twice. The pass without an
    // output has to come first, because the second one leaves its older file in place.
    for (const bool previousOutput : {false, true}) {
      SCOPED_TRACE(std::string(row.Name) + (previousOutput ? ", over an existing output" : ", no existing output"));
      TRecordingHost host;
      host.Input = input;
      host.Output = output;
      if (previousOutput) WriteFile(output, kPrevious);
      EXPECT_EQ(RunWithAddressSpaceHeadroom(host, kHeadroom), row.Report);
      EXPECT_EQ(fs::exists(output), previousOutput);
      if (previousOutput) {
        EXPECT_EQ(ReadFile(output), kPrevious);
      }
      EXPECT_EQ(dir.Entries().size(), previousOutput ? 2u : 1u);
    }
  }
}

TEST(BadInput, AFacetOfAMillionCornersNeedsLittleMemory) {
  // its million triangles are formatted a few thousand at a time, not all at once
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  // At roughly 111 bytes per triangle the ASCII output comes to about 111 MB, so it cannot be held
  // whole within 64 MiB.
  constexpr rlim_t kHeadroom = 64 << 20;
  TTempDir dir;
  const std::string input = dir.File("in.obj");
  // The two comment lines affect the verdict: the same vertices and facet without them end as
  // "probably faulty" in HugeNumbersAndLines, while this test expects a plain "Conversion
  // Complete".
  WriteFile(input, "# a fan\n# of a million corners\n" + std::string(kThreeVertices) + "f" +
                       Repeat(" 1 2 3", 1'000'000 / 3) + " 1\n");
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    TRecordingHost host;
    host.Input = input;
    // The two runs share a folder, so the second gets another name and cannot pass the existence
    // check on the first one's file.
    host.Output = dir.File(binary ? "out.stl" : "out-ascii.stl");
    host.Binary = binary;
    EXPECT_EQ(RunWithAddressSpaceHeadroom(host, kHeadroom), "no error||Conversion Complete");
    EXPECT_TRUE(fs::exists(host.Output));
  }
}

TEST(BadInput, LinesPassedOverNeedLittleMemory) {
  // a line that is no vertex or facet line is read past as it comes, however long
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  constexpr rlim_t kHeadroom = 64 << 20;
  // One copy of such a line, 50331648 bytes, would fit into the headroom, but two would not.
  constexpr std::size_t kLong = 48 << 20;
  struct TRow {
    const char* Name;
    std::string Text;
  };
  // In the third row the line starting with "v" belongs to the comment; taken as a vertex, it
  // would shift the numbering and change the triangle. The last row ends with an empty line, which
  // takes up the final continuation so that the comment stops before the next real line.
  const std::vector<TRow> rows = {
      {"a comment line", "#" + std::string(kLong, 'x') + "\n"},
      {"a texture coordinate line", "vt" + Repeat(" 0.5", kLong / 4) + "\n"},
      {"a comment continued over long lines",
       "# " + std::string(kLong / 2, 'x') + "\\\r\nv " + std::string(kLong / 2, '1') + "\n"},
      {"a comment continued over many short lines", Repeat("# one comment line, continued \\\n", kLong / 32) + "\n"},
  };
  TTempDir dir;
  // Made from the bare triangle without a memory limit, as the reference for the rows below.
  const std::string expected = dir.File("expected.stl");
  {
    TRecordingHost host;
    host.Input = dir.File("triangle.obj");
    host.Output = expected;
    WriteFile(host.Input, Concat({kThreeVertices, "f 1 2 3\n"}));
    ASSERT_EQ(Convert(host).Error, nullptr);
  }
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TRecordingHost host;
    host.Input = dir.File("in.obj");
    host.Output = dir.File("out.stl");
    WriteFile(host.Input, Concat({row.Text, "o triangle\n", kThreeVertices, "f 1 2 3\n"}));
    EXPECT_EQ(RunWithAddressSpaceHeadroom(host, kHeadroom), "no error||Conversion Complete");
    // Equal bytes mean that the long lines left no trace in the result. This needs binary output,
    // since an ASCII file carries its own name in the first line and the two names differ.
    EXPECT_EQ(ReadFile(host.Output), ReadFile(expected));
  }
}

#endif

}  // namespace

#include "ObjLines.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Errors.h"
#include "LargeMemory.h"
#include "MeshTables.h"
#include "ObjReader.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;
using namespace std::string_literals;
namespace fs = std::filesystem;

using TLines = std::vector<std::string>;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";
constexpr std::string_view kEncodingMessage =
    "No mapping for the Unicode character exists in the target multi-byte code page";

std::string Repeat(std::string_view part, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += part;
  return text;
}

// the lines as NextLine takes them, whatever the text's line breaks
TLines LinesOf(std::string_view text) {
  TLines lines;
  while (!text.empty()) lines.emplace_back(NextLine(text));
  return lines;
}

// the lines as the reader walks them
TLines CursorLinesOf(const TLoadedObj& objLines) {
  TLines lines;
  for (TLineCursor cursor = objLines.Lines(); !cursor.AtEnd();) lines.emplace_back(cursor.Next());
  return lines;
}

std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string Concat(std::string_view first, std::string_view second) { return std::string(first) + std::string(second); }

template <class TError, class TAction>
void ExpectError(TAction&& action, std::string_view message) {
  try {
    action();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const TError& error) {
    EXPECT_EQ(error.what(), message);
  }
}

TEST(ObjLines, SplitsDecodedTextIntoLines) {
  struct TRow {
    const char* Name;
    std::string Bytes;
    TLines Lines;
    bool EndsAtZero = false;  // a U+0000 ended the text before the file's end
  };
  const std::vector<TRow> rows = {
      {"CrLfEndsEachLine", "a\r\nb\r\n", {"a", "b"}},
      {"LoneCrEndsALine", "a\rb", {"a", "b"}},
      {"TwoLfsEncloseAnEmptyLine", "a\n\nb", {"a", "", "b"}},
      {"LfThenCrAreTwoBreaks", "a\n\rb", {"a", "", "b"}},
      {"CrThenCrLfAreTwoBreaks", "a\r\r\nb", {"a", "", "b"}},
      {"LfThenCrLfAreTwoBreaks", "a\n\r\nb\r\n", {"a", "", "b"}},
      {"CrLfAloneIsOneEmptyLine", "\r\n", {""}},
      {"TextWithoutBreakIsOneLine", "a", {"a"}},
      {"EmptyTextHasNoLines", "", {}},
      {"BlanksAndControlsStayInTheLine", " \tv 1\f\x01 \r\n", {" \tv 1\f\x01 "}},
      {"BackslashDoesNotJoinLines", "v 1 \\\n2 3", {"v 1 \\", "2 3"}},
      {"NulEndsTheText", "v 1 2 3\0v 4 5 6"s, {"v 1 2 3"}, true},
      {"NulAfterABreakAddsNoLine", "a\n\0b\n"s, {"a"}, true},
      {"NulFirstGivesNoLines", "\0v 1 2 3"s, {}, true},
      {"BytesWithoutMarkAreTheText", "# \xFF\xE9\x80", {"# \xFF\xE9\x80"}},
      {"Utf8MarkIsNotText", Concat(kUtf8Mark, "v 1 2 3\r\nf 1 2 3"), {"v 1 2 3", "f 1 2 3"}},
      {"Utf8MarkAloneGivesNoLines", std::string(kUtf8Mark), {}},
      {"Utf8KeepsItsBytes", Concat(kUtf8Mark, "o caf\xC3\xA9\n"), {"o caf\xC3\xA9"}},
      // the first and last sequences of each length and around the surrogates
      {"Utf8EdgesOfTheValidRanges",
       Concat(kUtf8Mark,
              "\xC2\x80\xDF\xBF\n\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\n"
              "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"),
       {"\xC2\x80\xDF\xBF", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"}},
      {"Utf8NulEndsTheText", Concat(kUtf8Mark, "a\r\n\0b"s), {"a"}, true},
      // a file joined to the end of another brings its mark to the start of a line
      {"Utf8MarkAtTheStartOfALaterLineIsNotText",
       Concat("v 1 2 3\n", Concat(kUtf8Mark, "v 4 5 6\r\n")),
       {"v 1 2 3", "v 4 5 6"}},
      {"Utf8MarkAfterTheFilesOwnIsNotText", Concat(kUtf8Mark, Concat(kUtf8Mark, "v 1 2 3")), {"v 1 2 3"}},
      {"Utf8MarkAloneOnTheLastLineLeavesItEmpty", Concat("a\r", kUtf8Mark), {"a", ""}},
      {"Utf8MarkInsideALineStays",
       Concat(" ", Concat(kUtf8Mark, "v 1 2 3\n")),
       {Concat(" ", Concat(kUtf8Mark, "v 1 2 3"))}},
      {"Utf8MarkCutShortStays", "a\n\xEF\xBB", {"a", "\xEF\xBB"}},
      {"Utf16LittleEndian",
       Concat(kLittleEndianMark, Utf16(u"v 1 2 3\r\no caf\u00E9\u4E2D\r", false)),
       {"v 1 2 3", "o caf??"}},
      {"Utf16BigEndian",
       Concat(kBigEndianMark, Utf16(u"v 1 2 3\r\no caf\u00E9\u4E2D\r", true)),
       {"v 1 2 3", "o caf??"}},
      {"Utf16LastOddByteIgnored", Concat(kLittleEndianMark, "a\0b"s), {"a"}},
      {"Utf16MarkAloneGivesNoLines", std::string(kLittleEndianMark), {}},
      {"Utf16NulEndsTheText", Concat(kBigEndianMark, Utf16(u"a\nb\0c"s, true)), {"a", "b"}, true},
      {"MarkWithZeroCharacterGivesNoLines", "\xFF\xFE\0\0v 1 2 3"s, {}, true},
      {"Utf16LittleEndianWithoutMarkIsOneLetter", Utf16(u"v 1 2 3", false), {"v"}, true},
      {"Utf16BigEndianWithoutMarkGivesNoLines", Utf16(u"v 1 2 3", true), {}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // read in pieces from a file, and held in memory when read through a pipe
    for (const TLoadedObj& lines : {LoadObj(row.Bytes), LoadObjThroughPipe(row.Bytes)}) {
      EXPECT_EQ(CursorLinesOf(lines), row.Lines);
      EXPECT_EQ(lines.Counts.Lines, static_cast<std::int64_t>(row.Lines.size()));
      EXPECT_EQ(lines.Counts.EndsAtZero, row.EndsAtZero);
    }
  }
}

TEST(ObjLines, EveryBreakFoundWhereverItFallsInABlock) {
  // breaks are looked for sixteen bytes at a time: put each kind at every place in a
  // block, a CR LF pair across the edge of two blocks too
  struct TRow {
    const char* Name;
    std::string_view Break;
    TLines After;  // the lines it ends, after the line of x
  };
  const std::vector<TRow> rows = {
      {"Lf", "\n", {}},       {"Cr", "\r", {}},       {"CrLf", "\r\n", {}},
      {"LfCr", "\n\r", {""}}, {"CrCr", "\r\r", {""}}, {"CrCrLf", "\r\r\n", {""}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    std::string text;
    TLines expected;
    for (int length = 0; length < 40; ++length) {
      text += std::string(static_cast<std::size_t>(length), 'x') + std::string(row.Break);
      expected.push_back(std::string(static_cast<std::size_t>(length), 'x'));
      expected.insert(expected.end(), row.After.begin(), row.After.end());
    }
    const TLoadedObj lines = LoadObj(text);
    EXPECT_EQ(LinesOf(text), expected);
    EXPECT_EQ(CursorLinesOf(lines), expected);
    EXPECT_EQ(lines.Counts.Lines, static_cast<std::int64_t>(expected.size()));
  }
}

TEST(ObjLines, Utf16CharacterOutsideAsciiIsOneQuestionMark) {
  struct TRow {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<TRow> rows = {
      {"PairLittleEndian", Concat(kLittleEndianMark, Utf16(u"o \U0001F600x", false))},
      {"PairBigEndian", Concat(kBigEndianMark, Utf16(u"o \U0001F600x", true))},
      {"LoneSurrogate", Concat(kLittleEndianMark, Utf16(u"o \xD800x", false))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(CursorLinesOf(LoadObj(row.Bytes)), TLines{"o ?x"});
  }
}

TEST(ObjLines, RefusesBytesThatBreakTheirMark) {
  struct TRow {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<TRow> rows = {
      {"OneByteAfterLittleEndianMark", Concat(kLittleEndianMark, "v")},
      {"OneByteAfterBigEndianMark", Concat(kBigEndianMark, "v")},
      {"Utf8StrayFF", Concat(kUtf8Mark, "v 1 2 3\r\n\xFF")},
      {"Utf8LoneContinuationByte", Concat(kUtf8Mark, "\x80")},
      {"Utf8OverLongTwoBytes", Concat(kUtf8Mark, "\xC0\xAF")},
      {"Utf8OverLongThreeBytes", Concat(kUtf8Mark, "\xE0\x80\xAF")},
      {"Utf8OverLongFourBytes", Concat(kUtf8Mark, "\xF0\x8F\xBF\xBF")},
      {"Utf8Surrogate", Concat(kUtf8Mark, "\xED\xA0\x80")},
      {"Utf8BeyondU10FFFF", Concat(kUtf8Mark, "\xF4\x90\x80\x80")},
      {"Utf8MissingContinuation", Concat(kUtf8Mark, "\xE2\x28\xA1")},
      {"Utf8CutShortAtTheEnd", Concat(kUtf8Mark, "a\xE2\x82")},
      {"Utf8InvalidAfterNul", Concat(kUtf8Mark, "v 1 2 3\0\xFF"s)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    ExpectError<EEncodingError>([&] { LoadObj(row.Bytes); }, kEncodingMessage);
    ExpectError<EEncodingError>([&] { LoadObjThroughPipe(row.Bytes); }, kEncodingMessage);
  }
}

TEST(ObjLines, NextLineTakesOneLineAndItsBreak) {
  struct TRow {
    const char* Name;
    std::string_view Text;
    std::string_view Line;
    std::string_view Rest;
  };
  const std::vector<TRow> rows = {
      {"CrLfIsOneBreak", "a\r\nb", "a", "b"},
      // a CR right after an LF starts the next break
      {"LfCrLeavesTheCr", "a\n\rb", "a", "\rb"},
      {"CrCrLeavesTheSecond", "\r\r\n", "", "\r\n"},
      {"LastLineWithoutBreak", "ab", "ab", ""},
      {"BreakAtTheEnd", "ab\r", "ab", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::string_view rest = row.Text;
    EXPECT_EQ(NextLine(rest), row.Line);
    EXPECT_EQ(rest, row.Rest);
  }
}

TEST(ObjLines, NormalizeLineTrimsOnlyBlanksAndControls) {
  struct TRow {
    const char* Name;
    std::string_view Line;
    std::string_view Normalized;
  };
  const std::vector<TRow> rows = {
      {"TabsAndSpacesAroundKeepCase", "\t  V 1 2 3\t", "V 1 2 3"},
      {"OnlyBlanksBecomeEmpty", " \t \t ", ""},
      {"EmptyStaysEmpty", "", ""},
      {"ControlCharactersAtTheEnds", "\x01\x0B\x0C\x1F f 1 2 3\x1F\x0D", "f 1 2 3"},
      {"BlanksInsideStay", " f 1\t 2  3 ", "f 1\t 2  3"},
      {"DeleteIsNotBlank", "\x7Fv\x7F", "\x7Fv\x7F"},
      {"BytesAboveAsciiAreNotBlank", "\xA0\xC2\xA0v 1\xC2\xA0\xFF", "\xA0\xC2\xA0v 1\xC2\xA0\xFF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string_view normalized = NormalizeLine(row.Line);
    EXPECT_EQ(normalized, row.Normalized);
    // a view into the line itself, not a copy
    if (!normalized.empty()) {
      EXPECT_GE(normalized.data(), row.Line.data());
      EXPECT_LE(normalized.data() + normalized.size(), row.Line.data() + row.Line.size());
    }
  }
}

TEST(ObjLines, ContinuedLinesPassedOverAreNotJoinedWhole) {
  // once the start of a joined line shows it passed over, the lines that continue it
  // are read past: the joined text keeps no more than that start
  struct TRow {
    const char* Name;
    std::string Start;     // the first lines
    std::string Repeated;  // a line that continues it, many times over
  };
  const std::vector<TRow> rows = {
      {"Comment", "", "# one comment, continued \\\n"},
      {"TextureCoordinates", "vt 0.5 \\\n", "0.5 0.5 \\\n"},
      {"KindToldOnTheSecondLine", " \\\r\n", "g group \\\r\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // the vertex line after the last backslash is the joined line's end
    const std::string text = row.Start + Repeat(row.Repeated, 100'000) + "v 9 9 9\nv 1 2 3\n";
    for (const TLoadedObj& lines : {LoadObj(text), LoadObjThroughPipe(text)}) {
      TLineCursor cursor = lines.Lines();
      std::string joined;
      std::vector<TLineKind> kinds;
      std::vector<std::int64_t> ends;
      const std::int64_t count = ForEachObjLine(cursor, joined, [&](const TObjLine& line) {
        kinds.push_back(line.Kind);
        ends.push_back(line.End);
      });
      EXPECT_EQ(kinds, (std::vector{TLineKind::Other, TLineKind::Vertex}));
      EXPECT_EQ(ends, (std::vector{lines.Counts.TextEnd - 8, lines.Counts.TextEnd}));
      EXPECT_EQ(count, lines.Counts.Lines);
      EXPECT_LE(joined.capacity(), kReadPieceSize);
    }
  }
}

// The vertices and facets that ReadObjMesh reads from lines, as text to compare.
std::string MeshText(const TLoadedObj& lines) {
  TRecordingHost host;
  TMeshTables mesh;
  ReadObjMesh(lines.Text, lines.Counts, mesh, host);
  std::string text;
  for (std::int64_t k = 1; k < mesh.VertexLength(); ++k) {
    const vector3D& vertex = mesh.Vertex(k);
    text += "v";
    for (const double coordinate : {vertex.x, vertex.y, vertex.z}) {
      char number[32];
      text += ' ';
      text.append(number, std::to_chars(number, number + sizeof number, coordinate).ptr);
    }
    text += '\n';
  }
  for (std::int64_t k = 0; k < mesh.FacetLength(); ++k) {
    text += "f";
    for (const std::int32_t corner : mesh.Facet(k)) text += " " + std::to_string(corner);
    text += "\n";
  }
  return text;
}

// Checks that loading bytes from a file, which is read in pieces and checked as
// it is walked, gives what the same bytes held in memory give: the text's size,
// its lines, the counts of its OBJ lines, and the mesh read.
void ExpectReadInPiecesAsHeld(const std::string& bytes) {
  const TLoadedObj loaded = LoadObj(bytes);
  const TLoadedObj held = LoadObjThroughPipe(bytes);
  EXPECT_EQ(loaded.Counts.TextEnd, held.Counts.TextEnd);
  EXPECT_EQ(loaded.Counts.Lines, held.Counts.Lines);
  EXPECT_EQ(loaded.Counts.Lines, static_cast<std::int64_t>(CursorLinesOf(loaded).size()));
  EXPECT_EQ(CursorLinesOf(loaded), CursorLinesOf(held));
  for (auto range : {&TObjCounts::VertexLines, &TObjCounts::FacetLines}) {
    for (auto place : {&TLineRange::Begin, &TLineRange::End}) {
      const TLinePlace& a = loaded.Counts.*range.*place;
      const TLinePlace& b = held.Counts.*range.*place;
      EXPECT_EQ((std::array{a.Offset, a.Vertices, a.Facets, a.Corners}),
                (std::array{b.Offset, b.Vertices, b.Facets, b.Corners}));
    }
  }
  EXPECT_EQ(MeshText(loaded), MeshText(held));
  const TWarningCount& marks = loaded.Counts.Elements[TWarningKind::ByteOrderMark];
  const TWarningCount& heldMarks = held.Counts.Elements[TWarningKind::ByteOrderMark];
  EXPECT_EQ((std::array{marks.Count, marks.FirstLine}), (std::array{heldMarks.Count, heldMarks.FirstLine}));
}

TEST(ObjLines, LoadReadsAFileAsItsBytesHeldInMemory) {
  struct TRow {
    const char* Name;
    std::string Bytes;
  };
  std::string large;
  // past the size from which blocks come from the system directly
  for (int i = 0; large.size() < kLargeBlockSize + 300 * 1024; ++i) large += "v " + std::to_string(i) + " 0 0\r\n";
  const std::vector<TRow> rows = {
      {"EmptyFile", ""},
      {"Utf8WithMark", Concat(kUtf8Mark, "v 1 2 3\r\nf 1 2 3\n# caf\xC3\xA9")},
      {"Utf16WithMark", Concat(kLittleEndianMark, Utf16(u"v 1 2 3\r\n# caf\u00E9", false))},
      {"NulInside", "v 1 2 3\n\0v 4 5 6\n"s},
      {"LargerThanOneRead", large},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    ExpectReadInPiecesAsHeld(row.Bytes);
  }
}

TEST(ObjLines, LoadWalksLinesAcrossPieces) {
  // a file whose text is its bytes is read piece by piece: what straddles two pieces must come out whole
  constexpr std::size_t kPiece = kReadPieceSize;
  const std::string filler(kPiece - 3, 'x');
  const std::string longLine(2 * kPiece + 100, '7');
  const std::string first = "v 1 2 3\n";
  const std::string last = "f 1 1 1\n";
  // head, then x up to length bytes
  auto fill = [](std::string_view head, std::size_t length) {
    std::string line(head);
    line.resize(length, 'x');
    return line;
  };
  struct TRow {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<TRow> rows = {
      {"CrLfAcrossPieces", "v " + filler + "\r\nf 1 2 3\r\n"},
      {"LoneCrAtTheEndOfAPiece", "v " + filler + "\rf 1 2 3\n"},
      {"LfCrAcrossPieces", "v " + std::string(kPiece - 2, 'x') + "\n\rf 1 2 3\n"},
      {"LineLongerThanTwoPieces", "v 1 2 3\nf " + longLine + "\nf 1 1 1\n"},
      {"NulInALaterPiece", "v " + filler + "\nv 1 2 3\n\0v 4 5 6\n"s},
      {"Utf8CharacterAcrossPieces", Concat(kUtf8Mark, "# " + std::string(kPiece - 4, 'x') + "\xE2\x82\xAC\nv 1 2 3\n")},
      {"Utf8MarkAcrossPieces", "v " + std::string(kPiece - 4, 'x') + "\n" + Concat(kUtf8Mark, "v 4 5 6\n") + last},
      {"Utf8MarkAcrossPiecesAfterTheFilesOwn",
       Concat(kUtf8Mark, "# " + std::string(kPiece - 5, 'x') + "\n" + Concat(kUtf8Mark, "v 4 5 6\n") + last)},
      {"Utf8MarkAfterALineLongerThanAPiece",
       first + fill("#", 2 * kPiece) + "\n" + Concat(kUtf8Mark, "v 4 5 6\n") + last},
      {"Utf8MarkOnALineThatContinuesAVertex",
       first + "v 4 \\\n" + Concat(kUtf8Mark, fill("5 6 ", kPiece)) + "\n" + last},
      {"Utf8AfterTheTextStillChecked", Concat(kUtf8Mark, "v 1 2 3\n\0" + std::string(kPiece, 'y') + "\xC3\xA9")},
      // a line longer than a piece is read past when its start shows it passed over,
      // and held whole when not; the pieces of such a line begin at its start (here
      // at offset 8, after the first line), and its end may fall anywhere in them
      {"CommentEndsInCrLfAcrossPieces", first + fill("#", 2 * kPiece - 1) + "\r\n" + last},
      {"CommentEndsInLoneCrAtAPieceEnd", first + fill("#", 2 * kPiece - 1) + "\r" + last},
      {"CommentEndsInLfCrAcrossPieces", first + fill("#", 2 * kPiece - 1) + "\n\r" + last},
      {"CommentEndsAtAPieceEnd", first + fill("#", 2 * kPiece) + "\n" + last},
      {"BackslashAtAPieceEndBlanksInTheNext", first + fill("#", 2 * kPiece - 1) + "\\ \t\r\nf 9 9 9\n" + last},
      {"BackslashThenAPieceOfBlanks",
       first + fill("#", kPiece + 10) + "\\" + std::string(kPiece + 5, ' ') + "\nf 9 9 9\n" + last},
      {"BackslashThenBlanksThenText", first + fill("#", 2 * kPiece - 1) + "\\ \tx\n" + last},
      {"BackslashesOnlyInsideTheLine", first + fill("#\\", kPiece - 1) + "\\" + fill("\\", kPiece) + "\n" + last},
      // a long line that begins with v is the rest of a comment
      {"CommentContinuedOverLongLines",
       first + fill("#", 2 * kPiece) + "\\\n" + fill("v 1 2 3 ", 2 * kPiece) + "\\\r\nv 9 9 9\n" + last},
      {"CommentContinuedFromAShortLine", first + "# \\\n" + fill("v 1 2 3 ", 2 * kPiece) + "\n" + last},
      {"KindToldOnTheSecondLine", first + " \\\n" + fill("g ", 2 * kPiece) + "\\\nv 9 9 9\n" + last},
      {"TextureCoordinates", first + "vt" + Repeat(" 0.5", kPiece / 2) + "\n" + last},
      // more than 1 MB of vertex lines: their pass is split at the first line after the comment
      {"VerticesAroundAComment",
       Repeat("v 1 2 3\n", 70'000) + fill("#", 2 * kPiece + 7) + "\n" + Repeat("v 4 5 6\n", 70'000) + last},
      {"LineEndsAtANul", first + fill("#", 2 * kPiece - 1) + "\0"s + last},
      {"Utf8CharacterAcrossPiecesInAComment",
       Concat(kUtf8Mark, first + fill("#", kPiece - 1) + "\xE2\x82\xAC" + fill("", kPiece) + "\n" + last)},
      {"Utf8CharacterAcrossPiecesAfterABackslash",
       Concat(kUtf8Mark, first + fill("#", kPiece - 2) + "\\\xE2\x82\xAC\\\nf 9 9 9\n" + last)},
      // held whole: vertex lines, and lines whose first piece does not show their kind
      {"VertexContinuedOverALongLine", first + "v 1 \\\n" + std::string(2 * kPiece, ' ') + "2 3\n" + last},
      {"BlanksLongerThanAPieceBeforeAVertex", first + std::string(2 * kPiece, ' ') + "v 4 5 6\n" + last},
      {"KeywordThenBackslashThenBlanks", first + "v\\" + std::string(2 * kPiece, ' ') + "\n4 5 6\n" + last},
      {"KeywordThenControlCharacters", first + "v" + std::string(2 * kPiece, '\x01') + "\n" + last},
      {"KeywordThenControlCharactersThenText", first + "f" + std::string(2 * kPiece, '\x01') + "1 2 3\n" + last},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    ExpectReadInPiecesAsHeld(row.Bytes);
  }
}

// A file of exactly size bytes: prefix, lines of filler, before, then after from
// the middle byte (size / 2) on, then lines of facets. A file of 2 MB or more is
// scanned in two halves split at its middle.
std::string AroundTheMiddle(std::size_t size, std::string_view prefix, std::string_view before,
                            std::string_view after) {
  std::string bytes(prefix);
  while (bytes.size() < size / 2 - before.size()) bytes += "v 1.5 2.5 3.5\n";
  bytes.resize(size / 2 - before.size());
  bytes += before;
  bytes += after;
  while (bytes.size() < size) bytes += "f 1 2 3\r\n";
  bytes.resize(size);
  return bytes;
}

TEST(ObjLines, LoadScansLargeFilesInHalves) {
  constexpr std::size_t kSize = 4 << 20;
  struct TRow {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<TRow> rows = {
      {"CrLfAcrossTheMiddle", AroundTheMiddle(kSize, "", "\r", "\nv 1 1 1\n")},
      {"LoneCrBeforeTheMiddle", AroundTheMiddle(kSize, "", "\r", "v 1 1 1\n")},
      {"LfAtTheMiddle", AroundTheMiddle(kSize, "", "", "\n\rv 1 1 1\n")},
      {"NulInTheFirstHalf", AroundTheMiddle(kSize, "v 1 2 3\n\0"s, "", "\n")},
      {"NulInTheSecondHalf", AroundTheMiddle(kSize, "", "", "v 1 2 3\n\0\xFF\xFF"s)},
      {"NulAtTheMiddle", AroundTheMiddle(kSize, "", "", "\0v 1 2 3\n"s)},
      {"NulJustBeforeTheMiddle", AroundTheMiddle(kSize, "", "\0"s, "v 1 2 3\n")},
      {"Utf8CharacterAcrossTheMiddle", AroundTheMiddle(kSize, kUtf8Mark, "\xE2", "\x82\xAC\n")},
      {"Utf8CharacterOfFourBytesAcrossTheMiddle", AroundTheMiddle(kSize, kUtf8Mark, "\xF0", "\x9F\x98\x80\n")},
      {"Utf8CharacterEndingAtTheMiddle", AroundTheMiddle(kSize, kUtf8Mark, "\xF0\x9F\x98\x80", "\n")},
      {"Utf8NulInTheFirstHalf", AroundTheMiddle(kSize, Concat(kUtf8Mark, "v\n\0"s), "", "\xC3\xA9\n")},
      {"Utf8MarkAcrossTheMiddle", AroundTheMiddle(kSize, "", "\n\xEF", "\xBB\xBFv 1 1 1\n")},
      {"Utf8MarkStartingTheSecondHalf", AroundTheMiddle(kSize, "", "\n", Concat("v 9 9 9\n", kUtf8Mark) + "v 1 1 1\n")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    ExpectReadInPiecesAsHeld(row.Bytes);
  }
}

TEST(ObjLines, ReadingAFileThatChangedIsAnError) {
  struct TRow {
    const char* Name;
    std::function<void(const std::string&)> Change;
  };
  const std::string content = Repeat("v 1 2 3\n", 100'000) + Repeat("f 1 2 3\n", 100'000);
  const std::vector<TRow> rows = {
      {"Appended", [](const std::string& name) { std::ofstream(name, std::ios::app) << "f 1 2 3\n"; }},
      {"Shortened", [&](const std::string& name) { fs::resize_file(name, content.size() / 2); }},
      {"RewrittenInPlace",
       [&](const std::string& name) {
         const auto modified = fs::last_write_time(name);
         WriteFile(name, Repeat("v 9 9 9\n", 100'000) + Repeat("f 3 2 1\n", 100'000));
         // another time of change, also where the clock moves too slowly to give one
         fs::last_write_time(name, modified - std::chrono::hours(1));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    const std::string name = dir.File("changing.obj");
    WriteFile(name, content);
    const TLoadedObj loaded = LoadAndCount(name);
    row.Change(name);
    TRecordingHost host;
    TMeshTables mesh;
    ExpectError<EFOpenError>([&] { ReadObjMesh(loaded.Text, loaded.Counts, mesh, host); },
                             "Cannot read file \"" + name + "\". The file changed while it was being converted");
  }
}

#if !defined(_WIN32)  // a FIFO
TEST(ObjLines, LoadReadsAPipeWhole) {
  TTempDir dir;
  const std::string name = dir.File("pipe.obj");
  ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  // a pipe has no size to go by: the text outgrows the first block several times,
  // and past the size from which blocks come from the system directly
  std::string content;
  for (int i = 0; content.size() < kLargeBlockSize + 300 * 1024; ++i) content += "f " + std::to_string(i) + " 2 3\n";
  // a load that stops early must fail the test, not end the process
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    const int pipe = ::open(name.c_str(), O_WRONLY);
    for (std::size_t at = 0; pipe >= 0 && at < content.size();) {
      const ssize_t written = ::write(pipe, content.data() + at, content.size() - at);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    if (pipe >= 0) ::close(pipe);
  });
  TLines lines;
  std::int64_t lineCount = -1;
  try {
    const TLoadedObj loaded = LoadAndCount(name);
    lines = CursorLinesOf(loaded);
    lineCount = loaded.Counts.Lines;
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
    // a writer still waiting for a reader goes on and finds the pipe closed
    const int unblock = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
  }
  writer.join();
  EXPECT_EQ(lines, LinesOf(content));
  EXPECT_EQ(lineCount, static_cast<std::int64_t>(LinesOf(content).size()));
}
#endif

TEST(ObjLines, LoadReadsToTheEndWhateverSizeTheSystemGives) {
  // the files of /proc have the size 0 and yet a content
  const std::string name = "/proc/self/comm";
  std::ifstream file(name, std::ios::binary);
  if (!file) GTEST_SKIP() << name << " cannot be read here";
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(content.empty());
  const TLoadedObj loaded = LoadAndCount(name);
  EXPECT_EQ(CursorLinesOf(loaded), LinesOf(content));
  EXPECT_EQ(loaded.Counts.Lines, 1);
}

#if !defined(_WIN32)  // the files of /sys
TEST(ObjLines, AFileThatHoldsLessThanTheSizeTheSystemReportsIsNotSaidToHaveChanged) {
  // the files of /sys report a size of a page, and hold a line or two
  std::string name;
  std::uintmax_t reported = 0;
  for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                                "/sys/kernel/mm/transparent_hugepage/defrag", "/sys/block/loop0/queue/scheduler"}) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(candidate, error);
    std::ifstream file(candidate, std::ios::binary);
    if (error || size == 0 || !file) continue;
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (content.size() >= size) continue;
    name = candidate;
    reported = size;
    break;
  }
  if (name.empty()) GTEST_SKIP() << "no file here holds less than its size";
  ExpectError<EFOpenError>([&] { LoadAndCount(name); },
                           "Cannot read file \"" + name + "\". The file's size is not what the system reports (" +
                               std::to_string(reported) + " bytes), so it cannot be read safely");
}
#endif

TEST(ObjLines, LoadRefusesBadEncoding) {
  const std::string later(kReadPieceSize + 10, 'x');
  struct TRow {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<TRow> rows = {
      {"BadByte", Concat(kUtf8Mark, "v 1 2 3\n\xFF\n")},
      {"BadByteInALaterPiece", Concat(kUtf8Mark, "v 1 2 3\n" + later + "\xFF\n")},
      {"BadByteAfterTheText", Concat(kUtf8Mark, "v 1 2 3\n\0"s + later + "\xC0\xAF")},
      {"SequenceCutByTheEnd", Concat(kUtf8Mark, "v 1 2 3\n" + later + "\xE2\x82")},
      // a line passed over is read past, and its bytes checked all the same
      {"BadByteInALongComment", Concat(kUtf8Mark, "v 1 2 3\n#" + later + later + "\xFF" + later + "\n")},
      {"SequenceCutAtAPieceEndInALongComment",
       Concat(kUtf8Mark, "v 1 2 3\n#" + std::string(kReadPieceSize - 3, 'x') + "\xE2\x82x" + later + "\n")},
      {"OneByteAfterUtf16Mark", "\xFF\xFE\x76"},
      // files of 2 MB and more are scanned in two halves: a fault in either counts
      {"BadByteInTheSecondHalfAfterATextEndedInTheFirst",
       AroundTheMiddle(4 << 20, Concat(kUtf8Mark, "v\n\0"s), "", "\xED\xA0\x80")},
      {"BadByteInTheFirstHalf", AroundTheMiddle(4 << 20, Concat(kUtf8Mark, "v\n\xFE"), "", "\n")},
      {"SequenceCutAtTheMiddle", AroundTheMiddle(4 << 20, kUtf8Mark, "\xE2\x82", "\n")},
      {"FourContinuationBytesAtTheMiddle", AroundTheMiddle(4 << 20, kUtf8Mark, "", "\x80\x80\x80\x80")},
  };
  TTempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string name = dir.File(std::string(row.Name) + ".obj");
    WriteFile(name, row.Bytes);
    ExpectError<EEncodingError>([&] { LoadAndCount(name); }, kEncodingMessage);
  }
}

TEST(ObjLines, LoadNamesTheFileAndTheReason) {
  TTempDir dir;
  const std::string missing = dir.File("missing.obj");
  ExpectError<EFOpenError>([&] { LoadAndCount(missing); },
                           "Cannot open file \"" + missing + "\". No such file or directory");

  ExpectError<EFOpenError>([&] { LoadAndCount(dir.Path().string()); },
                           "Cannot open file \"" + dir.Path().string() + "\". Is a directory");

  // nothing is created: the name is only opened for reading
  const std::string relative = "meshbridge-no-such-input-7f3a.obj";
  ASSERT_FALSE(fs::exists(relative));
  ExpectError<EFOpenError>(
      [&] { LoadAndCount(relative); },
      "Cannot open file \"" + (fs::current_path() / relative).string() + "\". No such file or directory");
}

#if !defined(_WIN32)  // permission bits that bind the owner
TEST(ObjLines, LoadReportsAnUnreadableFile) {
  TTempDir dir;
  fs::permissions(dir.Path(), fs::perms::all);
  const std::string name = dir.File("locked.obj");
  WriteFile(name, "v 1 2 3\n");
  ASSERT_EQ(::chmod(name.c_str(), 0), 0);
  EXPECT_TRUE(AsUnprivilegedUser([&] {
    try {
      LoadAndCount(name);
      return false;
    } catch (const EFOpenError& error) {
      return std::string(error.what()) == "Cannot open file \"" + name + "\". Permission denied";
    }
  }));
}
#endif

TEST(ObjLines, FileExistsOnlyForFiles) {
  TTempDir dir;
  const std::string file = dir.File("a.obj");
  WriteFile(file, "v 1 2 3\n");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.File("gone.obj")));
  EXPECT_FALSE(FileExists(Utf8(dir.Path())));
  EXPECT_FALSE(FileExists(""));
#if defined(_WIN32)
  EXPECT_FALSE(FileExists("NUL"));
#else
  EXPECT_FALSE(FileExists("/dev/null"));
#endif
  if (CanMakeSymbolicLinks()) {
    fs::create_symlink(PathOf(file), dir.Path() / "link.obj");
    fs::create_symlink(PathOf(dir.File("gone.obj")), dir.Path() / "dangling.obj");
    EXPECT_TRUE(FileExists(dir.File("link.obj")));
    EXPECT_FALSE(FileExists(dir.File("dangling.obj")));
  }
}

}  // namespace

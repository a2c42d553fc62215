/*
 * Pins down the ASCII STL writer byte by byte, from OBJ text turned into a mesh to the file read
 * back out of a temporary folder. A recording host collects the status texts, which tell whether a
 * failure came while the text was being built or while it was being saved. Where an older file
 * stands in the way, a failed write must leave both that file and the folder's listing as they
 * were.
 */
#include "AsciiStl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Errors.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;

TEST(AsciiStl, TrianglesLineByLine) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("part.stl");
  // a quad split in two, then a triangle whose normal has a negative zero
  const auto mesh = MeshFromObj(R"(v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 -1 0
v 0.5 0.25 -2.5e-7
f 1 2 3 4
f 1 5 2
f 6 6 6
)");
  // The quad gives triangles 1 2 3 and 1 3 4, and the other two facets give one each, so 2 + 1 + 1
  // = 4. Facet 1 5 2 yields -1*0 - 0*0 = -0 for the normal's x, which must print as 0. Facet 6 6 6
  // has no area, and its normal is written as 0 0 0 instead of being divided by a zero length.
  EXPECT_EQ(WriteAsciiStl(mesh, name, host), 4);
  EXPECT_EQ(ReadFile(name),
            "solid part.stl\r\n"
            " facet normal 0 0 1\r\n"
            "  outer loop\r\n"
            "   vertex 0 0 0 \r\n"
            "   vertex 1 0 0 \r\n"
            "   vertex 1 1 0 \r\n"
            "  endloop\r\n"
            " endfacet\r\n"
            " facet normal 0 0 1\r\n"
            "  outer loop\r\n"
            "   vertex 0 0 0 \r\n"
            "   vertex 1 1 0 \r\n"
            "   vertex 0 1 0 \r\n"
            "  endloop\r\n"
            " endfacet\r\n"
            " facet normal 0 0 1\r\n"
            "  outer loop\r\n"
            "   vertex 0 0 0 \r\n"
            "   vertex 0 -1 0 \r\n"
            "   vertex 1 0 0 \r\n"
            "  endloop\r\n"
            " endfacet\r\n"
            " facet normal 0 0 0\r\n"
            "  outer loop\r\n"
            "   vertex 0.5 0.25 -2.5E-7 \r\n"
            "   vertex 0.5 0.25 -2.5E-7 \r\n"
            "   vertex 0.5 0.25 -2.5E-7 \r\n"
            "  endloop\r\n"
            " endfacet\r\n"
            "endsolid\r\n");
  EXPECT_EQ(host.Painted,
            (std::vector<std::string>{"Creating Ascii STL File in memory", "Saving Ascii STL File to Disc"}));
}

TEST(AsciiStl, MeshWithoutTrianglesIsTwoLines) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("empty");
  // A facet with two corners spans no triangle, so the count is 0, yet a file with its first and
  // last line is still written.
  EXPECT_EQ(WriteAsciiStl(MeshFromObj("v 1 2 3\nf 1 1\n"), name, host), 0);
  EXPECT_EQ(ReadFile(name), "solid empty\r\nendsolid\r\n");
}

TEST(AsciiStl, HeaderNameIsTheNamePartInWindows1252) {
  struct TRow {
    const char* Name;
    std::string OutputName;
    std::string HeaderName;
  };
  // A character that decodes but has no Windows-1252 code costs one question mark, while malformed
  // UTF-8 costs one per byte: the over-long form, surrogate and too-large value take 2 + 3 + 4 = 9
  // bytes and give nine.
  const TRow rows[] = {
    {"folders dropped", "/home/user/models/part.stl", "part.stl"},
    {"no folder", "part", "part"},
    {"relative folder", "out/part.stl", "part.stl"},
#if defined(_WIN32)
    {"backslash and colon end folders", "D:\\models\\part.stl", "part.stl"},
    {"a drive's current folder", "D:part.stl", "part.stl"},
#else
    {"backslash and colon are ordinary", "D:\\models\\part.stl", "D:\\models\\part.stl"},
#endif
    {"Latin-1 letter", "na\xC3\xAFve.stl", "na\xEFve.stl"},
    {"euro sign from the 0x80 row", "\xE2\x82\xAC.stl", "\x80.stl"},
    {"characters the code page lacks", "\xE6\x97\xA5\xE6\x9C\xAC.stl", "??.stl"},
    {"line break would split the line", "a\nb\r.stl", "a?b?.stl"},
    {"malformed UTF-8", "x\xFF\xC3.stl", "x??.stl"},
    {"over-long form, surrogate and past U+10FFFF, a byte each", "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80.stl",
     "?????????.stl"},
    {"four-byte character", "\xF0\x9F\x99\x82.stl", "?.stl"},
    {"ends in a slash", "folder/", ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(AsciiHeaderName(row.OutputName), row.HeaderName);
  }
}

TEST(AsciiStl, FileIsSavedUnderTheNameItself) {
  TTempDir dir;
  TRecordingHost host;
  // The three bytes are one character, shown as a single question mark in the header, while the
  // file must still be found under the unchanged UTF-8 name.
  const std::string name = dir.File("\xE6\x97\xA5.stl");
  WriteAsciiStl(MeshFromObj(""), name, host);
  EXPECT_EQ(ReadFile(name), "solid ?.stl\r\nendsolid\r\n");
}

TEST(AsciiStl, ErrorsLeaveNoFileAndKeepTheOldOne) {
  struct TRow {
    const char* Name;
    const char* Obj;
    std::string Message;
    std::string Status;
  };
  // In the first row facet 1 is good and facet 2 fails at its last corner, so the error comes
  // after usable triangles. In the second the cross product is 1.44e154, which fits a double, but
  // its square of about 2.07e308 does not.
  const TRow rows[] = {
      {"vertex past the last", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 3 2 1 4\n",
       "Facet 2 refers to vertex 4, but the file has 3 vertices", "Creating Ascii STL File in memory"},
      {"normal overflows", "v 0 0 0\nv 1.2e77 0 0\nv 0 1.2e77 0\nf 1 2 3\n", "Floating point overflow",
       "Creating Ascii STL File in memory"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    TRecordingHost host;
    const std::string name = dir.File("out.stl");
    WriteFile(name, "previous");
    try {
      WriteAsciiStl(MeshFromObj(row.Obj), name, host);
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.what(), row.Message);
    }
    EXPECT_EQ(ReadFile(name), "previous");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.stl"});
    EXPECT_EQ(host.Status, row.Status);
  }
}

TEST(AsciiStl, UncreatableFileIsAnError) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("missing/out.stl");
  try {
    WriteAsciiStl(MeshFromObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), name, host);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.what(), "Cannot create file \"" + name + "\". No such file or directory");
  }
  // The status has already moved on to saving, so the whole text was built before the file was
  // first created.
  EXPECT_EQ(host.Status, "Saving Ascii STL File to Disc");
  EXPECT_TRUE(dir.Entries().empty());
}

#if !defined(_WIN32)  // a file size limit
TEST(AsciiStl, FullDiskIsAnErrorAndLeavesTheOldFile) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("out.stl");
  WriteFile(name, "previous");
  std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // A triangle of this shape takes 111 bytes of text, so 20000 of them make about 2.2 MB, far
  // beyond the 64 KiB limit below.
  for (int i = 0; i < 20000; ++i) obj += "f 1 2 3\n";
  const auto mesh = MeshFromObj(obj);
  {
    TFileSizeLimit limit(64 * 1024);
    EXPECT_THROW(WriteAsciiStl(mesh, name, host), EWriteError);
  }
  EXPECT_EQ(ReadFile(name), "previous");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.stl"});
}
#endif

}  // namespace

/*
 * Checks the binary STL writer by building small meshes from OBJ text, writing them into a fresh
 * temporary folder and reading the bytes back. Expected bytes are spelled out by hand or decoded
 * with the small little-endian readers at the top, which share no code with the writer. A
 * recording host stands in for the user interface: it keeps the status texts and message boxes,
 * and supplies the answer to a box. The later tests cover failures, where the folder's contents
 * matter as much as the error.
 */
#include "BinaryStl.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Errors.h"
#include "Normal.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;

// Holds the decoded values, not the file's layout: a record takes 50 bytes on disc, while
// alignment usually pads this struct to 52, so it can't be filled by one copy.
struct TRecord {
  float Normal[3];
  float Corners[3][3];
  std::uint16_t Attribute;
};

// Reads little-endian on any host by starting at the highest byte: 00 00 80 3F gives 0x3F800000,
// which is 1.0f. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over
// the others.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

float FloatAt(const std::string& bytes, std::size_t at) { return std::bit_cast<float>(U32At(bytes, at)); }

// decodes a binary STL file field by field, checking its size against its count
std::vector<TRecord> Records(const std::string& bytes) {
  EXPECT_GE(bytes.size(), 84u);
  const std::uint32_t count = U32At(bytes, 80);
  // An 80-byte header and a 4-byte count come before the records. Widening the count first keeps
  // the product from wrapping at 32 bits.
  EXPECT_EQ(bytes.size(), 84 + 50 * std::size_t{count});
  std::vector<TRecord> records(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    // Within a record the normal is at 0, the corners at 12, 24 and 36, and the attribute at 48.
    const std::size_t at = 84 + 50 * std::size_t{t};
    for (int i = 0; i < 3; ++i) records[t].Normal[i] = FloatAt(bytes, at + 4 * i);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) records[t].Corners[c][i] = FloatAt(bytes, at + 12 + 12 * c + 4 * i);
    records[t].Attribute = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + 48]) |
                                                      static_cast<unsigned char>(bytes[at + 49]) << 8);
  }
  return records;
}

std::string Header() {
  std::string header(80, '\0');
  // The text is exactly 20 characters long, so replacing 20 NULs leaves the header at 80 bytes.
  header.replace(0, 20, "Larchmere Meshbridge");
  return header;
}

TEST(BinaryStl, OneTriangleByteForByte) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("one.stl");
  const auto mesh = MeshFromObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  EXPECT_EQ(WriteBinaryStl(mesh, name, host), 1);

  // The explicit lengths are needed because a string built from a bare literal would end at its
  // first NUL.
  const std::string zero("\x00\x00\x00\x00", 4), one("\x00\x00\x80\x3F", 4);
  const std::string expected = Header() + std::string("\x01\x00\x00\x00", 4) + zero + zero + one  // normal
                               + zero + zero + zero + one + zero + zero + zero + one + zero       // corners
                               + std::string("\x00\x00", 2);
  EXPECT_EQ(ReadFile(name), expected);
  EXPECT_EQ(host.Painted, std::vector<std::string>{"Counting STL Triangles"});
}

TEST(BinaryStl, NarrowsToTheNearestSingleKeepingSigns) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("values.stl");
  // the corners carry the values under test; the triangle stays non-degenerate
  // 3.40282356e38 lies past the largest single but rounds down to it
  WriteBinaryStl(MeshFromObj("v 0.1 -0 1\nv 3.40282356e38 0 0\nv 1e-45 1e-50 -1\nf 1 2 3\n"), name, host);
  const std::string bytes = ReadFile(name);
  // One triangle makes 84 + 50 bytes. The check must stop the test, since the fixed offsets below
  // rely on that size.
  ASSERT_EQ(bytes.size(), 134u);
  // Corner values start at 84 + 12 = 96, so 96 and 100 are x and y of the first corner, 108 is x
  // of the second, and 120 and 124 are x and y of the third.
  EXPECT_EQ(bytes.substr(96, 4), std::string("\xCD\xCC\xCC\x3D", 4)) << "0.1";
  // Compared as bytes because -0 and 0 are equal as floats.
  EXPECT_EQ(bytes.substr(100, 4), std::string("\x00\x00\x00\x80", 4)) << "-0";
  EXPECT_EQ(FloatAt(bytes, 108), std::numeric_limits<float>::max());
  // The smallest subnormal is about 1.4e-45; 1e-45 is more than half of it and rounds up, while
  // 1e-50 is far below half.
  EXPECT_EQ(U32At(bytes, 120), 1u) << "1e-45 becomes the smallest subnormal";
  EXPECT_EQ(U32At(bytes, 124), 0u) << "1e-50 becomes zero";
}

TEST(BinaryStl, FacetsBecomeFansOfTriangles) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("fans.stl");
  const auto mesh = MeshFromObj(R"(v 0 0 0
v 2 0 0
v 2 2 0
v 0 2 0
v -1 1 0
v 0 0 5
f 1 2
f 1
f 1 2 3 4 5
f 1 2 3 4
f 1 2 6
)");
  EXPECT_EQ(WriteBinaryStl(mesh, name, host), 6);
  const auto records = Records(ReadFile(name));
  ASSERT_EQ(records.size(), 6u);
  // (corner numbers of each triangle), in file order
  const int expected[6][3] = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 2, 3}, {1, 3, 4}, {1, 2, 6}};
  for (int t = 0; t < 6; ++t) {
    SCOPED_TRACE("triangle " + std::to_string(t));
    for (int c = 0; c < 3; ++c) {
      const vector3D& v = mesh.Vertex(expected[t][c]);
      EXPECT_EQ(records[t].Corners[c][0], static_cast<float>(v.x));
      EXPECT_EQ(records[t].Corners[c][1], static_cast<float>(v.y));
      EXPECT_EQ(records[t].Corners[c][2], static_cast<float>(v.z));
    }
    // The normal comes from the unrounded vertices and is narrowed last, so exact comparison holds
    // only if the writer works in the same order.
    const vector3D normal =
        CalculateNormal(mesh.Vertex(expected[t][0]), mesh.Vertex(expected[t][1]), mesh.Vertex(expected[t][2]));
    EXPECT_EQ(records[t].Normal[0], static_cast<float>(normal.x));
    EXPECT_EQ(records[t].Normal[1], static_cast<float>(normal.y));
    EXPECT_EQ(records[t].Normal[2], static_cast<float>(normal.z));
    EXPECT_EQ(records[t].Attribute, 0);
  }
}

TEST(BinaryStl, MeshWithoutTrianglesIsHeaderAndZeroCount) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("empty.stl");
  // A facet of two corners yields no triangle. The result is a count of 0, distinct from the
  // nullopt of a file that could not be created.
  EXPECT_EQ(WriteBinaryStl(MeshFromObj("v 1 2 3\nf 1 1\n"), name, host), 0);
  EXPECT_EQ(ReadFile(name), Header() + std::string(4, '\0'));
}

TEST(BinaryStl, ErrorsLeaveNoFileAndKeepTheOldOne) {
  struct TRow {
    const char* Name;
    const char* Obj;
    std::string Message;
  };
  // The first row fails at its second facet, after a good one. Relative numbers are reported as
  // written: with 2 vertices, -1 and -2 are valid and -4 is not. The value -3.4028236e38 lies just
  // past the halfway point where rounding gives infinity, whereas 3.40282356e38 in the narrowing
  // test lies just before it.
  const TRow rows[] = {
      {"vertex past the last", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n",
       "Facet 2 refers to vertex 9, but the file has 3 vertices"},
      {"relative vertex before the first", "v 0 0 0\nv 1 0 0\nf -1 -2 -4\n",
       "Facet 1 refers to vertex -4, but the file has 2 vertices"},
      {"coordinate too large for a single", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n", "Floating point overflow"},
      {"coordinate that rounds to a single infinity", "v 0 0 0\nv 0 0 -3.4028236e38\nv 0 1 0\nf 1 2 3\n",
       "Floating point overflow"},
      {"normal overflows", "v 0 0 0\nv 1.2e77 0 0\nv 0 1.2e77 0\nf 1 2 3\n", "Floating point overflow"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    TRecordingHost host;
    const std::string name = dir.File("out.stl");
    WriteFile(name, "previous");
    try {
      WriteBinaryStl(MeshFromObj(row.Obj), name, host);
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.what(), row.Message);
    }
    EXPECT_EQ(ReadFile(name), "previous");
    // A temporary file left behind by the failed run would show up here as a second entry.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.stl"});
    EXPECT_EQ(host.Status, "Counting STL Triangles");
  }
}

TEST(BinaryStl, UncreatableFileShowsTheBoxAndWritesNothing) {
  TTempDir dir;
  // The first name lies in a folder that doesn't exist; the empty one must appear in the message
  // as kUnnamedOutput.
  for (const std::string& name : {dir.File("missing/out.stl"), std::string()}) {
    SCOPED_TRACE(name);
    TRecordingHost host;
    host.BoxAnswer = TBoxResult::Cancel;
    EXPECT_EQ(WriteBinaryStl(MeshFromObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), name, host), std::nullopt);
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text,
              "Sorry, unable to write Binary STL File. \n\nPlease check file write permissions for this file/directory."
              "\n\n" +
                  (name.empty() ? std::string(kUnnamedOutput) : name) + ": No such file or directory");
    EXPECT_EQ(host.Boxes[0].Caption, "Error");
    EXPECT_EQ(host.Boxes[0].Icon, TBoxIcon::Error);
    EXPECT_EQ(host.Boxes[0].Buttons, TBoxButtons::OkCancel);
    EXPECT_EQ(host.Boxes[0].StatusMeanwhile, "Counting STL Triangles");
  }
  // The missing folder must not have been created either.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(BinaryStl, ReplacesAnExistingFile) {
  TTempDir dir;
  TRecordingHost host;
  const std::string name = dir.File("out.stl");
  // The old content is longer than the new 134 bytes, so any tail left from it would change the
  // size.
  WriteFile(name, std::string(10000, 'x'));
  WriteBinaryStl(MeshFromObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), name, host);
  EXPECT_EQ(ReadFile(name).size(), 134u);
}

}  // namespace

// The bytes both writers produce for one mesh, compared with those of the first
// engine, written before any of the speed work: counting lines on two threads,
// the writers' batches, number fast paths and the vertex texts cached for the
// ASCII writer must all leave every byte as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ConversionRun.h"
#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;

// "-0.012345" from -12345 millionths, built from integers only, so that the text
// is the same on every machine
std::string Millionths(std::int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  const std::string padded = std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits;
  return (value < 0 ? "-" : "") + padded.substr(0, padded.size() - 6) + "." + padded.substr(padded.size() - 6);
}

// A height field of 200 x 100 cells as a modeller writes it (six-decimal
// coordinates, texture coordinates and normals, "f a/a/a b/b/b c/c/c", CR LF
// breaks): 40,000 triangles, more than the writers' batches on both threads hold.
// Then vertices whose numbers take the other paths of reading and formatting,
// with quads, a pentagon, corner numbers counted back and a continued line.
std::string ReferenceObj() {
  constexpr int kColumns = 200, kRows = 100;
  std::string obj = "# reference mesh\r\nmtllib none.mtl\r\no Field\r\n";
  std::uint32_t random = 12345;
  for (int row = 0; row <= kRows; ++row) {
    for (int column = 0; column <= kColumns; ++column) {
      random = random * 1103515245u + 12345u;
      const std::int64_t height = static_cast<std::int64_t>(random >> 8) % 2000001 - 1000000;
      obj += "v " + Millionths(column * 13579) + " " + Millionths(row * -24680) + " " + Millionths(height) + "\r\n";
    }
  }
  obj += "vt 0.500000 0.250000\r\nvn 0.000000 0.000000 1.000000\r\ns 1\r\n";
  const auto corner = [](int vertex) {
    const std::string number = std::to_string(vertex);
    return number + "/1/1";
  };
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int a = row * (kColumns + 1) + column + 1, b = a + 1, c = a + kColumns + 1, d = c + 1;
      obj += "f " + corner(a) + " " + corner(b) + " " + corner(d) + "\r\n";
      obj += "f " + corner(a) + " " + corner(d) + " " + corner(c) + "\r\n";
    }
  }
  obj +=
      "o Odd\n"
      "v 1e-7 -2.5E+3 .5\n"
      "v 5. 0.000012345678901234567 123456789012345678901234\n"
      "v -0 0.1 1e-320\n"
      "v 123456.789e-10 9.999999999999999e22 1e15\n"
      "v 1e16 0.0001 0.00001\n"
      "v 12345678901234567890 3.14159265358979323846 -1e-5\n"
      "v 99999999999999.95 0.999999999999999949 3.4e38\n"
      "v\t-7.25\t\t1e+2 -0.0000999999999999999\n"
      "v 2.2250738585072014e-308 65504.0000001 -1234567.1234567\n"
      "v 0.333333333333333314829616256247 -4e-3 8E0\n"
      "f -10 -9 -8 -7\n"
      "f -6 -5 -4 -3 -2\n"
      "F -1 -3 -5\n"
      "f -2/1/1 -4//1 \\\n -6/1\n"
      "f 1 2\n"
      "f\n";
  return obj;
}

// FNV-1a, 64 bits
std::uint64_t Digest(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return hash;
}

TEST(ReferenceOutput, BothFormatsHaveTheBytesOfTheFirstEngine) {
  struct TRow {
    const char* Name;
    bool Binary;
    std::size_t Size;
    std::uint64_t Digest;
  };
  const TRow rows[] = {
      {"binary", true, 2'000'434, 17228968288174869811u},
      {"ASCII", false, 9'001'506, 14256355094543288031u},
  };
  TTempDir dir;
  const std::string input = dir.File("reference.obj");
  WriteFile(input, ReferenceObj());
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TRecordingHost host;
    host.Input = input;
    host.Output = dir.File(row.Binary ? "reference.stl" : "reference-ascii.stl");
    host.Binary = row.Binary;
    RunConversion(host);
    ASSERT_EQ(host.Status, "Conversion Complete");
    const std::string written = ReadFile(host.Output);
    EXPECT_EQ(written.size(), row.Size);
    EXPECT_EQ(Digest(written), row.Digest);
  }
}

}  // namespace

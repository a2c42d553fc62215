// The bytes both writers produce for one mesh, compared with those of the first
// engine, written before any of the speed work: counting lines on two threads,
// the writers' batches, number fast paths and the vertex texts cached for the
// ASCII writer must all leave every byte as it was. Beside the digest of the
// whole file, one for each thousand triangles tells where a change begins.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Where each triangle's bytes begin: after the 84-byte header and count, 50
// bytes each, in a binary file; at each "  facet normal" line of an ASCII one.
std::vector<std::size_t> TriangleStarts(std::string_view file, bool binary) {
  std::vector<std::size_t> starts;
  if (binary) {
    for (std::size_t at = 84; at < file.size(); at += 50) starts.push_back(at);
  } else {
    for (std::size_t at = file.find(" facet normal"); at != std::string_view::npos;
         at = file.find(" facet normal", at + 1))
      starts.push_back(at);
  }
  return starts;
}

// The digests of the file's triangles, kBlock at a time, the last block holding
// what follows the last triangle too.
constexpr std::size_t kBlock = 1000;
std::vector<std::uint64_t> BlockDigests(std::string_view file, bool binary) {
  const std::vector<std::size_t> starts = TriangleStarts(file, binary);
  std::vector<std::uint64_t> digests;
  for (std::size_t first = 0; first < starts.size(); first += kBlock) {
    const std::size_t end = first + kBlock < starts.size() ? starts[first + kBlock] : file.size();
    digests.push_back(Digest(file.substr(starts[first], end - starts[first])));
  }
  return digests;
}

TEST(ReferenceOutput, BothFormatsHaveTheBytesOfTheFirstEngine) {
  struct TRow {
    const char* Name;
    bool Binary;
    std::size_t Size;
    std::uint64_t Digest;
    std::vector<std::uint64_t> Blocks;  // BlockDigests
  };
  const TRow rows[] = {
      {"binary",
       true,
       2'000'434,
       17228968288174869811u,
       {0x751b8ed85ce09b2bu, 0xcc3967d57ba223e4u, 0x3c909ac922237b8cu, 0x1ddf7eae9e634a49u, 0xa234367b5b001d28u,
        0x72b2cbaf5d2828aeu, 0x8b0c1726419fe262u, 0x34851ad14c139ef6u, 0x5f023d2c50235b45u, 0x6dd88d098fa31166u,
        0x8ef5cd7291481f9au, 0xe90672f9d94e68bbu, 0xb42a5f64e8473036u, 0xb9305e77c2b8a9fcu, 0x903b4a9dbfee4b2eu,
        0xe740115fc5af20feu, 0x215df902ca896037u, 0x2647c9957e7edd7eu, 0x786e82d4e3d63940u, 0x4eebe4975d626dcfu,
        0xf9f9faf369f38af3u, 0x75f4811588d3a172u, 0x5106e2b2f277c9cfu, 0xbe8517e30c82252eu, 0xbac431988fd3737fu,
        0x481075b9ad93fc4du, 0x39f9446664afdc33u, 0x1cf8e6f672b6c62au, 0xe2687df2b0b0ad13u, 0x0468be08f31e6642u,
        0xbdddf79b6c43d833u, 0x75c649e105f91157u, 0x4acdbebb8552fcdfu, 0x32fcb7efcfdd15acu, 0x468ebd571f6d73ffu,
        0xbe39fd039c134af4u, 0x9bfb2fafe8fd3a57u, 0xc8d5ed50c6017ac1u, 0x7e484f45e20d1be2u, 0x8498f26ba6136a0bu,
        0xeba2d3ede1c53bd6u}},
      {"ASCII",
       false,
       9'001'506,
       14256355094543288031u,
       {0x04a7b4de5f81097bu, 0x502e9771d43ead04u, 0x8bb985316028226au, 0xae29a505c0917622u, 0x68cdb24d368a0540u,
        0x770b6cdf458f840du, 0xe5c1a9bece4e2ae0u, 0x6f3770449fca00c5u, 0x2206d5b2f202cba4u, 0xf3bee70dd1adc51au,
        0x635da4ec11da5d00u, 0x8d860dd1728a989du, 0x0433709ce2deac9eu, 0xe568fe20986fadb9u, 0xb2cf13815173d55bu,
        0x13e67449857ebe8eu, 0xfd7ee28c32b7f5b3u, 0x9603d101df4f9ccbu, 0xf810c5127ed1fa2eu, 0xbd1e57c40d33735fu,
        0x21d34f6bd58820a2u, 0x01219f4dcb9d7b0cu, 0xdb35202ac4a70651u, 0xeb1b36fece79b791u, 0xad85fc420348ca43u,
        0x1f7c39a25799acf2u, 0xe7609908342f1f10u, 0x6c3aca117f84c4eeu, 0x0188d247c0532c67u, 0x53dbead061250cafu,
        0xe295d463e1e0de6du, 0x5e0df7bb5246448bu, 0x3b1bc6d957f28ff8u, 0x1b40cac38c24c99eu, 0xeec88fdfe1ddf097u,
        0x9ad55886e1e0b144u, 0x37d2bd5a873f4576u, 0x303a67f45fa6a203u, 0x25982154bd3ce0ffu, 0xd041246a496058b8u,
        0x82bbdeba16503f50u}},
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
    // where the bytes changed: the first block of triangles that differs
    const std::vector<std::uint64_t> blocks = BlockDigests(written, row.Binary);
    const auto differs = std::mismatch(blocks.begin(), blocks.end(), row.Blocks.begin(), row.Blocks.end());
    if (differs.first != blocks.end() || differs.second != row.Blocks.end()) {
      const auto block = static_cast<std::size_t>(differs.first - blocks.begin());
      const std::vector<std::size_t> starts = TriangleStarts(written, row.Binary);
      std::string first;
      if (block * kBlock < starts.size() && !row.Binary)
        first = written.substr(starts[block * kBlock],
                               written.find("endfacet", starts[block * kBlock]) - starts[block * kBlock]);
      ADD_FAILURE() << "the first triangles that differ are among triangles " << block * kBlock + 1 << " to "
                    << std::min(starts.size(), (block + 1) * kBlock) << " of " << starts.size()
                    << " (the reference has " << row.Blocks.size() << " blocks of " << kBlock << ", this file "
                    << blocks.size() << ")" << (first.empty() ? "" : "; the first of them reads:\n" + first);
    }
  }
}

}  // namespace

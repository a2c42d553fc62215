/*
 * Encodes a mesh as fixed-size binary STL records. The triangles are counted first, because the
 * count stands in the file ahead of the records; WriteTriangles then has the lambda fill one
 * record per triangle, and Commit finishes the file. A failed creation is answered with a message
 * box and an empty result, while other errors leave as exceptions.
 */
#include "BinaryStl.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Errors.h"
#include "Normal.h"
#include "OutputFile.h"
#include "TriangleWriter.h"

namespace meshbridge {

namespace {

// Shifting gives little-endian bytes on any machine: 0x01020304 is stored as 04 03 02 01.
char* PutU32(char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  return out + 4;
}

// The range test comes before the narrowing; NaN fails it too, since a comparison with NaN is
// false.
char* PutSingle(char* out, double value) {
  if (!FitsSingle(value)) throw EOverflow();
  return PutU32(out, std::bit_cast<std::uint32_t>(NarrowToSingle(value)));
}

char* PutVector(char* out, const vector3D& v) {
  out = PutSingle(out, v.x);
  out = PutSingle(out, v.y);
  return PutSingle(out, v.z);
}

}  // namespace

std::optional<std::int64_t> WriteBinaryStl(const TMeshTables& mesh, const std::string& outputName,
                                           TConversionHost& host, std::string* createFailure, TFacetSplits* splits,
                                           const TStepProgress& progress, std::vector<std::string>* outputWarnings) {
  ShowStatus(host, "Counting STL Triangles");
  const std::int64_t triangles = CountTriangles(mesh);
  // Checked before the file is created and before the cast below, which would wrap 4294967296 to
  // 0.
  if (triangles > std::numeric_limits<std::uint32_t>::max())
    throw ERangeError("The mesh has " + std::to_string(triangles) +
                      " triangles; a binary STL file holds at most 4294967295");

  std::optional<TOutputFile> file;
  try {
    file.emplace(outputName);
  } catch (const EFCreateError& error) {
    if (createFailure) *createFailure = error.Reason();
    const std::string why = (outputName.empty() ? std::string(kUnnamedOutput) : outputName) + ": " + error.Reason();
    host.MessageBox(std::string(kBinaryOpenFailureText) + "\n\n" + why, kBinaryOpenFailureCaption, TBoxIcon::Error,
                    TBoxButtons::OkCancel);
    return std::nullopt;
  }
  // an older file written over in place is said to be so also when the writing fails
  if (outputWarnings) *outputWarnings = file->Warnings();

  // Zero-filled, so the bytes between the 20-character text and the count at offset 80 are the
  // padding.
  char header[kBinaryHeaderSize + kBinaryCountSize] = {};
  std::memcpy(header, kBinaryHeaderText.data(), kBinaryHeaderText.size());
  PutU32(header + kBinaryHeaderSize, static_cast<std::uint32_t>(triangles));
  file->Write(std::string_view(header, sizeof header));

  const TFacetSplits facetSplits = WriteTriangles(
      mesh, *file, kBinaryRecordSize,
      [](const TTriangle& triangle, char* record) {
        const vector3D &a = *triangle.Corner[0], &b = *triangle.Corner[1], &c = *triangle.Corner[2];
        // Four vectors of three 4-byte numbers take 48 bytes, so out ends at the record's last
        // two.
        char* out = PutVector(record, CalculateNormal(a, b, c));
        out = PutVector(out, a);
        out = PutVector(out, b);
        out = PutVector(out, c);
        out[0] = out[1] = 0;  // attribute byte count
        return kBinaryRecordSize;
      },
      host, BatchesProgress(progress));
  // a stop that comes while the file is flushed keeps the older file, until it is renamed
  file->Commit([&host] { return host.StopRequested(); });
  if (outputWarnings) *outputWarnings = file->Warnings();
  // Reached only once Commit has returned, so a run that throws leaves *splits untouched.
  if (progress) progress(1);
  if (splits) *splits = facetSplits;
  return triangles;
}

}  // namespace meshbridge

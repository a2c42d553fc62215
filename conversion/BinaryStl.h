#pragma once

// The binary STL writer: an 80-byte header, the triangle count and a 50-byte
// record per triangle, little-endian, written whole under a temporary name.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionHost.h"
#include "MeshTables.h"
#include "TriangleWriter.h"

namespace meshbridge {

// The binary STL layout: a header, the triangle count, one record per triangle.
inline constexpr std::size_t kBinaryHeaderSize = 80;
inline constexpr std::size_t kBinaryCountSize = 4;
inline constexpr std::size_t kBinaryRecordSize = 50;
inline constexpr std::string_view kBinaryHeaderText = "Larchmere Meshbridge";

inline constexpr std::string_view kBinaryOpenFailureText =
    "Sorry, unable to write Binary STL File. \n\nPlease check file write permissions for this file/directory.";
inline constexpr std::string_view kBinaryOpenFailureCaption = "Error";

// From here on a double rounds to a single-precision infinity.
inline constexpr double kSingleOverflowThreshold = 3.4028235677973366e38;

// Whether a float holds value: it is a number below kSingleOverflowThreshold in
// magnitude. Converting any other would be undefined.
inline bool FitsSingle(double value) { return std::fabs(value) < kSingleOverflowThreshold; }

// The single-precision number a binary STL holds for a value that FitsSingle:
// the nearest float, or the largest float of value's sign for a value between it
// and the threshold.
inline float NarrowToSingle(double value) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  return value > kLargest ? kLargest : value < -kLargest ? -kLargest : static_cast<float>(value);
}

// NarrowToSingle of value where it FitsSingle, none elsewhere.
inline std::optional<float> SingleOf(double value) {
  return FitsSingle(value) ? std::optional<float>(NarrowToSingle(value)) : std::nullopt;
}

// Writes the mesh as a binary STL file named outputName and returns the number
// of triangles written.
//
// The file holds the header text "Larchmere Meshbridge" padded with zero bytes to
// 80, the triangle count as an unsigned 32-bit number, then per triangle the
// normal (CalculateNormal) and the three corners as single-precision numbers and
// an attribute count of 0; every field little-endian.
//
// Puts how the facets were split (TFacetSplits, TriangleWriter.h) in *splits
// when given. What the user should know of how the file was written
// (TOutputFile::Warnings) goes to *outputWarnings when given. When the file
// cannot be created, shows the box kBinaryOpenFailureText with an error icon
// and OK and Cancel, the file's name and the system's reason on a paragraph of
// their own below it ("out.stl: No such file or directory": a missing folder is
// no matter of permissions; an empty name is kUnnamedOutput), puts the reason
// in *createFailure when given, and returns nothing. Throws DynArrayOutOfRange
// for a corner outside VertexTable, EFacetOverflow (an EOverflow naming the
// facet) for a value beyond the single-precision range or a normal that
// overflows, ERangeError for more triangles than the count can hold,
// EWriteError when writing fails. On every error nothing is left at outputName
// but what was there before, unless it could only be written over in place
// (TOutputFile): it is then left empty. progress learns how far the writing has
// gone (TriangleWriter.h).
std::optional<std::int64_t> WriteBinaryStl(const TMeshTables& mesh, const std::string& outputName,
                                           TConversionHost& host, std::string* createFailure = nullptr,
                                           TFacetSplits* splits = nullptr, const TStepProgress& progress = {},
                                           std::vector<std::string>* outputWarnings = nullptr);

}  // namespace meshbridge

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ConversionHost.h"

namespace meshbridge {

inline constexpr std::string_view kStatusComplete = "Conversion Complete";
inline constexpr std::string_view kStatusProbablyFaulty = "Conversion Complete, but is probably faulty.";
inline constexpr std::string_view kStatusReadFailed = "Conversion Failed, problem with reading input file.";
inline constexpr std::string_view kStatusWriteFailed = "Conversion Failed, problem with writing output file.";
inline constexpr std::string_view kStatusCancelled = "Conversion Cancelled";

// Why a run that would write no triangle fails: the file's text holds no facet
// to split, or the file is no text at all (an image named .obj).
inline constexpr std::string_view kNoTriangleReason = "no facet with 3 or more corners, so there is nothing to write";
inline constexpr std::string_view kNotTextReason = "not a text file, so there is no mesh in it to write";

// An input of fewer lines than this is probably not a mesh.
inline constexpr std::int64_t kFewestSoundLines = 6;

// How a run turns the model between reading and writing: every coordinate is
// multiplied by Scale, and with YUp a model whose up axis is Y is turned so that
// its up is Z: (x, y, z) becomes (x, -z, y). The default changes nothing, and the
// run then leaves the vertices as read.
struct TModelTransform {
  double Scale = 1.0;
  bool YUp = false;
};

// The extent of a model along each axis: the size of its bounding box.
struct TModelExtent {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

// What a run did, for a summary.
struct TConversionSummary {
  std::int64_t LineCount = 0;
  std::int64_t VertexCount = 0;
  std::int64_t FacetCount = 0;
  std::int64_t TriangleCount = 0;
  // Facets of four or more corners split by ear clipping because the fan from
  // their first corner would fold over itself.
  std::int64_t ClippedFacetCount = 0;
  // The bounding box of the triangles written, in output units: of the vertices
  // that facets of three or more corners use, after the transform. A vertex no
  // facet uses is not in the STL, and a stray point far off would hide the size
  // of what was made. All 0 when no triangle was written.
  TModelExtent Extent;
  // Why a run failed without an error, for a host that says so: the file at fault,
  // by the name the run was given, and the reason. Empty otherwise.
  std::string FailedFile;
  std::string FailureReason;
};

// One conversion: the input file named by host.InputName() becomes an STL file
// named by host.OutputName(), binary or ASCII as host.BinaryChecked() says when
// the mesh has been read. Progress and the outcome go to the host's status text:
//
// - "Reading Obj File", "Counting Vertices, Lines = N", the reader's and the
//   writer's progress, then "Conversion Complete";
// - after a complete run of fewer than 6 lines (which wrote triangles),
//   "Conversion Complete, but is probably faulty.";
// - when the input names no file, holds no line, or holds no facet of three or
//   more corners, so that no triangle would be written, "Conversion Failed,
//   problem with reading input file.", and nothing is written;
// - when the binary output cannot be created, after the writer's box,
//   "Conversion Failed, problem with writing output file.";
// - when the host asks the run to stop (TConversionHost::StopRequested),
//   "Conversion Cancelled", at the next progress step.
//
// When the output name leads to the input file itself, the run throws
// EFCreateError before anything is read or written, and the status reads
// "Conversion Failed, problem with writing output file.".
//
// Between reading and writing, the vertices are turned as transform says; a
// coordinate that becomes infinite by it throws EOverflow, as one beyond the
// double range does when read.
//
// The cursor is busy during the run and normal after it, on every path. Errors
// (Exception and its kinds; memory exhaustion as EOutOfMemory) leave the run after
// the cursor is restored; the status then keeps the last progress text, or the
// reading failure when nothing was loaded. A run that fails or is stopped leaves
// no output file, and an older one as it was.
TConversionSummary RunConversion(TConversionHost& host, const TModelTransform& transform = {});

// The output name derived from an input name: everything before the last ".",
// unless a "/" comes after it, followed by ".stl".
std::string DeriveOutputName(std::string_view inputName);

}  // namespace meshbridge

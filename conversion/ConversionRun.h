#pragma once

// One conversion from start to end, OBJ file to STL file: the run, how it ends
// (TOutcome) and what it made (TConversionSummary). It throws nothing.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionHost.h"
#include "Warnings.h"
#include "WrittenMesh.h"

namespace meshbridge {

// How a run ended, and the status text it ends with (OutcomeText).
enum class TOutcome { Complete, ProbablyFaulty, Cancelled, ReadFailed, WriteFailed };

inline constexpr std::string_view kStatusComplete = "Conversion Complete";
inline constexpr std::string_view kStatusProbablyFaulty = "Conversion Complete, but is probably faulty.";
inline constexpr std::string_view kStatusReadFailed = "Conversion Failed, problem with reading input file.";
inline constexpr std::string_view kStatusWriteFailed = "Conversion Failed, problem with writing output file.";
inline constexpr std::string_view kStatusCancelled = "Conversion Cancelled";

// The status text a run ends with.
std::string_view OutcomeText(TOutcome outcome);

// Whether the run wrote its output: complete, or complete but probably faulty.
inline bool Succeeded(TOutcome outcome) { return outcome == TOutcome::Complete || outcome == TOutcome::ProbablyFaulty; }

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

// The units a model may be made in, each with its length in millimetres: the
// scale that turns the coordinates of a model made in it into millimetres, the
// unit slicers read STL in.
struct TModelUnit {
  std::string_view Symbol;
  std::string_view Name;
  double Millimetres;
};
inline constexpr TModelUnit kModelUnits[] = {
    {"mm", "millimetres", 1.0}, {"cm", "centimetres", 10.0}, {"m", "metres", 1000.0},
    {"in", "inches", 25.4},     {"ft", "feet", 304.8},
};

// The extent of a model along each axis: the size of its bounding box.
struct TModelExtent {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

// What a run did: how it ended, and for a summary what it made.
struct TConversionSummary {
  TOutcome Outcome = TOutcome::Complete;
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
  // What the STL does not get of the input, once it is read (WarningTexts says it).
  TInputWarnings Warnings;
  // What the user should know of how the output was written (TOutputFile::Warnings):
  // an older file written over in place, attributes not kept, a folder not flushed.
  std::vector<std::string> OutputWarnings;
  // Why a run failed: the file at fault, by the name the run was given (the input
  // unless the output could not be made), and the reason, as "picture.obj: no
  // facet with 3 or more corners..." says it. Empty unless the run failed.
  std::string FailedFile;
  std::string FailureReason;
  // The error that ended a failed run, for a host that shows it in its own words
  // (the window's error box); none when the run failed without one, or the
  // run's own message box has told of it.
  std::exception_ptr Error;
};

// One conversion: the input file named by host.InputName() becomes an STL file
// named by host.OutputName(), binary or ASCII as host.BinaryChecked() says when
// the mesh has been read. Progress goes to the host's status text ("Reading Obj
// File", "Counting Vertices, Lines = N", the reader's and the writer's texts),
// and the run ends with the text of its outcome:
//
// - Complete: every triangle written;
// - ProbablyFaulty: complete, but the input has fewer than 6 lines;
// - Cancelled: the host asked the run to stop (TConversionHost::StopRequested),
//   seen at the next progress step;
// - WriteFailed: the output file could not be created or written, or its name
//   leads to the input file itself (refused before anything is read);
// - ReadFailed: every other failure: the input names no file, cannot be read,
//   holds no line or no facet of three or more corners (so that no triangle
//   would be written), or holds what the tables and the STL cannot take (a
//   coordinate beyond the double range, a corner that names no vertex...).
//
// A failure's file and reason are in the summary, and the error behind it, if
// one was thrown; the run itself throws nothing. The binary writer puts up its
// own box when its file cannot be created, and then no error is kept.
//
// Between reading and writing, the vertices are turned as transform says; a
// coordinate that becomes infinite by it fails the run with EOverflow, as one
// beyond the double range does when read.
//
// The cursor is busy during the run and normal after it, on every path. A run
// that fails or is stopped leaves no output file, and an older one as it was,
// unless that could only be written over in place (TOutputFile): it is then
// left empty, and OutputWarnings says so.
//
// With written, a run that writes its file puts there the triangles it wrote
// (CollectWrittenMesh), for a view of the model; it stays empty when the copy
// does not fit in memory, and after a failure.
TConversionSummary RunConversion(TConversionHost& host, const TModelTransform& transform = {},
                                 TWrittenMesh* written = nullptr);

// The output name derived from an input name: everything before the last ".",
// unless a "/" comes after it, followed by ".stl".
std::string DeriveOutputName(std::string_view inputName);

}  // namespace meshbridge

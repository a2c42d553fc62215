#include "ConversionRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "AsciiStl.h"
#include "BinaryStl.h"
#include "Errors.h"
#include "MeshTables.h"
#include "ObjReader.h"
#include "ObjText.h"
#include "OutputFile.h"
#include "Platform.h"
#include "TriangleWriter.h"

namespace meshbridge {

namespace {

bool ChangesNothing(const TModelTransform& transform) { return transform.Scale == 1.0 && !transform.YUp; }

// each coordinate is multiplied once, so that a factor of 10 gives the double
// nearest to ten times the number read
void TransformVertices(TMeshTables& mesh, const TModelTransform& transform) {
  const double scale = transform.Scale;
  for (std::int32_t slot = 1; slot < mesh.VertexLength(); ++slot) {
    vector3D& vertex = mesh.Vertex(slot);
    const vector3D scaled = {vertex.x * scale, vertex.y * scale, vertex.z * scale};
    vertex = transform.YUp ? vector3D{scaled.x, -scaled.z, scaled.y} : scaled;
    if (std::isinf(vertex.x) || std::isinf(vertex.y) || std::isinf(vertex.z)) throw EOverflow();
  }
}

// the extent of the vertices the written triangles use: those of facets of three
// or more corners
TModelExtent TriangleExtent(const TMeshTables& mesh) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  vector3D low = {kInfinity, kInfinity, kInfinity};
  vector3D high = {-kInfinity, -kInfinity, -kInfinity};
  for (std::int32_t k = 0; k < mesh.FacetLength(); ++k) {
    const auto corners = mesh.Facet(k);
    if (corners.size() < 3) continue;
    for (const std::int32_t index : corners) {
      // a corner outside the table is the writers' error, not counted
      if (index < 0 || index >= mesh.VertexLength()) continue;
      const vector3D& vertex = mesh.Vertex(index);
      low = {std::min(low.x, vertex.x), std::min(low.y, vertex.y), std::min(low.z, vertex.z)};
      high = {std::max(high.x, vertex.x), std::max(high.y, vertex.y), std::max(high.z, vertex.z)};
    }
  }
  if (low.x > high.x) return {};
  return {high.x - low.x, high.y - low.y, high.z - low.z};
}

// whether some facet has three or more corners, so that a triangle is written; it is
// most often the first, where counting every triangle would walk all facets
bool WritesATriangle(const TMeshTables& mesh) {
  for (std::int64_t k = 0; k < mesh.FacetLength(); ++k)
    if (FacetTriangles(static_cast<std::int64_t>(mesh.Facet(k).size())) > 0) return true;
  return false;
}

// The fraction of the whole run done, told to the host at most about 60 times a
// second. Each step (the load, the reading, the writing) has its share of the
// run and tells the fraction of itself done.
class TRunProgress {
 public:
  explicit TRunProgress(TConversionHost& host) : host_(host) {}

  // The progress of the next step, whose share of the run is share.
  TStepProgress Step(double share) {
    const double before = stepsDone_;
    stepsDone_ += share;
    return [this, before, share](double done) { Tell(before + share * done); };
  }

  // The run has written its file.
  void Done() { Tell(1); }

 private:
  static constexpr std::chrono::milliseconds kInterval{16};

  void Tell(double fraction) {
    const std::lock_guard hold(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (fraction < 1 && now < next_) return;
    next_ = now + kInterval;
    host_.ShowProgress(std::clamp(fraction, 0.0, 1.0));
  }

  TConversionHost& host_;
  double stepsDone_ = 0;
  std::mutex lock_;
  std::chrono::steady_clock::time_point next_;
};

// The shares of the run's steps: the load, the reading, the writing. The medium
// benchmark file spends 19%, 41% and 40% of its time on them in binary, 9%, 11%
// and 80% in ASCII; the format is known only once the mesh is read, so the shares
// lie between.
constexpr double kLoadShare = 0.15;
constexpr double kReadingShare = 0.30;
constexpr double kWritingShare = 0.55;

// a failure of the run, with its file and reason
TOutcome Failure(TConversionSummary& summary, TOutcome outcome, std::string file, std::string reason) {
  summary.FailedFile = std::move(file);
  summary.FailureReason = std::move(reason);
  return outcome;
}

// The outcome of a run that an error ended, with its file and reason: an error of the
// output file is a writing failure, every other one (the input's file, its text,
// what the tables or the STL cannot hold, memory) a reading failure of the input.
TOutcome ErrorOutcome(TConversionSummary& summary, const std::string& inputName) {
  try {
    throw;
  } catch (const ECancelled&) {
    return TOutcome::Cancelled;
  } catch (const EFileError& error) {
    summary.Error = std::current_exception();
    const bool output = dynamic_cast<const EFCreateError*>(&error) || dynamic_cast<const EWriteError*>(&error);
    return Failure(summary, output ? TOutcome::WriteFailed : TOutcome::ReadFailed, error.FileName(), error.Reason());
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (const std::exception& error) {
    summary.Error = std::current_exception();
    return Failure(summary, TOutcome::ReadFailed, inputName, error.what());
  } catch (...) {
    summary.Error = std::current_exception();
    return Failure(summary, TOutcome::ReadFailed, inputName, "Unknown error");
  }
  // memory ran out: a vector's length beyond its limit is that too
  const EOutOfMemory outOfMemory;
  summary.Error = std::make_exception_ptr(outOfMemory);
  return Failure(summary, TOutcome::ReadFailed, inputName, outOfMemory.what());
}

// the line of facet k, for a warning or an error about it: 0 when the file cannot tell it any more (it changed, or
// cannot be read again), which is no reason to fail a run or to hide the error met
std::int64_t LineOfFacet(const TObjText& text, const TObjCounts& counts, std::int64_t k) noexcept {
  try {
    return FacetLine(text, counts, k);
  } catch (...) {
    return 0;
  }
}

// "Floating point overflow in a triangle of the facet on line 12", or of facet 3 when its line cannot be found
std::string FacetOverflowMessage(const TObjText& text, const TObjCounts& counts, std::int64_t k) {
  const std::int64_t line = LineOfFacet(text, counts, k);
  const std::string where = line > 0 ? "the facet on line " + std::to_string(line) : "facet " + std::to_string(k + 1);
  return std::string(EOverflow().what()) + " in a triangle of " + where;
}

// the run without its closing step
TOutcome ConvertFile(TConversionHost& host, const TModelTransform& transform, TConversionSummary& summary,
                     TWrittenMesh* written) {
  const std::string inputName = host.InputName();
  if (std::string reason = NotAFileReason(inputName); !reason.empty())
    return Failure(summary, TOutcome::ReadFailed, inputName, std::move(reason));
  if (MayBeSameFile(inputName, host.OutputName()))
    throw EFCreateError("Cannot create file", host.OutputName(),
                        "It is the input file, which the output would replace");
  ShowStatus(host, "Reading Obj File");
  TRunProgress progress(host);
  const TObjText text = TObjText::Load(inputName);
  const TObjCounts counts = CountObjLines(text, progress.Step(kLoadShare));
  summary.LineCount = counts.Lines;
  ShowStatus(host, "Counting Vertices, Lines = " + std::to_string(summary.LineCount));

  TMeshTables mesh;
  summary.Warnings = ReadObjMesh(text, counts, mesh, host, progress.Step(kReadingShare));
  summary.VertexCount = mesh.VertexLength() - 1;
  summary.FacetCount = mesh.FacetLength();
  // a file without a line is no mesh: an older output stays as it is
  if (summary.LineCount == 0) return Failure(summary, TOutcome::ReadFailed, inputName, "The file holds no text");
  // a run that would write no triangle writes nothing, so that an older output stays as it is
  if (!WritesATriangle(mesh))
    return Failure(summary, TOutcome::ReadFailed, inputName,
                   std::string(counts.EndsAtZero ? kNotTextReason : kNoTriangleReason));
  if (!ChangesNothing(transform)) TransformVertices(mesh, transform);

  TFacetSplits splits;
  try {
    if (host.BinaryChecked()) {
      const auto triangles = WriteBinaryStl(mesh, host.OutputName(), host, &summary.FailureReason, &splits,
                                            progress.Step(kWritingShare), &summary.OutputWarnings);
      // the writer's box has told of it, with the reason it gave
      if (!triangles) {
        summary.FailedFile = host.OutputName();
        return TOutcome::WriteFailed;
      }
      summary.TriangleCount = *triangles;
    } else {
      summary.TriangleCount =
          WriteAsciiStl(mesh, host.OutputName(), host, &splits, progress.Step(kWritingShare), &summary.OutputWarnings);
    }
  } catch (const EFacetOverflow& error) {
    throw EOverflow(FacetOverflowMessage(text, counts, error.Facet()));
  }
  summary.ClippedFacetCount = splits.Clipped;
  if (splits.FoldingFans > 0)
    summary.Warnings.Add(TWarningKind::FoldingFan, LineOfFacet(text, counts, splits.FirstFoldingFan),
                         splits.FoldingFans);
  summary.Extent = TriangleExtent(mesh);
  if (written) {
    // the STL is written: a copy for the view that does not fit leaves the view empty, and the run complete
    try {
      *written = CollectWrittenMesh(mesh, host);
    } catch (...) {
      *written = TWrittenMesh();
    }
  }
  progress.Done();
  return summary.LineCount < kFewestSoundLines ? TOutcome::ProbablyFaulty : TOutcome::Complete;
}

}  // namespace

std::string_view OutcomeText(TOutcome outcome) {
  switch (outcome) {
    case TOutcome::Complete:
      return kStatusComplete;
    case TOutcome::ProbablyFaulty:
      return kStatusProbablyFaulty;
    case TOutcome::Cancelled:
      return kStatusCancelled;
    case TOutcome::ReadFailed:
      return kStatusReadFailed;
    case TOutcome::WriteFailed:
      return kStatusWriteFailed;
  }
  return kStatusReadFailed;
}

TConversionSummary RunConversion(TConversionHost& host, const TModelTransform& transform, TWrittenMesh* written) {
  TConversionSummary summary;
  if (written) *written = TWrittenMesh();
  host.SetCursor(TCursor::crHourGlass);
  try {
    summary.Outcome = ConvertFile(host, transform, summary, written);
  } catch (...) {
    // the input's name is asked again only when no memory was left for a copy of it
    try {
      summary.Outcome = ErrorOutcome(summary, host.InputName());
    } catch (...) {
      summary.Outcome = TOutcome::ReadFailed;
      summary.Error = std::make_exception_ptr(EOutOfMemory());
    }
  }
  host.SetCursor(TCursor::crDefault);
  host.SetStatusText(OutcomeText(summary.Outcome));
  return summary;
}

std::string DeriveOutputName(std::string_view inputName) {
  const std::size_t last = inputName.find_last_of(std::string(".") + kFolderSeparators);
  if (last != std::string_view::npos && inputName[last] == '.') inputName = inputName.substr(0, last);
  std::string name(inputName);
  name += ".stl";
  return name;
}

}  // namespace meshbridge

#pragma once

// The triangles the STL gets of each facet (ForEachFacetTriangle), and how the
// writers put their text in the file (WriteTriangles): formatted in batches of
// whole facets on two threads, written in order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "ConversionHost.h"
#include "EarClipping.h"
#include "Errors.h"
#include "MeshTables.h"
#include "OutputFile.h"
#include "Tuning.h"

namespace meshbridge {

// A facet of n >= 3 corners P0 .. Pn-1 is written as n - 2 triangles fanned out
// from its first corner: (P0, P1, P2), (P0, P2, P3) ..., unless that fan folds
// (FanFolds): such a facet is split by ear clipping (ClipEars) instead, or fanned
// all the same when it cannot be. A facet of fewer than three corners gives no
// triangle.

// How a facet of four or more corners was split.
enum class TFacetSplit {
  Fan,          // its fan, which does not fold, or which folds in a facet ear clipping cannot split
  EarClipping,  // ear clipping, as its fan folds
  FoldingFan,   // its fan, which folds: ear clipping would take more work than it is given
};

// How the writers split the facets: how many were ear-clipped, and how many
// fanned though their fan folds because clipping them would take too much work,
// with the first of those (0-based; -1 when there is none).
struct TFacetSplits {
  std::int64_t Clipped = 0;
  std::int64_t FoldingFans = 0;
  std::int64_t FirstFoldingFan = -1;
};

// A triangle of facet Facet (0-based) holds a number beyond the range the writer
// stores it in: its normal beyond the double range, or in a binary STL any value
// beyond the single-precision range. Its message is EOverflow's; a run names the
// facet's line in its own.
class EFacetOverflow : public EOverflow {
 public:
  explicit EFacetOverflow(std::int64_t facet) : facet_(facet) {}
  std::int64_t Facet() const { return facet_; }

 private:
  std::int64_t facet_;
};

// The number of triangles of a facet of `corners` corners.
inline std::int64_t FacetTriangles(std::int64_t corners) { return corners >= 3 ? corners - 2 : 0; }

// The number of triangles of all facets.
std::int64_t CountTriangles(const TMeshTables& mesh);

// Throws DynArrayOutOfRange "Facet 3 refers to vertex 9, but the file has 8
// vertices" for corner index of facet `facet` (0-based). A kBadCorner is named
// as written in the file; one written as 0 adds that the file may number its
// vertices from 0.
[[noreturn]] void ThrowBadCorner(const TMeshTables& mesh, std::int64_t facet, std::int32_t index);

// The vertex that corner `index` of facet `facet` (0-based) refers to. Throws as
// ThrowBadCorner when the index lies outside VertexTable.
inline const vector3D& CornerVertex(const TMeshTables& mesh, std::int64_t facet, std::int32_t index) {
  if (index < 0 || index >= mesh.VertexLength()) ThrowBadCorner(mesh, facet, index);
  return mesh.Vertex(index);
}

// One triangle to write: its corners' vertex numbers, already checked, and their vertices.
struct TTriangle {
  std::int32_t Index[3];
  const vector3D* Corner[3];
};

// Splits the facets whose fan folds: room for a facet's corners and triangles,
// kept from one facet to the next, and the host, asked during a long clipping
// whether to stop.
class TFacetSplitter {
 public:
  explicit TFacetSplitter(TConversionHost& host);

  // The triangles of facet k, of four or more corners, as positions among its
  // corners, when its fan folds and ear clipping splits it; null when it is
  // fanned. Every corner is looked up first, in order, and throws as CornerVertex
  // does: the error the fan would meet first.
  const TCornerTriple* Clipped(const TMeshTables& mesh, std::int64_t k);
  // Whether the last facet Clipped gave null for has a fan that folds, and is
  // fanned because clipping it would take too much work (TClipOutcome::TooMuchWork).
  bool FanFoldsForWork() const { return fanFoldsForWork_; }

 private:
  std::function<void()> checkStop_;
  bool fanFoldsForWork_ = false;
  std::vector<vector3D> polygon_;
  std::vector<TCornerTriple> triangles_;
};

// Gives visit(triangle) each triangle of facet k, in the order the STL holds
// them: the fan from its first corner, or ear clipping's triangles when the fan
// folds. Returns how the facet was split. Throws as CornerVertex for a corner
// that names no vertex, at the first such triangle.
template <class Visit>
TFacetSplit ForEachFacetTriangle(const TMeshTables& mesh, std::int64_t k, TFacetSplitter& splitter,
                                 const Visit& visit) {
  const auto corners = mesh.Facet(k);
  const auto triangle = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    visit(TTriangle{{a, b, c}, {&CornerVertex(mesh, k, a), &CornerVertex(mesh, k, b), &CornerVertex(mesh, k, c)}});
  };
  TFacetSplit split = TFacetSplit::Fan;
  if (corners.size() > 3) {
    if (const TCornerTriple* clipped = splitter.Clipped(mesh, k)) {
      for (std::size_t t = 0; t + 2 < corners.size(); ++t) {
        const auto [a, b, c] = clipped[t];
        triangle(corners[a], corners[b], corners[c]);
      }
      return TFacetSplit::EarClipping;
    }
    if (splitter.FanFoldsForWork()) split = TFacetSplit::FoldingFan;
  }
  for (std::size_t i = 2; i < corners.size(); ++i) triangle(corners[0], corners[i - 1], corners[i]);
  return split;
}

// How many triangles of at most maxBytes bytes of text each a batch takes: about
// kBatchBytes of text. A batch is whole facets; a facet of more triangles than a
// batch takes is a batch of its own.
std::int64_t BatchTriangles(std::size_t maxBytes);

class TBatchWriter;

// The text of a batch: a buffer of the batch's own, written to the file in the
// batch's turn. A facet of more triangles than the buffer holds is written a
// buffer at a time, in the batch's turn too.
class TBatchText {
 public:
  char* Start() const { return start_; }
  // Where the next triangle's text goes, with room for its maxBytes: out, or,
  // when the buffer is full, its start once what it held went to the file.
  char* Room(char* out) { return out <= last_ ? out : Spill(out); }

 private:
  friend class TBatchWriter;
  char* Spill(char* out);

  TBatchWriter* writer_ = nullptr;
  std::int64_t number_ = 0;
  char* start_ = nullptr;
  char* last_ = nullptr;
};

// Writes the text of facets first .. end - 1 from text.Start() on, and returns where it ends.
using TBatchFormat = std::function<char*(std::int64_t first, std::int64_t end, TBatchText& text)>;

// Writes the text of every batch to file, in order, as format makes it. The
// batches are formatted on two threads; the bytes are the same as one thread's.
// An error of format is thrown for the first batch in order that has one. Before
// each batch host is asked whether to stop, and ECancelled thrown when it says so.
// progress learns, after each batch written, the fraction of the facets written.
void WriteBatches(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const TBatchFormat& format,
                  TConversionHost& host, const TStepProgress& progress = {});

// How far a writer has gone, for its progress: writing the batches is about this
// share of its work, saving the file (TOutputFile::Commit) the rest.
inline constexpr double kBatchesShare = 0.8;

// The progress of the batches of a writer whose own progress is progress; empty when it is.
inline TStepProgress BatchesProgress(const TStepProgress& progress) {
  if (!progress) return {};
  return [&progress](double done) { progress(kBatchesShare * done); };
}

// Writes the text of every triangle to file, in file order: format(triangle, out)
// writes the text of a triangle, at most maxBytes bytes at out, and returns how
// many; it is called from both threads. An error of format, or of a corner's
// look-up, is thrown for the first triangle in order that has one; an EOverflow
// of format as EFacetOverflow, naming the triangle's facet. Returns how the
// facets were split, the same whatever thread wrote which. progress as
// WriteBatches tells it.
template <class Format>
TFacetSplits WriteTriangles(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const Format& format,
                            TConversionHost& host, const TStepProgress& progress = {}) {
  TFacetSplits splits;
  std::mutex splitsLock;
  WriteBatches(
      mesh, file, maxBytes,
      [&](std::int64_t first, std::int64_t end, TBatchText& text) {
        char* out = text.Start();
        TFacetSplitter splitter(host);
        TFacetSplits batch;
        std::int64_t k = first;
        try {
          for (; k < end; ++k) {
            const TFacetSplit split = ForEachFacetTriangle(mesh, k, splitter, [&](const TTriangle& triangle) {
              out = text.Room(out);
              out += format(triangle, out);
            });
            if (split == TFacetSplit::EarClipping) ++batch.Clipped;
            if (split == TFacetSplit::FoldingFan && batch.FoldingFans++ == 0) batch.FirstFoldingFan = k;
          }
        } catch (const EOverflow&) {
          throw EFacetOverflow(k);
        }
        // the batches are whole facets, each split once: the sums, and the least first facet, are those of one pass
        const std::lock_guard<std::mutex> hold(splitsLock);
        splits.Clipped += batch.Clipped;
        if (batch.FoldingFans > 0 && (splits.FoldingFans == 0 || batch.FirstFoldingFan < splits.FirstFoldingFan))
          splits.FirstFoldingFan = batch.FirstFoldingFan;
        splits.FoldingFans += batch.FoldingFans;
        return out;
      },
      host, progress);
  return splits;
}

}  // namespace meshbridge

#pragma once

// What both writers share: a facet's triangles (fanned, or ear-clipped when the
// fan folds), and the batches they are formatted in on two threads, in order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ConversionHost.h"
#include "EarClipping.h"
#include "MeshTables.h"
#include "OutputFile.h"
#include "Tuning.h"

namespace meshbridge {

// A facet of n >= 3 corners P0 .. Pn-1 is written as n - 2 triangles fanned out
// from its first corner: (P0, P1, P2), (P0, P2, P3) ..., unless that fan folds
// (FanFolds): such a facet is split by ear clipping (ClipEars) instead, or fanned
// all the same when it cannot be. A facet of fewer than three corners gives no
// triangle.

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

// The triangles are formatted in batches, a facet's triangles split among batches
// where it has many, each batch into a buffer of about kBatchBytes. BatchTriangles
// is how many triangles of at most maxBytes bytes each a batch takes.
std::int64_t BatchTriangles(std::size_t maxBytes);

// Where a batch lies: Triangles triangles from triangle FirstTriangle of facet
// FirstFacet on.
struct TBatchPlace {
  std::int64_t FirstFacet = 0;
  std::int64_t FirstTriangle = 0;
  std::int64_t Triangles = 0;
};

// Writes the text of the triangles of a batch at out and returns how many bytes it wrote.
using TBatchFormat = std::function<std::size_t(const TBatchPlace&, char* out)>;

// Writes the text of every batch to file, in order, as format makes it. The
// batches are formatted on two threads; the bytes are the same as one thread's.
// An error of format is thrown for the first batch in order that has one. Before
// each batch host is asked whether to stop, and ECancelled thrown when it says so.
// progress learns, after each batch written, the fraction of the facets written.
void WriteBatches(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const TBatchFormat& format,
                  TConversionHost& host, const TStepProgress& progress = {});

// What the batches of one WriteTriangles share about the facets of four or more
// corners: how many were split by ear clipping, and how the last facet that spans
// several batches is split, decided by the first batch that comes to it and kept
// for the others, so that a facet is checked, fold-tested and clipped once however
// many batches it spans.
class TClippedFacets {
 public:
  explicit TClippedFacets(TConversionHost& host) : checkStop_([&host] { StopIfRequested(host); }) {}
  std::int64_t Count() const { return count_.load(); }

 private:
  friend class TFacetSplit;
  // how a facet is split: the triangles ear clipping cut, none for the fan; or the error its corners gave
  struct TSplit {
    std::vector<TCornerTriple> Triangles;
    std::exception_ptr Error;
  };
  const std::function<void()> checkStop_;
  std::atomic<std::int64_t> count_ = 0;
  std::mutex lock_;
  std::int64_t heldFacet_ = -1;
  std::shared_ptr<const TSplit> held_;
};

// How one batch splits the facets of four or more corners that it writes.
class TFacetSplit {
 public:
  explicit TFacetSplit(TClippedFacets& shared) : shared_(shared) {}

  // The triangles of facet k, of four or more corners, as positions among its
  // corners, when its fan folds and ear clipping splits it; null when it is
  // fanned. The batch takes its triangles from triangle `first` on, at most
  // `left` of them. Every corner is looked up first, in order, and throws as
  // CornerVertex does: the error the fan would meet first.
  const TCornerTriple* Clipped(const TMeshTables& mesh, std::int64_t k, std::int64_t first, std::int64_t left);

 private:
  // Puts the triangles of facet k's ear clipping in triangles and returns true,
  // or returns false when it is fanned.
  bool Split(const TMeshTables& mesh, std::int64_t k, std::vector<TCornerTriple>& triangles);

  TClippedFacets& shared_;
  std::vector<vector3D> corners_;
  std::vector<TCornerTriple> triangles_;
  std::shared_ptr<const TClippedFacets::TSplit> held_;
};

// How far a writer has gone, for its progress: writing the batches is about this
// share of its work, saving the file (TOutputFile::Commit) the rest.
inline constexpr double kBatchesShare = 0.8;

// The progress of the batches of a writer whose own progress is progress; empty when it is.
inline TStepProgress BatchesProgress(const TStepProgress& progress) {
  if (!progress) return {};
  return [&progress](double done) { progress(kBatchesShare * done); };
}

// Gives visit(triangle) each triangle of place, in file order, as the writers
// write them: a facet fanned from its first corner, or split by ear clipping when
// its fan folds, as split decides. Throws as CornerVertex for a corner that names
// no vertex, at the first such triangle in order.
template <class Visit>
void ForEachTriangle(const TMeshTables& mesh, const TBatchPlace& place, TFacetSplit& split, const Visit& visit) {
  std::int64_t left = place.Triangles;
  for (std::int64_t k = place.FirstFacet, first = place.FirstTriangle; left > 0; ++k, first = 0) {
    const auto corners = mesh.Facet(k);
    if (corners.size() > 3) {
      if (const TCornerTriple* triangles = split.Clipped(mesh, k, first, left)) {
        const auto count = static_cast<std::int64_t>(corners.size()) - 2;
        for (std::int64_t t = first; t < count && left > 0; ++t, --left) {
          const auto [a, b, c] = triangles[t];
          visit(TTriangle{{corners[a], corners[b], corners[c]},
                          {&CornerVertex(mesh, k, corners[a]), &CornerVertex(mesh, k, corners[b]),
                           &CornerVertex(mesh, k, corners[c])}});
        }
        continue;
      }
    }
    for (auto i = static_cast<std::size_t>(first) + 2; i < corners.size() && left > 0; ++i, --left)
      visit(TTriangle{{corners[0], corners[i - 1], corners[i]},
                      {&CornerVertex(mesh, k, corners[0]), &CornerVertex(mesh, k, corners[i - 1]),
                       &CornerVertex(mesh, k, corners[i])}});
  }
}

// WriteBatches one triangle at a time: format(triangle, out) writes the text of
// a triangle, at most maxBytes bytes at out, and returns how many; it is called
// from both threads. An error of format, or of a corner's look-up, is thrown for
// the first triangle in order that has one. Returns the number of facets split
// by ear clipping. progress as WriteBatches tells it.
template <class Format>
std::int64_t WriteTriangles(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const Format& format,
                            TConversionHost& host, const TStepProgress& progress = {}) {
  TClippedFacets clipped(host);
  WriteBatches(
      mesh, file, maxBytes,
      [&mesh, &format, &clipped](const TBatchPlace& batch, char* const start) {
        char* out = start;
        TFacetSplit split(clipped);
        ForEachTriangle(mesh, batch, split,
                        [&out, &format](const TTriangle& triangle) { out += format(triangle, out); });
        return static_cast<std::size_t>(out - start);
      },
      host, progress);
  return clipped.Count();
}

}  // namespace meshbridge

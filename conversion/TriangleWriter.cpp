#include "TriangleWriter.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Errors.h"
#include "SecondThread.h"

namespace meshbridge {

namespace {

// whether the first run of digits in text is zeros alone, as a file that numbers its vertices from 0 writes
bool ReadsAsZero(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789";
  const std::size_t first = text.find_first_of(kDigits);
  if (first == std::string_view::npos) return false;
  const std::string_view digits = text.substr(first, text.find_first_not_of(kDigits, first) - first);
  return digits.find_first_not_of('0') == std::string_view::npos;
}

// a run of triangles, formatted by one thread, with the bytes it makes
struct TBatch {
  TBatchPlace Place;
  std::unique_ptr<char[]> Bytes;
  std::size_t Capacity = 0;
  std::size_t Size = 0;
  std::exception_ptr Error;
};

// Takes batchTriangles triangles from triangle `triangle` of facet `facet` on, or
// all that are left, and moves the place past them.
void StartBatch(const TMeshTables& mesh, std::int64_t& facet, std::int64_t& triangle, std::int64_t batchTriangles,
                TBatch& batch) {
  batch.Place = {facet, triangle, 0};
  batch.Size = 0;
  batch.Error = nullptr;
  const std::int64_t facets = mesh.FacetLength();
  while (facet < facets && batch.Place.Triangles < batchTriangles) {
    const std::int64_t ofFacet = FacetTriangles(static_cast<std::int64_t>(mesh.Facet(facet).size()));
    const std::int64_t taken = std::min(ofFacet - triangle, batchTriangles - batch.Place.Triangles);
    batch.Place.Triangles += taken;
    triangle += taken;
    if (triangle == ofFacet) {
      ++facet;
      triangle = 0;
    }
  }
}

// formats a batch; an error stays in the batch, for the thread that writes to throw in its turn
void FormatBatch(std::size_t maxBytes, const TBatchFormat& format, TBatch& batch) {
  try {
    const std::size_t needed = static_cast<std::size_t>(batch.Place.Triangles) * maxBytes;
    if (batch.Capacity < needed) {
      batch.Bytes = std::make_unique_for_overwrite<char[]>(needed);
      batch.Capacity = needed;
    }
    batch.Size = format(batch.Place, batch.Bytes.get());
  } catch (...) {
    batch.Error = std::current_exception();
  }
}

void WriteBatch(TOutputFile& file, const TBatch& batch) {
  if (batch.Error) std::rethrow_exception(batch.Error);
  file.Write(std::string_view(batch.Bytes.get(), batch.Size));
}

}  // namespace

std::int64_t CountTriangles(const TMeshTables& mesh) {
  std::int64_t count = 0;
  const std::int64_t facets = mesh.FacetLength();
  for (std::int64_t k = 0; k < facets; ++k) count += FacetTriangles(static_cast<std::int64_t>(mesh.Facet(k).size()));
  return count;
}

void ThrowBadCorner(const TMeshTables& mesh, std::int64_t facet, std::int32_t index) {
  const std::int64_t vertices = mesh.VertexLength() - 1;
  const bool bad = index == TMeshTables::kBadCorner;
  const std::string_view written = bad ? mesh.BadCornerText(facet) : std::string_view();
  std::string message = "Facet " + std::to_string(facet + 1) + " refers to vertex " +
                        (bad ? std::string(written) : std::to_string(index)) + ", but the file has " +
                        std::to_string(vertices) + (vertices == 1 ? " vertex" : " vertices");
  if (bad && ReadsAsZero(written)) message += "; OBJ numbers vertices from 1, and this file may number them from 0";
  throw DynArrayOutOfRange(index, mesh.VertexLength(), message);
}

bool TFacetSplit::Split(const TMeshTables& mesh, std::int64_t k, std::vector<TCornerTriple>& triangles) {
  const auto corners = mesh.Facet(k);
  for (const std::int32_t index : corners) CornerVertex(mesh, k, index);
  triangles.clear();
  if (!FanFolds(mesh, corners)) return false;
  corners_.clear();
  for (const std::int32_t index : corners) corners_.push_back(mesh.Vertex(index));
  return ClipEars(corners_, triangles, shared_.checkStop_);
}

const TCornerTriple* TFacetSplit::Clipped(const TMeshTables& mesh, std::int64_t k, std::int64_t first,
                                          std::int64_t left) {
  if (first == 0 && static_cast<std::int64_t>(mesh.Facet(k).size()) - 2 <= left) {
    if (!Split(mesh, k, triangles_)) return nullptr;
    ++shared_.count_;
    return triangles_.data();
  }
  // A facet that spans batches is split by the first batch that comes to it, the
  // other thread waiting for it here, and kept for the batches after. Only the
  // last such facet is kept: the batches of one facet follow each other, so a
  // facet is split again only when the other thread has meanwhile come to the
  // next facet that spans batches, which happens at most once a batch.
  {
    const std::lock_guard<std::mutex> hold(shared_.lock_);
    if (shared_.heldFacet_ != k) {
      auto split = std::make_shared<TClippedFacets::TSplit>();
      try {
        Split(mesh, k, split->Triangles);
      } catch (...) {
        split->Error = std::current_exception();
      }
      shared_.heldFacet_ = k;
      shared_.held_ = std::move(split);
    }
    held_ = shared_.held_;
  }
  if (held_->Error) std::rethrow_exception(held_->Error);
  if (held_->Triangles.empty()) return nullptr;
  if (first == 0) ++shared_.count_;
  return held_->Triangles.data();
}

std::int64_t BatchTriangles(std::size_t maxBytes) {
  return static_cast<std::int64_t>(std::max<std::size_t>(1, kBatchBytes / std::max<std::size_t>(1, maxBytes)));
}

void WriteBatches(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const TBatchFormat& format,
                  TConversionHost& host, const TStepProgress& progress) {
  // Two workers, this thread and a helper, take the batches in turn. Each formats
  // its batch into a buffer of its own, waits until the batches before it are
  // written, then writes its own: one formats while the other writes. The first
  // error in order stops both.
  const std::int64_t facets = mesh.FacetLength();
  const std::int64_t batchTriangles = BatchTriangles(maxBytes);
  std::mutex lock;
  std::condition_variable turn;
  std::int64_t nextFacet = 0;
  std::int64_t nextTriangle = 0;
  std::int64_t taken = 0;
  std::int64_t written = 0;
  bool stopped = false;
  std::exception_ptr error;

  const auto work = [&]() noexcept {
    TBatch batch;
    try {
      for (;;) {
        std::int64_t number = 0;
        StopIfRequested(host);
        {
          const std::lock_guard<std::mutex> hold(lock);
          if (stopped || nextFacet == facets) return;
          number = taken++;
          StartBatch(mesh, nextFacet, nextTriangle, batchTriangles, batch);
        }
        FormatBatch(maxBytes, format, batch);
        {
          std::unique_lock<std::mutex> hold(lock);
          turn.wait(hold, [&] { return written == number || stopped; });
          if (stopped) return;
        }
        // the other worker writes nothing until this batch is counted as written
        WriteBatch(file, batch);
        {
          const std::lock_guard<std::mutex> hold(lock);
          ++written;
          // the batches are told in order, one at a time
          if (progress)
            progress(static_cast<double>(batch.Place.FirstFacet + 1) / static_cast<double>(std::max<std::int64_t>(facets, 1)));
        }
        turn.notify_all();
      }
    } catch (...) {
      {
        const std::lock_guard<std::mutex> hold(lock);
        if (!stopped) error = std::current_exception();
        stopped = true;
      }
      turn.notify_all();
    }
  };

  // without a second thread this one takes every batch, and the other worker then finds none left
  auto helper = OnSecondThread(work);
  work();
  helper.get();
  if (error) std::rethrow_exception(error);
}

}  // namespace meshbridge

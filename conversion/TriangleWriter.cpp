#include "TriangleWriter.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Errors.h"
#include "TwoThreads.h"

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

TFacetSplitter::TFacetSplitter(TConversionHost& host) : checkStop_([&host] { StopIfRequested(host); }) {}

const TCornerTriple* TFacetSplitter::Clipped(const TMeshTables& mesh, std::int64_t k) {
  fanFoldsForWork_ = false;
  const auto corners = mesh.Facet(k);
  for (const std::int32_t index : corners) CornerVertex(mesh, k, index);
  if (!FanFolds(mesh, corners)) return nullptr;
  polygon_.clear();
  for (const std::int32_t index : corners) polygon_.push_back(mesh.Vertex(index));
  const TClipOutcome outcome = ClipEars(polygon_, triangles_, checkStop_);
  fanFoldsForWork_ = outcome == TClipOutcome::TooMuchWork;
  return outcome == TClipOutcome::Split ? triangles_.data() : nullptr;
}

std::int64_t BatchTriangles(std::size_t maxBytes) {
  return static_cast<std::int64_t>(std::max<std::size_t>(1, kBatchBytes / std::max<std::size_t>(1, maxBytes)));
}

namespace {

// The worker whose batch comes later in the file leaves it unwritten: the other
// failed, or was asked to stop, and its error is the one told.
struct TAbandoned {};

}  // namespace

// The batches' turns at the file. Two workers, this thread and a helper, take
// whole facets a batch at a time. Each formats its batch into a buffer of its
// own, waits until the batches before it are written, then writes its own: one
// formats while the other writes. The first error in order stops both.
class TBatchWriter {
 public:
  TBatchWriter(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const TBatchFormat& format,
               TConversionHost& host, const TStepProgress& progress)
      : mesh_(mesh),
        file_(file),
        maxBytes_(maxBytes),
        format_(format),
        host_(host),
        progress_(progress),
        batchTriangles_(BatchTriangles(maxBytes)) {}

  // One worker's part: batches until none is left or one fails.
  void Work() noexcept {
    try {
      std::unique_ptr<char[]> buffer;
      std::size_t capacity = 0;
      for (;;) {
        StopIfRequested(host_);
        std::int64_t first = 0, end = 0, triangles = 0;
        TBatchText text;
        text.writer_ = this;
        {
          const std::lock_guard<std::mutex> hold(lock_);
          if (stopped_ || nextFacet_ == mesh_.FacetLength()) return;
          text.number_ = taken_++;
          first = nextFacet_;
          end = nextFacet_ = BatchEnd(first, triangles);
        }
        // a buffer for the batch's triangles, at most one batch's worth: a facet of more is written a buffer at a time
        const std::size_t needed =
            static_cast<std::size_t>(std::clamp<std::int64_t>(triangles, 1, batchTriangles_)) * maxBytes_;
        if (capacity < needed) {
          buffer = std::make_unique_for_overwrite<char[]>(needed);
          capacity = needed;
        }
        text.start_ = buffer.get();
        text.last_ = buffer.get() + capacity - maxBytes_;
        std::exception_ptr error;
        char* out = text.start_;
        try {
          out = format_(first, end, text);
        } catch (const TAbandoned&) {
          return;
        } catch (...) {
          // the error is thrown in the batch's turn, so that the first in order is the one told
          error = std::current_exception();
        }
        AwaitTurn(text.number_);
        if (error) std::rethrow_exception(error);
        file_.Write(std::string_view(text.start_, static_cast<std::size_t>(out - text.start_)));
        {
          const std::lock_guard<std::mutex> hold(lock_);
          ++written_;
          // the batches are told in order, one at a time
          if (progress_) progress_(static_cast<double>(end) / static_cast<double>(mesh_.FacetLength()));
        }
        turn_.notify_all();
      }
    } catch (const TAbandoned&) {
    } catch (...) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!stopped_) error_ = std::current_exception();
        stopped_ = true;
      }
      turn_.notify_all();
    }
  }

  // The first error in order, or none.
  std::exception_ptr Error() const { return error_; }

  // Writes what text holds up to out, in its batch's turn, for a facet larger than the buffer.
  char* Spill(const TBatchText& text, char* out) {
    AwaitTurn(text.number_);
    file_.Write(std::string_view(text.start_, static_cast<std::size_t>(out - text.start_)));
    return text.start_;
  }

 private:
  // waits until the batches before batch number are written; throws TAbandoned when the workers stopped meanwhile
  void AwaitTurn(std::int64_t number) {
    std::unique_lock<std::mutex> hold(lock_);
    turn_.wait(hold, [&] { return written_ == number || stopped_; });
    if (stopped_) throw TAbandoned();
  }

  // the end of the batch that begins at facet first, and its triangles: whole facets of at most a batch's
  // triangles in all, or the one facet at first when it alone has more
  std::int64_t BatchEnd(std::int64_t first, std::int64_t& triangles) const {
    const std::int64_t facets = mesh_.FacetLength();
    std::int64_t end = first;
    triangles = 0;
    while (end < facets) {
      const std::int64_t ofFacet = FacetTriangles(static_cast<std::int64_t>(mesh_.Facet(end).size()));
      if (end > first && triangles + ofFacet > batchTriangles_) break;
      triangles += ofFacet;
      ++end;
    }
    return end;
  }

  const TMeshTables& mesh_;
  TOutputFile& file_;
  const std::size_t maxBytes_;
  const TBatchFormat& format_;
  TConversionHost& host_;
  const TStepProgress& progress_;
  const std::int64_t batchTriangles_;

  std::mutex lock_;
  std::condition_variable turn_;
  std::int64_t nextFacet_ = 0;
  std::int64_t taken_ = 0;
  std::int64_t written_ = 0;
  bool stopped_ = false;
  std::exception_ptr error_;
};

char* TBatchText::Spill(char* out) { return writer_->Spill(*this, out); }

void WriteBatches(const TMeshTables& mesh, TOutputFile& file, std::size_t maxBytes, const TBatchFormat& format,
                  TConversionHost& host, const TStepProgress& progress) {
  TBatchWriter writer(mesh, file, maxBytes, format, host, progress);
  // One worker alone takes every batch of a small file, whose text is at most a triangle's for each corner; so
  // does the first where the system gives no second thread, and the other then finds none left.
  if (WorthTwoThreads(mesh.CornerLength() * static_cast<std::int64_t>(maxBytes)))
    InTwoParts([&writer] { writer.Work(); }, [&writer] { writer.Work(); });
  else
    writer.Work();
  if (const std::exception_ptr error = writer.Error()) std::rethrow_exception(error);
}

}  // namespace meshbridge

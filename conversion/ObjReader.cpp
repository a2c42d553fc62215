#include "ObjReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "Errors.h"
#include "Tokens.h"

namespace meshbridge {

namespace {

constexpr std::int64_t kProgressStep = 1000;

enum class TLineKind { Vertex, Facet, Other };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// the kind of a trimmed line, and the text after its keyword
TLineKind KindOf(std::string_view line, std::string_view& fields) {
  if (line.empty() || (line.size() > 1 && !IsBlank(line[1]))) return TLineKind::Other;
  fields = line.substr(1);
  switch (line[0]) {
    case 'v':
    case 'V':
      return TLineKind::Vertex;
    case 'f':
    case 'F':
      return TLineKind::Facet;
    default:
      return TLineKind::Other;
  }
}

// takes the next field, a run of characters other than spaces and tabs, off the
// front of fields; empty when none is left
std::string_view NextField(std::string_view& fields) {
  const char* at = fields.data();
  const char* const end = at + fields.size();
  while (at < end && IsBlank(*at)) ++at;
  const char* const start = at;
  while (at < end && !IsBlank(*at)) ++at;
  fields = std::string_view(at, static_cast<std::size_t>(end - at));
  return std::string_view(start, static_cast<std::size_t>(at - start));
}

// takes the next field off the front of fields as a corner: its number is the
// first run of digits (FirstInteger), made negative for a field that begins with
// "-"; false when no field is left
bool NextCorner(std::string_view& fields, std::int64_t& number) {
  const std::string_view field = NextField(fields);
  if (field.empty()) return false;
  number = FirstInteger(field);
  if (field.front() == '-') number = -number;
  return true;
}

// Calls visit(kind, fields, start, end) for each line, with continued lines
// joined; start and end are the offsets where the line and its line break begin
// and end.
template <class Visit>
void ForEachObjLine(TLineCursor lines, std::string& joined, Visit&& visit) {
  while (!lines.AtEnd()) {
    const std::int64_t start = lines.Offset();
    std::string_view raw = lines.Next();
    std::string_view line = NormalizeLine(raw);
    if (!line.empty() && line.back() == '\\') {
      // the backslash and the line break become one space
      joined.clear();
      for (;;) {
        joined.append(raw.data(), line.data() + line.size() - 1 - raw.data());
        joined += ' ';
        if (lines.AtEnd()) break;
        raw = lines.Next();
        line = NormalizeLine(raw);
        if (line.empty() || line.back() != '\\') {
          joined.append(raw);
          break;
        }
      }
      line = NormalizeLine(joined);
    }
    std::string_view fields;
    visit(KindOf(line, fields), fields, start, lines.Offset());
  }
}

std::string CountText(std::string_view before, std::int64_t count, std::string_view after) {
  std::string text(before);
  text += std::to_string(count);
  text += after;
  return text;
}

// The facet pass on a thread of its own. The thread that reads the vertices
// meanwhile shows the pass's progress afterwards, in the order and at the points
// where the pass reached it, and throws the pass's error where the pass stopped.
// When no thread can be had, Started() is false and the reader does the pass itself.
class TFacetPass {
 public:
  TFacetPass() = default;
  TFacetPass(const TFacetPass&) = delete;
  TFacetPass& operator=(const TFacetPass&) = delete;
  // a pass not finished is stopped at its next facet
  ~TFacetPass() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }

  // Runs pass, which calls TellSized once its table is made and TellRead after each facet.
  template <class Pass>
  void Start(Pass pass) {
    try {
      thread_ = std::thread([this, pass] {
        try {
          pass();
          End(nullptr);
        } catch (const TStopped&) {
          End(nullptr);
        } catch (...) {
          End(std::current_exception());
        }
      });
    } catch (const std::system_error&) {
    }
  }
  bool Started() const { return thread_.joinable(); }

  // on the pass's thread
  void TellSized() {
    const std::lock_guard<std::mutex> hold(lock_);
    sized_ = true;
    changed_.notify_all();
  }
  void TellRead(std::int64_t position) {
    if (stop_.load(std::memory_order_relaxed)) throw TStopped();
    if (position % kProgressStep != 0) return;
    const std::lock_guard<std::mutex> hold(lock_);
    read_ = position + 1;
    changed_.notify_all();
  }

  // on the reader's thread: waits until the table is made, or throws the error that stopped the pass before
  void WaitSized() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return sized_ || ended_; });
    if (!sized_) Finish();
  }
  // waits until facet position is read and returns true, or returns false when the pass ended before it
  bool WaitRead(std::int64_t position) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return read_ > position || ended_; });
    return read_ > position;
  }
  // waits for the end of the pass and throws its error, if it had one
  void Finish() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  struct TStopped {};

  void End(std::exception_ptr error) {
    const std::lock_guard<std::mutex> hold(lock_);
    error_ = std::move(error);
    // a pass that read every facet has passed all its progress points
    if (!error_) read_ = std::numeric_limits<std::int64_t>::max();
    ended_ = true;
    changed_.notify_all();
  }

  std::thread thread_;
  std::atomic<bool> stop_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  bool sized_ = false;
  std::int64_t read_ = 0;  // facets read up to the last progress point
  bool ended_ = false;
  std::exception_ptr error_;
};

}  // namespace

void ReadObjMesh(const TObjLines& objLines, TMeshTables& mesh, TConversionHost& host) {
  // one pass counts what both tables need, and finds where the vertex lines and the
  // facet lines lie, so that the reading passes walk only those parts; the texts
  // tell of the counts in their order
  std::int64_t vertexCount = 0;
  std::int64_t facetCount = 0;
  std::int64_t vertexLinesBegin = 0;
  std::int64_t vertexLinesEnd = 0;
  std::int64_t facetLinesBegin = objLines.Size();
  std::int64_t verticesBeforeFacets = 0;
  std::string joined;
  ForEachObjLine(objLines.Lines(), joined, [&](TLineKind kind, std::string_view, std::int64_t start, std::int64_t end) {
    if (kind == TLineKind::Vertex) {
      if (vertexCount++ == 0) vertexLinesBegin = start;
      vertexLinesEnd = end;
    } else if (kind == TLineKind::Facet) {
      if (facetCount++ == 0) {
        facetLinesBegin = start;
        verticesBeforeFacets = vertexCount;
      }
    }
  });
  if (facetCount == 0) verticesBeforeFacets = vertexCount;
  ShowStatus(host, CountText("Reading ", vertexCount, " Vertices"));
  mesh.SizeVertexTable(vertexCount);

  // The facets are read on a thread of their own while this one reads the
  // vertices; each pass fills its own table. A file read again for each pass
  // could have changed in between: the counts must still hold.
  const auto sizeFacetTable = [&] {
    // room for triangles; facets of more corners make the table grow
    mesh.SizeFacetTable(facetCount, std::min(3 * facetCount, TMeshTables::kMaxCorners));
  };
  const auto readFacets = [&](const auto& progress) {
    std::string facetJoined;
    std::int64_t position = 0;
    std::int64_t verticesSoFar = verticesBeforeFacets;
    ForEachObjLine(objLines.Lines(facetLinesBegin, objLines.Size()), facetJoined,
                   [&](TLineKind kind, std::string_view fields, std::int64_t, std::int64_t) {
                     if (kind == TLineKind::Vertex) ++verticesSoFar;
                     if (kind != TLineKind::Facet) return;
                     if (position == facetCount) objLines.ThrowChanged();
                     for (std::int64_t number = 0; NextCorner(fields, number);) {
                       // -m is the m-th vertex line counting back from here; "-0" stays 0
                       if (number < 0) number = verticesSoFar + number + 1;
                       mesh.AppendCorner(static_cast<std::int32_t>(number));
                     }
                     mesh.CloseFacet();
                     progress(position);
                     ++position;
                   });
    if (position != facetCount || verticesSoFar != vertexCount) objLines.ThrowChanged();
  };
  TFacetPass facetPass;
  facetPass.Start([&] {
    sizeFacetTable();
    facetPass.TellSized();
    readFacets([&](std::int64_t position) { facetPass.TellRead(position); });
  });

  std::int64_t slot = 1;
  const std::string ofVertices = " of " + std::to_string(vertexCount);
  ForEachObjLine(objLines.Lines(vertexLinesBegin, vertexLinesEnd), joined,
                 [&](TLineKind kind, std::string_view fields, std::int64_t, std::int64_t) {
                   if (kind != TLineKind::Vertex) return;
                   if (slot > vertexCount) objLines.ThrowChanged();
                   vector3D& vertex = mesh.Vertex(slot);
                   vertex.x = TextToDouble(NextField(fields), 0);
                   vertex.y = TextToDouble(NextField(fields), 0);
                   vertex.z = TextToDouble(NextField(fields), 0);
                   if (std::isinf(vertex.x) || std::isinf(vertex.y) || std::isinf(vertex.z)) throw EOverflow();
                   ++slot;
                   if (slot % kProgressStep == 0) ShowStatus(host, CountText("Reading Vertex ", slot, ofVertices));
                 });
  if (slot != vertexCount + 1) objLines.ThrowChanged();
  ShowStatus(host, "Counting Facets");

  const std::string ofFacets = " of " + std::to_string(facetCount);
  const auto showFacetRead = [&](std::int64_t position) {
    if (position % kProgressStep == 0) ShowStatus(host, CountText("Reading Facet ", position, ofFacets));
  };
  if (facetPass.Started()) {
    // the other thread's texts, where they would have come had this thread read the facets
    facetPass.WaitSized();
    ShowStatus(host, CountText("Reading ", facetCount, " Facets"));
    for (std::int64_t position = 0; position < facetCount && facetPass.WaitRead(position); position += kProgressStep)
      showFacetRead(position);
    facetPass.Finish();
  } else {
    sizeFacetTable();
    ShowStatus(host, CountText("Reading ", facetCount, " Facets"));
    readFacets(showFacetRead);
  }
  objLines.CheckUnchanged();
}

}  // namespace meshbridge

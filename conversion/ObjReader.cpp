#include "ObjReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Errors.h"
#include "Tokens.h"
#include "Tuning.h"
#include "TwoThreads.h"

namespace meshbridge {

namespace {

constexpr std::int64_t kProgressStep = 1000;

// Error messages show at most this many characters of a corner as written.
constexpr std::size_t kShownCornerLength = 24;

// a corner as written, for an error message: its vertex number, the text before
// the first "/", or the whole field when that is empty; cut short when long
std::string CornerAsWritten(std::string_view field) {
  std::string_view number = field.substr(0, field.find('/'));
  if (number.empty()) number = field;
  if (number.size() <= kShownCornerLength) return std::string(number);
  return std::string(number.substr(0, kShownCornerLength)) + "...";
}

std::string CountText(std::string_view before, std::int64_t count, std::string_view after) {
  std::string text(before);
  text += std::to_string(count);
  text += after;
  return text;
}

// What a walk over a run of whole lines finds, counted from the run's start.
struct TScan {
  std::int64_t Lines = 0;
  TLinePlace End;  // where the text ended, and the totals
  TObjCounts Counts;
};

// The walk over the lines from offset begin to end. progress, when given, learns
// how far it has gone at each place noted.
TScan ScanLines(TLineCursor lines, std::int64_t begin, std::int64_t end, const TStepProgress* progress) {
  TScan scan;
  TObjCounts& counts = scan.Counts;
  TLinePlace at{begin};
  std::int64_t nextPlace = begin;
  std::string joined;
  scan.Lines = ForEachObjLine(lines, joined, [&](const TObjLine& line) {
    at.Offset = line.Start;
    at.Lines = line.LinesBefore;
    if (line.Start >= nextPlace) {
      counts.Places.push_back(at);
      nextPlace = line.Start + kPlaceSpacing;
      if (progress) (*progress)(static_cast<double>(line.Start - begin) / static_cast<double>(end - begin));
    }
    auto endOfLine = [&] { return TLinePlace{line.End, line.LinesThrough, at.Vertices, at.Facets, at.Corners}; };
    if (line.Kind == TLineKind::Vertex) {
      if (at.Vertices == 0) counts.VertexLines.Begin = at;
      ++at.Vertices;
      counts.VertexLines.End = endOfLine();
    } else if (line.Kind == TLineKind::Facet) {
      if (at.Facets == 0) counts.FacetLines.Begin = at;
      ++at.Facets;
      for (std::string_view fields = line.Fields; !NextField(fields).empty();) ++at.Corners;
      counts.FacetLines.End = endOfLine();
    } else if (TWarningKind element; UnheldElement(line.Fields, element)) {
      counts.Elements.Add(element, line.LinesBefore + 1);
    }
  });
  if (lines.MarkedLines() > 0)
    counts.Elements.Add(TWarningKind::ByteOrderMark, lines.FirstMarkedLine(), lines.MarkedLines());
  scan.End = {lines.Offset(), scan.Lines, at.Vertices, at.Facets, at.Corners};
  return scan;
}

// place in a run of lines that comes after lines whose totals are before
TLinePlace After(const TLinePlace& before, TLinePlace place) {
  place.Lines += before.Lines;
  place.Vertices += before.Vertices;
  place.Facets += before.Facets;
  place.Corners += before.Corners;
  return place;
}

// adds to first the scan of the lines that follow it
void Append(TScan& first, const TScan& second) {
  TObjCounts& counts = first.Counts;
  const TLinePlace& before = first.End;
  for (const TLinePlace& place : second.Counts.Places) counts.Places.push_back(After(before, place));
  if (second.End.Vertices > 0) {
    if (before.Vertices == 0) counts.VertexLines.Begin = After(before, second.Counts.VertexLines.Begin);
    counts.VertexLines.End = After(before, second.Counts.VertexLines.End);
  }
  if (second.End.Facets > 0) {
    if (before.Facets == 0) counts.FacetLines.Begin = After(before, second.Counts.FacetLines.Begin);
    counts.FacetLines.End = After(before, second.Counts.FacetLines.End);
  }
  counts.Elements.Append(second.Counts.Elements, before.Lines);
  first.Lines += second.Lines;
  first.End = After(before, second.End);
}

// the offset of a line near the middle of the text that does not continue the
// line before it; 0 when none is found soon after the middle
std::int64_t MiddleLineStart(const TObjText& text) {
  const std::int64_t middle = text.Size() / 2;
  constexpr std::size_t kLooked = 64 << 10;
  const auto bytes = std::make_unique_for_overwrite<char[]>(kLooked);
  std::string_view rest(bytes.get(), text.Read(middle, bytes.get(), kLooked));
  // the first line may have begun before the middle; only its end matters
  while (!rest.empty()) {
    const std::string_view line = NormalizeLine(NextLine(rest));
    // a break at the end of the bytes read may be a CR whose LF comes after them
    if (rest.empty()) break;
    if (!line.empty() && line.back() != '\\') return middle + (rest.data() - bytes.get());
  }
  return 0;
}

// A place of counts.Places near the middle of range, from which the range's
// second half may be walked on its own; nullptr when the range is too small to
// be worth splitting or has no place inside it.
const TLinePlace* MiddlePlace(const TObjCounts& counts, const TLineRange& range) {
  const std::int64_t begin = range.Begin.Offset, end = range.End.Offset;
  if (!WorthTwoThreads(end - begin)) return nullptr;
  const std::int64_t middle = begin + (end - begin) / 2;
  const auto& places = counts.Places;
  auto place = std::lower_bound(places.begin(), places.end(), middle,
                                [](const TLinePlace& noted, std::int64_t offset) { return noted.Offset < offset; });
  if (place == places.end() || place->Offset >= end) {
    if (place == places.begin()) return nullptr;
    --place;
  }
  return place->Offset > begin && place->Offset < end ? &*place : nullptr;
}

// Reads the lines of range, in two parts on two threads where the count noted a
// place near its middle. readPart(part, lines, progress) reads the lines of one
// part (0 the first, 1 the second), calling progress(done) after each item, done
// being how many of the pass's items are read. text(done) is the text to show
// then, empty for none. The texts come in the order one thread would show them,
// the second part's after the first's, and the error thrown is the first in file
// order; the second part stops early when the first fails or host asks to stop.
// passProgress learns how far the first part has gone: the parts go alike.
template <class ReadPart, class Text>
void ReadInParts(const TObjCounts& counts, const TLineRange& range, std::int64_t TLinePlace::*items,
                 TConversionHost& host, const TStepProgress& passProgress, const ReadPart& readPart, const Text& text) {
  const TLinePlace* const middle = MiddlePlace(counts, range);
  const std::int64_t first = range.Begin.*items;
  const double firstPartItems = static_cast<double>((middle ? *middle : range.End).*items - first);
  // the pass's progress goes with its texts, one every kProgressStep items
  auto show = [&](std::int64_t done) {
    const std::string shown = text(done);
    if (shown.empty()) return;
    ShowStatus(host, shown);
    if (passProgress) passProgress(std::min(1.0, static_cast<double>(done - first) / firstPartItems));
  };
  if (!middle) return readPart(0, range, show);
  std::atomic<bool> abandoned = false;
  std::int64_t reached = (*middle).*items;
  // the second part's texts come after the first's, also when the second part failed
  const auto showSecond = [&] {
    for (std::int64_t done = (*middle).*items + 1; done <= reached; ++done) show(done);
  };
  try {
    InTwoParts(
        [&] {
          readPart(0, TLineRange{range.Begin, *middle}, show);
        },
        [&] {
          readPart(1, TLineRange{*middle, range.End}, [&](std::int64_t done) {
            reached = done;
            if (done % kProgressStep == 0 && (abandoned || host.StopRequested())) throw ECancelled();
          });
        },
        abandoned);
  } catch (...) {
    if (!abandoned) showSecond();
    throw;
  }
  showSecond();
}

// the warnings of the parts ReadInParts read, in file order
TInputWarnings InFileOrder(const TInputWarnings (&parts)[2]) {
  TInputWarnings warnings = parts[0];
  warnings.Append(parts[1], 0);
  return warnings;
}

TInputWarnings ReadVertices(const TObjText& text, const TObjCounts& counts, TMeshTables& mesh, TConversionHost& host,
                            const TStepProgress& passProgress) {
  const TLineRange& range = counts.VertexLines;
  const std::int64_t count = range.End.Vertices;
  const std::string ofCount = " of " + std::to_string(count);
  TInputWarnings warnings[2];
  ReadInParts(
      counts, range, &TLinePlace::Vertices, host, passProgress,
      [&](int which, const TLineRange& part, const auto& progress) {
        std::int64_t slot = part.Begin.Vertices + 1;
        std::string joined;
        TLineCursor lines(text, part.Begin.Offset, part.End.Offset);
        ForEachObjLine(lines, joined, [&](const TObjLine& line) {
          if (line.Kind != TLineKind::Vertex) return;
          if (slot > part.End.Vertices) text.ThrowChanged();
          vector3D& vertex = mesh.Vertex(slot);
          std::string_view fields = line.Fields;
          // a coordinate that is no number in full is read all the same, and told of
          auto coordinate = [&] {
            TNumberReading reading;
            const double value = TextToDouble(NextField(fields), 0, reading);
            if (reading >= TNumberReading::Filtered) [[unlikely]]
              warnings[which].Add(reading == TNumberReading::Filtered ? TWarningKind::CoordinateOtherCharacters
                                                                      : TWarningKind::CoordinateNotANumber,
                                  part.Begin.Lines + line.LinesBefore + 1);
            return value;
          };
          vertex.x = coordinate();
          vertex.y = coordinate();
          vertex.z = coordinate();
          if (std::isinf(vertex.x) || std::isinf(vertex.y) || std::isinf(vertex.z)) throw EOverflow();
          progress(slot++);
        });
        if (slot != part.End.Vertices + 1) text.ThrowChanged();
      },
      // the text after vertex k - 1, before the k-th slot is filled
      [&](std::int64_t done) {
        return (done + 1) % kProgressStep == 0 ? CountText("Reading Vertex ", done + 1, ofCount) : std::string();
      });
  return InFileOrder(warnings);
}

TInputWarnings ReadFacets(const TObjText& text, const TObjCounts& counts, TMeshTables& mesh, TConversionHost& host,
                          const TStepProgress& passProgress) {
  const TLineRange& range = counts.FacetLines;
  const std::string ofCount = " of " + std::to_string(range.End.Facets);
  std::optional<TMeshTables::TFacetFiller> fillers[2];
  TInputWarnings warnings[2];
  ReadInParts(
      counts, range, &TLinePlace::Facets, host, passProgress,
      [&](int which, const TLineRange& part, const auto& progress) {
        TMeshTables::TFacetFiller& filler =
            fillers[which].emplace(mesh, part.Begin.Facets, part.Begin.Corners, part.End.Facets, part.End.Corners);
        std::int64_t position = part.Begin.Facets;
        std::int64_t verticesSoFar = part.Begin.Vertices;
        std::string joined;
        TLineCursor lines(text, part.Begin.Offset, part.End.Offset);
        ForEachObjLine(lines, joined, [&](const TObjLine& line) {
          if (line.Kind == TLineKind::Vertex) ++verticesSoFar;
          if (line.Kind != TLineKind::Facet) return;
          // more facets or corners than the count found
          if (position == part.End.Facets) text.ThrowChanged();
          std::int64_t corners = 0;
          std::string_view fields = line.Fields;
          for (std::string_view field; !(field = NextField(fields)).empty(); ++corners) {
            if (filler.Full()) text.ThrowChanged();
            // 0 for a field without digits and for a number beyond the 32-bit range too
            bool plain = true;
            std::int64_t number = CornerNumber(field, plain);
            // -m is the m-th vertex line counting back from here, none when it counts back past the first
            if (number != 0 && field.front() == '-') number = verticesSoFar - number + 1;
            if (number <= 0) {
              filler.AppendBadCorner(CornerAsWritten(field));
              continue;
            }
            filler.AppendCorner(static_cast<std::int32_t>(number));
            // a corner read from other text than a vertex number is read all the same, and told of
            if (!plain) [[unlikely]]
              warnings[which].Add(TWarningKind::CornerNotPlainNumber, part.Begin.Lines + line.LinesBefore + 1);
          }
          filler.CloseFacet();
          if (corners < 3) [[unlikely]]
            warnings[which].Add(TWarningKind::ShortFacet, part.Begin.Lines + line.LinesBefore + 1);
          progress(++position);
        });
        if (position != part.End.Facets || !filler.Full() || verticesSoFar != part.End.Vertices) text.ThrowChanged();
      },
      // the text after facet k, counted from 0, is filled. The texts number facets from 0 on purpose:
      // "Reading Facet 0 of 2" is the first facet's, as --verbose has always printed it and scripts read it;
      // it is no slip to be mended to 1
      [&](std::int64_t done) {
        return (done - 1) % kProgressStep == 0 ? CountText("Reading Facet ", done - 1, ofCount) : std::string();
      });
  for (auto& filler : fillers)
    if (filler) mesh.KeepBadCorners(*filler);
  return InFileOrder(warnings);
}

}  // namespace

TObjCounts CountObjLines(const TObjText& text, const TStepProgress& progress) {
  const bool checkText = !text.Held();
  const std::int64_t size = text.Size();
  const std::int64_t split = WorthTwoThreads(size) ? MiddleLineStart(text) : 0;
  // the halves go alike: the first tells how far both have gone
  const TStepProgress* const told = progress ? &progress : nullptr;
  TScan scan;
  if (split == 0) {
    scan = ScanLines(TLineCursor(text, 0, size, checkText), 0, size, told);
  } else {
    TScan second;
    InTwoParts([&] { scan = ScanLines(TLineCursor(text, 0, split, checkText), 0, split, told); },
               [&] { second = ScanLines(TLineCursor(text, split, size, checkText), split, size, nullptr); });
    // when the text ended in the first half, the second was walked only for its checks
    if (scan.End.Offset == split) Append(scan, second);
  }
  if (scan.End.Vertices == 0) scan.Counts.VertexLines = {scan.End, scan.End};
  if (scan.End.Facets == 0) scan.Counts.FacetLines = {scan.End, scan.End};
  // a file read in pieces finds its end only now
  TObjCounts& counts = scan.Counts;
  counts.Lines = scan.Lines;
  counts.TextEnd = scan.End.Offset;
  counts.EndsAtZero = text.HeldEndsAtZero() || scan.End.Offset < size;
  return std::move(counts);
}

TInputWarnings ReadObjMesh(const TObjText& text, const TObjCounts& counts, TMeshTables& mesh, TConversionHost& host,
                           const TStepProgress& progress) {
  // The count found what both tables need, and where the vertex lines and the
  // facet lines lie, so that each pass walks only those. Each pass's share of the
  // reading is its share of the bytes walked.
  auto bytes = [](const TLineRange& range) { return static_cast<double>(range.End.Offset - range.Begin.Offset); };
  const double walked = bytes(counts.VertexLines) + bytes(counts.FacetLines);
  const double vertexShare = walked > 0 ? bytes(counts.VertexLines) / walked : 0;
  TStepProgress vertexProgress, facetProgress;
  if (progress) {
    vertexProgress = [&](double done) { progress(vertexShare * done); };
    facetProgress = [&](double done) { progress(vertexShare + (1 - vertexShare) * done); };
  }
  const std::int64_t vertexCount = counts.VertexLines.End.Vertices;
  ShowStatus(host, CountText("Reading ", vertexCount, " Vertices"));
  mesh.SizeVertexTable(vertexCount);
  TInputWarnings warnings = counts.Elements;
  warnings.Append(ReadVertices(text, counts, mesh, host, vertexProgress), 0);
  ShowStatus(host, "Counting Facets");
  const TLinePlace& facetTotals = counts.FacetLines.End;
  mesh.SizeFacetTable(facetTotals.Facets, facetTotals.Corners);
  ShowStatus(host, CountText("Reading ", facetTotals.Facets, " Facets"));
  warnings.Append(ReadFacets(text, counts, mesh, host, facetProgress), 0);
  return warnings;
}

std::int64_t FacetLine(const TObjText& text, const TObjCounts& counts, std::int64_t facet) {
  const TLineRange& range = counts.FacetLines;
  if (facet < 0 || facet >= range.End.Facets) return 0;
  // the last place with at most `facet` facet lines before it, or the first facet line
  const auto& places = counts.Places;
  const auto after = std::upper_bound(places.begin(), places.end(), facet,
                                      [](std::int64_t k, const TLinePlace& place) { return k < place.Facets; });
  TLinePlace from = range.Begin;
  if (after != places.begin() && std::prev(after)->Offset > from.Offset) from = *std::prev(after);
  std::int64_t facets = from.Facets, found = 0;
  std::string joined;
  TLineCursor lines(text, from.Offset, range.End.Offset);
  ForEachObjLine(lines, joined, [&](const TObjLine& line) {
    if (line.Kind != TLineKind::Facet) return true;
    if (facets++ < facet) return true;
    found = from.Lines + line.LinesBefore + 1;
    return false;
  });
  return found;
}

}  // namespace meshbridge

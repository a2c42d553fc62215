#pragma once

// What the STL does not get of an input that converts, or gets otherwise than
// written: coordinates that are not numbers, corners read from text that is no
// plain vertex number, facets too small for a triangle, concave facets fanned
// (folded) because ear clipping would take too much work, elements that an STL
// file, which holds triangles only, cannot hold, and byte-order marks passed over
// inside the text. A run counts them by kind, with the line of the first, for its host to
// tell the user.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meshbridge {

enum class TWarningKind {
  CoordinateNotANumber,       // read as 0 ("nan", "inf", "1e5000")
  CoordinateOtherCharacters,  // read without the characters no number has ("1,5" as 15)
  CornerNotPlainNumber,       // a facet corner read by its first digits ("1e3" as 1, "/2" as 2)
  ShortFacet,                 // fewer than 3 corners
  FoldingFan,                 // a concave facet fanned, which folds it: ear clipping would take too much work
  LineElement,                // l
  PointElement,               // p
  FreeFormElement,            // curv, curv2, surf
  ByteOrderMark,              // at the start of a line after the first, passed over (files joined by cat)
};
inline constexpr std::size_t kWarningKinds = 9;

// How many of a kind, and the line of the first: counted from 1, as an editor
// counts lines (the first line of a line continued by a backslash).
struct TWarningCount {
  std::int64_t Count = 0;
  std::int64_t FirstLine = 0;
};

class TInputWarnings {
 public:
  // more of kind, the first of them on line.
  void Add(TWarningKind kind, std::int64_t line, std::int64_t more = 1) {
    TWarningCount& count = counts_[static_cast<std::size_t>(kind)];
    if (count.Count == 0) count.FirstLine = line;
    count.Count += more;
  }
  // Adds what was counted in the text that comes after the text counted here,
  // its lines numbered from the start of that text: linesBefore lines come before it.
  void Append(const TInputWarnings& later, std::int64_t linesBefore);

  const TWarningCount& operator[](TWarningKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  bool Any() const;

 private:
  std::array<TWarningCount, kWarningKinds> counts_{};
};

// One sentence for each kind met, in the order of TWarningKind:
// "3 coordinates are not numbers and were read as 0 (first on line 12)"; without
// the line when it is 0, not known.
std::vector<std::string> WarningTexts(const TInputWarnings& warnings);

// The kind of element a trimmed OBJ line holds that an STL cannot, by its keyword
// ("l", "p", "curv", "curv2" or "surf", in either case): its first word, the
// characters up to the first blank or control character. False for any other line.
bool UnheldElementWord(std::string_view line, TWarningKind& kind);
inline bool UnheldElement(std::string_view line, TWarningKind& kind) {
  // most lines are passed over by their first letter, here, where the load's walk has it at hand
  if (line.empty()) return false;
  switch (line.front()) {
    case 'l':
    case 'L':
    case 'p':
    case 'P':
    case 'c':
    case 'C':
    case 's':
    case 'S':
      return UnheldElementWord(line, kind);
    default:
      return false;
  }
}

}  // namespace meshbridge

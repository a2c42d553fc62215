/*
 * Merges warning counts taken from consecutive stretches of an input, turns them into sentences
 * for the user, and recognises OBJ element lines that an STL cannot hold. Counts and sentences
 * share one index, the numeric value of TWarningKind. Stretches must be appended in text order,
 * because a kind's first line is fixed by the first stretch that has it.
 */
#include "Warnings.h"

#include <string_view>

namespace meshbridge {

namespace {

// a kind's sentence for one and for several, without the count and the line
struct TWarningText {
  std::string_view One;
  std::string_view Many;
};

// The rows follow the order of TWarningKind, so a new kind needs its row at the same position and
// a larger kWarningKinds; a row left out at the end would give a sentence with only the count.
constexpr TWarningText kWarningTexts[kWarningKinds] = {
    {"coordinate is not a number and was read as 0", "coordinates are not numbers and were read as 0"},
    {"coordinate holds characters that no number has and was read without them",
     "coordinates hold characters that no number has and were read without them"},
    {"facet corner is not a plain vertex number and was read by its first digits",
     "facet corners are not plain vertex numbers and were read by their first digits"},
    {"facet has fewer than 3 corners and was left out", "facets have fewer than 3 corners and were left out"},
    {"concave facet was too large to split and was fanned, which folds it",
     "concave facets were too large to split and were fanned, which folds them"},
    {"line element (l) is not in the STL, which holds triangles only",
     "line elements (l) are not in the STL, which holds triangles only"},
    {"point element (p) is not in the STL, which holds triangles only",
     "point elements (p) are not in the STL, which holds triangles only"},
    {"free-form curve or surface (curv, curv2, surf) is not in the STL, which holds triangles only",
     "free-form curves and surfaces (curv, curv2, surf) are not in the STL, which holds triangles only"},
    {"line begins with a byte-order mark, which was passed over",
     "lines begin with a byte-order mark, which was passed over"},
};

// Folds only A to Z, and only in word, so keyword must be given in lower case.
bool SameLetters(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != keyword[i]) return false;
  }
  return true;
}

}  // namespace

void TInputWarnings::Append(const TInputWarnings& later, std::int64_t linesBefore) {
  for (std::size_t kind = 0; kind < kWarningKinds; ++kind) {
    TWarningCount& count = counts_[kind];
    const TWarningCount& more = later.counts_[kind];
    if (more.Count == 0) continue;
    if (count.Count == 0) count.FirstLine = linesBefore + more.FirstLine;
    count.Count += more.Count;
  }
}

bool TInputWarnings::Any() const {
  for (const TWarningCount& count : counts_)
    if (count.Count > 0) return true;
  return false;
}

std::vector<std::string> WarningTexts(const TInputWarnings& warnings) {
  std::vector<std::string> texts;
  for (std::size_t kind = 0; kind < kWarningKinds; ++kind) {
    const TWarningCount& count = warnings[static_cast<TWarningKind>(kind)];
    if (count.Count == 0) continue;
    const bool one = count.Count == 1;
    std::string text = std::to_string(count.Count) + ' ';
    text += one ? kWarningTexts[kind].One : kWarningTexts[kind].Many;
    if (count.FirstLine > 0) {
      text += one ? " (on line " : " (first on line ";
      text += std::to_string(count.FirstLine) + ')';
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

bool UnheldElementWord(std::string_view line, TWarningKind& kind) {
  // The cast below keeps bytes from 0x80 up in the word: as signed chars they would be negative
  // and end it.
  std::size_t end = 0;
  // the keyword ends at the first blank or control character
  while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ') ++end;
  const std::string_view word = line.substr(0, end);
  if (SameLetters(word, "l")) {
    kind = TWarningKind::LineElement;
  } else if (SameLetters(word, "p")) {
    kind = TWarningKind::PointElement;
  } else if (SameLetters(word, "curv") || SameLetters(word, "curv2") || SameLetters(word, "surf")) {
    kind = TWarningKind::FreeFormElement;
  } else {
    // kind stays as the caller set it. A new keyword also needs its first letter in
    // UnheldElement's switch, or its lines never get here.
    return false;
  }
  return true;
}

}  // namespace meshbridge

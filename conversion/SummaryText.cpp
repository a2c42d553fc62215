#include "SummaryText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace meshbridge {

namespace {

// "1 facet", "2 facets"
std::string Counted(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

}  // namespace

std::string CountsText(const TConversionSummary& summary) {
  std::string text = Counted(summary.VertexCount, "vertex", "vertices");
  text += ", " + Counted(summary.FacetCount, "facet", "facets");
  text += ", " + Counted(summary.TriangleCount, "triangle", "triangles");
  if (summary.ClippedFacetCount > 0)
    text += ", " + Counted(summary.ClippedFacetCount, "concave facet split by ear clipping",
                           "concave facets split by ear clipping");
  return text;
}

std::string SizeText(double value) {
  constexpr int kDigits = 6;
  // to_chars writes as printf does in the C locale, whatever locale the program runs in: the point is the separator
  char text[64];
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e15))
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, kDigits).ptr);
  const int decimals = magnitude == 0 ? 0 : kDigits - 1 - static_cast<int>(std::floor(std::log10(magnitude)));
  std::string shown(
      text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::max(decimals, 0)).ptr);
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
  }
  return shown;
}

std::optional<std::string> ExtentText(const TConversionSummary& summary) {
  const TModelExtent& extent = summary.Extent;
  // an extent beyond the double range (corners near both ends of it) has no size to show
  if (summary.TriangleCount == 0 || !std::isfinite(extent.X) || !std::isfinite(extent.Y) || !std::isfinite(extent.Z))
    return std::nullopt;
  return SizeText(extent.X) + " x " + SizeText(extent.Y) + " x " + SizeText(extent.Z);
}

}  // namespace meshbridge

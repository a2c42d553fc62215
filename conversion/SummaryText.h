#pragma once

// The words in which both hosts tell what a run made: its counts and the model's
// size, as the command line's summary line and the window's summary give them.

#include <optional>
#include <string>

#include "ConversionRun.h"

namespace meshbridge {

// "8 vertices, 6 facets, 12 triangles", and ", 3 concave facets split by ear
// clipping" when facets were clipped.
std::string CountsText(const TConversionSummary& summary);

// A size for a reader: six significant digits at most, no trailing zeros, and an
// exponent only far from everyday sizes ("120", "35.5", "0.0254", "1e+20"). The
// separator is the point under every locale.
std::string SizeText(double value);

// "120 x 80 x 35.5": the extent of the triangles written, in output units; none
// when no triangle was written or the extent lies beyond the double range.
std::optional<std::string> ExtentText(const TConversionSummary& summary);

}  // namespace meshbridge

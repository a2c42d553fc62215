#pragma once

// Splitting a facet whose fan would fold: the test for the fold, and ear
// clipping in the facet's plane, in time proportional to its corners.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "MeshTables.h"

namespace meshbridge {

// The normal of a polygon by Newell's method, not normalised: twice its vector
// area, the sum of the cross products of its fan triangles (P0, Pi, Pi+1). Zero
// for a polygon whose corners lie on a line, and for one whose windings cancel,
// as a symmetric bow-tie's.
vector3D NewellNormal(std::span<const vector3D> polygon);

// Whether the fan from the first corner, (P0, P1, P2), (P0, P2, P3) ..., folds:
// whether one of its triangles turns against the polygon, its cross product
// pointing away from the Newell normal. A convex polygon's fan never folds, nor
// does a concave one's whose first corner sees every other corner; where the fan
// folds, its triangles overlap and cover ground outside the polygon.
bool FanFolds(std::span<const vector3D> polygon);

// FanFolds of a facet of mesh as its corners' vertex numbers, read where they
// lie in the vertex table. Throws DynArrayOutOfRange for a corner outside it.
bool FanFolds(const TMeshTables& mesh, std::span<const std::int32_t> corners);

// A triangle of a polygon, as the positions of its corners among the polygon's.
using TCornerTriple = std::array<std::int32_t, 3>;

// Splits a polygon of n >= 3 corners into n - 2 triangles by ear clipping, in the
// plane of its Newell normal, and puts them in triangles in the order they are
// cut. No corner is added, and every triangle runs round the Newell normal as the
// polygon does. Corners on a line with their neighbours, and repeated corners,
// are cut off as triangles of no area once nothing else is left to cut.
//
// Returns Split when it did; otherwise triangles is empty, and the outcome says
// why: CannotSplit when the polygon has no plane to clip in (its Newell normal is
// zero: all corners on a line, or windings that cancel) or crosses itself so that
// no ear is left; TooMuchWork when its ear tests would take more than 256 looks
// at corners for each of its corners, and 65,536 besides (shapes whose ears are
// thin triangles over long rows of inward corners: a comb of a few hundred teeth,
// a star of tens of thousands of tips). So the work stays in proportion to the
// corners, about a microsecond each at most. The result depends on the corners
// alone: the same polygon always gives the same outcome and the same triangles.
//
// checkStop, when given, is called every so often during the work, and may
// throw to end it (as a run that is asked to stop does).
enum class TClipOutcome { Split, CannotSplit, TooMuchWork };
TClipOutcome ClipEars(std::span<const vector3D> polygon, std::vector<TCornerTriple>& triangles,
                      const std::function<void()>& checkStop = {});

}  // namespace meshbridge

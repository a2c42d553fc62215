#pragma once

// A triangle's unit normal, as both writers store it, computed the same way on
// every machine.

#include "MeshTables.h"

namespace meshbridge {

// The unit normal of the triangle p1, p2, p3, by the right-hand rule: seen from
// the side it points to, the corners run counter-clockwise.
//
// The edges p2 - p1 and p3 - p1 are rounded to double; each component of their
// cross product is formed and subtracted in extended precision and then rounded;
// the sum of squares likewise; its square root and the three quotients are rounded
// to double. A cross product whose length rounds to zero is returned as it is,
// undivided: a degenerate triangle gives (0, 0, 0), never NaN.
//
// Throws EOverflow when an edge, a component or the sum of squares lies beyond the
// double range.
vector3D CalculateNormal(vector3D p1, vector3D p2, vector3D p3);

}  // namespace meshbridge

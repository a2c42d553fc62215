#include "EarClipping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::testing;

using TPolygon = std::vector<vector3D>;

vector3D Minus(const vector3D& a, const vector3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3D Cross(const vector3D& u, const vector3D& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
double Dot(const vector3D& u, const vector3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
vector3D Scaled(const vector3D& v, double factor) { return {v.x * factor, v.y * factor, v.z * factor}; }
double Length(const vector3D& v) { return std::sqrt(Dot(v, v)); }

double StarArea(int tips, double outer, double inner) {
  return tips * outer * inner * std::sin(std::numbers::pi / tips);
}

// the polygon placed elsewhere in space by a rigid motion, which keeps its shape and its area
struct TPlacement {
  const char* Name;
  vector3D Origin, Across, Up, Out;  // orthonormal, Across x Up = Out
};

const TPlacement kPlacements[] = {
    {"in the xy plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"turned over", {0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {"tilted, far from the origin", {1000, -20, 3}, {0.6, 0, 0.8}, {0, 1, 0}, {-0.8, 0, 0.6}},
    {"standing, seen from below", {0, 5, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
};

TPolygon Placed(const TPolygon& polygon, const TPlacement& at) {
  TPolygon placed;
  for (const vector3D& p : polygon) {
    const vector3D offset = {at.Across.x * p.x + at.Up.x * p.y + at.Out.x * p.z,
                             at.Across.y * p.x + at.Up.y * p.y + at.Out.y * p.z,
                             at.Across.z * p.x + at.Up.z * p.y + at.Out.z * p.z};
    placed.push_back({at.Origin.x + offset.x, at.Origin.y + offset.y, at.Origin.z + offset.z});
  }
  return placed;
}

struct TFlat {
  double X, Y;
};

// twice the signed area of a, b, c
double Turn(const TFlat& a, const TFlat& b, const TFlat& c) {
  return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
}

// whether two counter-clockwise triangles share more than an edge or a corner: no edge of either has the other
// wholly on its outer side
bool Overlap(const TFlat (&s)[3], const TFlat (&t)[3], double tolerance) {
  const auto separates = [tolerance](const TFlat(&edges)[3], const TFlat(&other)[3]) {
    for (int i = 0; i < 3; ++i) {
      const TFlat &p = edges[i], &q = edges[(i + 1) % 3];
      if (std::all_of(std::begin(other), std::end(other), [&](const TFlat& r) { return Turn(p, q, r) <= tolerance; }))
        return true;
    }
    return false;
  };
  return !separates(s, t) && !separates(t, s);
}

// Checks that triangles split polygon as it should be: n - 2 triangles of its own corners, each running round
// its normal as the polygon does, whose areas seen along the normal add up to the polygon's and of which no two
// overlap. area is the polygon's own area, when it is flat.
void ExpectSplit(const TPolygon& polygon, const std::vector<TCornerTriple>& triangles, double area) {
  const auto n = static_cast<std::int32_t>(polygon.size());
  ASSERT_EQ(triangles.size(), polygon.size() - 2);
  const vector3D normal = NewellNormal(polygon);
  const vector3D unit = Scaled(normal, 1 / Length(normal));
  // a frame of the plane seen along the normal
  const vector3D helper = std::fabs(unit.x) < 0.5 ? vector3D{1, 0, 0} : vector3D{0, 1, 0};
  const vector3D across = Scaled(Cross(helper, unit), 1 / Length(Cross(helper, unit)));
  const vector3D up = Cross(unit, across);
  const auto flat = [&](std::int32_t corner) {
    const vector3D p = Minus(polygon[corner], polygon[0]);
    return TFlat{Dot(p, across), Dot(p, up)};
  };
  const double size = Length(normal);
  const double tolerance = 1e-9 * size;
  double sum = 0;
  std::vector<bool> used(polygon.size(), false);
  for (const TCornerTriple& triangle : triangles) {
    for (const std::int32_t corner : triangle) {
      ASSERT_GE(corner, 0);
      ASSERT_LT(corner, n);
      used[corner] = true;
    }
    EXPECT_TRUE(triangle[0] != triangle[1] && triangle[1] != triangle[2] && triangle[2] != triangle[0]);
    const double twice =
        Dot(Cross(Minus(polygon[triangle[1]], polygon[triangle[0]]), Minus(polygon[triangle[2]], polygon[triangle[0]])),
            unit);
    EXPECT_GE(twice, -tolerance) << "a triangle turns against the polygon";
    sum += std::fabs(twice) / 2;
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "a corner is left out";
  EXPECT_NEAR(sum, size / 2, tolerance);
  if (!std::isnan(area)) {
    EXPECT_NEAR(sum, area, 1e-9 * area);
  }
  for (std::size_t s = 0; s < triangles.size(); ++s) {
    const TFlat first[3] = {flat(triangles[s][0]), flat(triangles[s][1]), flat(triangles[s][2])};
    for (std::size_t t = s + 1; t < triangles.size(); ++t) {
      const TFlat second[3] = {flat(triangles[t][0]), flat(triangles[t][1]), flat(triangles[t][2])};
      EXPECT_FALSE(Overlap(first, second, tolerance)) << "triangles " << s << " and " << t << " overlap";
    }
  }
}

constexpr double kNotFlat = std::numeric_limits<double>::quiet_NaN();

struct TShape {
  const char* Name;
  TPolygon Polygon;
  bool Folds;   // whether the fan from the first corner folds
  double Area;  // the true area, or kNotFlat
};

// A comb of `teeth` teeth of width 1 and height 2 on a back of height 1, its gaps as wide as its teeth: a long
// row of inward corners in line, whose last ears are thin triangles over that row.
TPolygon Comb(int teeth) {
  const double width = 2.0 * teeth - 1;
  TPolygon comb = {{0, 0, 0}, {width, 0, 0}};
  for (int tooth = teeth - 1; tooth >= 0; --tooth) {
    const double right = 2.0 * tooth + 1;
    comb.push_back({right, 3, 0});
    comb.push_back({right - 1, 3, 0});
    if (tooth > 0) {
      comb.push_back({right - 1, 1, 0});
      comb.push_back({right - 2, 1, 0});
    }
  }
  return comb;
}

// the dart (0,0) (3,1) (0,2) (1,1), of area 2, whose corner (1,1) turns inwards
const std::vector<TShape> kShapes = {
    {"quad, inward corner first", {{1, 1, 0}, {0, 0, 0}, {3, 1, 0}, {0, 2, 0}}, false, 2},
    {"quad, inward corner second", {{0, 2, 0}, {1, 1, 0}, {0, 0, 0}, {3, 1, 0}}, true, 2},
    {"quad, inward corner third", {{3, 1, 0}, {0, 2, 0}, {1, 1, 0}, {0, 0, 0}}, false, 2},
    {"quad, inward corner fourth", {{0, 0, 0}, {3, 1, 0}, {0, 2, 0}, {1, 1, 0}}, true, 2},
    {"L from its outer corner", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, false, 3},
    {"L from the end of an arm", {{2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}}, true, 3},
    {"U", {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}, true, 7},
    {"star of 5 tips", Star(5, 2, 0.8), true, StarArea(5, 2, 0.8)},
    {"star of 200 thin tips", Star(200, 10, 9), true, StarArea(200, 10, 9)},
    {"comb of 4 teeth", Comb(4), true, 15},
    {"comb of 150 teeth", Comb(150), true, 599},
    {"square with a notch and a run of corners in line",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 3, 0}, {1.5, 1, 0}, {0, 3, 0}},
     true,
     6},
    {"corners in line across the notch's mouth",
     {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {3, 2, 0}, {2, 1, 0}, {1, 2, 0}, {0, 2, 0}},
     true,
     7},
    {"L with repeated corners",
     {{2, 0, 0}, {2, 1, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 0}},
     true,
     3},
    {"non-planar quad, inward corner second", {{0, 2, 0}, {1, 1, 0.4}, {0, 0, 0}, {3, 1, -0.3}}, true, kNotFlat},
    {"non-planar L", {{2, 0, 0.3}, {2, 1, -0.2}, {1, 1, 0.1}, {1, 2, 0.25}, {0, 2, 0}, {0, 0, -0.1}}, true, kNotFlat},
    {"convex pentagon", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}}, false, 5},
};

TEST(EarClipping, PolygonsAreCoveredOnceByTheirTriangles) {
  for (const TShape& shape : kShapes) {
    for (const TPlacement& placement : kPlacements) {
      SCOPED_TRACE(std::string(shape.Name) + ", " + placement.Name);
      const TPolygon polygon = Placed(shape.Polygon, placement);
      EXPECT_EQ(FanFolds(polygon), shape.Folds);
      std::vector<TCornerTriple> triangles;
      ASSERT_EQ(ClipEars(polygon, triangles), TClipOutcome::Split);
      ExpectSplit(polygon, triangles, shape.Area);
    }
  }
}

TEST(EarClipping, ClipsEveryStartingCornerOfConcavePolygons) {
  // each polygon of the table begun at each of its corners, in both windings
  for (const TShape& shape : kShapes) {
    if (shape.Polygon.size() > 20) continue;
    for (std::size_t start = 0; start < shape.Polygon.size(); ++start) {
      for (const bool reversed : {false, true}) {
        SCOPED_TRACE(std::string(shape.Name) + " from corner " + std::to_string(start) +
                     (reversed ? ", reversed" : ""));
        TPolygon polygon(shape.Polygon);
        std::rotate(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(start), polygon.end());
        if (reversed) std::reverse(polygon.begin(), polygon.end());
        std::vector<TCornerTriple> triangles;
        ASSERT_EQ(ClipEars(polygon, triangles), TClipOutcome::Split);
        ExpectSplit(polygon, triangles, shape.Area);
      }
    }
  }
}

// Shapes whose ear tests look at many corners that lie outside the ear would take work that grows with the square
// of their corners: past its bound ear clipping gives up, and says so apart from a polygon it cannot split, so that
// the fan that folds is told of.
TEST(EarClipping, GivesUpPastItsWorkBoundAndSaysSo) {
  struct TRow {
    const char* Name;
    TPolygon Polygon;
  };
  const TRow rows[] = {
      {"comb of 500 teeth", Comb(500)},
      {"star of 35,000 tips, radii 1 and 0.5", Star(35'000, 1, 0.5)},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_TRUE(FanFolds(row.Polygon));
    std::vector<TCornerTriple> triangles;
    EXPECT_EQ(ClipEars(row.Polygon, triangles), TClipOutcome::TooMuchWork);
    EXPECT_TRUE(triangles.empty());
  }
}

TEST(EarClipping, PolygonsWithoutAPlaneAreNotClipped) {
  struct TRow {
    const char* Name;
    TPolygon Polygon;
  };
  const TRow rows[] = {
      {"bow-tie, its halves cancelling", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"all corners on a line", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {2, 2, 2}}},
      {"all corners at one place", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
      {"a corner at infinity", {{0, 0, 0}, {1, 0, 0}, {HUGE_VAL, 1, 0}, {0, 1, 0}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_FALSE(FanFolds(row.Polygon));
    std::vector<TCornerTriple> triangles = {{0, 1, 2}};
    EXPECT_EQ(ClipEars(row.Polygon, triangles), TClipOutcome::CannotSplit);
    EXPECT_TRUE(triangles.empty());
  }
}

}  // namespace

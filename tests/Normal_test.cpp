#include "Normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Errors.h"
#include "TwoThreads.h"

using namespace meshbridge;

namespace {

double Power2(int exponent) { return std::ldexp(1.0, exponent); }

void ExpectComponent(const char* axis, double actual, double expected, double tolerance) {
  SCOPED_TRACE(axis);
  if (tolerance == 0) {
    EXPECT_EQ(actual, expected);
  } else {
    EXPECT_NEAR(actual, expected, tolerance);
  }
  // A zero component keeps the sign the arithmetic gives it.
  EXPECT_EQ(std::signbit(actual), std::signbit(expected));
}

}  // namespace

TEST(Normal, IsTheUnitNormalByTheRightHandRule) {
  struct TRow {
    const char* Name;
    vector3D P1, P2, P3;
    vector3D Expected;
    // 0 asks for exact components
    double Tolerance = 0;
  };
  const double huge = Power2(600);
  const std::vector<TRow> rows = {
      {"CounterClockwiseInXY", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"ClockwiseInXY", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"NegativeZeroComponent", {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {-0.0, 0, 1}},
      {"DividedByTheLength", {0, 0, 0}, {2, 0, 0}, {0, 0, 3}, {0, -1, 0}},
      {"ThreeFourFive", {1, 1, 1}, {2, 1, 1}, {1, 5, -2}, {-0.0, 0.6, 0.8}},
      {"Oblique", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, -std::sqrt(0.5), std::sqrt(0.5)}, 1e-15},
      // The edges are exact, products of the corners themselves would swamp them.
      {"FarFromTheOrigin", {1e15, 1e15, -1e15}, {1e15 + 1, 1e15, -1e15}, {1e15, 1e15 + 1, -1e15}, {0, 0, 1}},
      // (1 + 2^-30)^2 - (1 + 2^-29) is 2^-60 in extended precision but 0 in double.
      {"ProductsDifferOnlyInExtendedPrecision",
       {0, 0, 0},
       {0, 1 + Power2(-30), 1 + Power2(-29)},
       {0, 1, 1 + Power2(-30)},
       {1, 0, 0}},
      // x is 2^1200 - 2^1200: products beyond the double range that cancel are no overflow.
      {"ProductsBeyondTheDoubleRangeCancel",
       {0, 0, 0},
       {0, huge, huge},
       {Power2(-600), huge, huge},
       {0, std::sqrt(0.5), -std::sqrt(0.5)},
       1e-15},
      // Rounded to the extended format first and to double after, as the arithmetic must be; rounded
      // once, straight to double, each of these three comes out one unit in the last place apart.
      // The edge 1 - b is 1 + 2^-53 + 2^-105: in extended precision that becomes 1 + 2^-53, halfway
      // between two doubles, and the tie goes to 1; rounded once it is 1 + 2^-52.
      {"EdgeRoundedTwice",
       {-(Power2(-53) + Power2(-105)), 0, 0},
       {1, 1, 0},
       {-(Power2(-53) + Power2(-105)), 0, 1},
       {0x1.6a09e667f3bccp-1, -0x1.6a09e667f3bccp-1, 0}},
      // The cross product (-31, 35, 0): -31 / sqrt(2186) lies just past a halfway point.
      {"QuotientRoundedTwice", {0, 0, 0}, {0, 0, 1}, {35, 31, 0}, {-0x1.53795b0d4908ep-1, 0x1.7f46f3300822dp-1, 0}},
      // The cross product (-72, 75, 0): its length sqrt(10809) lies just past a halfway point.
      {"SquareRootRoundedTwice", {0, 0, 0}, {0, 0, 1}, {75, 72, 0}, {-0x1.62938823071f4p-1, 0x1.7159adcf276b4p-1, 0}},
      {"LargestEdgesWithinRange", {0, 0, 0}, {Power2(255), 0, 0}, {0, Power2(255), 0}, {0, 0, 1}},
      {"PerpendicularEdgesOf1e77", {0, 0, 0}, {1e77, 0, 0}, {0, 1e77, 0}, {0, 0, 1}, 1e-15},
      // The sum of squares 2^-1064 is subnormal but not zero, so the cross product is still divided.
      {"SubnormalSumOfSquares", {0, 0, 0}, {Power2(-266), 0, 0}, {0, Power2(-266), 0}, {0, 0, 1}},
      // The sum of squares 2^-1092 rounds to zero: the cross product comes back undivided.
      {"TinyCrossProductUndivided", {0, 0, 0}, {Power2(-273), 0, 0}, {0, Power2(-273), 0}, {0, 0, Power2(-546)}},
      {"LegsOf1e-82Undivided", {0, 0, 0}, {1e-82, 0, 0}, {0, 1e-82, 0}, {0, 0, 1e-164}},
      {"ThreeEqualCorners", {5, -5, 5}, {5, -5, 5}, {5, -5, 5}, {0, 0, 0}},
      {"TwoEqualCorners", {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
      {"CollinearWholeNumbers", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
      {"CollinearNegativeWholeNumbers", {0, 0, 0}, {-1, -2, -3}, {-2, -4, -6}, {0, 0, 0}},
      {"DegenerateWithProductsBeyondTheDoubleRange", {0, 0, 0}, {0, huge, huge}, {0, huge, huge}, {0, 0, 0}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const vector3D normal = CalculateNormal(row.P1, row.P2, row.P3);
    ExpectComponent("x", normal.x, row.Expected.x, row.Tolerance);
    ExpectComponent("y", normal.y, row.Expected.y, row.Tolerance);
    ExpectComponent("z", normal.z, row.Expected.z, row.Tolerance);
  }
}

TEST(Normal, ThrowsOverflowBeyondTheDoubleRange) {
  struct TRow {
    const char* Name;
    vector3D P1, P2, P3;
  };
  const std::vector<TRow> rows = {
      {"FirstEdge", {1e308, 0, 0}, {-1e308, 0, 0}, {1e308, 1, 0}},
      {"SecondEdge", {0, 1e308, 0}, {0, 1e308, 1}, {0, -1e308, 0}},
      // The edges fit, the cross product component 1e400 does not.
      {"CrossProductComponent", {0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 0}},
      // The component 1.44e154 fits, its square does not.
      {"SumOfSquares", {0, 0, 0}, {1.2e77, 0, 0}, {0, 1.2e77, 0}},
      {"SumOfSquaresJustBeyond", {0, 0, 0}, {Power2(256), 0, 0}, {0, Power2(256), 0}},
      {"SumOfSquaresOfThreeComponents", {0, 0, 0}, {1e77, 0, -1e77}, {0, 1e77, -1e77}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    try {
      CalculateNormal(row.P1, row.P2, row.P3);
      ADD_FAILURE() << "no EOverflow";
    } catch (const EOverflow& error) {
      EXPECT_STREQ(error.what(), "Floating point overflow");
    }
  }
}

TEST(Normal, RandomTrianglesGiveAUnitNormalOnTheirCounterClockwiseSide) {
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  for (const double scale : {1e-60, 1.0, 1e3, 1e60}) {
    for (int i = 0; i < 500; ++i) {
      const vector3D p1{scale * coordinate(random), scale * coordinate(random), scale * coordinate(random)};
      const vector3D p2{scale * coordinate(random), scale * coordinate(random), scale * coordinate(random)};
      const vector3D p3{scale * coordinate(random), scale * coordinate(random), scale * coordinate(random)};
      const long double ux = p2.x - p1.x, uy = p2.y - p1.y, uz = p2.z - p1.z;
      const long double vx = p3.x - p1.x, vy = p3.y - p1.y, vz = p3.z - p1.z;
      const long double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
      const long double cross = std::sqrt(cx * cx + cy * cy + cz * cz);
      const long double u = std::sqrt(ux * ux + uy * uy + uz * uz), v = std::sqrt(vx * vx + vy * vy + vz * vz);
      // Nearly flat triangles have a direction too uncertain to compare.
      if (cross < 1e-3L * u * v) continue;

      SCOPED_TRACE(::testing::Message() << "scale " << scale << " triangle " << i);
      const vector3D n = CalculateNormal(p1, p2, p3);
      EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-15);
      EXPECT_NEAR((n.x * cx + n.y * cy + n.z * cz) / cross, 1.0, 1e-12);

      const vector3D reversed = CalculateNormal(p1, p3, p2);
      EXPECT_EQ(reversed.x, -n.x);
      EXPECT_EQ(reversed.y, -n.y);
      EXPECT_EQ(reversed.z, -n.z);
    }
  }
}

// The reading and the normals round through the 64-bit significand of long
// double, also on the second thread the reading passes use. A thread that
// Windows starts itself computes with a 53-bit significand until its x87 unit
// is reset, and its numbers would then differ from the first thread's.
TEST(Normal, SecondThreadComputesWithTheFullSignificand) {
  auto lastBitHolds = [] {
    volatile long double one = 1;
    // 2^-63: lost at 53 bits
    const long double smallest = std::numeric_limits<long double>::epsilon();
    return one + smallest != one;
  };
  EXPECT_TRUE(lastBitHolds());
  EXPECT_TRUE(OnSecondThread(lastBitHolds).get());
}

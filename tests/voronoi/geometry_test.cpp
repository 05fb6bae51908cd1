#include <cmath>

#include <gtest/gtest.h>

#include "voronoi/BisectorTurns.h"
#include "voronoi/Geometry.h"
#include "voronoi/LineSegment.h"

namespace vintrel {
namespace {

// Checks the geometry helpers, which use pi as 3.1415927, together with LineSegment's angle
// folding, bisectors, signed distance and intersections, the circumcentre, and the table of
// bisector turns. The expected values show where the short pi is visible in the results.
TEST(Geometry, ConvertsWithTheShortPi) {
  // 180 / 3.1415927 is slightly below 180/π because the short pi is slightly larger than π.
  EXPECT_DOUBLE_EQ(toDegrees(1.0), 57.29577866666166);
  EXPECT_DOUBLE_EQ(toRadians(1.0), 0.01745329277777778);
  // cos 90 is not 0 with pi taken as 3.1415927.
  EXPECT_NEAR(cosDegrees(90.0), -2.3e-8, 0.1e-8);
  EXPECT_NEAR(sinDegrees(90.0), 1.0, 1e-12);
  // The expected value is a true right angle in radians converted back with the short pi, which
  // comes out a shade under 90.
  EXPECT_NEAR(angleOf(1.0, 0.0), 90.0 * 3.14159265358979 / 3.1415927, 1e-9);
}

TEST(Geometry, RotateTurnsClockwiseWithYUp) {
  double x = 1.0, y = 0.0;
  rotate(x, y, 90.0);
  EXPECT_NEAR(x, 0.0, 1e-7);
  // (1, 0) turned by 90 lands on (0, -1), a clockwise turn with y pointing up.
  EXPECT_NEAR(y, -1.0, 1e-12);
  x = 0.0;
  y = 2.0;
  rotate(x, y, 90.0);  // from the old x and y: (y sin d, y cos d)
  EXPECT_NEAR(x, 2.0, 1e-12);
  EXPECT_NEAR(y, 2.0 * cosDegrees(90.0), 1e-15);
}

struct AngleCase {
  double x1, y1, x2, y2;
  double angle;
};

class SetPointsAngle : public ::testing::TestWithParam<AngleCase> {};

// Angles are truncated to a thousandth and folded into [0, 180). For example, (1,1) computes just
// under 45 and truncates to 44.999. (1,-1) gives -44.999 after truncation toward zero, and adding
// 180 makes it 135.001. A reversed direction folds 180 to 0.
TEST_P(SetPointsAngle, IsTruncatedToAThousandthAndFolded) {
  const AngleCase c = GetParam();
  LineSegment s;
  s.setPoints(c.x1, c.y1, c.x2, c.y2);
  EXPECT_NEAR(s.angle(), c.angle, 1e-9) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  EXPECT_GE(s.angle(), 0.0);
  EXPECT_LT(s.angle(), 180.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetPointsAngle,
                         ::testing::Values(AngleCase{0, 0, 10, 0, 0.0}, AngleCase{0, 0, 0, 10, 90.0},
                                           AngleCase{3, 3, 3, 3, 0.0}, AngleCase{0, 0, 1, 1, 44.999},
                                           AngleCase{0, 0, -1, 1, 134.999},
                                           AngleCase{0, 0, 1, -1, 135.001},
                                           AngleCase{0, 0, 3, 1, 18.434},
                                           AngleCase{10, 0, 0, 0, 0.0},
                                           AngleCase{0, 10, 0, 0, 90.0}));

TEST(LineSegment, VerticalAngleIsExactlyNinety) {
  LineSegment s;
  s.setPoints(0, 0, 0, 10);
  // Exact equality: the vertical case must not come out as a truncated 89.999.
  EXPECT_EQ(s.angle(), 90.0);
}

TEST(LineSegment, BisectorEndsShareOneXOffTheCentre) {
  LineSegment b;
  b.setBisector(0, 0, 10, 0, 500);
  EXPECT_EQ(b.angle(), 90.0);
  EXPECT_EQ(b.x1(), b.x2());
  // The x offset is the half length 250 times cos 90 with the short pi: 250 × -2.3e-8 ≈ -5.8e-6.
  EXPECT_NEAR(b.x1(), 5.0 - 5.8e-6, 0.1e-6);
  EXPECT_NEAR(b.y1(), 250.0, 1e-9);
  EXPECT_NEAR(b.y2(), -250.0, 1e-9);
  EXPECT_NEAR(b.length(), 500.0, 1e-9);
}

TEST(LineSegment, CentredSegmentFoldsItsAngle) {
  LineSegment s;
  // 200° folds to 20°, and half of length 4 lies on each side of (1, 2).
  s.setCentred(1.0, 2.0, 200.0, 4.0);
  EXPECT_NEAR(s.angle(), 20.0, 1e-12);
  EXPECT_NEAR(s.x1(), 1.0 + 2.0 * std::cos(20.0 * 3.1415927 / 180.0), 1e-12);
  EXPECT_NEAR(s.y1(), 2.0 + 2.0 * std::sin(20.0 * 3.1415927 / 180.0), 1e-12);
  // The second end is turned by angle - 180 with the short pi: not quite a mirror image.
  EXPECT_NEAR(s.midpoint().x, 1.0, 1e-7);
  EXPECT_NEAR(s.midpoint().y, 2.0, 1e-7);
  EXPECT_NE(s.midpoint().y, 2.0);
}

TEST(LineSegment, SignedDistanceIsPositiveOnTheRight) {
  LineSegment s;
  s.setPoints(0, 0, 0, 10);
  EXPECT_DOUBLE_EQ(s.signedDistance(1, 5), 1.0);
  EXPECT_DOUBLE_EQ(s.signedDistance(-1, 5), -1.0);
  s.setPoints(0, 0, 10, 0);  // running east: the right is south
  // (3, -2) lies 2 south of an eastward line, which is its right, so the distance is +2.
  EXPECT_DOUBLE_EQ(s.signedDistance(3, -2), 2.0);
}

TEST(LineSegment, YAtXAndXAtY) {
  LineSegment vertical;
  vertical.setPoints(2, 0, 2, 10);
  ASSERT_TRUE(vertical.xAtY(4).has_value());
  EXPECT_EQ(*vertical.xAtY(4), 2.0);
  // A vertical line has no single y at its own x, and a horizontal line no single x at its own y.
  EXPECT_FALSE(vertical.yAtX(2).has_value());
  LineSegment horizontal;
  horizontal.setPoints(0, 3, 10, 3);
  EXPECT_FALSE(horizontal.xAtY(3).has_value());
  ASSERT_TRUE(horizontal.yAtX(7).has_value());
  EXPECT_EQ(*horizontal.yAtX(7), 3.0);
  LineSegment slanted;
  slanted.setPoints(0, 1, 4, 9);
  EXPECT_DOUBLE_EQ(*slanted.yAtX(2), 5.0);
  EXPECT_DOUBLE_EQ(*slanted.xAtY(5), 2.0);
}

TEST(LineSegment, IntersectsInfiniteLinesButNotParallelOnes) {
  LineSegment a, b;
  a.setPoints(0, 0, 1, 1);
  b.setPoints(10, 0, 9, 1);
  // The lines meet at (5, 5), beyond both segments, so the intersection is of the infinite lines.
  const auto p = a.intersectLines(b);
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->x, 5.0, 1e-12);
  EXPECT_NEAR(p->y, 5.0, 1e-12);
  LineSegment parallel, sameLine;
  parallel.setPoints(0, 1, 1, 2);
  sameLine.setPoints(5, 5, 7, 7);
  EXPECT_FALSE(a.intersectLines(parallel).has_value());
  EXPECT_FALSE(a.intersectLines(sameLine).has_value());
}

TEST(Geometry, CircumcentreCarriesTheApproximatePi) {
  const auto c = circumcentre({0, 0}, {10, 0}, {0, 10});
  ASSERT_TRUE(c.has_value());
  // The true circumcentre of this right triangle is the hypotenuse midpoint (5, 5); the short pi
  // moves it by about 6e-6.
  EXPECT_NEAR(c->x, 4.999994, 1e-6);
  EXPECT_NEAR(c->y, 5.000002, 1e-6);
  EXPECT_NE(c->x, 5.0);
  EXPECT_FALSE(circumcentre({0, 0}, {1, 1}, {2, 2}).has_value());
}

// The remembered turn of a direction rebuilds the bisector setBisector makes, to the last bit:
// axis directions, both signs of every coordinate, long and short differences, and each key
// asked for twice (computed, then read back from the table).
TEST(BisectorTurns, RebuildSetBisectorsEndsExactly) {
  // Zero, both signs, and small to large magnitudes. The second pass asks for every key again.
  const int steps[] = {0, 1, -1, 2, -3, 7, -12, 40, -97, 355, -1000, 4321};
  for (int pass = 0; pass < 2; ++pass)
    for (int dx : steps)
      for (int dy : steps) {
        if (dx == 0 && dy == 0) continue;
        const double x1 = 17.0, y1 = -4.0;
        LineSegment expected;
        expected.setBisector(x1, y1, x1 + dx, y1 + dy, 500.0);
        const BisectorTurn turn = turnOfKey(turnKey(dx, dy));
        EXPECT_EQ(turn.angle, expected.angle()) << dx << ' ' << dy;
        const double mx = (x1 + dx + x1) * 0.5;
        const double my = (y1 + dy + y1) * 0.5;
        // Each expected end is the midpoint plus the half length 250 turned by the stored cosine
        // and sine pair, and EXPECT_EQ requires bit-for-bit equality.
        EXPECT_EQ(mx + (250.0 * turn.c1 + 0.0 * turn.s1), expected.x1()) << dx << ' ' << dy;
        EXPECT_EQ(my + (0.0 * turn.c1 - 250.0 * turn.s1), expected.y1()) << dx << ' ' << dy;
        EXPECT_EQ(mx + (250.0 * turn.c2 + 0.0 * turn.s2), expected.x2()) << dx << ' ' << dy;
        EXPECT_EQ(my + (0.0 * turn.c2 - 250.0 * turn.s2), expected.y2()) << dx << ' ' << dy;
      }
}

}  // namespace
}  // namespace vintrel

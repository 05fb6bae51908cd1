#include "grid/MapFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "grid/GridMap.h"

namespace vintrel {
namespace {

MapFrame slamFrame() {
  MapFrame frame;
  frame.resolution = 0.05;
  frame.originX = -10.3;
  frame.originY = 4.27;
  frame.yaw = 0.6;
  return frame;
}

struct GrowthCase {
  double resolution;
  int keepOffMm;
  int reach;  // the farthest cell along an axis the growth reaches
};

class KeepOffGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

// The gap between the near edges of an obstacle cell and a grown cell is at most the keep-off,
// measured in the map's own cells: 300 mm on 0.05 m cells reaches seven cells along each axis.
TEST_P(KeepOffGrowthTest, ReachesTheCellsWithinTheDistanceInRealMillimetres) {
  const GrowthCase& c = GetParam();
  GridMap map;
  MapFrame frame;
  frame.resolution = c.resolution;
  map.setFrame(frame);
  map.set(1.0, 0, 0);
  ASSERT_TRUE(map.growObstacles(static_cast<double>(c.keepOffMm), 0.5, 1.0,
                                map.frame().cellMillimetres()));
  for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    EXPECT_EQ(map.get(dx * c.reach, dy * c.reach), 1.0) << dx << "," << dy;
    EXPECT_EQ(map.get(dx * (c.reach + 1), dy * (c.reach + 1)), 0.5) << dx << "," << dy;
  }
}

INSTANTIATE_TEST_SUITE_P(CellSizes, KeepOffGrowthTest,
                         ::testing::Values(GrowthCase{0.05, 300, 7}, GrowthCase{0.1, 300, 4},
                                           GrowthCase{0.025, 300, 13}, GrowthCase{0.0254, 100, 4}));

TEST(KeepOffGrowth, RefusesADistanceOfMoreCellsThanItWillReach) {
  GridMap map;
  map.set(1.0, 0, 0);
  EXPECT_FALSE(map.growObstacles(100000.0, 0.5, 1.0, 1.0));
  EXPECT_EQ(map.get(1, 0), 0.5);
}

TEST(MapFrame, ThePlainFrameChangesNoNumber) {
  const MapFrame plain;
  EXPECT_TRUE(plain.isPlain());
  double x = 0.0;
  double y = 0.0;
  plain.worldToUnits(-150.0, 99.9, x, y);
  EXPECT_EQ(x, -150.0);
  EXPECT_EQ(y, 99.9);
  plain.unitsToWorld(12345.0, -7.0, x, y);
  EXPECT_EQ(x, 12345.0);
  EXPECT_EQ(y, -7.0);
  EXPECT_EQ(plain.millimetresToUnits(220.0), 220.0);
  EXPECT_EQ(plain.unitsToMillimetres(1234.5), 1234.5);
  for (int mm : {0, 99, 100, 250, 100000}) EXPECT_EQ(plain.wholeCellsIn(mm), mm / 100) << mm;
  EXPECT_TRUE(newMapFrame(100).isPlain());
}

TEST(MapFrame, WorldAndUnitsAreInverseAndCellZeroSitsAtTheOrigin) {
  const MapFrame frame = slamFrame();
  double x = 0.0;
  double y = 0.0;
  frame.unitsToWorld(0.0, 0.0, x, y);
  EXPECT_NEAR(x, -10300.0, 1e-9);
  EXPECT_NEAR(y, 4270.0, 1e-9);
  // One cell east is 50 mm along the turned x axis.
  frame.unitsToWorld(100.0, 0.0, x, y);
  EXPECT_NEAR(x, -10300.0 + 50.0 * std::cos(0.6), 1e-9);
  EXPECT_NEAR(y, 4270.0 + 50.0 * std::sin(0.6), 1e-9);
  double ux = 0.0;
  double uy = 0.0;
  frame.worldToUnits(x, y, ux, uy);
  EXPECT_NEAR(ux, 100.0, 1e-9);
  EXPECT_NEAR(uy, 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(frame.millimetresToUnits(300.0), 600.0);
  EXPECT_DOUBLE_EQ(frame.unitsToMillimetres(600.0), 300.0);
  EXPECT_EQ(frame.wholeCellsIn(300), 6.0);
  EXPECT_EQ(frame.wholeCellsIn(349), 6.0);
}

TEST(MapFrame, SamePlaceComparesCellSizeOriginAndYawOnly) {
  const MapFrame a = slamFrame();
  MapFrame b = a;
  b.negate = true;
  b.mode = RosReadMode::Scale;
  EXPECT_TRUE(a.samePlaceAs(b));
  for (double MapFrame::*field :
       {&MapFrame::resolution, &MapFrame::originX, &MapFrame::originY, &MapFrame::yaw}) {
    MapFrame moved = a;
    moved.*field += 0.01;
    EXPECT_FALSE(a.samePlaceAs(moved));
  }
}

TEST(MapFrame, CopiesOfAMapCarryItsFrame) {
  GridMap map;
  map.setFrame(slamFrame());
  map.set(1.0, 3, 4);
  GridMap copy;
  copy.copyFrom(map);
  EXPECT_TRUE(copy.frame().samePlaceAs(slamFrame()));
}

TEST(MapFrame, CheckRefusesUnusableNumbers) {
  EXPECT_TRUE(checkFrame(slamFrame()).empty());
  for (double resolution : {0.0, -0.05, 0.0009, 100.5, std::nan("")}) {
    MapFrame frame;
    frame.resolution = resolution;
    EXPECT_NE(checkFrame(frame).find("resolution"), std::string::npos) << resolution;
  }
  MapFrame frame;
  frame.yaw = INFINITY;
  EXPECT_NE(checkFrame(frame).find("origin"), std::string::npos);
}

TEST(MapFrame, ExactDecimalKeepsSixDecimalsWhereTheyAreExact) {
  EXPECT_EQ(exactDecimal(0.1), "0.100000");
  EXPECT_EQ(exactDecimal(-12.2), "-12.200000");
  EXPECT_EQ(std::stod(exactDecimal(0.7853981633974483)), 0.7853981633974483);
  // A zero that came out a hair below zero is written as zero.
  EXPECT_EQ(exactDecimal(-0.0), "0.000000");
  EXPECT_EQ(exactDecimal(-1e-13), "0.000000");
  EXPECT_EQ(exactDecimal(-2e-9), "-2e-09");  // not a hair: written exactly
}

}  // namespace
}  // namespace vintrel

namespace vintrel {
namespace {

// An origin so far out that the world positions of the cells are no longer finite millimetres is
// refused (1e308 m printed "inf"); UTM-sized origins are kept. A yaw is kept as the same turn in
// (-pi, pi].
TEST(MapFrame, RefusesOriginsWhoseCellsAreNotFiniteAndNormalisesYaw) {
  const double pi = std::acos(-1.0);
  for (const double far : {1e308, -1e308, 1e300, 1e13}) {
    MapFrame frame;
    frame.originX = far;
    EXPECT_NE(checkFrame(frame).find("origin"), std::string::npos) << far;
    frame.originX = 0.0;
    frame.originY = far;
    EXPECT_NE(checkFrame(frame).find("origin"), std::string::npos) << far;
  }
  MapFrame utm;
  utm.resolution = 0.05;
  utm.originX = 500000.125;
  utm.originY = 5000000.375;
  EXPECT_EQ(checkFrame(utm), "");
  EXPECT_DOUBLE_EQ(normalisedYaw(7.0), 7.0 - 2.0 * pi);
  EXPECT_DOUBLE_EQ(normalisedYaw(-pi), pi);
  EXPECT_DOUBLE_EQ(normalisedYaw(pi), pi);
  EXPECT_DOUBLE_EQ(normalisedYaw(0.5), 0.5);
  const double huge = normalisedYaw(1e300);
  EXPECT_GT(huge, -pi);
  EXPECT_LE(huge, pi);
}

// The origin a person sees is the corner of the map's bottom-left cell; moving it moves cell
// (0, 0) with it, yaw included.
TEST(MapFrame, CornerOfACellAndBack) {
  MapFrame frame;
  frame.resolution = 0.05;
  frame.originX = 2.0;
  frame.originY = -1.0;
  frame.yaw = std::acos(-1.0) / 2.0;
  double x = 0.0, y = 0.0;
  cellCornerOf(frame, -20, 10, x, y);
  EXPECT_NEAR(x, 2.0 - 0.5, 1e-12);  // 10 cells north along the map's y, which points west
  EXPECT_NEAR(y, -1.0 - 1.0, 1e-12);  // 20 cells west along the map's x, which points south
  const MapFrame moved = withCornerAt(frame, -20, 10, 100.0, 200.0);
  cellCornerOf(moved, -20, 10, x, y);
  EXPECT_NEAR(x, 100.0, 1e-9);
  EXPECT_NEAR(y, 200.0, 1e-9);
  EXPECT_EQ(withCornerAt(frame, 0, 0, 500000.123456789, 1.0).originX, 500000.123456789);
}

}  // namespace
}  // namespace vintrel

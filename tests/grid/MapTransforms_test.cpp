/*
 * Tests the map transforms (crop, known-box search, padding, quarter turns, turns by any angle and
 * flips) on one small map whose frame can be turned. Most checks compare known cells by the world
 * position of their centres, so a transform passes if the values land on the same world points
 * within a micrometre, even when their cell indices change. A parameterised suite runs the
 * world-keeping operations through one shared function signature. Other tests check exact extents
 * and yaw, round trips of four turns or two flips, and the refusal of empty maps, reversed or
 * oversized boxes and NaN angles.
 */
#include "grid/MapTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "grid/Directions.h"

namespace vintrel {
namespace {

// Passing the yaw in lets the same cell pattern be checked both in an unturned frame and in a
// turned one.
MapFrame slamFrame(double yaw) {
  MapFrame frame;
  frame.resolution = 0.05;
  frame.originX = -10.3;
  frame.originY = 4.27;
  frame.yaw = yaw;
  return frame;
}

// A 14 x 9 map at cells (-3..10, 2..10): an unknown border, free inside, obstacles placed so that
// no turn or mirror maps the pattern onto itself.
GridMap framedMap(double yaw) {
  GridMap map;
  map.setFrame(slamFrame(yaw));
  // Every cell is written free first: a map's extent grows only on writes of other values than
  // its default (unknown).
  for (int y = 2; y <= 10; ++y)
    for (int x = -3; x <= 10; ++x) map.set(0.0, x, y);
  // The border is written unknown only after the free pass has grown the extent. So the extent
  // stays x -3..10, y 2..10 even though its edge rows and columns are unknown, and the known area
  // is one cell smaller on every side.
  for (int y = 2; y <= 10; ++y)
    for (int x = -3; x <= 10; ++x)
      if (x == -3 || x == 10 || y == 2 || y == 10) map.set(0.5, x, y);
  // Two obstacles side by side at y 3, one at (7, 8) and a 0.8 cell at (4, 5). Under any turn or
  // mirror this pattern lands on other cells.
  map.set(1.0, -1, 3);
  map.set(1.0, 0, 3);
  map.set(1.0, 7, 8);
  map.set(0.8, 4, 5);
  return map;
}

// A known cell and the world position of its centre, in metres.
struct WorldCell {
  double x;
  double y;
  double value;
};

// A cell spans 100 units, so its centre is at index plus one half, times 100. The world result
// comes back in millimetres and is divided by 1000. With yaw 0, cell (0, 0) gives units (50, 50),
// which is 25 mm on each axis, so the centre is (-10.275, 4.295) m.
WorldCell centreOf(const GridMap& map, int x, int y) {
  double wx = 0.0, wy = 0.0;
  map.frame().unitsToWorld((x + 0.5) * 100.0, (y + 0.5) * 100.0, wx, wy);
  return {wx / 1000.0, wy / 1000.0, map.get(x, y)};
}

// Every cell of the extent that is not unknown, at its world position.
std::vector<WorldCell> knownCells(const GridMap& map) {
  std::vector<WorldCell> cells;
  // Only the extent is walked, and cells reading 0.5 are skipped. Padding or unknown corners added
  // by a transform therefore do not change the comparison.
  for (int y = map.extent(DIR_SOUTH); y <= map.extent(DIR_NORTH); ++y)
    for (int x = map.extent(DIR_WEST); x <= map.extent(DIR_EAST); ++x)
      if (map.get(x, y) != 0.5) cells.push_back(centreOf(map, x, y));
  return cells;
}

// The same known cells with the same values at the same world places (to a micrometre).
void expectSameWorld(const std::vector<WorldCell>& expected, const GridMap& out) {
  const std::vector<WorldCell> got = knownCells(out);
  // Counts must match, and then every expected cell must find a partner at the same place with an
  // exactly equal value. Transforms move values without changing them, so exact equality is
  // required.
  ASSERT_EQ(got.size(), expected.size());
  for (const WorldCell& e : expected) {
    bool found = false;
    for (const WorldCell& g : got)
      found = found || (std::fabs(g.x - e.x) < 1e-6 && std::fabs(g.y - e.y) < 1e-6 && g.value == e.value);
    EXPECT_TRUE(found) << "no cell of value " << e.value << " at world " << e.x << ", " << e.y;
  }
}

// Stricter than the world comparison: the extents must match in all four directions and then every
// cell by index. Round trips use this because they must give back the very same cells.
void expectSameCells(const GridMap& a, const GridMap& b) {
  for (const int dir : {DIR_WEST, DIR_EAST, DIR_SOUTH, DIR_NORTH})
    ASSERT_EQ(a.extent(dir), b.extent(dir)) << dir;
  for (int y = a.extent(DIR_SOUTH); y <= a.extent(DIR_NORTH); ++y)
    for (int x = a.extent(DIR_WEST); x <= a.extent(DIR_EAST); ++x)
      ASSERT_EQ(a.get(x, y), b.get(x, y)) << x << "," << y;
}

struct KeptCase {
  const char* name;
  double yaw;
  // All transforms under test share this shape: read the map, fill out, and on failure return
  // false with a reason in error.
  bool (*apply)(const GridMap& map, GridMap& out, std::string& error);
};

class KeepsTheWorldTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeepsTheWorldTest, EveryKnownCellStaysAtItsWorldPosition) {
  const GridMap map = framedMap(GetParam().yaw);
  GridMap out;
  std::string error;
  ASSERT_TRUE(GetParam().apply(map, out, error)) << error;
  expectSameWorld(knownCells(map), out);
  EXPECT_EQ(out.frame().resolution, map.frame().resolution);
}

const KeptCase kKeptCases[] = {
    {"CropToKnownArea", 0.0,
     [](const GridMap& m, GridMap& o, std::string& e) { return cropToBox(m, *knownBox(m, 0), o, e); }},
    {"CropToKnownAreaTurnedFrame", 0.6,
     [](const GridMap& m, GridMap& o, std::string& e) { return cropToBox(m, *knownBox(m, 1), o, e); }},
    {"Pad", 0.6, [](const GridMap& m, GridMap& o, std::string& e) { return padMap(m, 1, 2, 3, 4, o, e); }},
    {"Quarter", 0.0,
     [](const GridMap& m, GridMap& o, std::string& e) { return turnQuarters(m, 1, TurnFrame::SameWorld, o, e); }},
    {"Half", 0.6,
     [](const GridMap& m, GridMap& o, std::string& e) { return turnQuarters(m, 2, TurnFrame::SameWorld, o, e); }},
    {"ThreeQuarters", -2.5,
     [](const GridMap& m, GridMap& o, std::string& e) { return turnQuarters(m, 3, TurnFrame::SameWorld, o, e); }},
    {"AngleOfNinety", 0.3,
     [](const GridMap& m, GridMap& o, std::string& e) { return turnByAngle(m, 90.0, TurnFrame::SameWorld, o, e); }},
    {"AngleOfMinusOneEighty", 0.0,
     [](const GridMap& m, GridMap& o, std::string& e) { return turnByAngle(m, -180.0, TurnFrame::SameWorld, o, e); }},
};

// The generator names each case after its name field, so a failure reports, for example,
// Operations/KeepsTheWorldTest.EveryKnownCellStaysAtItsWorldPosition/Pad.
INSTANTIATE_TEST_SUITE_P(Operations, KeepsTheWorldTest, ::testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapTransforms, CropToABoxKeepsTheCellsInsideAtTheirWorldPositions) {
  const GridMap map = framedMap(0.6);
  // The box fields run west, east, south, north, as the expected extents below show: x -1..4 and y
  // 3..6.
  const CellBox box{-1, 4, 3, 6};
  std::vector<WorldCell> inside;
  for (int y = box.south; y <= box.north; ++y)
    for (int x = box.west; x <= box.east; ++x) inside.push_back(centreOf(map, x, y));
  GridMap out;
  std::string error;
  ASSERT_TRUE(cropToBox(map, box, out, error)) << error;
  EXPECT_EQ(out.extent(DIR_WEST), -1);
  EXPECT_EQ(out.extent(DIR_EAST), 4);
  EXPECT_EQ(out.extent(DIR_SOUTH), 3);
  EXPECT_EQ(out.extent(DIR_NORTH), 6);
  expectSameWorld(inside, out);
}

// The known cells fill x -2..9 and y 3..9. A margin of 1 already reaches the extent, and a margin
// of 5 is clipped to it.
TEST(MapTransforms, KnownBoxIsTheSmallestBoxOfKnownCellsPlusTheMargin) {
  const GridMap map = framedMap(0.0);
  const auto box = knownBox(map, 0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->west, -2);
  EXPECT_EQ(box->east, 9);
  EXPECT_EQ(box->south, 3);
  EXPECT_EQ(box->north, 9);
  // The margin grows the box up to the extent (x -3..10, y 2..10), never beyond it.
  const auto wide = knownBox(map, 5);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->west, -3);
  EXPECT_EQ(wide->east, 10);
  EXPECT_EQ(wide->south, 2);
  EXPECT_EQ(wide->north, 10);
  const auto narrow = knownBox(map, 1);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->west, -3);
  EXPECT_EQ(narrow->east, 10);
  EXPECT_EQ(narrow->south, 2);
  // Writing a free cell grows the extent, and overwriting it with unknown leaves no known cell.
  // knownBox then returns nothing, even though the extent is not empty.
  GridMap unknownOnly;
  unknownOnly.set(0.0, 0, 0);
  unknownOnly.set(0.5, 0, 0);
  EXPECT_FALSE(knownBox(unknownOnly, 0));
}

TEST(MapTransforms, PaddingAddsUnknownCellsAroundTheExtent) {
  const GridMap map = framedMap(0.0);
  GridMap out;
  std::string error;
  // The padding arguments run west, east, south, north: -3-1 = -4, 10+2 = 12, 2-3 = -1 and 10+4 =
  // 14. A negative amount is refused.
  ASSERT_TRUE(padMap(map, 1, 2, 3, 4, out, error)) << error;
  EXPECT_EQ(out.extent(DIR_WEST), -4);
  EXPECT_EQ(out.extent(DIR_EAST), 12);
  EXPECT_EQ(out.extent(DIR_SOUTH), -1);
  EXPECT_EQ(out.extent(DIR_NORTH), 14);
  EXPECT_EQ(out.get(-4, -1), 0.5);
  EXPECT_EQ(out.get(12, 14), 0.5);
  EXPECT_FALSE(padMap(map, -1, 0, 0, 0, out, error));
  EXPECT_FALSE(error.empty());
}

TEST(MapTransforms, FourQuarterTurnsGiveBackTheMapAndItsFrame) {
  for (const double yaw : {0.0, 0.6}) {
    for (const TurnFrame rule : {TurnFrame::SameWorld, TurnFrame::KeepYaw}) {
      GridMap map = framedMap(yaw);
      const MapFrame before = map.frame();
      const GridMap original = framedMap(yaw);
      std::string error;
      for (int turn = 0; turn < 4; ++turn) {
        GridMap out;
        ASSERT_TRUE(turnQuarters(map, 1, rule, out, error)) << error;
        map = std::move(out);
      }
      expectSameCells(map, original);
      EXPECT_TRUE(map.frame().samePlaceAs(before)) << yaw;
      // With yaw 0 under SameWorld, the four turns must give back yaw and origin bit for bit, not
      // just the same place.
      if (yaw == 0.0 && rule == TurnFrame::SameWorld) {
        EXPECT_EQ(map.frame().yaw, 0.0);
        EXPECT_EQ(map.frame().originX, before.originX);
      }
    }
  }
}

TEST(MapTransforms, AQuarterTurnTurnsTheYawBackAndKeepYawTurnsThePictureAboutItsCentre) {
  const GridMap map = framedMap(0.0);
  GridMap same, kept;
  std::string error;
  ASSERT_TRUE(turnQuarters(map, 1, TurnFrame::SameWorld, same, error));
  ASSERT_TRUE(turnQuarters(map, 1, TurnFrame::KeepYaw, kept, error));
  // SameWorld turns the yaw back by a quarter turn so the world stays put. KeepYaw leaves the yaw
  // at 0, so the picture itself turns.
  EXPECT_NEAR(same.frame().yaw, -std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(kept.frame().yaw, 0.0);
  // The obstacle at cell (7, 8) has its centre (+3.5, +2) cells from the extent's centre (4, 6.5);
  // turned anticlockwise about that centre it lies (-2, +3.5) cells from it.
  const WorldCell centre{-10.3 + 4.0 * 0.05, 4.27 + 6.5 * 0.05, 0.0};
  bool found = false;
  for (const WorldCell& c : knownCells(kept))
    found = found || (c.value == 1.0 && std::fabs(c.x - (centre.x - 2.0 * 0.05)) < 1e-9 &&
                      std::fabs(c.y - (centre.y + 3.5 * 0.05)) < 1e-9);
  EXPECT_TRUE(found);
}

TEST(MapTransforms, AFlipMirrorsTheCellsAcrossTheExtentAndTwiceGivesThemBack) {
  const GridMap map = framedMap(0.0);
  for (const FlipAxis axis : {FlipAxis::Horizontal, FlipAxis::Vertical}) {
    GridMap once, twice;
    std::string error;
    ASSERT_TRUE(flipMap(map, axis, once, error));
    ASSERT_TRUE(flipMap(once, axis, twice, error));
    expectSameCells(twice, map);
    // A flip moves cells but leaves the frame where it was.
    EXPECT_TRUE(once.frame().samePlaceAs(map.frame()));
    // Extent x -3..10 mirrors x to 7 - x; y 2..10 mirrors y to 12 - y.
    if (axis == FlipAxis::Horizontal) {
      EXPECT_EQ(once.get(7, 3), 1.0);
      EXPECT_EQ(once.get(0, 8), 1.0);
      EXPECT_EQ(once.get(7, 8), 0.0);
    } else {
      EXPECT_EQ(once.get(0, 9), 1.0);
      EXPECT_EQ(once.get(7, 4), 1.0);
      EXPECT_EQ(once.get(0, 3), 0.0);
    }
  }
}

// Every new cell holds the value of the old cell under its centre's world position, and new cells
// over no old cell are unknown.
TEST(MapTransforms, ATurnByAnAngleTakesTheOldCellUnderEachNewCentre) {
  // Each new cell centre is taken back into the old frame's units and floored by 100 to an old
  // index. If that index is inside the old extent, its value must match exactly; otherwise the new
  // cell must be unknown. For 135 degrees the expected yaw is 0.6 - 2.356 = -1.756, which is
  // already inside (-pi, pi].
  for (const double degrees : {12.5, -33.0, 135.0}) {
    const GridMap map = framedMap(0.6);
    GridMap out;
    std::string error;
    ASSERT_TRUE(turnByAngle(map, degrees, TurnFrame::SameWorld, out, error)) << error;
    EXPECT_NEAR(out.frame().yaw, normalisedYaw(0.6 - degrees * std::numbers::pi / 180), 1e-12);
    int unknown = 0;
    for (int y = out.extent(DIR_SOUTH); y <= out.extent(DIR_NORTH); ++y)
      for (int x = out.extent(DIR_WEST); x <= out.extent(DIR_EAST); ++x) {
        const WorldCell c = centreOf(out, x, y);
        double ux = 0.0, uy = 0.0;
        map.frame().worldToUnits(c.x * 1000.0, c.y * 1000.0, ux, uy);
        const int ox = static_cast<int>(std::floor(ux / 100.0));
        const int oy = static_cast<int>(std::floor(uy / 100.0));
        const bool inside = ox >= -3 && ox <= 10 && oy >= 2 && oy <= 10;
        ASSERT_EQ(c.value, inside ? map.get(ox, oy) : 0.5) << degrees << ": " << x << "," << y;
        unknown += inside ? 0 : 1;
      }
    EXPECT_GT(unknown, 0) << degrees;  // the corners of the turned box lie over no old cell
  }
}

TEST(MapTransforms, ATurnByNinetyDegreesIsAQuarterTurn) {
  const GridMap map = framedMap(0.2);
  GridMap byAngle, byQuarter;
  std::string error;
  // Under KeepYaw, a turn by exactly 90 degrees must give the same cells and frame as one quarter
  // turn.
  ASSERT_TRUE(turnByAngle(map, 90.0, TurnFrame::KeepYaw, byAngle, error));
  ASSERT_TRUE(turnQuarters(map, 1, TurnFrame::KeepYaw, byQuarter, error));
  expectSameCells(byAngle, byQuarter);
  EXPECT_TRUE(byAngle.frame().samePlaceAs(byQuarter.frame()));
}

TEST(MapTransforms, RefusesEmptyMapsReversedBoxesAndBoxesPastTheBudget) {
  GridMap empty, out;
  std::string error;
  EXPECT_FALSE(turnQuarters(empty, 1, TurnFrame::SameWorld, out, error));
  EXPECT_FALSE(error.empty());
  const GridMap map = framedMap(0.0);
  error.clear();
  // West 5 lies east of east 4, so the box is reversed.
  EXPECT_FALSE(cropToBox(map, CellBox{5, 4, 0, 1}, out, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // This box is about four billion cells wide and 11 tall, which is past the budget. The refusal
  // must leave out empty.
  EXPECT_FALSE(cropToBox(map, CellBox{-2000000000, 2000000000, 0, 10}, out, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(out.isEmpty());
  EXPECT_FALSE(turnByAngle(map, std::nan(""), TurnFrame::SameWorld, out, error));
}

}  // namespace
}  // namespace vintrel

/*
 * Tests GridMap's operations and the editing helpers beside it: blank maps, obstacle growth,
 * copying, correlation and match scores, running averages, line drawing, flood fill, and CellBox
 * union and counting. Maps are built with set and checked through get and extent. cellsHolding
 * turns a drawn shape into a set of cells so it can be compared whole.
 */
#include "grid/GridMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "grid/MapEditing.h"

namespace vintrel {
namespace {

using Cells = std::set<std::pair<int, int>>;

// The cells of a map (within a box) that hold the given value.
Cells cellsHolding(const GridMap& map, double value, int lo = -20, int hi = 20) {
  // Scans lo..hi inclusive on both axes; cells outside that square never appear.
  Cells cells;
  for (int x = lo; x <= hi; ++x)
    for (int y = lo; y <= hi; ++y)
      if (map.get(x, y) == value) cells.insert({x, y});
  return cells;
}

// makeBlank only sets the extent: no cell reads 0.0, so nothing was written. With 10000 and cell
// size 100 the extent spans -50..50.
TEST(GridMap, MakeBlankSetsTheExtentOfANewMapWithoutWritingValues) {
  GridMap map;
  map.makeBlank(10000, 10000, 100);
  EXPECT_EQ(map.extent(DIR_WEST), -50);
  EXPECT_EQ(map.extent(DIR_EAST), 50);
  EXPECT_EQ(map.extent(DIR_SOUTH), -50);
  EXPECT_EQ(map.extent(DIR_NORTH), 50);
  EXPECT_EQ(cellsHolding(map, 0.0, -60, 60).size(), 0u);

  GridMap small;
  small.makeBlank(150, 350, 100);
  EXPECT_EQ(small.extent(DIR_WEST), -1);
  EXPECT_EQ(small.extent(DIR_EAST), 1);
  EXPECT_EQ(small.extent(DIR_SOUTH), 0);
  EXPECT_EQ(small.extent(DIR_NORTH), 0);
}

// Gaps are measured edge to edge on cells of size 100 against the radius 220. (3, 0) is 200 away
// and grows, while (4, 0) is 300 away and does not. (2, 2) is hypot(100, 100) ≈ 141 and grows, but
// (3, 2) is hypot(200, 100) ≈ 223.6 and stays 0.0.
TEST(GridMap, GrowObstaclesMeasuresGapsBetweenNearCellEdges) {
  GridMap map(100, 1, 0.0);
  map.set(1.0, 0, 0);
  ASSERT_TRUE(map.growObstacles(220, 0.5, 1.0, 100));
  struct Case {
    int dx, dy;
    double expected;
  } cases[] = {{3, 0, 1.0}, {0, -3, 1.0}, {4, 0, 0.0}, {3, 3, 0.0},
               {3, 2, 0.0}, {2, 2, 1.0},  {1, 1, 1.0}, {-2, 2, 1.0}};
  for (const auto& c : cases)
    EXPECT_EQ(map.get(c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
}

// Only cells at or above the threshold spread: 0.5 spreads at threshold 0.5 but not at 0.51. For
// (9, 0) the 1.0 cell at x = 11 is 100 away edge to edge, within the radius, and the larger value
// is kept.
TEST(GridMap, GrowObstaclesThresholdDecidesWhetherUnknownCellsGrow) {
  GridMap lowThreshold(100, 1, 0.0);
  lowThreshold.set(0.5, 0, 0);
  lowThreshold.set(0.9, 10, 0);
  lowThreshold.set(1.0, 11, 0);  // a cell above the obstacle's value is never lowered
  ASSERT_TRUE(lowThreshold.growObstacles(100, 0.5, 1.0, 100));
  EXPECT_EQ(lowThreshold.get(1, 0), 0.5);
  EXPECT_EQ(lowThreshold.get(11, 0), 1.0);
  EXPECT_EQ(lowThreshold.get(9, 0), 1.0);  // the 1.0 cell two away reaches it

  GridMap highThreshold(100, 1, 0.0);
  highThreshold.set(0.5, 0, 0);
  ASSERT_TRUE(highThreshold.growObstacles(100, 0.51, 1.0, 100));
  EXPECT_EQ(highThreshold.get(1, 0), 0.0);
}

// A radius of 0 or less, or a last argument of 0, returns false before any cell changes.
TEST(GridMap, GrowObstaclesRefusesDegenerateArguments) {
  GridMap map(100, 1, 0.0);
  map.set(1.0, 0, 0);
  EXPECT_FALSE(map.growObstacles(0, 0.5, 1.0, 100));
  EXPECT_FALSE(map.growObstacles(-5, 0.5, 1.0, 100));
  EXPECT_FALSE(map.growObstacles(100, 0.5, 1.0, 0));
  EXPECT_EQ(map.get(1, 0), 0.0);
}

// The copy takes the source's default 0.5. The source's extent ends at x = 1 because its 0.5 write
// was a default write, and the copy's extent matches.
TEST(GridMap, CopyTakesTheSourcesDefault) {
  GridMap source;
  source.set(0.0, 1, 1);
  source.set(0.5, 2, 2);
  GridMap copy(50, 1, 0.0);
  copy.copyFrom(source);
  EXPECT_EQ(copy.defaultValue(), 0.5);
  EXPECT_EQ(copy.get(1, 1), 0.0);
  EXPECT_EQ(copy.get(2, 2), 0.5);
  EXPECT_EQ(copy.get(500, 500), 0.5);
  EXPECT_EQ(copy.extent(DIR_EAST), 1);  // the 0.5 cell was not written into the copy
}

// Builds a map with (0, 0) and (1, 0) written; other cells read the default.
GridMap twoCells(double first, double second) {
  GridMap map;
  map.set(first, 0, 0);
  map.set(second, 1, 0);
  return map;
}

TEST(GridMap, CorrelateGivesPearsonTruncatedToFourDecimals) {
  GridMap a = twoCells(0.0, 1.0);
  GridMap b = twoCells(1.0, 0.0);
  GridMap c = twoCells(0.0, 1.0);
  ASSERT_TRUE(a.correlate(b).has_value());
  EXPECT_DOUBLE_EQ(*a.correlate(b), -1.0);
  EXPECT_DOUBLE_EQ(*a.correlate(c), 1.0);

  GridMap d;
  d.set(0.1, 0, 0);
  d.set(0.2, 1, 0);
  d.set(0.9, 2, 0);
  GridMap e;
  e.set(0.3, 0, 0);
  e.set(0.1, 1, 0);
  e.set(0.8, 2, 0);
  // r = 0.92261..., truncated toward zero.
  EXPECT_NEAR(*d.correlate(e), 0.9226, 1e-12);
}

TEST(GridMap, AMapCorrelatesWithItselfAtExactlyOne) {
  GridMap map;
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 200; ++y)
      map.set((x * 7 + y * 13) % 10 == 0 ? 1.0 : ((x + y) % 3 == 0 ? 0.5 : 0.0), x, y);
  GridMap copy;
  copy.copyFrom(map);
  ASSERT_TRUE(map.correlate(copy).has_value());
  EXPECT_GE(*map.correlate(copy), 0.99999);
}

// A map holding one value has zero variance, and correlate gives no value whichever side it is on.
TEST(GridMap, CorrelateIsUndefinedWhenAMapIsUniform) {
  GridMap uniform;
  uniform.set(0.2, 0, 0);
  uniform.set(0.2, 1, 0);
  GridMap other = twoCells(0.0, 1.0);
  EXPECT_FALSE(uniform.correlate(other).has_value());
  EXPECT_FALSE(other.correlate(uniform).has_value());
}

// Identical maps score 0 in both modes, and one cell differing by 1 scores 1. For p and q, mode
// false gives 0.01, the square of the 0.1 gap at (0, 0); mode true counts nothing for that pair.
TEST(GridMap, MatchCountsTheCellsEachModeTakes) {
  GridMap a = twoCells(0.0, 1.0);
  GridMap same = twoCells(0.0, 1.0);
  EXPECT_EQ(a.match(same, false), 0.0);
  EXPECT_EQ(a.match(same, true), 0.0);
  GridMap oneDiffers = twoCells(0.0, 0.0);
  EXPECT_DOUBLE_EQ(a.match(oneDiffers, false), 1.0);
  EXPECT_DOUBLE_EQ(a.match(oneDiffers, true), 1.0);

  GridMap p;
  p.set(0.4, 0, 0);
  GridMap q;
  q.set(0.5, 0, 0);
  q.set(0.0, 1, 0);
  q.set(0.5, 1, 0);  // extent of q now covers (1, 0) too, which reads 0.5 in both maps
  EXPECT_NEAR(p.match(q, false), 0.01, 1e-12);
  EXPECT_EQ(p.match(q, true), 0.0);
}

// With the argument 1, (0, 0) becomes (0 + 1) / 2 = 0.5. At (3, 2), outside m1's extent, m1's
// default 0.5 and m2's 1.0 give 0.75. The argument 2 then weighs m1 as a mean of two maps: (0.5 ×
// 2 + 0.4) / 3.
TEST(GridMap, AveragingIsARunningMeanOverTheUnionOfExtents) {
  GridMap m1;
  m1.set(0.0, 0, 0);
  GridMap m2;
  m2.set(1.0, 0, 0);
  m2.set(1.0, 3, 2);
  GridMap m3;
  m3.set(0.4, 0, 0);
  m1.averageInto(m2, 1);
  EXPECT_DOUBLE_EQ(m1.get(0, 0), 0.5);
  EXPECT_DOUBLE_EQ(m1.get(3, 2), 0.75);
  EXPECT_EQ(m1.extent(DIR_EAST), 3);
  EXPECT_EQ(m1.extent(DIR_NORTH), 2);
  m1.averageInto(m3, 2);
  EXPECT_DOUBLE_EQ(m1.get(0, 0), (0.0 + 1.0 + 0.4) / 3.0);

  GridMap self = twoCells(0.2, 0.9);
  GridMap copy;
  copy.copyFrom(self);
  self.averageInto(copy, 1);
  EXPECT_DOUBLE_EQ(self.get(0, 0), 0.2);
  EXPECT_DOUBLE_EQ(self.get(1, 0), 0.9);
}

// Coordinates are multiplied by the step 100, so each unit here is one cell.
Cells lineCells(int x1, int y1, int x2, int y2) {
  GridMap map(100, 1, 0.0);
  EXPECT_TRUE(map.drawLine(x1 * 100, y1 * 100, x2 * 100, y2 * 100, 1.0, 100));
  return cellsHolding(map, 1.0);
}

// One cell is written per column or row along the longer axis, so 3 across and 1 up gives four
// cells. The reversed horizontal and vertical lines must still reach both ends, giving 9 and 10
// cells.
TEST(GridMap, DrawLineWritesOneCellPerWalkedColumnOrRow) {
  struct Case {
    int x1, y1, x2, y2;
    Cells expected;
  } cases[] = {
      {2, 2, 2, 2, {{2, 2}}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {-3, -1, 0, 0, {{-3, -1}, {-2, -1}, {-1, -1}, {0, 0}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {-1, 0, 2, 1, {{-1, 0}, {0, 0}, {1, 0}, {2, 0}}},
      {1, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {3, 4}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lineCells(c.x1, c.y1, c.x2, c.y2), c.expected)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;

  Cells horizontal = lineCells(5, 2, -3, 2);
  EXPECT_EQ(horizontal.size(), 9u);
  EXPECT_TRUE(horizontal.count({-3, 2}) && horizontal.count({5, 2}));
  Cells vertical = lineCells(4, 7, 4, -2);
  EXPECT_EQ(vertical.size(), 10u);
  EXPECT_TRUE(vertical.count({4, -2}) && vertical.count({4, 7}));
}

TEST(GridMap, DrawLineRefusesAStepBelowOne) {
  GridMap map(100, 1, 0.0);
  EXPECT_FALSE(map.drawLine(0, 0, 300, 100, 1.0, 0));
  EXPECT_TRUE(map.isEmpty());
}

// With tolerance 0.0 only (1, 1) fills: 0.6 differs from 0.5, and (3, 1) is reachable only through
// it. With 0.1, first 0.6 and then 0.5 join, while 0.0 cells stay. The returned rectangle spans
// exactly the filled cells.
TEST(FloodFill, TakesNeighboursWithinToleranceInsideTheExtent) {
  GridMap map;
  for (int x = 0; x <= 4; ++x)
    for (int y = 0; y <= 2; ++y) map.set(0.0, x, y);
  map.set(0.4, 1, 1);
  map.set(0.6, 2, 1);
  map.set(0.5, 3, 1);
  map.set(0.5, 1, 1);
  // Row y = 1 now: 0.0, 0.5, 0.6, 0.5, 0.0; the 0.5 cell at (1, 1) has only 0.6/0.5 neighbours.
  GridMap tight;
  tight.copyFrom(map);
  FillRect rect = floodFill(tight, 1, 1, 0.9, 0.0);
  EXPECT_EQ(tight.get(1, 1), 0.9);
  EXPECT_EQ(tight.get(2, 1), 0.6);
  EXPECT_EQ(tight.get(3, 1), 0.5);  // not connected through an exact 0.5
  EXPECT_EQ(rect.minX, 1);
  EXPECT_EQ(rect.maxX, 1);
  EXPECT_EQ(rect.minY, 1);
  EXPECT_EQ(rect.maxY, 1);

  FillRect wide = floodFill(map, 1, 1, 0.9, 0.1);
  EXPECT_EQ(map.get(2, 1), 0.9);
  EXPECT_EQ(map.get(3, 1), 0.9);
  EXPECT_EQ(map.get(0, 1), 0.0);
  EXPECT_EQ(wide.minX, 1);
  EXPECT_EQ(wide.maxX, 3);
}

// The extent is 0..9 from the writes at (0, 0) and (9, 9), though both were set back to 0.0.
// Refilling with the same value must end. The fill stops at the extent even where cells beyond it
// also read 0.0.
TEST(FloodFill, NeverLeavesTheExtentAndEndsWhenTheValueIsInTheBand) {
  GridMap map(100, 1, 0.0);  // unwritten cells read 0.0 too, beyond the extent
  map.set(0.0, 0, 0);
  map.set(1.0, 0, 0);
  map.set(0.0, 0, 0);
  map.set(1.0, 9, 9);
  map.set(0.0, 9, 9);
  FillRect rect = floodFill(map, 5, 5, 0.0, 0.0);  // same value: must end
  EXPECT_EQ(rect.minX, 0);
  EXPECT_EQ(rect.maxX, 9);
  EXPECT_EQ(rect.minY, 0);
  EXPECT_EQ(rect.maxY, 9);
  floodFill(map, 5, 5, 0.3, 0.0);
  EXPECT_EQ(map.get(0, 9), 0.3);
  EXPECT_EQ(map.get(10, 5), 0.0);
  EXPECT_EQ(map.get(-1, 5), 0.0);
  EXPECT_EQ(map.extent(DIR_EAST), 9);
}

// The 0.0 cells touch only at corners, so reaching (2, 2) shows that diagonal neighbours count.
TEST(FloodFill, PassesDiagonalGaps) {
  GridMap map;
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y <= 2; ++y) map.set(1.0, x, y);
  map.set(0.0, 0, 0);
  map.set(0.0, 1, 1);
  map.set(0.0, 2, 2);
  floodFill(map, 0, 0, 0.2, 0.0);
  EXPECT_EQ(map.get(2, 2), 0.2);
  EXPECT_EQ(map.get(1, 0), 1.0);
}

// A box is empty when west > east or south > north. A union with an empty box returns the other
// box, in either argument order.
TEST(CellBoxes, AUnionHoldsBothAndAnEmptyBoxAddsNothing) {
  struct Case {
    CellBox a, b, expected;
  };
  const CellBox empty{0, -1, 0, -1};
  const Case cases[] = {
      {{0, 4, 0, 3}, {2, 9, -5, 1}, {0, 9, -5, 3}},     // overlapping
      {{-7, -3, 10, 12}, {5, 6, -2, -1}, {-7, 6, -2, 12}},  // apart
      {{1, 2, 3, 4}, {0, 9, 0, 9}, {0, 9, 0, 9}},        // one inside the other
      {empty, {-3, 8, 2, 5}, {-3, 8, 2, 5}},             // an empty box on either side
      {{-3, 8, 2, 5}, {100, 50, 0, 0}, {-3, 8, 2, 5}},
  };
  for (const Case& c : cases)
    for (const bool swapped : {false, true}) {
      const CellBox u = swapped ? unionBox(c.b, c.a) : unionBox(c.a, c.b);
      EXPECT_EQ(u.west, c.expected.west);
      EXPECT_EQ(u.east, c.expected.east);
      EXPECT_EQ(u.south, c.expected.south);
      EXPECT_EQ(u.north, c.expected.north);
    }
}

// Cells of a box: empty boxes (either side crossed) hold none, and the widest boxes int bounds
// allow are counted without overflow.
TEST(CellBoxes, CountsTheCellsOfABox) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  EXPECT_EQ(cellCount(CellBox{0, 4, 0, 3}), 20);
  EXPECT_EQ(cellCount(CellBox{-7, -7, 10, 10}), 1);
  EXPECT_EQ(cellCount(CellBox{0, -1, 0, 9}), 0);
  EXPECT_EQ(cellCount(CellBox{0, 9, 5, 4}), 0);
  // INT_MIN..INT_MAX spans 2^32 columns, a count that needs 64 bits.
  EXPECT_EQ(cellCount(CellBox{kMin, kMax, 0, 0}), std::int64_t{1} << 32);
  // 0..INT_MAX is 2^31 columns, times 2 rows.
  EXPECT_EQ(cellCount(CellBox{0, kMax, -1, 0}), (std::int64_t{1} << 31) * 2);
}

}  // namespace
}  // namespace vintrel

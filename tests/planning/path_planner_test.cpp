/*
 * Tests the grid path planner on small maps built from free maps or text rows ('.' free, '#' or
 * 'o' occupied, '?' unknown). Most tests get their planner from configured(), which fixes the
 * seed, turns randomness off and sets 80/15/5 weights, so each run repeats exactly. A test then
 * calls begin with start and goal in map units, where 100 units make one cell (begin(300, 300,
 * ...) starts at cell 3, 3). runToEnd steps the planner until it stops. The checks cover the
 * smoothed or unsmoothed result cells, the failure flags, the published points, weight
 * normalisation, the cost terms and the grown obstacles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PlanningMaps.h"
#include "planning/PathPlanner.h"

namespace vintrel {
namespace {

using testing::freeMap;
using testing::mapFromRows;

// Copies the cell of each node from head to tail. A null list gives an empty vector, which is what
// a failed planner's result() hands back.
std::vector<CellPoint> cellsOf(const PointList<CellPoint>* list) {
  std::vector<CellPoint> out;
  if (!list) return out;
  for (const auto* n = list->head(); n; n = n->next) out.push_back(n->payload);
  return out;
}

// Runs a planner to its end as the animation thread would; returns the number of steps taken.
int runToEnd(PathPlanner& planner, int limit = 1000000) {
  // step() returns false once the search has ended, either found or failed. The limit only guards
  // against a planner that never stops.
  int steps = 0;
  while (planner.step() && steps < limit) ++steps;
  return steps;
}

// ASSERT_* macros cannot be used in a function that returns a value, so setMap's success is
// checked with EXPECT_TRUE. The planner is still returned, and later assertions catch a failed
// map.
std::unique_ptr<PathPlanner> configured(const GridMap& map, int keepOff = 0) {
  auto planner = std::make_unique<PathPlanner>();
  planner->seedRandom(5);
  planner->setKeepOff(keepOff);
  planner->setRandomness(0, 0);
  planner->setWeights(80, 15, 5);
  EXPECT_TRUE(planner->setMap(&map, 100));
  return planner;
}

// The start cell is 3, 3 and the goal cell is 4, 4, a diagonal neighbour. The very first step
// reaches the goal and returns false, and the result holds just those two cells.
TEST(PathPlanner, AdjacentCellsAreReachedInTheFirstStep) {
  auto map = freeMap(10, 10);
  auto planner = configured(*map);
  ASSERT_TRUE(planner->begin(300, 300, 400, 400));
  EXPECT_FALSE(planner->step());
  const auto cells = cellsOf(planner->result());
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].x, 3);
  EXPECT_EQ(cells[1].x, 4);
  EXPECT_EQ(cells[1].y, 4);
}

// The goal 400, 0 maps to cell 4, 0, the occupied 'o'. begin refuses it, and the first step turns
// that refusal into a failure with no result list.
TEST(PathPlanner, OccupiedGoalFailsAtBeginAndFirstStep) {
  auto map = mapFromRows({"....o"});
  auto planner = configured(*map);
  EXPECT_FALSE(planner->begin(0, 0, 400, 0));
  EXPECT_FALSE(planner->step());
  EXPECT_TRUE(planner->hasFailed());
  EXPECT_EQ(planner->result(), nullptr);
}

// All cells lie in row 1 (y 100). The start at x 0 is free, cells 1 to 6 are unknown and cells 7
// to 9 are free. Goal 600 is cell 6, which is unknown, so the unknown corridor may be crossed.
// Goal 900 is cell 9, which is free, so the same corridor is closed and the search fails.
TEST(PathPlanner, UnknownCellsArePassableOnlyTowardsAnUnknownGoal) {
  // Free start, then a corridor of unknown cells walled in by obstacles.
  const std::vector<std::string> rows = {
      "##########",
      ".??????...",
      "##########",
  };
  auto map = mapFromRows(rows);
  {
    auto planner = configured(*map);
    ASSERT_TRUE(planner->begin(0, 100, 600, 100));  // goal unknown
    runToEnd(*planner);
    EXPECT_TRUE(planner->goalFound());
  }
  {
    auto planner = configured(*map);
    ASSERT_TRUE(planner->begin(0, 100, 900, 100));  // goal free
    runToEnd(*planner);
    EXPECT_FALSE(planner->goalFound());
    EXPECT_TRUE(planner->hasFailed());
  }
}

// begin returns false here, but hasFailed stays false until the first step() records the failure.
TEST(PathPlanner, UnknownStartTowardsFreeGoalFailsAtFirstStep) {
  auto map = mapFromRows({"?....."});
  auto planner = configured(*map);
  EXPECT_FALSE(planner->begin(0, 0, 500, 0));
  EXPECT_FALSE(planner->hasFailed());
  EXPECT_FALSE(planner->step());
  EXPECT_TRUE(planner->hasFailed());
}

// Each weight is divided by the sum of all three. Here 80 + 15 + 5 = 100, giving 0.8, 0.15 and
// 0.05.
TEST(PathPlanner, WeightsAreNormalisedAndNegativeOnesKept) {
  PathPlanner planner;
  planner.setWeights(80, 15, 5);
  EXPECT_DOUBLE_EQ(planner.weightDistance(), 0.8);
  EXPECT_DOUBLE_EQ(planner.weightOccupancy(), 0.15);
  EXPECT_DOUBLE_EQ(planner.weightTravelled(), 0.05);
  // A negative weight keeps its old normalised value, and that kept value joins the new sum: 0.8 +
  // 20 + 0.05 = 20.85, so occupancy becomes 20 / 20.85.
  planner.setWeights(-1, 20, -1);
  EXPECT_DOUBLE_EQ(planner.weightDistance(), 0.8);
  EXPECT_DOUBLE_EQ(planner.weightOccupancy(), 20 / (0.8 + 20 + 0.05));
  EXPECT_DOUBLE_EQ(planner.weightTravelled(), 0.05);
  // Nothing to normalise by: the weights stay.
  planner.setWeights(0, 0, 0);
  EXPECT_DOUBLE_EQ(planner.weightDistance(), 0.8);
  EXPECT_DOUBLE_EQ(planner.weightTravelled(), 0.05);
}

// The weights normalise to 0.5, 0.25 and 0.25. In the first case the distance 5 over the last
// argument 10 gives 0.5, and 0.5 times the 0.5 weight is 0.25. In the second case an occupancy
// term of 0.125 and a travelled value of 2 each take a 0.25 weight.
TEST(PathPlanner, CostFollowsTheThreeTerms) {
  PathPlanner planner;
  planner.setWeights(50, 25, 25);
  EXPECT_DOUBLE_EQ(planner.pathCost(5, 0.0005, 0, 10), 0.5 * 0.5);     // tiny values count as free
  EXPECT_DOUBLE_EQ(planner.pathCost(0, 0.25, 2, 10), 0.25 * 0.125 + 0.25 * 2);
  EXPECT_DOUBLE_EQ(planner.pathCost(3, 0.0, 0, 0), 0.0);               // no distance share
  EXPECT_DOUBLE_EQ(planner.pathCost(0.00001, 0.0, 0, 10), 0.0);         // below 0.00001
}

// The start is cell 1, 1 and the goal is cell 25, 9 on an empty map. Smoothing finds one clear
// straight leg between them, so every cell in between is dropped.
TEST(PathPlanner, ClearStraightLineLeavesOnlyStartAndGoal) {
  auto map = freeMap(30, 12);
  auto planner = configured(*map);
  ASSERT_TRUE(planner->begin(100, 100, 2500, 900));
  runToEnd(*planner);
  const auto cells = cellsOf(planner->result());
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].x, 1);
  EXPECT_EQ(cells[0].y, 1);
  EXPECT_EQ(cells[1].x, 25);
  EXPECT_EQ(cells[1].y, 9);
}

// A wall at column 10 spans rows 2 to 6 and stands between start cell 2, 4 and goal cell 19, 4.
// The result therefore needs at least one waypoint, and each leg between consecutive result cells
// must have a lineMax below 0.5.
TEST(PathPlanner, ResultGoesAroundObstaclesWithClearLegs) {
  auto map = mapFromRows({
      "......................",
      "......................",
      "..........#...........",
      "..........#...........",
      "..........#...........",
      "..........#...........",
      "..........#...........",
      "......................",
  });
  auto planner = configured(*map);
  ASSERT_TRUE(planner->begin(200, 400, 1900, 400));
  runToEnd(*planner);
  const auto cells = cellsOf(planner->result());
  ASSERT_GE(cells.size(), 3u);
  EXPECT_EQ(cells.front().x, 2);
  EXPECT_EQ(cells.back().x, 19);
  for (std::size_t i = 0; i + 1 < cells.size(); ++i)
    EXPECT_LT(planner->lineMax(cells[i], cells[i + 1], 0.49999), 0.5) << "leg " << i;
}

// With smoothing off, start cell 0, 2 and goal cell 15, 2 on an empty row give all 16 cells x = 0
// to 15, in order.
TEST(PathPlanner, WithoutSmoothingTheResultIsEveryCellOfThePath) {
  auto map = freeMap(20, 5);
  auto planner = configured(*map);
  planner->setSmoothing(false);
  ASSERT_TRUE(planner->begin(0, 200, 1500, 200));
  runToEnd(*planner);
  const auto cells = cellsOf(planner->result());
  ASSERT_EQ(cells.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cells[i].x, i);
}

TEST(PathPlanner, PublishedPointsMarkPathAndAnchorsAndScaleTheRest) {
  auto map = mapFromRows({
      "..............",
      "......#.......",
      "......#.......",
      "......#.......",
      "..............",
  });
  auto planner = configured(*map);
  ASSERT_TRUE(planner->begin(0, 200, 1300, 200));
  runToEnd(*planner);
  // The reader cursor must be reset before nextPoint can read the published points from the first
  // one.
  planner->resetIterator();
  int x, y, pathCells = 0, anchors = 0, costed = 0;
  double v;
  while (planner->nextPoint(x, y, v)) {
    // Path cells are published with value -1 and anchors with -2. Every other recorded cell
    // carries a cost scaled into the range 0 to 1.
    if (v == -1.0) {
      ++pathCells;
    } else if (v == -2.0) {
      ++anchors;
    } else {
      ++costed;
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
  }
  EXPECT_GT(pathCells, 0);
  EXPECT_GT(anchors, 0);
  EXPECT_GT(costed, 0);
}

TEST(PathPlanner, RandomStepsStillReachTheGoal) {
  auto map = mapFromRows({
      "....................",
      "....######..........",
      ".........#..........",
      ".........#....####..",
      "....................",
  });
  // Setting randomness after configured() lets random steps in. The search must still end at goal
  // cell 19, 4.
  auto planner = configured(*map);
  planner->setRandomness(40, 50);
  ASSERT_TRUE(planner->begin(0, 0, 1900, 400));
  runToEnd(*planner);
  EXPECT_TRUE(planner->goalFound());
  const auto cells = cellsOf(planner->result());
  ASSERT_GE(cells.size(), 2u);
  EXPECT_EQ(cells.back().x, 19);
}

TEST(PathPlanner, OutOfRangeRandomnessChangesNothing) {
  auto map = freeMap(12, 3);
  auto planner = configured(*map);
  planner->setRandomness(101, 50);  // refused: stays 0 %, so planning is the plain best-first
  ASSERT_TRUE(planner->begin(0, 100, 1100, 100));
  runToEnd(*planner);
  // Since the randomness was refused, the open row is planned as in the clear straight-line test
  // and smooths to start and goal only.
  EXPECT_EQ(cellsOf(planner->result()).size(), 2u);
}

TEST(PathPlanner, GrownObstaclesKeepThePlannerAway) {
  auto map = freeMap(30, 30);
  // Column 15 is occupied for rows 0 to 19, leaving rows 20 to 29 open below it.
  for (int y = 0; y < 20; ++y) map->set(1.0, 15, y);
  auto planner = configured(*map, 200);  // grown by 220 mm: three cells
  // The wall at x 15 is grown out to x 12, while x 11 stays free: a keep-off of 200 spreads three
  // cells to each side.
  EXPECT_EQ(planner->grownMap()->get(12, 5), 1.0);
  EXPECT_EQ(planner->grownMap()->get(11, 5), 0.0);
  ASSERT_TRUE(planner->begin(500, 500, 2500, 500));
  runToEnd(*planner);
  const auto cells = cellsOf(planner->result());
  ASSERT_GE(cells.size(), 3u);
  // Every result cell must be free in the grown map, not just in the original one, so the route
  // keeps the keep-off distance from the wall.
  for (const CellPoint& c : cells) EXPECT_LT(planner->grownMap()->get(c.x, c.y), 0.5);
}

}  // namespace
}  // namespace vintrel

/*
 * Tests the path and goal file format, whose readers take whitespace-separated integers in whole
 * groups of four (x1 y1 x2 y2), and whose writer puts one space after every number. It also tests
 * path length text, the sampling that decides whether a segment crosses a cell at or above a
 * threshold, and the drawing of segments into a PlannedPath grid under a cell budget. Maps come
 * from text rows through mapFromRows at 100 units per cell, so a coordinate's cell is its value
 * divided by 100. The last tests plan start-goal pairs end to end and check where an early stop in
 * reading is reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "PlanningMaps.h"
#include "planning/PathEvaluation.h"
#include "planning/PathFiles.h"
#include "planning/PathStore.h"
#include "planning/PlannedPath.h"

namespace vintrel {
namespace {

using testing::freeMap;
using testing::mapFromRows;

// Wraps the text in a stream so each case can use the reading that keeps no stop record.
std::vector<Segment> read(const std::string& text) {
  std::istringstream in(text);
  return readGroups(in);
}

// Only whole groups are kept: seven numbers give one group. Reading ends at the first token that
// is not an int (x, 5.5, 99999999999, nan), after keeping the groups already complete.
TEST(PathFiles, ReadsWholeGroupsOnly) {
  struct Case {
    std::string text;
    std::size_t groups;
  };
  const std::vector<Case> cases = {
      {"100 100 500 100", 1},
      {"100 100 500 100 ", 1},
      {"100\n100\t500  100\n", 1},
      {"100 100 500", 0},
      {"1 2 3 4 5 6 7", 1},
      {"1 2 3 4 x 6 7 8", 1},
      {"1 2 3 4 5.5 6 7 8", 1},
      {"1 2 3 4 99999999999 1 1 1", 1},
      {"-1 -2 -3 -4", 1},
      {"nan 1 2 3", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text).size(), c.groups) << "'" << c.text << "'";
  // Signs survive, and fields are read in the order x1 y1 x2 y2.
  const auto negative = read("-1 -2 -3 -4");
  EXPECT_EQ(negative[0].x1, -1);
  EXPECT_EQ(negative[0].y2, -4);
}

TEST(PathFiles, WritesEveryNumberFollowedByOneSpaceAndReadsBack) {
  PointList<Segment> segments;
  segments.insert({0, 0, 300, 400});
  segments.insert({300, 400, -100, 400});
  segments.insert({-100, 400, -100, -2000});
  std::ostringstream out;
  ASSERT_TRUE(writeGroups(out, segments));
  // Twelve numbers for three segments, and the last one also ends in a space.
  EXPECT_EQ(out.str(), "0 0 300 400 300 400 -100 400 -100 400 -100 -2000 ");
  const auto back = read(out.str());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].y2, -2000);
  EXPECT_EQ(back[1].x2, -100);
}

// 300 by 400 gives 500, and a zero-length segment adds nothing. 100 by 100 adds sqrt(20000) =
// 141.42136, which gives 641.42136. The extreme segment spans 4294967295, past the int range, so
// the span cannot be taken as an int difference.
TEST(PathEvaluation, LengthIsReportedWithFiveDecimals) {
  PointList<Segment> segments;
  EXPECT_EQ(formatPathLength(totalPathLength(segments)), "0.00000");
  segments.insert({0, 0, 300, 400});
  EXPECT_EQ(formatPathLength(totalPathLength(segments)), "500.00000");
  segments.insert({7, 7, 7, 7});
  segments.insert({0, 0, 100, 100});
  EXPECT_EQ(formatPathLength(totalPathLength(segments)), "641.42136");
  PointList<Segment> extreme;
  extreme.insert({-2147483647 - 1, 0, 2147483647, 0});
  EXPECT_EQ(formatPathLength(totalPathLength(extreme)), "4294967295.00000");
}

TEST(PathEvaluation, SegmentIsClearOnlyBelowThreshold) {
  auto map = mapFromRows({
      "..........",
      "....?.....",
      "..........",
  });
  // The threshold is 0.5 and the step is 100. Row y = 0 has no '?', so the segment is clear.
  EXPECT_TRUE(segmentClear(*map, 0, 0, 900, 0, 100, 0.5));
  EXPECT_FALSE(segmentClear(*map, 0, 100, 900, 100, 100, 0.5));  // crosses the unknown cell
  // The segment ends in cell 3, short of the '?' in column 4.
  EXPECT_TRUE(segmentClear(*map, 0, 100, 300, 100, 100, 0.5));
  EXPECT_FALSE(segmentClear(*map, 0, 0, 900, 0, 0, 0.5));        // no sampling step
  // Ends that are not multiples of 100: sampled from the lower end in steps of 100 while below
  // the multiple of 100 past the upper end's cell, so the upper end's cell is always sampled.
  EXPECT_TRUE(segmentClear(*map, 0, 150, 399, 150, 100, 0.5));
  // The end at x = 400 lies in cell 4, the '?' column, though 399 did not.
  EXPECT_FALSE(segmentClear(*map, 0, 150, 400, 150, 100, 0.5));
  // Samples fall at 50, 150, ... 450, and 450 is in cell 4. The reversed segment gives the same
  // answer.
  EXPECT_FALSE(segmentClear(*map, 50, 150, 450, 150, 100, 0.5));
  EXPECT_FALSE(segmentClear(*map, 450, 150, 50, 150, 100, 0.5));
}

TEST(PathEvaluation, CountsInvalidSegments) {
  auto map = mapFromRows({
      "..........",
      "....#.....",
      "..........",
  });
  PointList<Segment> segments;
  segments.insert({0, 0, 900, 0});
  segments.insert({0, 100, 900, 100});
  segments.insert({0, 200, 900, 0});
  // The diagonal from (0,200) to (900,0) is at y of about 111 at x = 400, so it passes through the
  // '#' cell (4,1). With the y = 100 row, that makes two invalid segments.
  EXPECT_EQ(countInvalidSegments(*map, segments), 2);
  EXPECT_EQ(validityText(3, 2), "Number of paths = 3\nNumber of invalid paths = 2");
}

TEST(PlannedPath, DrawsTheCellsOfTheLineTool) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> cells;
  };
  const std::vector<Case> cases = {
      {0, 0, 300, 100, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {-300, -100, 0, 0, {{-3, -1}, {-2, -1}, {-1, -1}, {0, 0}}},
      {0, 0, 100, 300, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
      {100, 0, 400, 400, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {3, 4}}},
      {500, 200, 500, 200, {{5, 2}}},
  };
  for (const Case& c : cases) {
    PlannedPath grid;
    grid.drawSegment(c.x1, c.y1, c.x2, c.y2);
    int set = 0;
    // Summing every cell in -10..10 proves that only the listed cells are set.
    for (int x = -10; x <= 10; ++x)
      for (int y = -10; y <= 10; ++y) set += grid.get(x, y);
    EXPECT_EQ(set, int(c.cells.size())) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    for (auto [x, y] : c.cells) EXPECT_EQ(grid.get(x, y), 1) << x << "," << y;
  }
}

TEST(PlannedPath, HugeSegmentIsDrawnOnlyWhereTheGridCanReach) {
  PlannedPath grid;
  // A million cells cannot hold a full int-wide row, so the drawing must stop where the budget
  // runs out.
  grid.setCellBudget(1'000'000);
  grid.drawSegment(-2147483647 - 1, 0, 2147483647, 0);
  EXPECT_LE(grid.allocatedCells(), grid.cellBudget());
  int drawn = 0;
  for (int x = -200; x <= 200; ++x) drawn += grid.get(x, 0);
  // More than 100 of the 401 cells around the origin are drawn, and no neighbouring row is
  // touched.
  EXPECT_GT(drawn, 100);
  EXPECT_EQ(grid.get(0, 1), 0);
}

TEST(PathStore, PlanningGoalPairsCountsOutOfMapAndFailedPairs) {
  auto map = mapFromRows({
      "..........",
      "..........",
      "....#.....",
      "..........",
  });
  GoalPlanner planner(200);
  planner.setKeepOff(0);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  PointList<Segment> pairs, segments;
  PlannedPath grid;
  const std::vector<Segment> goals = {
      {0, 100, 900, 100},     // plannable
      {0, 100, 1000, 100},    // goal one column beyond the extent
      {0, 0, 400, 100},       // goal on the obstacle
      {-50, 0, 900, 300},     // -50 / 100 is cell 0: inside
  };
  // The beyond-extent goal and the obstacle goal fail. The plannable goal and the -50 start both
  // succeed, and only successful pairs are kept.
  const GoalRun run = planGoalPairs(*map, planner, goals, pairs, segments, grid);
  EXPECT_EQ(run.total, 4);
  EXPECT_EQ(run.failed, 2);
  EXPECT_EQ(pairs.getCount(), 2);
  EXPECT_GE(segments.getCount(), 2);
  EXPECT_EQ(pairs.head()->payload.x2, 900);
  // Goal (900,100) falls in cell (9,1), which the planned path marks.
  EXPECT_EQ(grid.get(9, 1), 1);
  EXPECT_EQ(goalRunText(run), "From a total of 4 paths\n 2 could not be completed");
  // Segments chain from each start to its goal.
  EXPECT_EQ(segments.head()->payload.x1, 0);
  EXPECT_EQ(segments.head()->payload.y1, 100);
}

// Where the reading of a path or goal file ended, for the user's warning; the groups read before
// it are kept as before.
TEST(PathFiles, GroupReadingTellsWhereItStoppedEarly) {
  struct Case {
    const char* text;
    bool framed;
    std::size_t groups;
    bool early;
    bool atNonNumber;
    std::uint64_t offset;
  };
  // Only the last case reads through this frame.
  MapFrame framed;
  framed.resolution = 0.05;
  framed.originX = 3.0;
  // Offsets are byte positions in the text. In the x case, "1 2 3 4\n" takes bytes 0 to 7 and "5 6
  // 7 8 " takes 8 to 15, so x is at 16. For 7.5, the '.' at byte 13 stops the reading, and the
  // group begun at byte 8 is dropped.
  const std::vector<Case> cases = {
      {"1 2 3 4\n5 6 7 8\n", false, 2, false, false, 0},
      {"1 2 3 4\n5 6 7 8 x\n", false, 2, true, true, 16},
      {"1 2 3 4\n5 6 7", false, 1, true, false, 13},
      {"1 2 3 4\n5 6 7.5 8\n", false, 1, true, true, 13},
      // A group whose units do not fit an int stops at the group's start.
      {"1 2 3 4\n2000000000 0 0 0\n", true, 1, true, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    ReadStop stop;
    const std::vector<Segment> groups = readGroups(in, c.framed ? framed : MapFrame{}, stop);
    EXPECT_EQ(groups.size(), c.groups);
    // The count in the stop record equals the groups returned.
    EXPECT_EQ(stop.read, c.groups);
    EXPECT_EQ(stop.early, c.early);
    // Where and why reading stopped are only checked when it stopped early.
    if (c.early) {
      EXPECT_EQ(stop.atNonNumber, c.atNonNumber);
      EXPECT_EQ(stop.offset, c.offset);
    }
    // The reading without a stop keeps giving the same groups.
    std::istringstream again(c.text);
    EXPECT_EQ(readGroups(again, c.framed ? framed : MapFrame{}).size(), c.groups);
  }
}

}  // namespace
}  // namespace vintrel

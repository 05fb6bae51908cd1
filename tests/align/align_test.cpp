// Alignment: poses recovered on pairs whose motion is known (worked out by hand for a shift and a
// quarter turn, generated for turned, rescaled and spoiled windows of real maps), and maps that
// share nothing called untrustworthy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "align/AlignPairs.h"
#include "align/MapAligner.h"
#include "align/PoseScorer.h"
#include "support/RealMaps.h"

namespace vintrel {
namespace {

void block(GridMap& map, int x0, int y0, int x1, int y1, double value) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) map.set(value, x, y);
}

// A room of 120 x 90 cells (0.1 m) with walls one cell thick and a few things in it, none of them
// symmetric with another: a long block, an L and a pillar.
void makeRoom(GridMap& map) {
  block(map, 0, 0, 119, 89, 0.0);
  block(map, 0, 0, 119, 0, 1.0);
  block(map, 0, 89, 119, 89, 1.0);
  block(map, 0, 0, 0, 89, 1.0);
  block(map, 119, 0, 119, 89, 1.0);
  block(map, 20, 60, 49, 63, 1.0);
  block(map, 80, 15, 82, 45, 1.0);
  block(map, 80, 15, 100, 17, 1.0);
  block(map, 60, 30, 64, 34, 1.0);
  block(map, 30, 10, 31, 30, 1.0);
}

// Within 1.5 cells of the coarser map and half a degree of the motion the pair was made with.
void expectNearTheTruth(const testing::MapPair& pair, const AlignResult& result) {
  double metres = 0, radians = 0;
  testing::poseError(pair.moving, result.pose, pair.truth, metres, radians);
  EXPECT_LE(metres, 0.15);
  EXPECT_LE(radians, 0.5 * M_PI / 180);
}

TEST(AlignMaps, RecoversMotionsWorkedOutByHand) {
  GridMap room;
  makeRoom(room);
  struct Case {
    const char* what;
    int tx, ty;         // cells
    bool quarterTurn;   // anticlockwise
    PlanePose expected;
  };
  const Case cases[] = {
      // moving (x, y) = reference (x + 7, y - 4): the moving corner lands 0.7 m east, 0.4 m south.
      {"shift", 7, -4, false, {0.7, -0.4, 0.0}},
      // A quarter turn takes the moving cell square [x, x+1] x [y, y+1] to [-y-1, -y] x [x, x+1],
      // then 3 cells east and 5 north: moving (x, y) = reference (-y - 1 + 3, x + 5).
      {"quarter turn", 3, 5, true, {0.3, 0.5, M_PI / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridMap moving;
    for (int Y = 0; Y < 90; ++Y)
      for (int X = 0; X < 120; ++X) {
        const double v = room.get(X, Y);
        if (c.quarterTurn)
          moving.set(v, Y - c.ty, -(X - c.tx) - 1);
        else
          moving.set(v, X - c.tx, Y - c.ty);
      }
    const AlignResult result = alignMaps(room, moving);
    ASSERT_TRUE(result.found) << result.reason;
    EXPECT_TRUE(result.trustworthy) << result.reason;
    EXPECT_NEAR(result.pose.x, c.expected.x, 0.02);
    EXPECT_NEAR(result.pose.y, c.expected.y, 0.02);
    EXPECT_NEAR(std::remainder(result.pose.yaw - c.expected.yaw, 2 * M_PI), 0.0, 0.2 * M_PI / 180);
    EXPECT_DOUBLE_EQ(result.score, 1.0);
    EXPECT_NEAR(result.overlap, 1.0, 1e-9);
    EXPECT_LT(result.secondScore, result.score);
  }
}

TEST(AlignMaps, RecoversTurnedRescaledSpoiledWindowsOfRealMaps) {
  GridMap willow;
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  std::mt19937 random(7);
  struct Case {
    double overlap, yaw, refRes, movRes;
  };
  const Case cases[] = {{1.0, 2.5, 0.1, 0.1}, {0.6, -1.2, 0.1, 0.05}, {0.45, 0.4, 0.05, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    testing::MapPair pair = testing::makePair(willow, 0.55, c.overlap, c.yaw, c.refRes, c.movRes, random);
    testing::spoil(pair.moving, 0.01, 3, 2, c.movRes == 0.05 ? 10 : 5, random);
    const AlignResult result = alignMaps(pair.reference, pair.moving);
    ASSERT_TRUE(result.found) << result.reason;
    expectNearTheTruth(pair, result);
    EXPECT_TRUE(result.trustworthy) << result.reason << " score " << result.score;
  }
}

TEST(AlignMaps, MapsThatShareNothingAreUntrustworthy) {
  GridMap room;
  makeRoom(room);
  GridMap blank;
  block(blank, 0, 0, 99, 99, 0.0);
  GridMap unknown;
  GridMap other;
  ASSERT_TRUE(testing::loadRealMap("movingai/brc202d.map", other));
  GridMap willow;
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  const struct {
    const char* what;
    const GridMap& reference;
    const GridMap& moving;
  } cases[] = {{"blank moving", room, blank},
               {"unknown moving", room, unknown},
               {"blank reference", blank, room},
               {"another building", willow, other},
               {"a room against an office", willow, room}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AlignResult result = alignMaps(c.reference, c.moving);
    EXPECT_FALSE(result.trustworthy) << result.score << " " << result.secondScore;
    EXPECT_FALSE(result.reason.empty());
  }
}

// A moving map far larger than the reference can only be read at the reference's own detail, which
// it exceeds: the search refuses it and says why rather than blaming its obstacles.
TEST(AlignMaps, AMovingMapTooLargeForTheReferenceIsRefusedForItsSize) {
  GridMap room;
  makeRoom(room);
  GridMap huge;
  block(huge, 0, 0, 9, 9, 1.0);
  block(huge, 11990, 11990, 11999, 11999, 1.0);
  const AlignResult result = alignMaps(room, huge);
  EXPECT_FALSE(result.found);
  EXPECT_FALSE(result.trustworthy);
  EXPECT_EQ(result.reason, "the moving map is too large to align to so small a reference map");
  EXPECT_EQ(alignMaps(room, GridMap()).reason, "the moving map has no obstacles to align");
}

TEST(AlignMaps, CancelStopsTheSearch) {
  GridMap willow;
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  std::atomic<bool> cancel{true};
  AlignOptions options;
  options.cancel = &cancel;
  const AlignResult result = alignMaps(willow, willow, options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.found);
}

// A square map of `side` cells of 0.05 m: square rooms `wide` cells apart west of column `split`,
// `narrow` cells apart east of it, all walls two cells thick.
GridMap roomsOf(int side, int split, int wide, int narrow) {
  GridMap map;
  MapFrame frame;
  frame.resolution = 0.05;
  map.setFrame(frame);
  block(map, 0, 0, side - 1, side - 1, 0.0);
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y) {
      const int period = x < split ? wide : narrow;
      const int across = x < split ? x : x - split;
      if (across % period < 2 || y % period < 2 || x >= side - 2 || y >= side - 2) map.set(1.0, x, y);
    }
  return map;
}

// The search starts one level finer while its coarsest level keeps less than 5 % of the moving
// map's free area as free cells away from walls. On a 640-cell square map the coarsest level by
// size has cells of 0.4 m (8 cells; 80 across). Rooms 32 cells apart keep at 0.4 m one cell per
// room away from walls (0.16 of the 1.96 m2 of cells away from walls at 0.05 m: 8 %), so do half
// a map of them beside rooms 8 cells apart (which keep 0.04 m2 in 0.16 m2 at 0.05 m, nothing at
// 0.4 m and at 0.2 m): 0.0625 / (0.766 + 0.25) = 6 %; a quarter of a map of them keeps 4 % and
// loses that level. Rooms 24 cells apart keep 2 cells in 3 at 0.4 m, all beside walls.
TEST(AlignSearchLevels, StartFinerWhereTheCoarsestLevelLosesTheRooms) {
  struct Case {
    const char* what;
    int split, wide, narrow;
    double coarsest;  // metres
  };
  const Case cases[] = {
      {"rooms of 6 m: the size alone sets the level", 640, 120, 120, 0.4},
      {"rooms of 1.6 m keep 8 %", 640, 32, 32, 0.4},
      {"half a map of 1.6 m rooms keeps 6 %", 320, 32, 8, 0.4},
      {"a quarter of a map of them keeps 4 %", 160, 32, 8, 0.2},
      {"rooms of 1.2 m keep nothing at 0.4 m", 640, 24, 24, 0.2},
      {"rooms of 0.4 m keep nothing at 0.4 m nor at 0.2 m", 640, 8, 8, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GridMap map = roomsOf(640, c.split, c.wide, c.narrow);
    const std::vector<double> cells = alignSearchLevels(map, map);
    ASSERT_FALSE(cells.empty());
    EXPECT_DOUBLE_EQ(cells.front(), 0.05);
    EXPECT_NEAR(cells.back(), c.coarsest, 1e-9);
    // Each level twice as coarse as the one before it.
    for (std::size_t k = 1; k < cells.size(); ++k) EXPECT_NEAR(cells[k], 2.0 * cells[k - 1], 1e-9);
  }
}

// A window sharing 31 % of its area with the other: poses that lay more of the window over the
// reference match about as many obstacle cells by chance, at half the share of them. The pose
// is right, and trusted; the twelve pairs drawn before it only set the random state.
TEST(AlignMaps, ASmallOverlapIsTrustedThoughPosesOverMoreOfTheMapMatchAsManyCells) {
  GridMap source;
  ASSERT_TRUE(testing::loadRealMap("movingai/brc202d.map", source));
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0;; ++k) {
    const double overlap = 0.3 + 0.1 * unit(random);
    const double yaw = unit(random) * 6.28 - 3.14;
    testing::MapPair pair = testing::makePair(source, 0.55, overlap, yaw, 0.1, 0.1, random);
    testing::spoil(pair.moving, 0.01, 3, 2, 5, random);
    if (k < 12) continue;
    const AlignResult result = alignMaps(pair.reference, pair.moving);
    ASSERT_TRUE(result.found) << result.reason;
    expectNearTheTruth(pair, result);
    EXPECT_LT(result.overlap, 0.35);
    // The best distinct other pose is there, with half the score or so.
    EXPECT_GT(result.secondScore, 0.3 * result.score);
    EXPECT_LT(result.secondScore, 0.6 * result.score);
    EXPECT_TRUE(result.trustworthy) << result.reason;
    break;
  }
}

}  // namespace
}  // namespace vintrel

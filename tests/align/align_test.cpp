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
    double metres = 0, radians = 0;
    testing::poseError(pair.moving, result.pose, pair.truth, metres, radians);
    EXPECT_LE(metres, 0.15);
    EXPECT_LE(radians, 0.5 * M_PI / 180);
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

}  // namespace
}  // namespace vintrel

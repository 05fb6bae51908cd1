// Resampling, merging and differences on small maps whose every cell is worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "align/CellRaster.h"
#include "align/MapDiff.h"
#include "align/MapMerger.h"
#include "align/MapResampler.h"

namespace vintrel {
namespace {

MapFrame frameOf(double resolution, double x = 0.0, double y = 0.0, double yaw = 0.0) {
  MapFrame frame;
  frame.resolution = resolution;
  frame.originX = x;
  frame.originY = y;
  frame.yaw = yaw;
  return frame;
}

TEST(Resample, SameFrameKeepsEveryValueAndTheBox) {
  GridMap map;
  map.set(0.3, 0, 0);
  map.set(1.0, 2, 1);
  map.set(0.0, -1, 3);
  GridMap out;
  const CellBox box{-2, 3, -1, 4};
  ASSERT_TRUE(resampleInto(map, map.frame(), box, out));
  for (int y = -1; y <= 4; ++y)
    for (int x = -2; x <= 3; ++x) EXPECT_EQ(out.get(x, y), map.get(x, y)) << x << "," << y;
  EXPECT_EQ(mapBox(out).west, -2);
  EXPECT_EQ(mapBox(out).east, 3);
  EXPECT_EQ(mapBox(out).south, -1);
  EXPECT_EQ(mapBox(out).north, 4);
}

TEST(Resample, CoarserCellsLetOccupiedWinAndStayUnknownWhereAllWere) {
  GridMap map;  // 0.1 m cells
  map.set(0.0, 0, 0);
  map.set(1.0, 1, 0);  // (0, 1) and (1, 1) stay unknown
  map.set(0.0, 2, 0);
  map.set(0.0, 3, 1);  // (2, 1), (3, 0) unknown
  map.set(0.2, 0, 2);
  map.set(0.4, 1, 3);  // two known values, neither occupied: the more occupied one
  GridMap out;
  ASSERT_TRUE(resampleInto(map, frameOf(0.2), CellBox{0, 1, 0, 2}, out));
  EXPECT_EQ(out.get(0, 0), 1.0);   // free, occupied and unknown: occupied
  EXPECT_EQ(out.get(1, 0), 0.0);   // free, free, unknown, unknown
  EXPECT_EQ(out.get(0, 1), 0.4);
  EXPECT_EQ(out.get(1, 1), 0.5);   // nothing known
  EXPECT_EQ(out.get(0, 2), 0.5);   // no old cell at all
}

TEST(Resample, FinerCellsTakeTheOldCellUnderTheirCentre) {
  GridMap map;
  map.set(1.0, 0, 0);
  map.set(0.0, 1, 0);
  GridMap out;
  ASSERT_TRUE(resampleInto(map, frameOf(0.05), CellBox{0, 3, 0, 1}, out));
  for (int y = 0; y <= 1; ++y) {
    EXPECT_EQ(out.get(0, y), 1.0);
    EXPECT_EQ(out.get(1, y), 1.0);
    EXPECT_EQ(out.get(2, y), 0.0);
    EXPECT_EQ(out.get(3, y), 0.0);
  }
}

TEST(Resample, AQuarterTurnedFrameMovesEachCellByHand) {
  // In a frame turned a quarter anticlockwise, the old cell centre (x + 0.5, y + 0.5) sits at
  // (y + 0.5, -x - 0.5) of the new cells: old (x, y) becomes new (y, -x - 1).
  GridMap map;
  map.set(1.0, 2, 0);
  map.set(0.0, 0, 1);
  map.set(0.7, 3, 2);
  GridMap out;
  const MapFrame turned = frameOf(0.1, 0.0, 0.0, M_PI / 2);
  const CellBox box = boxInFrame(map, turned);
  EXPECT_EQ(box.west, 0);
  EXPECT_EQ(box.east, 2);
  EXPECT_EQ(box.south, -4);
  EXPECT_EQ(box.north, -1);
  ASSERT_TRUE(resampleInto(map, turned, box, out));
  EXPECT_EQ(out.get(0, -3), 1.0);
  EXPECT_EQ(out.get(1, -1), 0.0);
  EXPECT_EQ(out.get(2, -4), 0.7);
  EXPECT_EQ(out.get(1, -2), 0.5);
  EXPECT_EQ(out.frame().yaw, M_PI / 2);
}

TEST(Merge, KnownBeatsUnknownAndTheRuleDecidesDisagreements) {
  GridMap a;
  a.set(0.0, 0, 0);
  a.set(1.0, 1, 0);
  a.set(0.2, 2, 1);  // makes (2, 0) part of the box, unknown
  GridMap b;
  b.set(1.0, 0, 0);
  b.set(0.0, 1, 0);
  b.set(0.3, 2, 0);
  b.set(1.0, 3, 0);  // beyond a's box: the merged extent grows
  // c stands one cell east: its cell (0, 0) is the others' (1, 0).
  GridMap c;
  c.setFrame(frameOf(0.1, 0.1, 0.0));
  c.set(0.9, 0, 0);
  const struct {
    MergeRule rule;
    double cells[4];  // (0, 0) .. (3, 0) of a and b
    double withC;     // (1, 0) once c is merged last
  } cases[] = {{MergeRule::Latest, {1.0, 0.0, 0.3, 1.0}, 0.9},
               {MergeRule::Occupied, {1.0, 1.0, 0.3, 1.0}, 1.0},
               {MergeRule::Mean, {0.5, 0.5, 0.3, 1.0}, (1.0 + 0.0 + 0.9) / 3}};
  for (const auto& c2 : cases) {
    GridMap out;
    ASSERT_TRUE(mergeMaps({&a, &b}, c2.rule, out));
    for (int x = 0; x < 4; ++x) EXPECT_DOUBLE_EQ(out.get(x, 0), c2.cells[x]) << x;
    EXPECT_EQ(out.get(2, 1), 0.2);
    EXPECT_EQ(mapBox(out).east, 3);
    GridMap three;
    ASSERT_TRUE(mergeMaps({&a, &b, &c}, c2.rule, three));
    EXPECT_NEAR(three.get(1, 0), c2.withC, 1e-12);
    EXPECT_TRUE(three.frame().samePlaceAs(a.frame()));
  }
  MergeRule rule;
  EXPECT_TRUE(parseMergeRule("occupied", rule));
  EXPECT_EQ(rule, MergeRule::Occupied);
  EXPECT_FALSE(parseMergeRule("newest", rule));
}

void fill(GridMap& map, int x0, int y0, int x1, int y1, double value) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) map.set(value, x, y);
}

// Ten obstacles added and five taken away, each at least 0.25 m² (5 x 5 cells of 0.1 m), amid
// about 1 % of lone cells flipped elsewhere: at the default threshold the fifteen and nothing else.
TEST(Diff, FindsTenAddedAndFiveRemovedAmidNoise) {
  GridMap before;
  fill(before, 0, 0, 119, 119, 0.0);
  fill(before, 0, 0, 119, 1, 1.0);
  fill(before, 0, 118, 119, 119, 1.0);
  for (int k = 0; k < 5; ++k) fill(before, 10 + 22 * k, 95, 14 + 22 * k, 99, 1.0);
  GridMap after;
  after.copyFrom(before);
  for (int k = 0; k < 5; ++k) fill(after, 10 + 22 * k, 95, 14 + 22 * k, 99, 0.0);
  struct Block {
    int x0, y0, w, h;
  };
  std::vector<Block> added;
  for (int k = 0; k < 10; ++k) {
    added.push_back({8 + 22 * (k % 5), 15 + 35 * (k / 5), 5 + k % 4, 5 + k % 3});
    const Block& b = added.back();
    fill(after, b.x0, b.y0, b.x0 + b.w - 1, b.y0 + b.h - 1, 1.0);
  }
  // Lone flipped cells, none within a cell of a block or pillar: no two of them touch, even at
  // a corner.
  const auto nearAChange = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (before.get(x + dx, y + dy) != after.get(x + dx, y + dy)) return true;
    return false;
  };
  int flipped = 0;
  for (int y = 2; y < 118; ++y)
    for (int x = 0; x < 120; ++x)
      if ((x * 7919 + y * 104729) % 97 == 0 && !nearAChange(x, y)) {
        after.set(after.get(x, y) >= 0.65 ? 0.0 : 1.0, x, y);
        ++flipped;
      }
  ASSERT_GT(flipped, 100);
  MapDifferences diff;
  ASSERT_TRUE(diffMaps(before, after, DiffOptions{}, diff));
  int newObstacles = 0, gone = 0;
  for (const ChangeBlob& blob : diff.blobs) {
    newObstacles += blob.kind == ChangeKind::NewObstacle;
    gone += blob.kind == ChangeKind::ObstacleGone;
    EXPECT_GE(blob.area, 0.25 - 1e-9);
  }
  EXPECT_EQ(diff.blobs.size(), 15u);
  EXPECT_EQ(newObstacles, 10);
  EXPECT_EQ(gone, 5);
  for (const Block& b : added) {
    bool found = false;
    for (const ChangeBlob& blob : diff.blobs)
      found = found || (blob.kind == ChangeKind::NewObstacle && blob.west <= b.x0 &&
                        blob.east >= b.x0 + b.w - 1 && blob.south <= b.y0 &&
                        blob.north >= b.y0 + b.h - 1 && blob.east - blob.west <= b.w &&
                        blob.north - blob.south <= b.h);
    EXPECT_TRUE(found) << b.x0 << "," << b.y0;
  }
}

TEST(Diff, FindsAddedAndRemovedObstaclesAndLeavesNoiseOut) {
  GridMap before;
  fill(before, 0, 0, 59, 59, 0.0);
  fill(before, 0, 0, 59, 0, 1.0);   // a wall along the south
  fill(before, 40, 40, 44, 44, 1.0);  // a pillar of 5 x 5 cells, 0.25 m², taken away after
  GridMap after;
  after.copyFrom(before);
  fill(after, 40, 40, 44, 44, 0.0);
  fill(after, 10, 20, 15, 25, 1.0);   // three new blocks of 6 x 6 cells, 0.36 m²
  fill(after, 30, 10, 35, 15, 1.0);
  fill(after, 20, 45, 25, 50, 1.0);
  fill(after, 5, 1, 30, 1, 1.0);      // one cell thin along the wall: noise
  after.set(1.0, 50, 30);             // one flipped cell
  fill(after, 60, 0, 69, 59, 0.0);    // ten columns newly explored, 6 m²
  MapDifferences diff;
  ASSERT_TRUE(diffMaps(before, after, DiffOptions{}, diff));
  int added = 0, removed = 0, explored = 0;
  for (const ChangeBlob& blob : diff.blobs) {
    added += blob.kind == ChangeKind::NewObstacle;
    removed += blob.kind == ChangeKind::ObstacleGone;
    explored += blob.kind == ChangeKind::NewlyExplored;
  }
  EXPECT_EQ(diff.blobs.size(), 5u);
  EXPECT_EQ(added, 3);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(explored, 1);
  // Largest first: the explored strip, then the blocks.
  EXPECT_EQ(diff.blobs[0].kind, ChangeKind::NewlyExplored);
  EXPECT_NEAR(diff.blobs[0].area, 6.0, 1e-9);
  const ChangeBlob* block = nullptr;
  for (const ChangeBlob& blob : diff.blobs)
    if (blob.kind == ChangeKind::NewObstacle && blob.west == 10) block = &blob;
  ASSERT_NE(block, nullptr);
  EXPECT_NEAR(block->area, 0.36, 1e-9);
  EXPECT_NEAR(block->minX, 1.0, 1e-9);
  EXPECT_NEAR(block->minY, 2.0, 1e-9);
  EXPECT_NEAR(block->maxX, 1.6, 1e-9);
  EXPECT_NEAR(block->maxY, 2.6, 1e-9);
  EXPECT_NEAR(diff.blobs.back().area, 0.25, 1e-9);
  EXPECT_EQ(diff.blobs.back().kind, ChangeKind::ObstacleGone);
  // Without a threshold the thin line and the lone cell are reported too.
  MapDifferences all;
  ASSERT_TRUE(diffMaps(before, after, DiffOptions{0.0}, all));
  EXPECT_EQ(all.blobs.size(), 7u);
  // The picture: north at the top; changes in their colours, the rest the before map in grey.
  const std::vector<std::uint8_t> picture = diffPicture(before, diff);
  const int width = 70, height = 60;
  ASSERT_EQ(picture.size(), std::size_t(width * height * 3));
  const auto pixel = [&](int x, int y) {
    const std::size_t at = (std::size_t(height - 1 - y) * width + x) * 3;
    return std::array<int, 3>{picture[at], picture[at + 1], picture[at + 2]};
  };
  EXPECT_EQ(pixel(12, 22), (std::array<int, 3>{220, 30, 30}));
  EXPECT_EQ(pixel(42, 42), (std::array<int, 3>{30, 170, 60}));
  EXPECT_EQ(pixel(65, 10), (std::array<int, 3>{70, 110, 230}));
  EXPECT_EQ(pixel(50, 30), (std::array<int, 3>{240, 240, 240}));  // left-out noise: before's free
  EXPECT_EQ(pixel(3, 0), (std::array<int, 3>{60, 60, 60}));
}

}  // namespace
}  // namespace vintrel

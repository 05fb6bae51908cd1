/*
 * Exercises the tiled grid types through their public calls. Reads fall back to a default. Writes
 * grow the allocated tiles by whole rows and columns, while extents track only non-default writes.
 * Further tests cover layer and cell-budget limits, row and column access, and copying, moving and
 * clearing. Each test builds its own grids.
 */
#include "grid/Grid3D.h"

#include <gtest/gtest.h>

namespace vintrel {
namespace {

// With tile size 100 a new grid holds the origin tile 0..99 plus one tile on each side, so bounds
// run from -100 to 199. An unknown direction gives -1 from bound, and extent gives -1 for the
// layer direction.
TEST(Grid3D, NewGridReadsDefaultAndReportsBoundsOfOneTileAroundOrigin) {
  FloatGrid grid(100, 1, 0.5, 1);
  EXPECT_EQ(grid.get(0, 0), 0.5);
  EXPECT_EQ(grid.get(-7000, 123456), 0.5);
  EXPECT_EQ(grid.bound(DIR_WEST), -100);
  EXPECT_EQ(grid.bound(DIR_EAST), 199);
  EXPECT_EQ(grid.bound(DIR_SOUTH), -100);
  EXPECT_EQ(grid.bound(DIR_NORTH), 199);
  EXPECT_EQ(grid.bound(DIR_TOP_LAYER), 0);
  EXPECT_EQ(grid.bound(DIR_BOTTOM_LAYER), 0);
  for (int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) EXPECT_EQ(grid.extent(dir), 0);
  EXPECT_TRUE(grid.isEmpty());
  EXPECT_EQ(grid.bound(1014), -1);
  EXPECT_EQ(grid.extent(DIR_TOP_LAYER), -1);
}

// Writing at (250, -150) adds one column east (200..299) and one row south (-200..-101); west and
// north stay as they were.
TEST(Grid3D, WritingOutsideGrowsByWholeRowsAndColumns) {
  FloatGrid grid(100, 1, 0.5, 1);
  ASSERT_TRUE(grid.set(0.1, 250, -150));
  EXPECT_EQ(grid.bound(DIR_WEST), -100);
  EXPECT_EQ(grid.bound(DIR_EAST), 299);
  EXPECT_EQ(grid.bound(DIR_SOUTH), -200);
  EXPECT_EQ(grid.bound(DIR_NORTH), 199);
  EXPECT_EQ(grid.get(250, -150), 0.1);

  FloatGrid far(100, 1, 0.5, 1);
  ASSERT_TRUE(far.set(0.2, 1000, 0));  // easternmost column at origin 100: nine columns at once
  EXPECT_EQ(far.bound(DIR_EAST), 1099);
  ASSERT_TRUE(far.set(0.3, 0, -250));  // south: two steps of one row each
  EXPECT_EQ(far.bound(DIR_SOUTH), -300);
  EXPECT_EQ(far.get(1000, 0), 0.2);
  EXPECT_EQ(far.get(0, -250), 0.3);
}

// Writing the default still grows the bounds, but only other values move the extents and isEmpty.
// Writing the default back over a cell does not shrink them.
TEST(Grid3D, ExtentsFollowNonDefaultWritesOnly) {
  FloatGrid grid(100, 1, 0.5, 1);
  ASSERT_TRUE(grid.set(0.5, 1200, 1200));  // the default: grows, extent unchanged
  EXPECT_GE(grid.bound(DIR_EAST), 1200);
  EXPECT_TRUE(grid.isEmpty());
  EXPECT_EQ(grid.extent(DIR_EAST), 0);

  grid.set(0.0, -5, 7);
  grid.set(0.0, 3, -2);
  EXPECT_FALSE(grid.isEmpty());
  EXPECT_EQ(grid.extent(DIR_WEST), -5);
  EXPECT_EQ(grid.extent(DIR_EAST), 3);
  EXPECT_EQ(grid.extent(DIR_SOUTH), -2);
  EXPECT_EQ(grid.extent(DIR_NORTH), 7);
  grid.set(0.5, -5, 7);
  grid.set(0.5, 3, -2);
  EXPECT_EQ(grid.extent(DIR_WEST), -5);
  EXPECT_EQ(grid.extent(DIR_NORTH), 7);
}

// With tile size 10, clear leaves only the origin tile 0..9 and every read gives the default, yet
// the extents keep their old values. The next write resets all four to that cell, here (2, 3).
TEST(Grid3D, ClearKeepsExtentValuesUntilTheNextWrite) {
  FloatGrid grid(10, 1, 0.5, 1);
  grid.set(1.0, 40, 40);
  grid.set(1.0, -3, -3);
  grid.clear();
  EXPECT_TRUE(grid.isEmpty());
  EXPECT_EQ(grid.get(40, 40), 0.5);
  EXPECT_EQ(grid.bound(DIR_EAST), 9);
  EXPECT_EQ(grid.bound(DIR_WEST), 0);
  EXPECT_EQ(grid.extent(DIR_EAST), 40);
  grid.set(0.2, 2, 3);
  EXPECT_EQ(grid.extent(DIR_EAST), 2);
  EXPECT_EQ(grid.extent(DIR_WEST), 2);
  EXPECT_EQ(grid.extent(DIR_NORTH), 3);
  EXPECT_EQ(grid.extent(DIR_SOUTH), 3);
}

// status describes the last read: 0 when it landed in an allocated tile, -1 when it fell outside
// and returned the default.
TEST(Grid3D, StatusTellsWhetherAReadFoundATile) {
  FloatGrid grid(100, 1, 0.5, 1);
  EXPECT_EQ(grid.get(10, 10), 0.5);
  EXPECT_EQ(grid.status(), 0);
  EXPECT_EQ(grid.get(10, 10000), 0.5);
  EXPECT_EQ(grid.status(), -1);
  EXPECT_EQ(grid.bound(DIR_NORTH), 199);  // reading never grows
}

// Three layers means only 0..2 are accepted; writes to 3 or -1 return false, and reads there give
// the default -1.0.
TEST(Grid3D, LayersOutsideTheGridAreRefused) {
  FloatGrid grid(8, 1, -1.0, 3);
  EXPECT_FALSE(grid.set(1.0, 0, 0, 3));
  EXPECT_FALSE(grid.set(1.0, 0, 0, -1));
  EXPECT_TRUE(grid.isEmpty());
  EXPECT_EQ(grid.get(0, 0, 3), -1.0);
  EXPECT_EQ(grid.get(0, 0, -1), -1.0);
  ASSERT_TRUE(grid.set(2.0, 0, 0, 2));
  EXPECT_EQ(grid.get(0, 0, 2), 2.0);
  EXPECT_EQ(grid.get(0, 0, 1), -1.0);
  EXPECT_EQ(grid.bound(DIR_TOP_LAYER), 2);
}

// A quad-tile write stores just that cell: (1, 0), (7, 7), (4, 6) and other layers of the same
// tile still read the default.
TEST(Grid3D, QuadTilesStoreOnlyTheWrittenCells) {
  FloatQuadGrid grid(8, 1, -1.0, 6);
  ASSERT_TRUE(grid.set(3.0, 0, 0, 0));
  EXPECT_EQ(grid.get(0, 0, 0), 3.0);
  EXPECT_EQ(grid.get(1, 0, 0), -1.0);
  EXPECT_EQ(grid.get(7, 7, 0), -1.0);
  EXPECT_EQ(grid.get(0, 0, 5), -1.0);
  ASSERT_TRUE(grid.set(4.0, 5, 6, 1));
  EXPECT_EQ(grid.get(4, 6, 1), -1.0);
  EXPECT_EQ(grid.get(5, 6, 1), 4.0);

  IntQuadGrid ints(32, 1, 0, 1);
  for (int i = -40; i < 40; i += 3) ASSERT_TRUE(ints.set(i * 7 + 1, i, -i));
  for (int i = -40; i < 40; i += 3) EXPECT_EQ(ints.get(i, -i), i * 7 + 1);
  EXPECT_EQ(ints.get(-40, -40), 0);
}

// copyFrom replaces the target's contents: the source's corner cells arrive, and the target's own
// write at (1, 1) is gone.
TEST(Grid3D, CopyCarriesCellsOnTheOuterAllocatedEdges) {
  IntGrid source(100, 1, 0, 1);
  source.set(9, source.bound(DIR_EAST), source.bound(DIR_SOUTH));
  source.set(4, source.bound(DIR_WEST), source.bound(DIR_NORTH));
  IntGrid copy(100, 1, 0, 1);
  copy.set(5, 1, 1);
  copy.copyFrom(source);
  EXPECT_EQ(copy.get(199, -100), 9);
  EXPECT_EQ(copy.get(-100, 199), 4);
  EXPECT_EQ(copy.get(1, 1), 0);
  EXPECT_EQ(copy.extent(DIR_EAST), 199);
  EXPECT_EQ(copy.extent(DIR_WEST), -100);
}

// The write at (300, 300) needs tiles -100..399 on each axis, 5 by 5 tiles or 250,000 cells,
// within the budget. The far writes are refused without touching cells or extents.
TEST(Grid3D, GrowthPastTheCellBudgetIsRefused) {
  FloatGrid grid(100, 1, 0.5, 1);
  grid.setCellBudget(1'000'000);
  EXPECT_TRUE(grid.set(0.0, 300, 300));
  EXPECT_FALSE(grid.set(0.0, 2'000'000'000, 0));
  EXPECT_FALSE(grid.set(0.0, -2'147'483'648, -2'147'483'648));
  EXPECT_LE(grid.allocatedCells(), 1'000'000);
  EXPECT_EQ(grid.extent(DIR_EAST), 300);
  EXPECT_EQ(grid.get(300, 300), 0.0);
}

TEST(Grid3D, ExtremeCoordinatesNeverOverflowTheMesh) {
  IntQuadGrid grid(32, 1, 0, 1);
  // The default budget allows this many tiles of the far corner only if coordinates stay in range.
  EXPECT_FALSE(grid.set(1, 2'147'483'647, 2'147'483'647));
  EXPECT_EQ(grid.get(2'147'483'647, 2'147'483'647), 0);
}

// setRow must match nine single writes in values, bounds and extents, so the 0.5 entries at its
// ends must not count in the extents.
TEST(Grid3D, RowWritesMatchCellByCellWrites) {
  // Rows crossing tiles and the grid's edge, with default values at the row's ends.
  const double values[] = {0.5, 0.5, 0.1, 0.5, 0.9, 0.0, 0.5, 0.3, 0.5};
  for (int x0 : {-25, -3, 0, 7, 12, 31}) {
    FloatGrid byRow(10, 1, 0.5, 1);
    FloatGrid byCell(10, 1, 0.5, 1);
    ASSERT_TRUE(byRow.setRow(values, 9, x0, 23));
    for (int k = 0; k < 9; ++k) ASSERT_TRUE(byCell.set(values[k], x0 + k, 23));
    for (int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) {
      EXPECT_EQ(byRow.extent(dir), byCell.extent(dir)) << x0;
      EXPECT_EQ(byRow.bound(dir), byCell.bound(dir)) << x0;
    }
    for (int k = -1; k <= 9; ++k) EXPECT_EQ(byRow.get(x0 + k, 23), byCell.get(x0 + k, 23));
  }
  FloatGrid grid(10, 1, 0.5, 1);
  // Refused: layer 1 on a one-layer grid, and a start of 2'147'483'640 whose ninth cell would be
  // 2'147'483'648, past the range of int.
  EXPECT_FALSE(grid.setRow(values, 9, 0, 0, 1));
  EXPECT_FALSE(grid.setRow(values, 9, 2'147'483'640, 0));
}

TEST(Grid3D, RowReadsMatchCellByCellReads) {
  FloatGrid grid(10, 1, 0.5, 1);
  for (int x = -12; x < 17; ++x) grid.set(0.01 * x, x, 4);
  // Rows starting and ending inside, across tiles, and past the allocated bounds.
  for (int x0 : {-40, -12, -3, 0, 9, 15}) {
    double row[30];
    grid.getRow(row, 30, x0, 4);
    for (int k = 0; k < 30; ++k) EXPECT_EQ(row[k], grid.get(x0 + k, 4)) << x0 + k;
  }
  double outside[3] = {1, 1, 1};
  grid.getRow(outside, 3, 0, 4, 1);  // a layer the grid does not have reads the default
  EXPECT_EQ(outside[0], 0.5);
  EXPECT_EQ(outside[2], 0.5);
}

// With tile size 10 the writes span -300..293 on both axes, about 60 by 60 tiles. Move
// construction and move assignment must carry every cell, and the assigned grid's own write at (1,
// 1) is dropped.
TEST(Grid3D, CellsSurviveGrowthOverManyTilesMovesAndClears) {
  // Thousands of tiles: their cells come from several blocks of the grid's memory.
  FloatGrid grid(10, 1, 0.5, 1);
  for (int i = -300; i < 300; i += 7) ASSERT_TRUE(grid.set(i * 1e-3, i, -i));
  FloatGrid moved(std::move(grid));
  for (int i = -300; i < 300; i += 7) {
    ASSERT_EQ(moved.get(i, -i), i * 1e-3) << i;
    ASSERT_EQ(moved.get(i + 1, -i), 0.5) << i;
  }
  FloatGrid assigned(10, 1, 0.5, 1);
  assigned.set(0.9, 1, 1);
  assigned = std::move(moved);
  EXPECT_EQ(assigned.get(1, 1), 0.5);
  EXPECT_EQ(assigned.get(-293, 293), -293 * 1e-3);
  assigned.clear();
  EXPECT_EQ(assigned.get(-293, 293), 0.5);
  // clear leaves a single 10 by 10 tile, hence 100 cells, and writing works again afterwards.
  EXPECT_EQ(assigned.allocatedCells(), 100);
  ASSERT_TRUE(assigned.set(0.75, 5, 5));
  EXPECT_EQ(assigned.get(5, 5), 0.75);
}

// denseColumn returns one tile's column from the given y to the tile's end. From y = 2 with tile
// size 10 that is y 2..9, count 8, and column[2] is y = 4. Outside the allocated tiles it returns
// nullptr with count 0.
TEST(Grid3D, DenseColumnsExposeTheCellsOfOneTile) {
  FloatGrid grid(10, 1, 0.5, 1);
  grid.set(0.25, 3, 4);
  int count = 0;
  const double* column = grid.denseColumn(3, 2, 0, count);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(column[2], 0.25);
  EXPECT_EQ(column[0], 0.5);
  EXPECT_EQ(grid.denseColumn(3, 100000, 0, count), nullptr);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace vintrel

// Tiles of a byte a cell: every value reads back bit for bit through every reader, whatever was
// written, and a tile turns wide only when its grid's table of values is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/GridMemory.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// Values that equality alone would mix up or lose: signed zeros, NaNs with their payloads, the
// smallest subnormal, sums that are not the decimal they look like.
std::vector<double> awkwardValues() {
  return {0.0,
          -0.0,
          0.1 + 0.2,
          0.3,
          std::bit_cast<double>(std::uint64_t{0x7ff8000000000001}),
          std::bit_cast<double>(std::uint64_t{0xfff8000000000abc}),
          std::numeric_limits<double>::denorm_min(),
          std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::max(),
          1.0 / 3.0,
          0.5};
}

// Every reader of the grid gives back the bits expected at (x, y) of the box of width x height
// cells from (0, 0); expected holds rows of rowLength cells.
void expectCellsRead(const GridMap& map, int rowLength, int width, int height,
                     const std::vector<double>& expected) {
  const int west = 0;
  const int south = 0;
  FloatGrid::ReadCursor cursor;
  std::vector<double> row(static_cast<std::size_t>(width));
  for (int y = south; y < south + height; ++y) {
    map.getRow(row.data(), width, west, y);
    for (int x = west; x < west + width; ++x) {
      const double want = expected[static_cast<std::size_t>((y - south) * rowLength + (x - west))];
      ASSERT_EQ(bitsOf(map.get(x, y)), bitsOf(want)) << x << ", " << y;
      ASSERT_EQ(bitsOf(row[static_cast<std::size_t>(x - west)]), bitsOf(want)) << x << ", " << y;
      int count = 0;
      const double* column = map.denseColumn(x, y, 0, count);
      ASSERT_NE(column, nullptr);
      ASSERT_EQ(bitsOf(column[0]), bitsOf(want)) << x << ", " << y;
      int columns = 0;
      std::ptrdiff_t stride = 0;
      const double* cells = map.denseColumns(x, y, 0, count, columns, stride, cursor);
      ASSERT_NE(cells, nullptr);
      ASSERT_EQ(bitsOf(cells[0]), bitsOf(want)) << x << ", " << y;
      if (columns > 1) {  // the next column through the stride
        const double east = map.get(x + 1, y);
        ASSERT_EQ(bitsOf(cells[stride]), bitsOf(east)) << x << ", " << y;
      }
    }
  }
}

TEST(NarrowTiles, FewValuesTakeAByteACellAndReadBackBitForBit) {
  const std::vector<double> values = awkwardValues();
  const int width = 1000;
  const int height = 300;
  GridMap map(100, 1, 0.5);
  std::vector<double> expected;
  std::mt19937 random(7);
  std::vector<double> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (double& cell : row) {
      cell = values[random() % values.size()];
      expected.push_back(cell);
    }
    ASSERT_TRUE(map.setRow(row.data(), width, 0, y));
  }
  // 30 tiles of 10,000 cells: a byte each, and the tiles' objects and table.
  EXPECT_LE(map.heldBytes(), static_cast<std::int64_t>(1.1 * width * height));
  expectCellsRead(map, width, width, height, expected);
  EXPECT_EQ(map.extent(DIR_WEST), 0);
  EXPECT_EQ(map.extent(DIR_EAST), width - 1);
  EXPECT_EQ(map.extent(DIR_NORTH), height - 1);

  // Single writes of values the table holds keep the tile narrow.
  const std::int64_t held = map.heldBytes();
  ASSERT_TRUE(map.set(-0.0, 5, 5));
  ASSERT_TRUE(map.set(0.1 + 0.2, 6, 5));
  expected[5 * width + 5] = -0.0;
  expected[5 * width + 6] = 0.1 + 0.2;
  EXPECT_EQ(map.heldBytes(), held);
  expectCellsRead(map, width, 20, 20, expected);
}

TEST(NarrowTiles, ATileTurnsWideOnlyWhenTheTableIsFullAndKeepsEveryValue) {
  const int width = 300;
  GridMap map(100, 1, 0.5);
  std::vector<double> expected;
  std::vector<double> row(static_cast<std::size_t>(width));
  // 600 distinct values, a row at a time: the table takes 256 (the default among them), then
  // the tiles that meet a 257th value turn wide.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x)] = 0.001 * (y * width + x) + 0.1;
      expected.push_back(row[static_cast<std::size_t>(x)]);
    }
    ASSERT_TRUE(map.setRow(row.data(), width, 0, y));
  }
  expectCellsRead(map, width, width, 2, expected);
  // The third tile met new values in its first row and turned wide: at least 8 bytes a cell.
  EXPECT_GE(map.heldBytes(), 8 * 100 * 100);
  // A later write of any value, in a wide or a narrow tile, still reads back.
  ASSERT_TRUE(map.set(-0.0, 250, 1));
  ASSERT_TRUE(map.set(0.1 + 0.2, 10, 0));
  expected[static_cast<std::size_t>(width + 250)] = -0.0;
  expected[10] = 0.1 + 0.2;
  expectCellsRead(map, width, width, 2, expected);
}

TEST(NarrowTiles, DecodedRunsFollowLaterWrites) {
  GridMap map(10, 1, 0.5);
  std::vector<double> row(10, 1.0);
  ASSERT_TRUE(map.setRow(row.data(), 10, 0, 0));
  FloatGrid::ReadCursor cursor;
  int count = 0;
  int columns = 0;
  std::ptrdiff_t stride = 0;
  const double* cells = map.denseColumns(3, 0, 0, count, columns, stride, cursor);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells[0], 1.0);
  ASSERT_TRUE(map.set(0.25, 3, 0));
  cells = map.denseColumns(3, 0, 0, count, columns, stride, cursor);
  EXPECT_EQ(cells[0], 0.25);
  ASSERT_TRUE(map.setRow(row.data(), 10, 0, 0));
  cells = map.denseColumn(3, 0, 0, count, cursor);
  EXPECT_EQ(cells[0], 1.0);
}

TEST(NarrowTiles, ImageLevelsWriteWhatTheirValuesWouldAndGrowTheSameWay) {
  // The table already holds 200 values, so an image of 256 distinct levels cannot index them all:
  // the tiles that meet the others turn wide on the way.
  std::array<double, 256> levels{};
  for (int i = 0; i < 256; ++i) levels[static_cast<std::size_t>(i)] = (255 - i) / 255.0;
  levels[7] = 0.5;  // the default: no extent from it
  levels[9] = -0.0;
  for (const int used : {3, 256}) {
    SCOPED_TRACE(used);
    GridMap byLevels(100, 1, 0.5);
    GridMap byValues(100, 1, 0.5);
    std::vector<double> seed(200);
    for (int i = 0; i < 200; ++i) seed[static_cast<std::size_t>(i)] = 2.0 + i;
    if (used == 256) {
      ASSERT_TRUE(byLevels.setRow(seed.data(), 200, 0, 0));
      ASSERT_TRUE(byValues.setRow(seed.data(), 200, 0, 0));
    }
    std::mt19937 random(11);
    const int width = 450;
    std::vector<std::uint8_t> pixels(width);
    std::vector<double> values(width);
    for (int y = 150; y >= -130; y -= 7) {  // rows that cross tiles and grow the grid south
      for (int x = 0; x < width; ++x) {
        // A row that opens with default cells, as a map's unknown margin does.
        const int level = x < 30 ? 7 : (used == 3 ? 7 + static_cast<int>(random() % 3) : static_cast<int>(random() % 256));
        pixels[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(level);
        values[static_cast<std::size_t>(x)] = levels[static_cast<std::size_t>(level)];
      }
      ASSERT_TRUE(byLevels.setRowLevels(pixels.data(), levels.data(), width, -120, y));
      ASSERT_TRUE(byValues.setRow(values.data(), width, -120, y));
    }
    for (const int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) {
      EXPECT_EQ(byLevels.bound(dir), byValues.bound(dir));
      EXPECT_EQ(byLevels.extent(dir), byValues.extent(dir));
    }
    for (int y = byValues.bound(DIR_SOUTH); y <= byValues.bound(DIR_NORTH); ++y)
      for (int x = byValues.bound(DIR_WEST); x <= byValues.bound(DIR_EAST); ++x)
        ASSERT_EQ(bitsOf(byLevels.get(x, y)), bitsOf(byValues.get(x, y))) << x << ", " << y;
    if (used == 3) {
      EXPECT_LT(byLevels.heldBytes(), 2 * byValues.tilesMade() * 100 * 100);
    }
  }
}

// Bands of image rows written at once give what their rows written one by one give: bands inside
// one row of tiles (filled tile by tile), bands across rows of tiles or outside the bounds (written
// row by row), levels met for the first time part way, and a table too full for some of them.
TEST(NarrowTiles, BandsOfImageRowsWriteWhatTheirRowsWould) {
  std::array<double, 256> levels{};
  for (int i = 0; i < 256; ++i) levels[static_cast<std::size_t>(i)] = (255 - i) / 255.0;
  levels[7] = 0.5;  // the default: no extent from it
  levels[9] = -0.0;
  struct Case {
    const char* name;
    int tileSize;
    int used;       // distinct levels in the pixels
    int seeded;     // values written before, taking codes of the table
    int west;       // the bands' first column
    int rowsEach;   // rows a band at most
    bool aligned;   // bands end where a row of tiles ends, as the image reader cuts them
  };
  const Case cases[] = {
      {"three levels, bands of a tile row", 100, 3, 0, -120, 100, true},
      {"three levels, odd bands across tile rows", 100, 3, 0, -37, 13, false},
      {"every level, a full table", 100, 256, 200, -120, 50, true},
      {"every level, small tiles", 7, 256, 0, 3, 7, true},
      {"every level, tiles of one cell", 1, 256, 0, -2, 1, true},
      {"two levels, bands past the bounds", 64, 2, 0, -300, 64, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridMap byBands(c.tileSize, 1, 0.5);
    GridMap byRows(c.tileSize, 1, 0.5);
    std::vector<double> seed(static_cast<std::size_t>(c.seeded));
    for (int i = 0; i < c.seeded; ++i) seed[static_cast<std::size_t>(i)] = 2.0 + i;
    if (c.seeded > 0) {
      ASSERT_TRUE(byBands.setRow(seed.data(), c.seeded, 0, 0));
      ASSERT_TRUE(byRows.setRow(seed.data(), c.seeded, 0, 0));
    }
    const int width = 450;
    const int north = 149;
    const int height = 280;
    // Both grids span the image's box first, as the image reader makes them, except in the case
    // whose bands reach past the bounds.
    if (c.west != -300) {
      for (GridMap* map : {&byBands, &byRows}) {
        ASSERT_TRUE(map->set(1.0, c.west, north));
        ASSERT_TRUE(map->set(1.0, c.west + width - 1, north - height + 1));
      }
    }
    std::mt19937 random(static_cast<unsigned>(c.tileSize * 1000 + c.used));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int r = 0; r < height; ++r)
      for (int x = 0; x < width; ++x) {
        // Rows that open with default cells, as a map's unknown margin does; levels met first
        // far down the image.
        int level = 7;
        if (x >= 30 && (c.used < 256 || r > 40 || x < 200))
          level = c.used == 256 ? static_cast<int>(random() % 256) : 7 + static_cast<int>(random() % c.used);
        pixels[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(level);
      }
    for (int r = 0; r < height;) {
      const int y = north - r;
      const int toTileBottom = ((y % c.tileSize) + c.tileSize) % c.tileSize + 1;
      const int rows = std::min({c.rowsEach, height - r, c.aligned ? toTileBottom : c.rowsEach});
      ASSERT_TRUE(byBands.setRowsLevels(pixels.data() + static_cast<std::size_t>(r) * width, width,
                                        levels.data(), width, rows, c.west, y));
      r += rows;
    }
    for (int r = 0; r < height; ++r)
      ASSERT_TRUE(byRows.setRowLevels(pixels.data() + static_cast<std::size_t>(r) * width,
                                      levels.data(), width, c.west, north - r));
    for (const int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) {
      EXPECT_EQ(byBands.bound(dir), byRows.bound(dir));
      EXPECT_EQ(byBands.extent(dir), byRows.extent(dir));
    }
    for (int y = byRows.bound(DIR_SOUTH); y <= byRows.bound(DIR_NORTH); ++y)
      for (int x = byRows.bound(DIR_WEST); x <= byRows.bound(DIR_EAST); ++x)
        ASSERT_EQ(bitsOf(byBands.get(x, y)), bitsOf(byRows.get(x, y))) << x << ", " << y;
    if (c.used < 256) {
      EXPECT_LT(byBands.heldBytes(), 2 * byBands.tilesMade() * c.tileSize * c.tileSize);
    }
  }
}

// Bands of rows read as bytes give the byte of every value get reads, over narrow tiles (each of
// the table's codes turned into its byte once), wide tiles, tiles never made and cells outside the
// bounds, for bands within a row of tiles and across rows of them.
TEST(NarrowTiles, BandsReadAsBytesGiveEachCellsByte) {
  GridMap map(50, 1, 0.5);
  std::mt19937 random(5);
  const double few[] = {0.0, 1.0, 0.25, -0.0};
  // Narrow tiles with few values over most of the box; one tile that holds more values than the
  // table can index turns wide; the tiles east of x = 300 are never written.
  for (int y = -80; y < 120; ++y)
    for (int x = -60; x < 300; ++x) ASSERT_TRUE(map.set(few[random() % 4], x, y));
  for (int k = 0; k < 400; ++k) ASSERT_TRUE(map.set(10.0 + k, 100 + k % 50, 50 + k / 50));
  ASSERT_TRUE(map.set(0.5, 460, 130));
  const auto byteOf = [](double value) {
    const std::uint64_t bits = bitsOf(value);
    return static_cast<std::uint8_t>((bits >> 52) ^ (bits >> 44) ^ bits);
  };
  struct Band {
    const char* name;
    int x, yTop, count, rows;
  };
  const Band bands[] = {
      {"a row of tiles, narrow and wide", -50, 99, 400, 50},
      {"part of a row of tiles", -60, 73, 360, 20},
      {"across rows of tiles", -60, 110, 300, 77},
      {"past the bounds", -200, 200, 900, 30},
      {"tiles never made", 310, 49, 140, 50},
  };
  for (const Band& band : bands) {
    SCOPED_TRACE(band.name);
    const std::size_t stride = static_cast<std::size_t>(band.count) + 3;
    std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(band.rows), 0x5a);
    int calls = 0;
    map.getRowsBytes(out.data(), stride, band.count, band.rows, band.x, band.yTop, 0,
                     [&](double value) {
                       ++calls;
                       return byteOf(value);
                     });
    for (int r = 0; r < band.rows; ++r) {
      for (int k = 0; k < band.count; ++k)
        ASSERT_EQ(out[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(k)],
                  byteOf(map.get(band.x + k, band.yTop - r)))
            << band.x + k << ", " << band.yTop - r;
      for (std::size_t pad = static_cast<std::size_t>(band.count); pad < stride; ++pad)
        ASSERT_EQ(out[static_cast<std::size_t>(r) * stride + pad], 0x5a);  // nothing past a row
    }
    if (std::string(band.name) == "part of a row of tiles") {
      // Narrow tiles only, and the one wide tile: far fewer calls than cells.
      EXPECT_LT(calls, 2 * 256 + 50 * 20);
    }
  }
}

TEST(NarrowTiles, WideningPastTheMemoryLimitThrowsAndChangesNothing) {
  GridMap map(100, 1, 0.5);
  std::vector<double> row(256);
  for (int i = 0; i < 256; ++i) row[static_cast<std::size_t>(i)] = i == 0 ? 0.5 : 10.0 + i;
  ASSERT_TRUE(map.setRow(row.data(), 100, 0, 0));
  ASSERT_TRUE(map.setRow(row.data() + 100, 100, 0, 1));
  ASSERT_TRUE(map.setRow(row.data() + 200, 56, 0, 2));  // the table is full now
  {
    const ScopedGridMemoryLimit limit(GridMemory::held() + 1000);
    EXPECT_THROW(map.set(0.75, 4, 4), std::bad_alloc);
  }
  EXPECT_EQ(map.get(4, 4), 0.5);
  EXPECT_EQ(map.get(3, 1), 113.0);
  EXPECT_EQ(map.extent(DIR_NORTH), 2);
  ASSERT_TRUE(map.set(0.75, 4, 4));
  EXPECT_EQ(map.get(4, 4), 0.75);
  EXPECT_EQ(map.get(3, 1), 113.0);
}

TEST(NarrowTiles, MovesAndClearsKeepTheValuesWithTheirTiles) {
  GridMap map(100, 1, 0.5);
  const std::vector<double> row = {0.1 + 0.2, -0.0, 1.0};
  ASSERT_TRUE(map.setRow(row.data(), 3, 0, 0));
  GridMap moved(std::move(map));
  EXPECT_EQ(bitsOf(moved.get(0, 0)), bitsOf(0.1 + 0.2));
  EXPECT_EQ(bitsOf(moved.get(1, 0)), bitsOf(-0.0));
  GridMap assigned;
  assigned.takeCells(std::move(moved));
  EXPECT_EQ(bitsOf(assigned.get(0, 0)), bitsOf(0.1 + 0.2));
  EXPECT_EQ(assigned.get(2, 0), 1.0);
  assigned.clear();
  EXPECT_EQ(assigned.get(0, 0), 0.5);
  ASSERT_TRUE(assigned.setRow(row.data(), 3, 0, 0));
  EXPECT_EQ(bitsOf(assigned.get(1, 0)), bitsOf(-0.0));
}

TEST(NarrowTiles, CompactFilesLoadAtAByteACellWithTheTextsValues) {
  // Texts and the doubles they name, worked out by hand.
  const std::vector<std::pair<const char*, double>> words = {
      {"0", 0.0},   {"-0", -0.0}, {"1", 1.0},  {"0.30000000000000004", 0.1 + 0.2},
      {"0.3", 0.3}, {"0.5", 0.5}, {"0.25", 0.25}};
  testing::TempDir dir;
  for (const int layers : {1, 3}) {
    SCOPED_TRACE(layers);
    const int width = 250;
    const int height = 230;
    // North 229, south 0, east 249, west 0: rows from the north, layers cell by cell.
    std::string text = std::to_string(height - 1) + " 0 " + std::to_string(width - 1) + " 0 " +
                       std::to_string(layers - 1) + " 100\n";
    std::vector<double> expected(static_cast<std::size_t>(width) * height * layers);
    std::mt19937 random(5);
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x)
        for (int layer = 0; layer < layers; ++layer) {
          const auto& word = words[random() % words.size()];
          text += word.first;
          text += ' ';
          expected[(static_cast<std::size_t>(y) * width + x) * layers + layer] = word.second;
        }
      text += '\n';
    }
    GridMap map;
    ASSERT_TRUE(map.loadCompact(dir.write("few.map", text)));
    // 9 tiles of 10,000 cells a layer: a byte a cell, with the tiles' objects and the table.
    EXPECT_LE(map.heldBytes(), static_cast<std::int64_t>(1.1 * 9 * 100 * 100 * layers));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int layer = 0; layer < layers; ++layer)
          ASSERT_EQ(bitsOf(map.get(x, y, layer)),
                    bitsOf(expected[(static_cast<std::size_t>(y) * width + x) * layers + layer]))
              << x << ", " << y << ", " << layer;
  }
}

// A copy holds what writing each cell of the source's tiles that differs from the copy's default
// would give: the same bits, bounds and extent.
void expectCopyAsBySet(const FloatGrid& source, double copyDefault, int tileSize = 100) {
  SCOPED_TRACE(tileSize);
  FloatGrid copy(tileSize, 1, copyDefault, 1);
  copy.copyFrom(source);
  FloatGrid bySet(tileSize, 0, copyDefault, 1);  // a copy starts from the root tile alone
  const int side = source.tileSize();
  source.forEachTile([&](const FloatGrid::TileType& tile) {
    for (int y = tile.originY(); y < tile.originY() + side; ++y)
      for (int x = tile.originX(); x < tile.originX() + side; ++x) {
        const double value = source.get(x, y);
        if (value != copyDefault) {
          ASSERT_TRUE(bySet.set(value, x, y));
        }
      }
  });
  for (const int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) {
    EXPECT_EQ(copy.bound(dir), bySet.bound(dir)) << dir;
    EXPECT_EQ(copy.extent(dir), bySet.extent(dir)) << dir;
  }
  EXPECT_EQ(copy.isEmpty(), bySet.isEmpty());
  EXPECT_EQ(copy.tilesMade(), bySet.tilesMade());
  for (int y = bySet.bound(DIR_SOUTH); y <= bySet.bound(DIR_NORTH); ++y)
    for (int x = bySet.bound(DIR_WEST); x <= bySet.bound(DIR_EAST); ++x)
      ASSERT_EQ(bitsOf(copy.get(x, y)), bitsOf(bySet.get(x, y))) << x << ", " << y;
}

TEST(NarrowTiles, CopiesKeepEveryValueAndStayNarrow) {
  const std::vector<double> values = awkwardValues();
  GridMap source(100, 1, 0.5);
  std::mt19937 random(3);
  std::vector<double> row(340);
  for (int y = -150; y < 120; ++y) {
    for (double& cell : row) cell = values[random() % values.size()];
    ASSERT_TRUE(source.setRow(row.data(), 340, -170, y));
  }
  ASSERT_TRUE(source.set(0.5, 900, 900));    // a tile holding only the default
  ASSERT_TRUE(source.set(0.75, -950, 430));  // a tile holding one other cell
  GridMap copy;
  copy.copyFrom(source);
  EXPECT_LE(copy.heldBytes(), source.heldBytes());
  EXPECT_LE(copy.heldBytes(), static_cast<std::int64_t>(1.1 * copy.tilesMade() * 100 * 100));
  expectCopyAsBySet(source, 0.5);
  // A copy with its own default leaves the source's cells equal to it unwritten (0.0 and -0.0
  // both), and writes the source's default.
  expectCopyAsBySet(source, 0.0);
  // Into tiles of another size: the planners' copies (a whole number of them to a source tile,
  // with either default), and run by run where they do not fit a source tile.
  expectCopyAsBySet(source, 0.5, 50);
  expectCopyAsBySet(source, 0.0, 50);
  expectCopyAsBySet(source, 0.5, 25);
  expectCopyAsBySet(source, 0.0, 64);

  // A source past the table's 256 values: tiles that meet more turn wide in the copy too.
  GridMap many(100, 1, 0.5);
  for (int y = 0; y < 150; ++y) {
    for (std::size_t x = 0; x < row.size(); ++x) row[x] = 0.001 * static_cast<double>(y * 7 + x % 50);
    ASSERT_TRUE(many.setRow(row.data(), 340, 0, y));
  }
  expectCopyAsBySet(many, 0.5);
  expectCopyAsBySet(many, 0.5, 50);
  expectCopyAsBySet(many, 0.0, 50);
}

}  // namespace
}  // namespace vintrel

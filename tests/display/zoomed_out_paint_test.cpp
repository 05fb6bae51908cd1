// The zoomed-out painting of a large map, whose pixel means are summed on two threads, gives
// exactly the values of the single-threaded painting it replaced, kept here as the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "display/Viewport.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel {
namespace {

// The painting before: one pixel's block of k x k cells from (x0, yTop) down and right, summed
// column by column, each tile's run of a column with four interleaved sums, cells outside the
// allocated tiles counted at the default value.
double oracleColumnSum(const GridMap& map, int x, int yLow, int count) {
  double sum = 0.0;
  int y = yLow;
  while (count > 0) {
    int run = 0;
    const double* cells = map.denseColumn(x, y, 0, run);
    if (!cells || run <= 0) {
      sum += map.get(x, y);
      ++y;
      --count;
      continue;
    }
    run = std::min(run, count);
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    int i = 0;
    for (; i + 4 <= run; i += 4) {
      a0 += cells[i];
      a1 += cells[i + 1];
      a2 += cells[i + 2];
      a3 += cells[i + 3];
    }
    for (; i < run; ++i) a0 += cells[i];
    sum += (a0 + a1) + (a2 + a3);
    y += run;
    count -= run;
  }
  return sum;
}

double oracleBlockMean(const GridMap& map, std::int64_t k, int x0, int yTop) {
  const std::int64_t xa = std::max<std::int64_t>(x0, map.bound(DIR_WEST));
  const std::int64_t xb = std::min<std::int64_t>(std::int64_t{x0} + k - 1, map.bound(DIR_EAST));
  const std::int64_t ya = std::max<std::int64_t>(std::int64_t{yTop} - k + 1, map.bound(DIR_SOUTH));
  const std::int64_t yb = std::min<std::int64_t>(yTop, map.bound(DIR_NORTH));
  double sum = 0.0;
  std::int64_t inside = 0;
  if (xa <= xb && ya <= yb) {
    const int rows = static_cast<int>(yb - ya + 1);
    for (std::int64_t x = xa; x <= xb; ++x)
      sum += oracleColumnSum(map, static_cast<int>(x), static_cast<int>(ya), rows);
    inside = (xb - xa + 1) * rows;
  }
  const double all = static_cast<double>(k) * static_cast<double>(k);
  if (inside < k * k) sum += map.defaultValue() * (all - static_cast<double>(inside));
  return sum / all;
}

// Paints the view and checks every whole pixel (not the strips at the edges) against the block
// mean the oracle reads, bit for bit; names the first few that differ. Returns the pixels checked.
int expectTheOraclesPixels(Viewport& view, const GridMap& map) {
  const std::int64_t k = view.cellsPerPixel();
  int pixels = 0;
  int differing = 0;
  view.beginAll();
  while (view.hasNext()) {
    const PaintItem item = view.nextItem();
    if (item.right - item.left != 1 || item.bottom - item.top != 1) continue;  // a strip
    const int x0 = view.getBound(DIR_WEST) + static_cast<int>(item.left * k);
    const int yTop = view.getBound(DIR_NORTH) - static_cast<int>(item.top * k);
    const double expected = oracleBlockMean(map, k, x0, yTop);
    ++pixels;
    if (std::bit_cast<std::uint64_t>(item.value) != std::bit_cast<std::uint64_t>(expected) &&
        ++differing <= 5)
      ADD_FAILURE() << "pixel (" << item.left << ", " << item.top << "), " << k
                    << " cells a pixel: " << item.value << " instead of " << expected;
  }
  EXPECT_EQ(differing, 0);
  return pixels;
}

// Values that make sums depend on their order: thirds, tenths and sevenths in a pattern that
// does not repeat with the tiles.
GridMap patternMap(int west, int south, int cols, int rows) {
  GridMap map(100, 1, 0.5);
  for (int y = south; y < south + rows; ++y)
    for (int x = west; x < west + cols; ++x)
      map.set(((x * 7 + y * 13) % 31) / 30.0 + ((x ^ y) % 7 == 0 ? 1.0 / 3.0 : 0.0), x, y);
  return map;
}

struct Zoom {
  const char* name;
  int across;  // cells across the window; 0 for the whole map fitted
  int dx;      // window's west side from the map's
  int dy;
  int minimumPixels;  // pixels of the map's extent the view shows at least
};

TEST(ZoomedOutPaint, PixelsAreTheOldPaintingsAtEveryZoom) {
  // A map of 7.5 million cells, its corner off the tiles, fitted and at several zooms. A cell far
  // to the north-east leaves tiles between never written, which read as the default.
  GridMap map = patternMap(-137, -61, 3000, 2500);
  map.set(0.7, 4400, 3700);
  Viewport view;
  view.setSize(869, 727);
  view.setMap(&map);
  const Zoom zooms[] = {{"fitted", 0, 0, 0, 100000},
                        {"sevenCellsAPixel", 869 * 7, -300, 40, 100000},
                        {"threeCellsAPixel", 869 * 3, 500, 900, 100000},
                        {"twoCellsAPixelPastTheEdge", 869 * 2, 2200, 1900, 100000},
                        // Blocks taller than a tile: a pixel row spans two or three rows of tiles.
                        {"aHundredAndThirtyCellsAPixel", 869 * 130, -60000, -50000, 700}};
  for (const Zoom& zoom : zooms) {
    SCOPED_TRACE(zoom.name);
    view.fitToMap();
    if (zoom.across > 0) {
      const int west = map.extent(DIR_WEST) + zoom.dx;
      const int south = map.extent(DIR_SOUTH) + zoom.dy;
      view.setBound(DIR_WEST, west);
      view.setBound(DIR_EAST, west + zoom.across - 1);
      view.setBound(DIR_SOUTH, south);
      view.setBound(DIR_NORTH, south + zoom.across * 727 / 869 - 1);
    }
    ASSERT_TRUE(view.subsampled());
    EXPECT_GT(expectTheOraclesPixels(view, map), zoom.minimumPixels);
  }
}

// Maps whose cells take few values, so that their tiles hold a byte a cell: pixels summed from
// the tiles' codes give the old painting's values bit for bit. Tables of whole numbers of a unit
// (trinary maps, eighths with their negatives, a value far above the others), and tables that
// are not (tenths, a spread too wide for 2^53 units), on tiles of several sizes, fitted and with
// blocks that start part way into tiles.
TEST(ZoomedOutPaint, NarrowTilesPaintTheOldPaintingsPixels) {
  struct Table {
    const char* name;
    std::vector<double> values;
  };
  const Table tables[] = {
      {"trinary", {0.0, 0.5, 1.0}},
      {"trinaryWithNegativeZero", {-0.0, 0.5, 1.0, 0.0}},
      {"eighthsBothSigns", {-1.0, -0.375, -0.0, 0.125, 0.25, 0.625, 1.0, 3.5}},
      {"tenths", {0.1, 0.2, 0.7, 1.0}},
      {"tooWideForTheUnits", {1.0, 0x1p60, 0x1p-3, 0.5}},
      {"largeButWhole", {0x1p40, 3.0 * 0x1p30, 0.5}},
  };
  const int tileSizes[] = {100, 3, 64};
  for (const Table& table : tables) {
    for (const int tileSize : tileSizes) {
      SCOPED_TRACE(std::string(table.name) + " on tiles of " + std::to_string(tileSize));
      GridMap map(tileSize, 1, 0.5);
      const int west = -37, south = -101, cols = 1900, rows = 1700;
      std::vector<double> row(static_cast<std::size_t>(cols));
      const auto count = static_cast<int>(table.values.size());
      for (int y = south; y < south + rows; ++y) {
        for (int i = 0; i < cols; ++i) {
          const int j = y - south;
          row[static_cast<std::size_t>(i)] =
              table.values[static_cast<std::size_t>(((i * 7 + j * 13) % 29 + (i / 40 + j / 50) % 3) % count)];
        }
        ASSERT_TRUE(map.setRow(row.data(), cols, west, y));
      }
      Viewport view;
      view.setSize(869, 727);
      view.setMap(&map);
      for (const int across : {0, 869 * 3 / 2}) {
        view.fitToMap();
        if (across > 0) {
          view.setBound(DIR_WEST, west + 11);
          view.setBound(DIR_EAST, west + 11 + across - 1);
          view.setBound(DIR_SOUTH, south + 5);
          view.setBound(DIR_NORTH, south + 5 + across * 727 / 869 - 1);
        }
        ASSERT_TRUE(view.subsampled());
        EXPECT_GT(expectTheOraclesPixels(view, map), 100000);
      }
    }
  }
}

// A region smaller than the picture (a partial repaint) reads the same pixels as the whole paint.
TEST(ZoomedOutPaint, RegionGivesTheWholePaintsPixels) {
  GridMap map = patternMap(0, 0, 2600, 2300);
  Viewport view;
  view.setSize(869, 727);
  view.setMap(&map);
  ASSERT_TRUE(view.subsampled());
  std::vector<double> whole(static_cast<std::size_t>(869) * 727, -1.0);
  view.beginAll();
  while (view.hasNext()) {
    const PaintItem item = view.nextItem();
    if (item.right - item.left == 1 && item.bottom - item.top == 1)
      whole[static_cast<std::size_t>(item.top) * 869 + item.left] = item.value;
  }
  int checked = 0;
  view.beginRegion(100, 50, 300, 260);
  while (view.hasNext()) {
    const PaintItem item = view.nextItem();
    if (item.right - item.left != 1 || item.bottom - item.top != 1) continue;
    EXPECT_EQ(item.value, whole[static_cast<std::size_t>(item.top) * 869 + item.left]);
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace vintrel

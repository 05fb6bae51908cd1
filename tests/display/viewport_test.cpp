/*
 * Tests Viewport, which maps an inclusive window of grid cells onto a pixel area. When the window
 * fits, each cell is drawn as a whole number of pixels; otherwise the view is subsampled, with k ×
 * k cells to a pixel. The window is set through setBound or fitted to the map's extent by setMap.
 * The tests check scale and picture size, conversions between pixels and cells in both directions,
 * zooming, edits made at pixels, colour indices, and the paint iteration started by beginAll or
 * beginRegion and drained with hasNext and nextItem. Pixel row 0 is the window's north row, and a
 * randomized test checks that the conversions agree over the whole coordinate range.
 */
#include "display/Viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel {
namespace {

// Inclusive cell bounds of a view's window.
struct Window {
  int minX, maxX, minY, maxY;
};

// Sets the four window bounds; minY is the south bound and maxY the north one.
void setWindow(Viewport& view, const Window& w) {
  view.setBound(DIR_WEST, w.minX);
  view.setBound(DIR_EAST, w.maxX);
  view.setBound(DIR_SOUTH, w.minY);
  view.setBound(DIR_NORTH, w.maxY);
}

Window windowOf(const Viewport& view) {
  return {view.getBound(DIR_WEST), view.getBound(DIR_EAST), view.getBound(DIR_SOUTH),
          view.getBound(DIR_NORTH)};
}

// A map whose extent is x 0..cols-1, y 0..rows-1 (free corners mark it).
void markExtent(GridMap& map, int cols, int rows) {
  // Writing the two opposite corners stretches the map's extent over the whole rectangle; every
  // other cell keeps the default, 0.5 in these tests.
  map.set(0.0, 0, 0);
  map.set(0.0, cols - 1, rows - 1);
}

// With no map and no window, every query gives zero or false, and cellAtPixel leaves its output
// arguments untouched.
TEST(ViewportScale, EmptyViewportHasNoPicture) {
  Viewport view;
  view.setSize(800, 600);
  EXPECT_EQ(view.scale(), 0);
  EXPECT_EQ(view.pictureWidth(), 0);
  EXPECT_EQ(view.pictureHeight(), 0);
  int x = 7, y = 7;
  EXPECT_FALSE(view.cellAtPixel(0, 0, x, y));
  EXPECT_EQ(x, 7);
  EXPECT_DOUBLE_EQ(view.valueAtPixel(0, 0), 0.0);
  view.beginAll();
  EXPECT_FALSE(view.hasNext());
}

TEST(ViewportScale, ScaleFromTheSmallerRatio) {
  struct Case {
    int width, height;
    Window window;
    int scale;
    bool subsampled;
    int k;
    int pictureWidth, pictureHeight;
  };
  // The scale is the smaller of width / columns and height / rows in integer pixels per cell, e.g.
  // min(800 / 100, 600 / 50) = 8, for a picture of 800 x 400. Below one pixel per cell the view
  // subsamples with the k the cases give (500 / 2000 → 4, 100 / 150 → 2, 100 / 251 → 3), and the
  // picture is the cell count divided by k, truncated: 150 / 2 = 75, 251 / 3 = 83, 1 / 3 = 0.
  const Case cases[] = {
      {800, 600, {0, 99, 0, 49}, 8, false, 1, 800, 400},
      {500, 500, {0, 1999, 0, 1999}, 1, true, 4, 500, 500},
      {300, 300, {0, 99, 0, 99}, 3, false, 1, 300, 300},   // equal ratios: width decides
      {100, 100, {0, 149, 0, 9}, 1, true, 2, 75, 5},       // r = 0.666.., k = 2
      {100, 100, {0, 250, 0, 0}, 1, true, 3, 83, 0},       // r = 0.398, k = 3
      {0, 600, {0, 99, 0, 49}, 0, false, 1, 0, 0},         // no width
      {800, 600, {5, 4, 0, 49}, 0, false, 1, 0, 0},        // empty window
  };
  for (const Case& c : cases) {
    Viewport view;
    view.setSize(c.width, c.height);
    setWindow(view, c.window);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " cols "
                                    << c.window.maxX - c.window.minX + 1);
    EXPECT_EQ(view.scale(), c.scale);
    EXPECT_EQ(view.subsampled(), c.subsampled);
    if (c.subsampled) {
      EXPECT_EQ(view.cellsPerPixel(), c.k);
    }
    EXPECT_EQ(view.pictureWidth(), c.pictureWidth);
    EXPECT_EQ(view.pictureHeight(), c.pictureHeight);
  }
}

// setMap(nullptr) leaves no map. The extent -5..3 × -2..7 is 9 columns by 10 rows, and 900 / 10 =
// 90 beats 900 / 9 = 100.
TEST(ViewportScale, SetMapFitsTheWindowToTheExtent) {
  GridMap map;
  map.set(0.2, -5, 7);
  map.set(0.9, 3, -2);
  Viewport view;
  view.setSize(900, 900);
  view.setMap(nullptr);
  EXPECT_EQ(view.map(), nullptr);
  view.setMap(&map);
  const Window w = windowOf(view);
  EXPECT_EQ(w.minX, -5);
  EXPECT_EQ(w.maxX, 3);
  EXPECT_EQ(w.minY, -2);
  EXPECT_EQ(w.maxY, 7);
  EXPECT_EQ(view.scale(), 90);  // 10 rows, 9 columns: height decides
  EXPECT_EQ(view.getBound(DIR_TOP_LAYER), 0);
}

TEST(ViewportConversion, SubsampledBlockOfTheFirstPixel) {
  Viewport view;
  view.setSize(500, 500);
  setWindow(view, {0, 1999, 0, 1999});
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // With k = 4, pixel (0, 0) covers x 0..3 and y 1999 down to 1996; y1 is below y0 because pixel
  // rows run south from the north bound.
  ASSERT_TRUE(view.cellRangeAtPixel(0, 0, x0, y0, x1, y1));
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y0, 1999);
  EXPECT_EQ(y1, 1996);
  int x = -1, y = -1;
  EXPECT_FALSE(view.cellAtPixel(0, 0, x, y));  // no single cell when subsampled
  EXPECT_EQ(x, -1);
  int l = 0, t = 0, r = 0, b = 0;
  // cellRect gives the pixel of the block holding the cell: 7 / 4 = 1 across and (1999 − 1990) / 4
  // = 2 down.
  ASSERT_TRUE(view.cellRect(7, 1990, l, t, r, b));
  EXPECT_EQ(l, 1);
  EXPECT_EQ(t, 2);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(b, 3);
  // The last pixel column's block still lies in the window; one further does not.
  EXPECT_TRUE(view.cellRangeAtPixel(499, 499, x0, y0, x1, y1));
  EXPECT_EQ(y1, 0);
  EXPECT_FALSE(view.cellRangeAtPixel(500, 0, x0, y0, x1, y1));
  // Pixel 500 maps to x 2000, past the window; the call returns false but still writes the
  // outputs.
  EXPECT_EQ(x0, 2000);  // written even outside the window
}

TEST(ViewportConversion, CellsAndPixelsAtScaleEight) {
  Viewport view;
  view.setSize(800, 600);
  setWindow(view, {0, 99, 0, 49});
  struct Case {
    int px, py, x, y;
    bool inside;
  };
  // At scale 8, x = px / 8 and y = 49 − py / 8: (8, 8) → (1, 48). Pixel 800 and pixel row 400 fall
  // one cell past the window, and the computed cell is still written back.
  const Case cases[] = {
      {0, 0, 0, 49, true},     {7, 7, 0, 49, true},    {8, 8, 1, 48, true},
      {799, 399, 99, 0, true}, {800, 0, 100, 49, false}, {0, 400, 0, -1, false},
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    EXPECT_EQ(view.cellAtPixel(c.px, c.py, x, y), c.inside) << c.px << "," << c.py;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  int l = 0, t = 0, r = 0, b = 0;
  ASSERT_TRUE(view.cellRect(1, 48, l, t, r, b));
  EXPECT_EQ(l, 8);
  EXPECT_EQ(t, 8);
  EXPECT_EQ(r, 16);
  EXPECT_EQ(b, 16);
  EXPECT_FALSE(view.cellRect(100, 48, l, t, r, b));
  // insidePicture accepts the far edges 800 and 400 themselves, but nothing past them and no
  // negative pixel.
  EXPECT_TRUE(view.insidePicture(800, 400));
  EXPECT_FALSE(view.insidePicture(801, 400));
  EXPECT_FALSE(view.insidePicture(0, 401));
  EXPECT_FALSE(view.insidePicture(-1, 0));
}

TEST(ViewportConversion, HugePixelCoordinatesStayOutsideTheWindow) {
  Viewport view;
  view.setSize(500, 500);
  // The window spans 2 × kCoordinateLimit + 1 columns; converting the largest int pixel must land
  // past the limit rather than wrap around.
  setWindow(view, {-Viewport::kCoordinateLimit, Viewport::kCoordinateLimit, 0, 1});
  ASSERT_TRUE(view.subsampled());
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  EXPECT_FALSE(view.cellRangeAtPixel(std::numeric_limits<int>::max(), 0, x0, y0, x1, y1));
  EXPECT_GT(x0, Viewport::kCoordinateLimit);
}

TEST(ViewportZoom, ZoomOutWidensAboutTheCentre) {
  struct Case {
    Window before, after;
  };
  // The cases fit centre ± half-span × 1.1, truncated toward zero: 0..100 has centre 50 and
  // half-span 50, giving 50 ∓ 55 = -5..105, and -20..20 gives 0 ∓ 22.
  const Case cases[] = {
      {{0, 100, 0, 100}, {-5, 105, -5, 105}},
      {{0, 10, 0, 10}, {0, 10, 0, 10}},          // trunc(5 + 5.5) = 10
      {{3, 3, -7, -7}, {3, 3, -7, -7}},          // one cell never changes
      {{-100, 0, -20, 20}, {-105, 5, -22, 22}},  // truncation toward zero on both sides of 0
  };
  for (const Case& c : cases) {
    Viewport view;
    view.setSize(400, 400);
    setWindow(view, c.before);
    view.zoomOut(10.0);
    const Window w = windowOf(view);
    EXPECT_EQ(w.minX, c.after.minX);
    EXPECT_EQ(w.maxX, c.after.maxX);
    EXPECT_EQ(w.minY, c.after.minY);
    EXPECT_EQ(w.maxY, c.after.maxY);
  }
}

TEST(ViewportZoom, EndlessZoomOutStopsAtTheCoordinateLimit) {
  Viewport view;
  view.setSize(400, 300);
  setWindow(view, {0, 100, 0, 50});
  // 600 zoom-outs of 10% would pass any int range; the bounds clamp at ±kCoordinateLimit, and the
  // view stays subsampled with a picture of at most 400 pixels.
  for (int i = 0; i < 600; ++i) view.zoomOut(10.0);
  const Window w = windowOf(view);
  EXPECT_EQ(w.maxX, Viewport::kCoordinateLimit);
  EXPECT_EQ(w.minX, -Viewport::kCoordinateLimit);
  EXPECT_LE(w.minY, w.maxY);
  EXPECT_TRUE(view.subsampled());
  EXPECT_GT(view.pictureWidth(), 0);
  EXPECT_LE(view.pictureWidth(), 400);
}

TEST(ViewportZoom, ZoomToPixelsNotSubsampled) {
  Viewport view;
  view.setSize(800, 600);
  setWindow(view, {0, 99, 0, 49});
  // Corners given in any order: the window becomes the cells under them.
  EXPECT_TRUE(view.zoomToPixels(160, 16, 80, 80));
  Window w = windowOf(view);
  EXPECT_EQ(w.minX, 10);
  EXPECT_EQ(w.maxX, 20);
  EXPECT_EQ(w.minY, 39);
  EXPECT_EQ(w.maxY, 47);
  // The new window is 11 × 9 cells, so the scale is min(800 / 11, 600 / 9) = 66.
  EXPECT_EQ(view.scale(), 800 / 11 < 600 / 9 ? 800 / 11 : 600 / 9);
  // A corner whose cell lies outside the window changes nothing.
  const int edge = view.pictureWidth();
  // Pixel 726 (11 × 66) maps to column 21, outside the window, so nothing changes.
  EXPECT_FALSE(view.zoomToPixels(0, 0, edge, 10));
  w = windowOf(view);
  EXPECT_EQ(w.minX, 10);
  EXPECT_EQ(w.maxX, 20);
}

TEST(ViewportZoom, ZoomToPixelsSubsampledTakesWholeBlocks) {
  Viewport view;
  view.setSize(500, 500);
  setWindow(view, {0, 1999, 0, 1999});
  // With k = 4, pixels 10..30 across cover whole blocks from x 40 to 30 × 4 + 3 = 123, and pixels
  // 5..20 down cover rows 1979 down to 1916.
  EXPECT_TRUE(view.zoomToPixels(10, 20, 30, 5));
  const Window w = windowOf(view);
  EXPECT_EQ(w.minX, 40);
  EXPECT_EQ(w.maxX, 123);
  EXPECT_EQ(w.minY, 1999 - 20 * 4 - 3);
  EXPECT_EQ(w.maxY, 1999 - 5 * 4);
}

TEST(ViewportEdit, SetAtPixelAndBox) {
  GridMap map;
  markExtent(map, 100, 50);
  Viewport view;
  view.setSize(800, 600);
  view.setMap(&map);
  ASSERT_EQ(view.scale(), 8);
  // 17 / 8 = 2 and 49 − 9 / 8 = 48.
  view.setAtPixel(17, 9, 0.7);  // cell (2, 48)
  EXPECT_DOUBLE_EQ(map.get(2, 48), 0.7);
  EXPECT_DOUBLE_EQ(view.valueAtPixel(17, 9), 0.7);
  // On the picture's right edge the cell is one column outside the window: nothing changes.
  view.setAtPixel(800, 0, 0.9);
  EXPECT_DOUBLE_EQ(map.get(100, 49), 0.5);
  EXPECT_EQ(map.extent(DIR_EAST), 99);

  // Pixels 16..40 across are columns 2..5 and pixels 8..20 down are rows 48..47; the loop also
  // checks a ring of cells around the box for leaks.
  view.setBoxAtPixels(40, 20, 16, 8, 1.0);  // cells x 2..5, y 47..48
  for (int x = 1; x <= 6; ++x)
    for (int y = 46; y <= 49; ++y) {
      const bool inBox = x >= 2 && x <= 5 && y >= 47 && y <= 48;
      const double before = (x == 2 && y == 48) ? 0.7 : 0.5;
      EXPECT_DOUBLE_EQ(map.get(x, y), inBox ? 1.0 : before) << x << "," << y;
    }
  // A box with a corner outside the window writes nothing.
  view.setBoxAtPixels(0, 0, 800, 16, 0.0);
  EXPECT_DOUBLE_EQ(map.get(0, 49), 0.5);
}

TEST(ViewportEdit, SubsampledPointSetsTheBlockAndValueIsItsMean) {
  GridMap map;
  markExtent(map, 2000, 2000);
  Viewport view;
  view.setSize(500, 500);
  view.setMap(&map);
  ASSERT_EQ(view.cellsPerPixel(), 4);
  // At k = 4, pixel (1, 0) is the block x 4..7, y 1999..1996, and all 16 of its cells are set.
  view.setAtPixel(1, 0, 1.0);  // cells x 4..7, y 1996..1999
  for (int x = 3; x <= 8; ++x)
    for (int y = 1995; y <= 1999; ++y)
      EXPECT_DOUBLE_EQ(map.get(x, y), (x >= 4 && x <= 7 && y >= 1996) ? 1.0 : 0.5)
          << x << "," << y;
  map.set(0.0, 8, 1999);
  map.set(0.0, 9, 1999);
  EXPECT_DOUBLE_EQ(view.valueAtPixel(1, 0), 1.0);
  // The block x 8..11 holds the two zeros just written and 14 cells at the default 0.5.
  EXPECT_DOUBLE_EQ(view.valueAtPixel(2, 0), (2 * 0.0 + 14 * 0.5) / 16);
  // A block beyond the allocated tiles reads the default.
  EXPECT_DOUBLE_EQ(view.valueAtPixel(100000, 100000), 0.5);
}

TEST(ViewportEdit, SubsampledBoxSetsTheBlocksItCovers) {
  GridMap map;
  markExtent(map, 2000, 2000);
  Viewport view;
  view.setSize(500, 500);
  view.setMap(&map);
  // Pixel columns 1..2 are x 4..11 and pixel rows 0..1 are y 1999..1992; the next checks probe
  // just outside each side.
  view.setBoxAtPixels(2, 1, 1, 0, 0.25);  // blocks of pixels x 1..2, y 0..1
  EXPECT_DOUBLE_EQ(map.get(4, 1999), 0.25);
  EXPECT_DOUBLE_EQ(map.get(11, 1992), 0.25);
  EXPECT_DOUBLE_EQ(map.get(3, 1999), 0.5);
  EXPECT_DOUBLE_EQ(map.get(12, 1999), 0.5);
  EXPECT_DOUBLE_EQ(map.get(4, 1991), 0.5);
}

TEST(ViewportColour, IndexOfAValue) {
  struct Case {
    double value;
    int index;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The cases fit value × 100 truncated toward zero, with any result outside 0..100 giving -1:
  // -0.005 → 0, 1.005 → 100, 0.9999999999999999 → 99, -0.01 → -1. NaN and infinities also give -1.
  const Case cases[] = {
      {0.0, 0},      {0.5, 50},     {1.0, 100},      {-0.005, 0},     {1.005, 100},
      {-0.01, -1},   {1.01, -1},    {0.9999999999999999, 99}, {nan, -1},
      {inf, -1},     {-inf, -1},    {1e300, -1},     {-1e300, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Viewport::colourIndex(c.value), c.index) << c.value;
}

// Every item of an iteration, strips included.
std::vector<PaintItem> drain(Viewport& view) {
  std::vector<PaintItem> items;
  while (view.hasNext()) items.push_back(view.nextItem());
  return items;
}

TEST(ViewportIteration, WestAndEastStripsComeBeforeTheCells) {
  GridMap map;
  markExtent(map, 100, 50);
  map.set(1.0, 3, 0);
  Viewport view;
  view.setSize(1200, 500);
  view.setMap(&map);
  // 120 columns and 50 rows at 10 pixels each fill 1200 x 500. The ten columns on each side past
  // the extent come out as one default-valued strip each.
  setWindow(view, {-10, 109, 0, 49});
  ASSERT_EQ(view.scale(), 10);
  view.beginAll();
  const std::vector<PaintItem> items = drain(view);
  ASSERT_EQ(items.size(), 2u + 100u * 50u);
  // West: columns -10..-1 over all rows; east: columns 100..109.
  EXPECT_EQ(items[0].left, 0);
  EXPECT_EQ(items[0].top, 0);
  EXPECT_EQ(items[0].right, 100);
  EXPECT_EQ(items[0].bottom, 500);
  EXPECT_DOUBLE_EQ(items[0].value, 0.5);
  EXPECT_EQ(items[1].left, 1100);
  EXPECT_EQ(items[1].right, 1200);
  EXPECT_EQ(items[1].bottom, 500);
  // Cells from the bottom row upwards, west to east.
  EXPECT_EQ(items[2].left, 100);
  EXPECT_EQ(items[2].top, 490);
  EXPECT_DOUBLE_EQ(items[2].value, 0.0);
  // items[5] is cell (3, 0), which holds 1.0.
  EXPECT_EQ(items[5].left, 130);
  EXPECT_DOUBLE_EQ(items[5].value, 1.0);
  EXPECT_EQ(items[2 + 100].top, 480);
  EXPECT_EQ(items.back().left, 1090);
  EXPECT_EQ(items.back().top, 0);
}

TEST(ViewportIteration, NorthAndSouthStripsSpanTheWindow) {
  GridMap map;
  markExtent(map, 10, 10);
  Viewport view;
  view.setSize(200, 200);
  view.setMap(&map);
  // 20 rows into 200 pixels gives scale 10. Rows 14..10 and -1..-5 lie outside the extent and
  // become strips spanning the window's 10 columns.
  setWindow(view, {0, 9, -5, 14});
  ASSERT_EQ(view.scale(), 10);
  view.beginAll();
  const std::vector<PaintItem> items = drain(view);
  ASSERT_EQ(items.size(), 2u + 100u);
  EXPECT_EQ(items[0].top, 0);  // north: rows 14..10
  EXPECT_EQ(items[0].bottom, 50);
  EXPECT_EQ(items[0].right, 100);
  EXPECT_EQ(items[1].top, 150);  // south: rows -1..-5
  EXPECT_EQ(items[1].bottom, 200);
}

TEST(ViewportIteration, NothingWhenTheRangeMissesTheExtent) {
  GridMap map;
  markExtent(map, 10, 10);
  Viewport view;
  view.setSize(200, 200);
  view.setMap(&map);
  // The window lies wholly east of the extent, and nothing is produced, not even a strip.
  setWindow(view, {20, 29, 0, 9});  // window east of the map: strips pending, no cells
  view.beginAll();
  EXPECT_FALSE(view.hasNext());
}

// The iteration must give what a plain cell-by-cell walk over the range gives.
TEST(ViewportIteration, CellsMatchAPlainWalkAcrossTiles) {
  // Tiles of 7 cells put tile edges inside every painted column.
  GridMap map(7, 1, 0.5);  // small tiles: columns cross many tile edges
  for (int x = -30; x < 130; ++x)
    for (int y = -20; y < 90; ++y) map.set(((x * 7 + y * 13) % 101) / 100.0, x, y);
  Viewport view;
  view.setSize(1000, 800);
  view.setMap(&map);
  setWindow(view, {-40, 110, -25, 70});
  ASSERT_FALSE(view.subsampled());
  // The window is 151 x 96 cells, so the scale is min(1000 / 151, 800 / 96) = 6.
  const int s = view.scale();
  view.beginRegion(30, 700, 500, 20);
  std::vector<PaintItem> items = drain(view);
  // Range: the cells under the region, limited to the window and the extent.
  const int x0 = std::max(-30, -40 + 30 / s), x1 = -40 + 500 / s;
  const int yTop = 70 - 20 / s, yLow = std::max(-20, 70 - 700 / s);
  // The window reaches past the extent on the south and west sides: two strips come first.
  ASSERT_EQ(items.size(), 2 + static_cast<size_t>((x1 - x0 + 1) * (yTop - yLow + 1)));
  // Rows -21..-25 are 91..96 rows below the north bound 70.
  EXPECT_EQ(items[0].bottom, 96 * s);  // south strip, rows -21..-25
  EXPECT_EQ(items[0].top, 91 * s);
  EXPECT_EQ(items[1].right, 10 * s);  // west strip, columns -40..-31
  size_t i = 2;
  // After the strips, cells come row by row from the lowest row up, each row west to east.
  for (int y = yLow; y <= yTop; ++y)
    for (int x = x0; x <= x1; ++x, ++i) {
      ASSERT_DOUBLE_EQ(items[i].value, map.get(x, y)) << x << "," << y;
      ASSERT_EQ(items[i].left, (x + 40) * s);
      ASSERT_EQ(items[i].top, (70 - y) * s);
    }
}

TEST(ViewportIteration, SubsampledPixelsAreBlockMeans) {
  GridMap map(30, 1, 0.5);
  // Dyadic values keep every sum exact, so the means are compared exactly.
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 200; ++y) map.set(((x + 3 * y) % 5) * 0.25, x, y);
  Viewport view;
  view.setSize(100, 100);
  view.setMap(&map);
  // 100 pixels for 300 columns and for 200 rows gives k = 3; the picture is 100 columns by 200 / 3
  // = 66 rows.
  ASSERT_TRUE(view.subsampled());
  const int k = view.cellsPerPixel();
  ASSERT_EQ(k, 3);
  view.beginAll();
  const std::vector<PaintItem> items = drain(view);
  ASSERT_EQ(items.size(), 100u * 67u);  // row 66 holds the partial block of rows 1..0
  size_t i = 0;
  // Pixel rows go from 66 up to 0. Each block runs k rows down from 199 − 3 × py, so the last one
  // reads y 1, 0 and -1, and map.get returns the default for -1.
  for (int py = 66; py >= 0; --py)
    for (int px = 0; px < 100; ++px, ++i) {
      double sum = 0.0;
      for (int x = px * k; x < px * k + k; ++x)
        for (int y = 199 - py * k; y > 199 - py * k - k; --y) sum += map.get(x, y);
      ASSERT_EQ(items[i].left, px);
      ASSERT_EQ(items[i].top, py);
      ASSERT_EQ(items[i].right, px + 1);
      ASSERT_DOUBLE_EQ(items[i].value, sum / (k * k)) << px << "," << py;
      // valueAtPixel must agree with the iterated mean for every pixel.
      ASSERT_DOUBLE_EQ(items[i].value, view.valueAtPixel(px, py));
    }
}

TEST(ViewportIteration, RegionPastTheRightEdgeDrawsTheCellsInside) {
  GridMap map;
  markExtent(map, 100, 50);
  Viewport view;
  view.setSize(800, 600);
  view.setMap(&map);
  // At scale 8, pixels 780..900 across clip to columns 97..99 of the window, and pixels 8..15 down
  // are row 48 only.
  view.beginRegion(780, 8, 900, 15);  // cells x 97..99 of row 48
  const std::vector<PaintItem> items = drain(view);
  ASSERT_EQ(items.size(), 3u);
  // The first cell starts at 97 × 8 = 776, and the last ends at the picture edge, 800.
  EXPECT_EQ(items[0].left, 776);
  EXPECT_EQ(items[2].right, 800);
  EXPECT_EQ(items[2].top, 8);
}

TEST(ViewportIteration, RegionAfterAClearedMapReadsDefaults) {
  // After clear the extent keeps its old box while no tile holds it.
  GridMap map;
  map.set(0.0, 350, 350);
  map.set(0.0, 300, 300);
  map.clear();
  Viewport view;
  view.setSize(100, 100);
  view.setMap(&map);
  view.beginAll();
  const std::vector<PaintItem> items = drain(view);
  ASSERT_FALSE(items.empty());
  // Every painted value is the default, since no tile remains to read.
  for (const PaintItem& item : items) EXPECT_DOUBLE_EQ(item.value, 0.5);
}

// Windows anywhere in the plane, areas of any size, pixels anywhere: the conversions agree with
// each other and nothing overflows (the sanitizer builds check the arithmetic).
TEST(ViewportConversion, ConversionsAgreeOverRandomWindows) {
  // A fixed seed repeats the same sequence on every run.
  std::mt19937 random(20240611);
  const auto pick = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  GridMap map;
  // The budget of 4,000,000 cells bounds how much memory the random edits can allocate.
  map.setCellBudget(4'000'000);  // stray writes far out are refused, not allocated
  markExtent(map, 300, 200);
  for (int round = 0; round < 300; ++round) {
    Viewport view;
    view.setMap(&map);
    view.setSize(pick(0, 1500), pick(0, 1200));
    // One round in three spreads the window over the whole coordinate range; the others keep it
    // within 5000 cells of the origin.
    const bool far = round % 3 == 0;
    const int limit = far ? Viewport::kCoordinateLimit : 5000;
    const int minX = pick(-limit, limit), minY = pick(-limit, limit);
    setWindow(view, {minX, pick(minX, far ? limit : minX + 5000), minY,
                     pick(minY, far ? limit : minY + 5000)});
    for (int probe = 0; probe < 20; ++probe) {
      // One probe in five is far outside the picture; the rest lie inside it or on its far edge.
      const int px = probe % 5 == 0 ? pick(-100000, 100000) : pick(0, view.pictureWidth());
      const int py = probe % 5 == 0 ? pick(-100000, 100000) : pick(0, view.pictureHeight());
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      if (view.cellRangeAtPixel(px, py, x0, y0, x1, y1)) {
        int l = 0, t = 0, r = 0, b = 0;
        // When a pixel maps to cells, both corner cells of its range must map back to rectangles
        // that contain that pixel.
        ASSERT_TRUE(view.cellRect(x0, y0, l, t, r, b));
        ASSERT_TRUE(l <= px && px < r && t <= py && py < b) << px << "," << py;
        ASSERT_TRUE(view.cellRect(x1, y1, l, t, r, b));
        ASSERT_TRUE(l <= px && px < r && t <= py && py < b) << px << "," << py;
        ASSERT_TRUE(view.insidePicture(px, py));
      }
      const double v = view.valueAtPixel(px, py);
      ASSERT_TRUE(v >= 0.0 && v <= 1.0) << v;  // a mean of cells holding 0, 0.5 or 1
    }
    view.setAtPixel(pick(0, view.pictureWidth()), pick(0, view.pictureHeight()), 1.0);
    view.zoomToPixels(pick(0, 2000), pick(0, 2000), pick(0, 2000), pick(0, 2000));
    view.zoomOut(10.0);
    // After a random edit, zoom and zoom-out, the window must stay ordered and the picture must
    // fit the area.
    ASSERT_LE(view.getBound(DIR_WEST), view.getBound(DIR_EAST));
    ASSERT_LE(view.getBound(DIR_SOUTH), view.getBound(DIR_NORTH));
    ASSERT_LE(view.pictureWidth(), std::max(0, view.widthPx()));
    ASSERT_LE(view.pictureHeight(), std::max(0, view.heightPx()));
    view.beginAll();
    int items = 0;
    // Items are capped at 2,000,000 so that an endless iteration fails the check below instead of
    // hanging.
    while (view.hasNext() && items < 2'000'000) {
      const PaintItem item = view.nextItem();
      ASSERT_LE(item.right, std::max(view.widthPx(), view.pictureWidth() + 1));
      ++items;
    }
    ASSERT_FALSE(view.hasNext());
  }
}

}  // namespace
}  // namespace vintrel

#include <cmath>
#include <limits>

#include <utility>

#include "app/PanelButtons.h"
#include "support/WindowFixture.h"
#include "grid/Directions.h"
#include "planning/PlannedPath.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel {
namespace {

using MapPaint = DisplayFixture;

const Colour kRed{255, 0, 0};

TEST_F(MapPaint, NoMapPaintsNothing) {
  repaintAll();
  for (int x : {0, 100, 500, 868})
    for (int y : {0, 300, 726}) EXPECT_EQ(pixel(x, y), kWhite);
}

TEST_F(MapPaint, StripsBeyondTheExtentInTheDefaultGrey) {
  GridMap& map = loadMap(100, 50, 0.0);
  map.set(1.0, 0, 49);
  state.view.setBound(DIR_WEST, -10);
  state.view.setBound(DIR_EAST, 109);
  ASSERT_EQ(state.view.scale(), 7);  // 869 / 120 across, 727 / 50 down
  repaintAll();
  EXPECT_EQ(pixel(0, 0), grey(50));      // west strip, columns -10..-1
  EXPECT_EQ(pixel(69, 349), grey(50));
  EXPECT_EQ(pixel(70, 0), kBlack);       // cell (0, 49)
  EXPECT_EQ(pixel(76, 6), kBlack);
  EXPECT_EQ(pixel(77, 0), grey(0));      // cell (1, 49)
  EXPECT_EQ(pixel(769, 349), grey(0));   // cell (99, 0)
  EXPECT_EQ(pixel(770, 0), grey(50));    // east strip, columns 100..109
  EXPECT_EQ(pixel(839, 349), grey(50));
  EXPECT_EQ(pixel(840, 0), kWhite);      // right of the picture
  EXPECT_EQ(pixel(0, 350), kWhite);      // below it
}

TEST_F(MapPaint, GreyLevelsByIndexAndRedOutOfRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {1.0, 0.0, -0.005, 1.005, 1.01, nan, 0.9999999999999999, 0.5, -0.01};
  const Colour expected[] = {kBlack,   grey(0), grey(0), grey(100), kRed,
                             kRed,     grey(99), grey(50), kRed};
  GridMap& map = loadMap(9, 1, 0.25);
  for (int x = 0; x < 9; ++x) map.set(values[x], x, 0);
  repaintAll();
  const int s = state.view.scale();
  ASSERT_EQ(s, 869 / 9);
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(pixel(x * s + s / 2, s / 2), expected[x]) << "value " << values[x];
    EXPECT_EQ(pixel(x * s, 0), expected[x]);  // the outline has the cell's colour too
  }
  EXPECT_EQ(grey(0), (Colour{254, 254, 254}));
  EXPECT_EQ(grey(50), (Colour{127, 127, 127}));
}

TEST_F(MapPaint, ScaleOneDrawsEachCellAsOnePixel) {
  GridMap& map = loadMap(800, 700, 0.0);
  map.set(1.0, 5, 0);
  map.set(1.0, 799, 699);
  map.set(1.2, 400, 350);
  state.view.setBound(DIR_EAST, 820);  // a strip of 21 columns east of the map
  ASSERT_EQ(state.view.scale(), 1);
  ASSERT_FALSE(state.view.subsampled());
  repaintAll();
  EXPECT_EQ(pixel(5, 699), kBlack);
  EXPECT_EQ(pixel(4, 699), grey(0));
  EXPECT_EQ(pixel(6, 699), grey(0));
  EXPECT_EQ(pixel(5, 698), grey(0));
  EXPECT_EQ(pixel(799, 0), kBlack);
  EXPECT_EQ(pixel(400, 349), kRed);
  EXPECT_EQ(pixel(401, 349), grey(0));
  EXPECT_EQ(pixel(800, 0), grey(50));  // the strip is still a filled rectangle
  EXPECT_EQ(pixel(820, 699), grey(50));
  EXPECT_EQ(pixel(821, 0), kWhite);
}

TEST_F(MapPaint, SubsampledPixelsShowTheBlockMean) {
  GridMap& map = loadMap(2000, 2000, 0.5);
  state.view.setSize(500, 500);
  ASSERT_EQ(state.view.cellsPerPixel(), 4);
  for (int x = 0; x < 12; ++x)
    for (int y = 1996; y < 2000; ++y) map.set(x < 4 ? 1.0 : (x < 8 ? (y % 2 ? 1.0 : 0.0) : 0.0), x, y);
  repaintAll();
  EXPECT_EQ(pixel(0, 0), kBlack);     // cells x 0..3, y 1999..1996 all 1.0
  EXPECT_EQ(pixel(1, 0), grey(50));   // half 1.0, half 0.0
  EXPECT_EQ(pixel(2, 0), grey(0));
  EXPECT_EQ(pixel(0, 1), grey(50));   // default cells
  EXPECT_EQ(pixel(499, 499), grey(50));
  EXPECT_EQ(pixel(500, 0), kWhite);
}

TEST_F(MapPaint, PartialRepaintRedrawsOnlyTheDirtyCells) {
  GridMap& map = loadMap(100, 50, 0.0);
  ASSERT_EQ(state.view.scale(), 8);
  // Something drawn over the map that a full paint would cover.
  platform.canvas().setPixel(500, 300, kRed);
  map.set(1.0, 2, 48);  // cell at pixels 16..23, 8..15
  map.set(1.0, 3, 48);  // changed too, but outside the dirty rectangle
  state.path.dirtyRect = Rect{16, 8, 23, 15};
  state.path.partialRepaint = true;
  platform.invalidateAll(false);
  platform.pump();
  EXPECT_FALSE(state.path.partialRepaint);
  EXPECT_EQ(pixel(16, 8), kBlack);
  EXPECT_EQ(pixel(22, 14), kBlack);
  EXPECT_EQ(pixel(24, 8), grey(0));   // cell (3, 48) was not redrawn
  EXPECT_EQ(pixel(500, 300), kRed);
}

TEST_F(MapPaint, PartialRepaintPastTheRightEdgeDrawsTheCellsInside) {
  GridMap& map = loadMap(100, 50, 0.0);
  map.set(1.0, 99, 49);
  map.set(1.0, 98, 49);
  state.path.dirtyRect = Rect{790, 0, 900, 7};
  state.path.partialRepaint = true;
  platform.invalidate(Rect{0, 0, 900, 8}, false);
  platform.pump();
  EXPECT_EQ(pixel(799, 0), kBlack);
  EXPECT_EQ(pixel(784, 0), kBlack);  // cell 98 lies under the rectangle's left edge
  EXPECT_EQ(pixel(800, 0), kWhite);
}

// A zoom erases the map area for a whole repaint; a point set before that paint came marks only
// its own cell dirty. The paint still redraws all of the map instead of leaving it blank.
TEST_F(MapPaint, EditBeforeAPendingWholeRepaintStillDrawsTheWholeMap) {
  loadMap(100, 50, 1.0);
  platform.command(static_cast<int>(MapButton::ZoomOut));  // its paint is not delivered yet
  platform.command(static_cast<int>(MapButton::SetPoint));
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_TRUE(state.view.cellRect(50, 25, left, top, right, bottom));
  press(left, top);
  release(left, top);
  platform.pump();
  EXPECT_EQ(pixel(left, top), grey(0));  // the point (Value To Set 0.0)
  for (const auto& [x, y] : {std::pair{3, 3}, std::pair{96, 46}}) {
    ASSERT_TRUE(state.view.cellRect(x, y, left, top, right, bottom));
    EXPECT_EQ(pixel(left, top), grey(100)) << "cell " << x << ", " << y;
  }
}

TEST_F(MapPaint, MapLayerSkippedWhileARunAnimationShowsLaterFrames) {
  GridMap& map = loadMap(100, 50, 0.0);
  map.set(1.0, 0, 49);
  state.runs.runAnimating = true;
  state.runs.runFirstFrame = false;
  platform.canvas().fillRect(Rect{0, 0, 8, 8}, kRed);
  platform.invalidate(Rect{0, 0, 8, 8}, false);
  platform.pump();
  EXPECT_EQ(pixel(0, 0), kRed);
  state.runs.runFirstFrame = true;  // the first frame draws the map and is consumed
  platform.invalidate(Rect{0, 0, 8, 8}, false);
  platform.pump();
  EXPECT_EQ(pixel(0, 0), kBlack);
  EXPECT_FALSE(state.runs.runFirstFrame);
  state.runs.runAnimating = false;
}

TEST_F(MapPaint, PathModeDrawsTheGraphThenThePathOverTheMap) {
  loadMap(100, 50, 0.0);
  state.voronoi.graph = std::make_unique<VoronoiGraph>();
  state.voronoi.graph->set(0.5, 10, 10);
  state.voronoi.graph->set(0.5, 20, 20);
  state.path.plannedPath = std::make_unique<PlannedPath>();
  state.path.plannedPath->set(1, 20, 20);
  state.path.plannedPath->set(1, 30, 30);
  // The centre pixel of a cell at scale 8.
  const auto centre = [this](int x, int y) { return pixel(x * 8 + 4, (49 - y) * 8 + 4); };
  repaintAll();  // Map mode: no overlays
  EXPECT_EQ(centre(10, 10), grey(0));
  EXPECT_EQ(centre(20, 20), grey(0));
  state.mode = MODE_PATH;
  repaintAll();
  EXPECT_EQ(centre(10, 10), (Colour{0, 0, 255}));  // the graph
  EXPECT_EQ(centre(20, 20), kRed);                 // the path over the graph
  EXPECT_EQ(centre(30, 30), kRed);
  EXPECT_EQ(centre(40, 40), grey(0));
  state.mode = MODE_RUN;
  repaintAll();
  EXPECT_EQ(centre(20, 20), grey(0));
  state.mode = MODE_MAP;
}

}  // namespace
}  // namespace vintrel

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "align/AlignFrame.h"
#include "align/CellRaster.h"
#include "align/MapResampler.h"
#include "app/EditorActions.h"
#include "app/MouseEvent.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/RealMaps.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

constexpr double kDegree = M_PI / 180.0;

bool magenta(Colour c) { return c.red > c.green + 60 && c.blue > c.green + 60; }
bool reddish(Colour c) { return c.red > 150 && c.green < 100 && c.blue < 100; }
bool greenish(Colour c) { return c.green > 120 && c.red < 100 && c.blue < 120; }
bool bluish(Colour c) { return c.blue > 150 && c.red < 120 && c.blue > c.green + 40; }

// The same picture of cells in two maps: boxes of one size, and every cell of one the same as the
// cell at the same place of the other's box (files may number the cells from another corner).
void expectSameCells(const GridMap& a, const GridMap& b) {
  const CellBox boxA = mapBox(a), boxB = mapBox(b);
  ASSERT_EQ(boxA.east - boxA.west, boxB.east - boxB.west);
  ASSERT_EQ(boxA.north - boxA.south, boxB.north - boxB.south);
  int differing = 0;
  for (int j = 0; j <= boxA.north - boxA.south; ++j)
    for (int i = 0; i <= boxA.east - boxA.west; ++i)
      differing += a.get(boxA.west + i, boxA.south + j) != b.get(boxB.west + i, boxB.south + j);
  EXPECT_EQ(differing, 0);
}

class AlignWindow : public DisplayFixture {
 protected:
  // A 40 x 30 room of 0.1 m cells in the plain frame: walled round, with an L-shaped wall and a
  // pillar inside, so that it fits itself in one place only.
  GridMap& loadRoom() {
    GridMap& map = loadMap(40, 30, 0.0);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        if (x == 0 || y == 0 || x == 39 || y == 29 || (x == 12 && y < 18) || (y == 18 && x >= 12 && x < 25) ||
            (x >= 30 && x < 33 && y >= 6 && y < 9))
          map.set(1.0, x, y);
    repaintAll();
    return map;
  }

  // A map of the given cells in a frame of its own, written as a file for Align Map.
  std::string writeMap(const GridMap& map, const std::string& name) {
    const std::string path = dir.file(name);
    std::string error;
    EXPECT_TRUE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << error;
    return path;
  }

  void openOverlay(const std::string& path) {
    platform.answerFileDialog(path);
    platform.action(EditorAction::AlignMap);
    platform.pump();
  }

  // The pixel in the middle of a cell of the current map.
  Colour cellPixel(int x, int y) {
    Rect r;
    EXPECT_TRUE(state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom));
    return pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  Point cellCentre(int x, int y) {
    Rect r;
    EXPECT_TRUE(state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The score the status bar gives for the overlay, read with the pointer on a plain cell.
  double statusScore() {
    const Point quiet = cellCentre(15, 25);
    platform.mouse({MouseEvent::Kind::Move, quiet.x, quiet.y, false});
    const std::string text = platform.statusText();
    const std::size_t at = text.find("score ");
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? -1.0 : std::strtod(text.c_str() + at + 6, nullptr);
  }

  // Sets a box of the current map's cells with the Set Box tool, dragged from corner to corner.
  void paintBox(int x0, int y0, int x1, int y1, double value) {
    state.edit.valueToSet = value;
    platform.action(EditorAction::SetBox);
    platform.pump();
    const Point a = cellCentre(x0, y0), b = cellCentre(x1, y1);
    platform.mouse({MouseEvent::Kind::LeftDown, a.x, a.y, true});
    platform.mouse({MouseEvent::Kind::Move, b.x, b.y, true});
    platform.mouse({MouseEvent::Kind::LeftUp, b.x, b.y, false});
    platform.pump();
  }

  PlanePose overlayPose() const { return poseOfFrame(state.map->frame(), state.align.overlay->frame()); }

  // A copy of the current map's cells as another run would have it: the same cells, its own frame.
  GridMap copyInFrame(double originX, double originY, double yaw) {
    GridMap copy(100, 1, 0.5);
    copy.copyFrom(*state.map);
    MapFrame frame = copy.frame();
    frame.originX = originX;
    frame.originY = originY;
    frame.yaw = yaw;
    copy.setFrame(frame);
    return copy;
  }

  testing::TempDir dir;
};

// The overlay is painted at its own frame, turned and shifted, over the current map, which stays
// as it was underneath; Close Overlay (Esc) takes all of it away.
TEST_F(AlignWindow, AnOverlayIsPaintedAtItsOwnFrameAndClosesWithEscape) {
  loadRoom();
  const Colour farAway = cellPixel(30, 20);
  const Colour underObstacle = cellPixel(9, 7);
  // 10 x 10 free cells with one obstacle at (2, 0); cell (0, 0) at (1.0, 0.5) m, turned a quarter.
  GridMap overlay(100, 1, 0.5);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) overlay.set(0.0, x, y);
  overlay.set(1.0, 2, 0);
  MapFrame frame;
  frame.originX = 1.0;
  frame.originY = 0.5;
  frame.yaw = M_PI / 2;
  overlay.setFrame(frame);
  openOverlay(writeMap(overlay, "quarter.yaml"));
  ASSERT_NE(state.align.overlay, nullptr);
  EXPECT_TRUE(platform.messages().empty());

  // Its obstacle's middle (0.25, 0.05) m in its cells turns to (-0.05, 0.25): world (0.95, 0.75),
  // the current map's cell (9, 7); unturned it would have been (12, 5).
  EXPECT_TRUE(magenta(cellPixel(9, 7))) << int(cellPixel(9, 7).red);
  EXPECT_FALSE(magenta(cellPixel(12, 5)));
  // Its free cells tint the map blue; the map beyond it is untouched.
  EXPECT_GT(cellPixel(9, 5).blue, cellPixel(9, 5).red + 20);
  EXPECT_GT(cellPixel(5, 8).blue, cellPixel(5, 8).red + 20);  // x: 1.0 - 0.55 .. 1.0
  EXPECT_EQ(cellPixel(30, 20), farAway);
  EXPECT_TRUE(platform.statusText().find("Overlay at its own frame: score") != std::string::npos)
      << platform.statusText();

  EXPECT_TRUE(platform.key("Esc"));
  platform.pump();
  EXPECT_EQ(state.align.overlay, nullptr);
  EXPECT_EQ(cellPixel(9, 7), underObstacle);
  EXPECT_EQ(platform.statusText().find("Overlay"), std::string::npos);
}

// A copy of a real map read into another frame (turned by 0.6 rad, moved) is put back where it
// belongs, the score in the status bar; Save Aligned Map writes it with that frame, cells unchanged.
TEST_F(AlignWindow, AlignsAMovedCopyOfARealMapAndSavesItWithTheFoundFrame) {
  auto willow = testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml");
  ASSERT_NE(willow, nullptr);
  const MapFrame original = willow->frame();
  state.map = std::move(willow);
  state.view.setMap(state.map.get());
  state.mapLoaded = true;
  repaintAll();

  // The true frame: turned by 0.6 rad about the map's middle, cells resampled into it.
  const CellBox box = mapBox(*state.map);
  double mx = 0.0, my = 0.0;
  cellToWorld(original, (box.west + box.east + 1) / 2.0, (box.south + box.north + 1) / 2.0, mx, my);
  MapFrame truth = original;
  truth.yaw = original.yaw + 0.6;
  const double half = 40.0;
  truth.originX = mx - (std::cos(truth.yaw) - std::sin(truth.yaw)) * half;
  truth.originY = my - (std::sin(truth.yaw) + std::cos(truth.yaw)) * half;
  GridMap moved(100, 1, 0.5);
  ASSERT_TRUE(resampleInto(*state.map, truth, boxInFrame(*state.map, truth), moved));
  // Where the truth puts the moved map's middle (its files number its cells from 0 again).
  const CellBox movedBox = mapBox(moved);
  double truthX = 0.0, truthY = 0.0;
  cellToWorld(truth, (movedBox.west + movedBox.east + 1) / 2.0, (movedBox.south + movedBox.north + 1) / 2.0,
              truthX, truthY);
  // Its own run's frame: origin and yaw of its own making.
  MapFrame own = truth;
  own.originX = 3.0;
  own.originY = -2.0;
  own.yaw = 0.0;
  moved.setFrame(own);
  const std::string movedPath = writeMap(moved, "moved.yaml");
  openOverlay(movedPath);
  ASSERT_NE(state.align.overlay, nullptr);
  GridMap asRead(100, 1, 0.5);
  std::string error;
  ASSERT_TRUE(loadMapFile(movedPath, asRead, error)) << error;

  platform.action(EditorAction::AlignAutomatically);
  platform.pump();
  EXPECT_TRUE(platform.messages().empty()) << lastMessage().text;
  ASSERT_TRUE(state.align.searched);
  EXPECT_TRUE(state.align.search.trustworthy) << state.align.search.reason;
  // The overlay's middle where the truth puts it, to a cell, and its yaw to half a degree.
  const MapFrame found = state.align.overlay->frame();
  const CellBox readBox = mapBox(*state.align.overlay);
  double foundX = 0.0, foundY = 0.0;
  cellToWorld(found, (readBox.west + readBox.east + 1) / 2.0, (readBox.south + readBox.north + 1) / 2.0, foundX,
              foundY);
  EXPECT_LT(std::hypot(foundX - truthX, foundY - truthY), 0.1);
  EXPECT_LT(std::fabs(std::remainder(found.yaw - truth.yaw, 2 * M_PI)), 0.5 * kDegree);
  const std::string status = platform.statusText();
  EXPECT_NE(status.find("Overlay aligned: score 0."), std::string::npos) << status;
  EXPECT_NE(status.find("overlap"), std::string::npos);
  EXPECT_NE(status.find("second best"), std::string::npos);
  // The score taken again at the pose shown is the search's own (what a nudge starts from).
  EXPECT_NEAR(state.align.score.score, state.align.search.score, 0.02);

  const std::string savedPath = dir.file("aligned.yaml");
  platform.answerFileDialog(savedPath);
  platform.action(EditorAction::SaveAlignedMap);
  ASSERT_EQ(platform.fileDialogs().back().shownName, dir.file("moved-aligned.yaml"));
  GridMap saved(100, 1, 0.5);
  ASSERT_TRUE(loadMapFile(savedPath, saved, error)) << error;
  expectSameCells(saved, asRead);
  const PlanePose savedOrigin = writtenOrigin(saved, saved.frame());
  const PlanePose foundOrigin = writtenOrigin(*state.align.overlay, found);
  EXPECT_NEAR(savedOrigin.x, foundOrigin.x, 1e-9);
  EXPECT_NEAR(savedOrigin.y, foundOrigin.y, 1e-9);
  EXPECT_NEAR(savedOrigin.yaw, foundOrigin.yaw, 1e-12);
  EXPECT_FALSE(state.mapChanged);  // the current map is not touched by the save
}

// Cancel during the search leaves the overlay where it was and the status bar as it was.
TEST_F(AlignWindow, CancelDuringTheSearchLeavesEverythingAsBefore) {
  loadRoom();
  openOverlay(writeMap(copyInFrame(0.7, -0.4, 0.3), "copy.yaml"));
  ASSERT_NE(state.align.overlay, nullptr);
  const MapFrame before = state.align.overlay->frame();
  const std::string status = platform.statusText();
  state.fileProgressDelayMs = 0;
  platform.answerProgressDialog(true);
  platform.action(EditorAction::AlignAutomatically);
  platform.pump();
  ASSERT_EQ(platform.progressDialogs().size(), 1u);
  EXPECT_TRUE(platform.progressDialogs().back().cancelled);
  EXPECT_EQ(platform.progressDialogs().back().caption, "Align Automatically");
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_FALSE(state.align.searched);
  EXPECT_EQ(state.align.overlay->frame().originX, before.originX);
  EXPECT_EQ(state.align.overlay->frame().originY, before.originY);
  EXPECT_EQ(state.align.overlay->frame().yaw, before.yaw);
  EXPECT_EQ(platform.statusText(), status);

  // Run to its end it finds the copy's true place: its cells on the map's own, its corner at the
  // world's origin, unturned.
  platform.answerProgressDialog(false);
  platform.action(EditorAction::AlignAutomatically);
  ASSERT_TRUE(state.align.searched);
  EXPECT_TRUE(state.align.search.trustworthy) << state.align.search.reason;
  const PlanePose origin = writtenOrigin(*state.align.overlay, state.align.overlay->frame());
  EXPECT_NEAR(origin.x, 0.0, 0.05);
  EXPECT_NEAR(origin.y, 0.0, 0.05);
  EXPECT_NEAR(origin.yaw, 0.0, 0.5 * kDegree);
  // The status bar says so in plain zeros, whichever side of zero the search came to rest on.
  const std::string found = platform.statusText();
  EXPECT_NE(found.find("; origin 0.000, 0.000 m, yaw 0.00\u00b0"), std::string::npos) << found;
  EXPECT_EQ(found.find("-0.0"), std::string::npos) << found;
}

// A map without obstacles has nothing to align: the search says so plainly and the overlay stays.
TEST_F(AlignWindow, AMapWithNothingToAlignIsSaidSoPlainly) {
  loadRoom();
  GridMap blank(100, 1, 0.5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) blank.set(0.0, x, y);
  openOverlay(writeMap(blank, "blank.yaml"));
  const MapFrame before = state.align.overlay->frame();
  platform.action(EditorAction::AlignAutomatically);
  ASSERT_EQ(platform.messages().size(), 1u);
  EXPECT_EQ(lastMessage().text.rfind("No pose found: ", 0), 0u) << lastMessage().text;
  EXPECT_EQ(state.align.overlay->frame().originX, before.originX);
  EXPECT_FALSE(state.align.searched);
}

// The arrow keys move the overlay by one cell of the current map, Shift by ten; PgUp and PgDown
// turn it about its middle by 0.1 degree, Shift by one. The view stays, and the score follows.
TEST_F(AlignWindow, NudgeKeysMoveAndTurnByExactAmountsAndTheScoreFollows) {
  loadRoom();
  openOverlay(writeMap(copyInFrame(0.0, 0.0, 0.0), "copy.yaml"));
  ASSERT_NE(state.align.overlay, nullptr);
  ASSERT_TRUE(state.align.scored);
  const double fitted = state.align.score.score;
  EXPECT_GT(fitted, 0.9);
  const int west = state.view.getBound(DIR_WEST), north = state.view.getBound(DIR_NORTH);
  const PlanePose start = overlayPose();

  struct Case {
    std::string key;
    double dx, dy, turn;  // cells and degrees
  };
  const Case cases[] = {{"Right", 1, 0, 0},       {"Left", -1, 0, 0},      {"Up", 0, 1, 0},
                        {"Down", 0, -1, 0},       {"Shift+Right", 10, 0, 0}, {"Shift+Left", -10, 0, 0},
                        {"Shift+Up", 0, 10, 0},   {"Shift+Down", 0, -10, 0}, {"PgUp", 0, 0, 0.1},
                        {"PgDown", 0, 0, -0.1},   {"Shift+PgUp", 0, 0, 1},   {"Shift+PgDown", 0, 0, -1}};
  const CellBox box = mapBox(*state.align.overlay);
  const double middleX = (box.west + box.east + 1) / 2.0 * 0.1, middleY = (box.south + box.north + 1) / 2.0 * 0.1;
  const auto middleOf = [&](const PlanePose& p, double& x, double& y) {
    x = std::cos(p.yaw) * middleX - std::sin(p.yaw) * middleY + p.x;
    y = std::sin(p.yaw) * middleX + std::cos(p.yaw) * middleY + p.y;
  };
  for (const Case& c : cases) {
    const PlanePose before = overlayPose();
    double bx = 0.0, by = 0.0;
    middleOf(before, bx, by);
    EXPECT_TRUE(platform.key(c.key)) << c.key;
    const PlanePose after = overlayPose();
    EXPECT_NEAR(std::remainder(after.yaw - before.yaw, 2 * M_PI), c.turn * kDegree, 1e-12) << c.key;
    double ax = 0.0, ay = 0.0;
    middleOf(after, ax, ay);
    // A move shifts the middle by whole cells; a turn keeps it where it is.
    EXPECT_NEAR(ax - bx, c.dx * 0.1, 1e-9) << c.key;
    EXPECT_NEAR(ay - by, c.dy * 0.1, 1e-9) << c.key;
    EXPECT_EQ(state.view.getBound(DIR_WEST), west) << c.key;
    EXPECT_EQ(state.view.getBound(DIR_NORTH), north) << c.key;
    EXPECT_TRUE(state.align.nudged);
  }
  // Back where it fitted, give or take the turns' rounding.
  EXPECT_NEAR(overlayPose().x, start.x, 1e-9);
  EXPECT_NEAR(overlayPose().y, start.y, 1e-9);
  EXPECT_NEAR(overlayPose().yaw, start.yaw, 1e-12);

  // Ten cells off, the walls no longer meet: the score drops, and the status bar says so.
  platform.key("Shift+Right");
  EXPECT_LT(state.align.score.score, fitted - 0.2);
  EXPECT_NE(platform.statusText().find("Overlay nudged: score"), std::string::npos) << platform.statusText();
  char shown[32];
  std::snprintf(shown, sizeof shown, "score %.3f", state.align.score.score);
  EXPECT_NE(platform.statusText().find(shown), std::string::npos);
  platform.key("Shift+Left");
  EXPECT_NEAR(state.align.score.score, fitted, 0.02);

  // Without the overlay the arrows pan the view again.
  platform.key("Esc");
  platform.key("Right");
  EXPECT_NE(state.view.getBound(DIR_WEST), west);
}

// Merging is one undo step that puts the overlay's cells into the current map by the rule chosen,
// the extent grown to hold both; Undo gives the map back exactly, size and origin included.
TEST_F(AlignWindow, MergeIsOneUndoStepByTheRuleChosen) {
  struct Case {
    EditorAction action;
    double freeUnderObstacle;  // current free (0.0), overlay occupied (1.0)
    double wallUnderFree;      // current occupied (1.0), overlay free (0.0)
    double between;            // current 0.2, overlay 0.8
  };
  const Case cases[] = {{EditorAction::MergeOverlayLatest, 1.0, 0.0, 0.8},
                        {EditorAction::MergeOverlayOccupied, 1.0, 1.0, 0.8},
                        {EditorAction::MergeOverlayMean, 0.5, 0.5, 0.5}};
  for (const Case& c : cases) {
    state.history.clear();
    GridMap& map = loadRoom();
    // Cells of 0.125 m at (2, -1): the overlay's place below is exact in binary.
    MapFrame frame = map.frame();
    frame.resolution = 0.125;
    frame.originX = 2.0;
    frame.originY = -1.0;
    frame.source = "test";
    map.setFrame(frame);
    map.set(0.2, 37, 8);
    GridMap original(100, 1, 0.5);
    original.copyFrom(map);
    // 20 x 10 cells from the current map's cell (35, 5): past its east edge by 15 cells.
    GridMap overlay(100, 1, 0.5);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) overlay.set(0.0, x, y);
    overlay.set(1.0, 0, 0);  // on the map's free cell (35, 5)
    overlay.set(0.8, 2, 3);  // on its 0.2 at (37, 8); its (4, 0) lies on the east wall (39, 5)
    MapFrame overlayFrame = frame;
    overlayFrame.originX = frame.originX + 35 * 0.125;
    overlayFrame.originY = frame.originY + 5 * 0.125;
    overlay.setFrame(overlayFrame);
    const std::string path = dir.file("strip.map");
    std::string error;
    ASSERT_TRUE(saveMapFile(path, overlay, RosWriteMode::Scale, error)) << error;
    openOverlay(path);
    ASSERT_NE(state.align.overlay, nullptr);

    platform.action(c.action);
    platform.pump();
    EXPECT_EQ(state.align.overlay, nullptr);
    EXPECT_TRUE(state.mapChanged);
    EXPECT_EQ(state.map->extent(DIR_EAST), 54);
    EXPECT_EQ(state.map->extent(DIR_WEST), 0);
    EXPECT_NEAR(state.map->get(35, 5), c.freeUnderObstacle, 1e-6);
    EXPECT_NEAR(state.map->get(39, 5), c.wallUnderFree, 1e-6);
    EXPECT_NEAR(state.map->get(37, 8), c.between, 1e-6);
    EXPECT_EQ(state.map->get(50, 10), 0.0);  // the overlay's own cells beyond the map
    EXPECT_EQ(state.map->get(50, 20), 0.5);  // and unknown beside them, in the grown box
    EXPECT_EQ(state.map->frame().originX, frame.originX);

    platform.action(EditorAction::Undo);
    EXPECT_FALSE(state.history.canUndo());
    expectSameCells(*state.map, original);
    EXPECT_EQ(mapBox(*state.map).west, mapBox(original).west);
    EXPECT_EQ(mapBox(*state.map).east, mapBox(original).east);
    EXPECT_EQ(mapBox(*state.map).south, mapBox(original).south);
    EXPECT_EQ(mapBox(*state.map).north, mapBox(original).north);
    EXPECT_EQ(state.map->frame().resolution, 0.125);
    EXPECT_EQ(state.map->frame().originX, frame.originX);
    EXPECT_EQ(state.map->frame().originY, frame.originY);
    EXPECT_EQ(state.map->frame().source, "test");
    EXPECT_FALSE(state.mapChanged);
    platform.action(EditorAction::Redo);
    EXPECT_EQ(state.map->extent(DIR_EAST), 54);
    EXPECT_NEAR(state.map->get(35, 5), c.freeUnderObstacle, 1e-6);
  }
}

// Show Differences colours the current map's changes against the overlay, and the status bar
// names the change under the pointer with its area.
TEST_F(AlignWindow, ShowDifferencesPaintsTheChangesAndNamesTheOneUnderThePointer) {
  GridMap& map = loadRoom();
  GridMap before(100, 1, 0.5);
  before.copyFrom(map);
  // Since the overlay's run: a 4 x 4 crate put down, a 5 x 5 one taken away, and a strip of
  // the room the overlay never saw.
  for (int y = 22; y < 26; ++y)
    for (int x = 4; x < 8; ++x) map.set(1.0, x, y);
  for (int y = 3; y < 8; ++y)
    for (int x = 18; x < 23; ++x) before.set(1.0, x, y);
  for (int y = 1; y < 29; ++y)
    for (int x = 34; x < 39; ++x) before.set(0.5, x, y);
  repaintAll();
  const Colour plain = cellPixel(15, 25);
  openOverlay(writeMap(before, "before.yaml"));
  ASSERT_NE(state.align.overlay, nullptr);

  platform.action(EditorAction::ShowDifferences);
  platform.pump();
  ASSERT_NE(state.align.differences, nullptr);
  EXPECT_TRUE(reddish(cellPixel(5, 23)));
  EXPECT_TRUE(greenish(cellPixel(20, 5)));
  EXPECT_TRUE(bluish(cellPixel(36, 15)));
  EXPECT_EQ(cellPixel(15, 25), plain);  // unchanged cells keep the map's grey, untinted

  const Point crate = cellCentre(5, 23);
  platform.mouse({MouseEvent::Kind::Move, crate.x, crate.y, false});
  EXPECT_NE(platform.statusText().find("Under the pointer: new obstacle, 0.16 m\u00b2"), std::string::npos)
      << platform.statusText();
  const Point gone = cellCentre(21, 4);
  platform.mouse({MouseEvent::Kind::Move, gone.x, gone.y, false});
  EXPECT_NE(platform.statusText().find("Under the pointer: obstacle gone, 0.25 m\u00b2"), std::string::npos)
      << platform.statusText();
  const Point wall = cellCentre(12, 10);
  platform.mouse({MouseEvent::Kind::Move, wall.x, wall.y, false});
  EXPECT_EQ(platform.statusText().find("Under the pointer"), std::string::npos);
  EXPECT_NE(platform.statusText().find("Differences: 3 changes"), std::string::npos) << platform.statusText();

  // Shown again, the overlay's tint instead.
  platform.action(EditorAction::ShowDifferences);
  platform.pump();
  EXPECT_EQ(state.align.differences, nullptr);
  EXPECT_FALSE(reddish(cellPixel(5, 23)));
}

// The overlay's score and the differences follow every edit of the current map's cells, not only
// moves of the overlay: the overlay's run saw a crate the map lacks (shown gone, the score short
// of 1); painting the crate in with the box tool takes the green away and the score to 1, undo
// and redo take both back and forth, and a stroke of the point tool does what the box did.
TEST_F(AlignWindow, EditsUndoAndRedoOfTheMapTakeTheScoreAndDifferencesAgain) {
  loadRoom();
  GridMap overlay = copyInFrame(0.0, 0.0, 0.0);
  for (int y = 3; y < 7; ++y)
    for (int x = 18; x < 22; ++x) overlay.set(1.0, x, y);
  openOverlay(writeMap(overlay, "crate.yaml"));
  ASSERT_NE(state.align.overlay, nullptr);
  platform.action(EditorAction::ShowDifferences);
  platform.pump();
  ASSERT_NE(state.align.differences, nullptr);
  const double without = statusScore();
  EXPECT_GT(without, 0.5);
  EXPECT_LT(without, 0.95);
  EXPECT_TRUE(greenish(cellPixel(19, 4)));
  EXPECT_NE(platform.statusText().find("Differences: 1 changes"), std::string::npos) << platform.statusText();

  const auto expectCrateIn = [&](bool in, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_NE(state.align.differences, nullptr);
    EXPECT_EQ(state.map->get(19, 4), in ? 1.0 : 0.0);
    if (in) {
      EXPECT_DOUBLE_EQ(statusScore(), 1.0);
      EXPECT_FALSE(greenish(cellPixel(19, 4)));
      EXPECT_FALSE(greenish(cellPixel(21, 6)));
      EXPECT_NE(platform.statusText().find("Differences: 0 changes"), std::string::npos) << platform.statusText();
    } else {
      EXPECT_DOUBLE_EQ(statusScore(), without);
      EXPECT_TRUE(greenish(cellPixel(19, 4)));
      EXPECT_TRUE(greenish(cellPixel(21, 6)));
      EXPECT_NE(platform.statusText().find("Differences: 1 changes"), std::string::npos) << platform.statusText();
    }
  };
  paintBox(18, 3, 21, 6, 1.0);
  expectCrateIn(true, "box painted");
  platform.action(EditorAction::Undo);
  platform.pump();
  expectCrateIn(false, "undone");
  platform.action(EditorAction::Redo);
  platform.pump();
  expectCrateIn(true, "redone");
  platform.action(EditorAction::Undo);
  platform.pump();
  expectCrateIn(false, "undone again");

  // One stroke through the crate's 16 cells, row by row: one step, taken at the release.
  state.edit.valueToSet = 1.0;
  platform.action(EditorAction::SetPoint);
  platform.pump();
  const Point first = cellCentre(18, 3);
  platform.mouse({MouseEvent::Kind::LeftDown, first.x, first.y, true});
  for (int y = 3; y < 7; ++y)
    for (int x = 18; x < 22; ++x) {
      const Point p = cellCentre(x, y);
      platform.mouse({MouseEvent::Kind::Move, p.x, p.y, true});
    }
  const Point last = cellCentre(21, 6);
  platform.mouse({MouseEvent::Kind::LeftUp, last.x, last.y, false});
  platform.action(EditorAction::SetPoint);
  platform.pump();
  expectCrateIn(true, "stroke");

  // A new crate put down where the overlay saw free floor: red at once.
  paintBox(4, 22, 7, 25, 1.0);
  EXPECT_TRUE(reddish(cellPixel(5, 23)));
  EXPECT_NE(platform.statusText().find("Differences: 1 changes"), std::string::npos) << platform.statusText();
}

// A whole-map change that keeps the world (a crop) leaves the overlay in its world place, with
// the differences taken again; a flip mirrors the map, and the overlay goes, said in the status bar.
TEST_F(AlignWindow, AMapReplacedKeepsTheOverlayInTheWorldOrClearsIt) {
  loadRoom();
  openOverlay(writeMap(copyInFrame(0.3, 0.2, 0.1), "copy.yaml"));
  platform.action(EditorAction::ShowDifferences);
  const MapFrame placed = state.align.overlay->frame();
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1051, "5"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.action(EditorAction::PadMap);
  ASSERT_EQ(state.map->extent(DIR_WEST), -5);
  ASSERT_NE(state.align.overlay, nullptr);
  EXPECT_EQ(state.align.overlay->frame().originX, placed.originX);
  EXPECT_EQ(state.align.overlay->frame().yaw, placed.yaw);
  ASSERT_NE(state.align.differences, nullptr);
  EXPECT_EQ(state.align.differences->box.west, -5);

  platform.action(EditorAction::FlipHorizontal);
  EXPECT_EQ(state.align.overlay, nullptr);
  EXPECT_NE(platform.statusText().find("cleared the alignment overlay"), std::string::npos) << platform.statusText();
}

}  // namespace
}  // namespace vintrel

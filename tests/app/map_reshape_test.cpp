/*
 * Checks that crop, pad, quarter and half turns, flip and turn by an angle change the grid's
 * extent and frame yaw while every known cell keeps its world position. It also checks that undo
 * and redo restore each state along with the map-changed flag. Each test loads the same framed
 * room, queues any dialog and message box answers on the headless platform, fires the action, then
 * compares extents and world cells before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/EditorActions.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;

// Scripted dialog steps: SetField puts text into the control with the given id, and kOk presses
// control 1 to confirm.
Step type(int id, const std::string& text) { return {Step::Action::SetField, id, text}; }
const Step kOk{Step::Action::Press, 1, ""};

// A known cell at its world position, in metres.
struct WorldCell {
  double x, y, value;
};

class MapReshape : public DisplayFixture {
 protected:
  // A 40 x 30 map of 0.05 m cells at origin (-2, 3): unknown around a free room with three walls.
  void loadFramedMap() {
    // The whole grid starts at 0.5, which knownCells skips as unknown. The room fills columns
    // 4..29 and rows 5..19 with 0.0, and the three 1.0 cells lie on its edges; map.set takes the
    // value first.
    GridMap& map = loadMap(40, 30, 0.5);
    MapFrame frame;
    frame.resolution = 0.05;
    frame.originX = -2.0;
    frame.originY = 3.0;
    map.setFrame(frame);
    for (int y = 5; y < 20; ++y)
      for (int x = 4; x < 30; ++x) map.set(0.0, x, y);
    map.set(1.0, 4, 5);
    map.set(1.0, 29, 12);
    map.set(1.0, 10, 19);
    // The view is pointed at the map again after the frame change, then everything is repainted.
    state.view.setMap(state.map.get());
    repaintAll();
  }

  std::vector<WorldCell> knownCells() const {
    const GridMap& map = *state.map;
    std::vector<WorldCell> cells;
    // Walks the extent inclusively, so it still finds every cell after an action moves cells to
    // negative indices.
    for (int y = map.extent(DIR_SOUTH); y <= map.extent(DIR_NORTH); ++y)
      for (int x = map.extent(DIR_WEST); x <= map.extent(DIR_EAST); ++x)
        if (map.get(x, y) != 0.5) {
          double wx = 0.0, wy = 0.0;
          // The cell centre, scaled by 100, goes through the frame, and the result divided by 1000
          // gives the metres of WorldCell.
          map.frame().unitsToWorld((x + 0.5) * 100.0, (y + 0.5) * 100.0, wx, wy);
          cells.push_back({wx / 1000.0, wy / 1000.0, map.get(x, y)});
        }
    return cells;
  }

  // Order-free comparison: positions match within 1e-6 and values exactly, so cells that moved to
  // other indices still count as the same.
  static void expectSame(const std::vector<WorldCell>& a, const std::vector<WorldCell>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (const WorldCell& c : a) {
      bool found = false;
      for (const WorldCell& d : b)
        found = found || (std::fabs(c.x - d.x) < 1e-6 && std::fabs(c.y - d.y) < 1e-6 && c.value == d.value);
      EXPECT_TRUE(found) << c.value << " at " << c.x << ", " << c.y;
    }
  }

  // Same order as ActionCase::extentAfter, so index i of both can be compared in a loop.
  std::vector<double> extent() const {
    const GridMap& map = *state.map;
    return {double(map.extent(DIR_WEST)), double(map.extent(DIR_EAST)), double(map.extent(DIR_SOUTH)),
            double(map.extent(DIR_NORTH)), map.frame().yaw};
  }
};

struct ActionCase {
  const char* name;
  EditorAction action;
  std::vector<Step> dialog;
  std::vector<double> extentAfter;  // west, east, south, north, yaw
};

TEST_F(MapReshape, EachActionKeepsTheKnownCellsInTheWorldAndUndoesAndRedoes) {
  const double quarter = M_PI / 2;
  // Worked values: a crop margin of 2 around the room (columns 4..29, rows 5..19) gives 2..31 and
  // 3..21. A pad of 3 around 0..39 by 0..29 gives -3..42 and -3..32. The turns move the 40 columns
  // and 30 rows into negative ranges, and the yaw takes the sign opposite the turn.
  const std::vector<ActionCase> cases = {
      {"crop to known area", EditorAction::CropToKnownArea, {type(1050, "2"), kOk}, {2, 31, 3, 21, 0}},
      {"pad", EditorAction::PadMap, {type(1051, "3"), kOk}, {-3, 42, -3, 32, 0}},
      {"anticlockwise", EditorAction::TurnAnticlockwise, {}, {-30, -1, 0, 39, -quarter}},
      {"clockwise", EditorAction::TurnClockwise, {}, {0, 29, -40, -1, quarter}},
      {"half", EditorAction::TurnHalf, {}, {-40, -1, -30, -1, M_PI}},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    loadFramedMap();
    const std::vector<WorldCell> before = knownCells();
    const std::vector<double> extentBefore = extent();
    // Answers are queued before the action because the action opens its dialog and reads them
    // then.
    if (!c.dialog.empty()) platform.answerDialog(c.dialog);
    platform.action(c.action);
    const std::vector<double> extentAfter = extent();
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(extentAfter[i], c.extentAfter[i], 1e-12) << i;
    expectSame(knownCells(), before);
    EXPECT_TRUE(state.mapChanged);

    platform.action(EditorAction::Undo);
    // Exact equality: undo must restore the extent and yaw bit for bit, not just approximately.
    EXPECT_EQ(extent(), extentBefore);
    EXPECT_FALSE(state.mapChanged);
    expectSame(knownCells(), before);
    platform.action(EditorAction::Redo);
    EXPECT_EQ(extent(), extentAfter);
    EXPECT_TRUE(state.mapChanged);
    // Each case reloads the map, so the previous case's history is dropped and every case starts
    // with nothing to undo.
    state.history.clear();
  }
}

TEST_F(MapReshape, AFlipMirrorsTheMapAndUndoBringsItBack) {
  loadFramedMap();
  platform.action(EditorAction::FlipHorizontal);
  EXPECT_EQ(state.map->get(35, 5), 1.0);  // x mirrors to 39 - x within the extent 0..39
  EXPECT_EQ(state.map->get(4, 5), 0.5);  // from x 35, outside the room
  platform.action(EditorAction::Undo);
  EXPECT_EQ(state.map->get(4, 5), 1.0);
  EXPECT_EQ(state.map->get(35, 5), 0.5);
}

TEST_F(MapReshape, CropToViewKeepsTheCellsOfTheZoomWindow) {
  loadFramedMap();
  state.view.setBound(DIR_WEST, 8);
  state.view.setBound(DIR_EAST, 60);  // beyond the map: cut to its extent
  state.view.setBound(DIR_SOUTH, 6);
  state.view.setBound(DIR_NORTH, 12);
  platform.action(EditorAction::CropToView);
  // The west, south and north bounds are kept as set and the east bound is cut to 39; the yaw
  // stays 0.
  EXPECT_EQ(extent(), (std::vector<double>{8, 39, 6, 12, 0}));
  // The wall at row 12 sits on the north bound, so the cropped bounds are inclusive.
  EXPECT_EQ(state.map->get(29, 12), 1.0);
}

TEST_F(MapReshape, ATurnByAnAngleIsShownThenKeptOnlyWhenTheUserSaysSo) {
  loadFramedMap();
  const std::vector<double> extentBefore = extent();
  const std::vector<WorldCell> before = knownCells();
  platform.answerDialog({type(1052, "30"), kOk});
  // The message box answer is queued too; false declines the turn after it has been shown.
  platform.answerMessageBox(false);
  platform.action(EditorAction::TurnByAngle);
  EXPECT_EQ(lastMessage().text, "Keep the map turned by 30 degrees anticlockwise?");
  // Declining leaves the extent, the undo history and the changed flag as they were.
  EXPECT_EQ(extent(), extentBefore);
  EXPECT_FALSE(state.history.canUndo());
  EXPECT_FALSE(state.mapChanged);

  platform.answerDialog({type(1052, "30"), kOk});
  platform.answerMessageBox(true);
  platform.action(EditorAction::TurnByAngle);
  // 30 degrees anticlockwise gives a yaw of minus pi/6, the same sign as the anticlockwise quarter
  // turn.
  EXPECT_NEAR(state.map->frame().yaw, -M_PI / 6, 1e-12);
  EXPECT_TRUE(state.mapChanged);
  // Each wall of the turned map lies within half a cell diagonal of an old wall (nearest-cell
  // resampling: the new cell's centre lies in the old cell).
  int walls = 0;
  for (const WorldCell& c : knownCells()) {
    if (c.value != 1.0) continue;
    ++walls;
    bool near = false;
    for (const WorldCell& w : before)
      near = near || (w.value == 1.0 && std::hypot(w.x - c.x, w.y - c.y) <= 0.05 * std::sqrt(0.5) + 1e-9);
    EXPECT_TRUE(near) << c.x << ", " << c.y;
  }
  // Guards against passing with no walls checked at all.
  EXPECT_GT(walls, 0);
  platform.action(EditorAction::Undo);
  EXPECT_EQ(extent(), extentBefore);
}

TEST_F(MapReshape, RefusesWithoutAMapAndOutOfRangeNumbers) {
  // No map has been loaded yet at this point.
  platform.action(EditorAction::TurnAnticlockwise);
  EXPECT_EQ(lastMessage().text, "No Map Loaded. Load or create a map first.");
  EXPECT_EQ(lastMessage().caption, "Rotate 90\u00b0 Anticlockwise");
  loadFramedMap();
  const std::vector<double> extentBefore = extent();
  // 400 lies outside the accepted 1..359 range, so the turn is refused and the extent stays as it
  // was.
  platform.answerDialog({type(1052, "400"), kOk});
  platform.action(EditorAction::TurnByAngle);
  EXPECT_EQ(lastMessage().text, "Number must be between 1 and 359 inclusive");
  EXPECT_EQ(extent(), extentBefore);
}

}  // namespace
}  // namespace vintrel

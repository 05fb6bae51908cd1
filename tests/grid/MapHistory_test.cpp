#include <gtest/gtest.h>

#include "grid/GridMap.h"
#include "grid/MapHistory.h"

namespace vintrel {
namespace {

// Every cell of a box as a flat list, for cell-for-cell comparison.
std::vector<double> cellsOf(const GridMap& map, int west, int east, int south, int north) {
  std::vector<double> cells;
  for (int y = south; y <= north; ++y)
    for (int x = west; x <= east; ++x) cells.push_back(map.get(x, y));
  return cells;
}

TEST(MapHistory, UndoAndRedoGiveTheMapCellForCellBeforeAndAfterEachStep) {
  GridMap map(10, 1, 0.5);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y) map.set(0.0, x, y);
  MapHistory history;
  const auto before = cellsOf(map, -5, 25, -5, 25);

  history.begin(map);
  map.set(1.0, 3, 3);
  map.set(0.7, 3, 3);  // a cell written twice keeps its value from before the step
  map.set(0.2, -3, 22);  // outside the extent: a default cell
  ASSERT_TRUE(history.commit());
  const auto afterFirst = cellsOf(map, -5, 25, -5, 25);

  history.begin(map);
  map.drawLine(0, 0, 1900, 1900, 1.0, 100);
  ASSERT_TRUE(history.commit());
  const auto afterSecond = cellsOf(map, -5, 25, -5, 25);

  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(cellsOf(map, -5, 25, -5, 25), afterFirst);
  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(cellsOf(map, -5, 25, -5, 25), before);
  EXPECT_FALSE(history.undo(map));
  ASSERT_TRUE(history.redo(map));
  EXPECT_EQ(cellsOf(map, -5, 25, -5, 25), afterFirst);
  ASSERT_TRUE(history.redo(map));
  EXPECT_EQ(cellsOf(map, -5, 25, -5, 25), afterSecond);
  EXPECT_FALSE(history.redo(map));
}

TEST(MapHistory, StepsKeepOnlyChangedCellsAndAnEditAfterUndoDropsTheRedoSteps) {
  GridMap map(10, 1, 0.5);
  MapHistory history;
  history.begin(map);
  map.set(0.5, 1, 1);  // writes the value the cell already reads: no change
  EXPECT_FALSE(history.commit());
  EXPECT_EQ(history.stepCount(), 0u);

  history.begin(map);
  map.set(1.0, 1, 1);
  ASSERT_TRUE(history.commit());
  EXPECT_EQ(history.bytes(), MapHistory::stepBytes(1));
  history.begin(map);
  map.set(1.0, 2, 2);
  ASSERT_TRUE(history.commit());
  ASSERT_TRUE(history.undo(map));
  history.begin(map);
  map.set(0.0, 5, 5);
  ASSERT_TRUE(history.commit());
  EXPECT_FALSE(history.canRedo());
  EXPECT_EQ(history.stepCount(), 2u);
  EXPECT_EQ(map.get(2, 2), 0.5);
  EXPECT_EQ(map.get(5, 5), 0.0);
}

TEST(MapHistory, TheSavedStateFollowsUndoRedoAndIsLostWithTheStepsAfterIt) {
  GridMap map(10, 1, 0.5);
  MapHistory history;
  EXPECT_TRUE(history.atSaved());
  history.begin(map);
  map.set(1.0, 1, 1);
  history.commit();
  EXPECT_FALSE(history.atSaved());
  history.undo(map);
  EXPECT_TRUE(history.atSaved());
  history.redo(map);
  history.markSaved();
  history.undo(map);
  EXPECT_FALSE(history.atSaved());
  // A new edit from here drops the step that led to the saved state: it cannot come back.
  history.begin(map);
  map.set(0.0, 2, 2);
  history.commit();
  history.undo(map);
  EXPECT_FALSE(history.atSaved());
}

TEST(MapHistory, TheCapDropsTheOldestStepsButNeverTheNewest) {
  GridMap map(10, 1, 0.5);
  MapHistory history(MapHistory::stepBytes(4) * 2);
  for (int step = 0; step < 5; ++step) {
    history.begin(map);
    for (int x = 0; x < 4; ++x) map.set(0.1 * (step + 1), x, 0);
    history.commit();
  }
  EXPECT_EQ(history.stepCount(), 2u);
  EXPECT_LE(history.bytes(), history.capBytes());
  ASSERT_TRUE(history.undo(map));
  ASSERT_TRUE(history.undo(map));
  EXPECT_FALSE(history.undo(map));
  EXPECT_EQ(map.get(0, 0), 0.1 * 3);

  // One step larger than the cap stays, alone, so that it can be undone once.
  history.begin(map);
  for (int x = 0; x < 100; ++x) map.set(1.0, x, 1);
  history.commit();
  EXPECT_EQ(history.stepCount(), 1u);
  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(map.get(50, 1), 0.5);
  EXPECT_TRUE(history.redo(map));
  EXPECT_EQ(map.get(50, 1), 1.0);
}

TEST(MapHistory, ClearForgetsEverythingAndStopsListening) {
  GridMap map(10, 1, 0.5);
  MapHistory history;
  history.begin(map);
  map.set(1.0, 1, 1);
  history.clear();
  EXPECT_FALSE(history.recording());
  map.set(0.0, 2, 2);  // no longer recorded: no dangling listener
  EXPECT_FALSE(history.canUndo());
  EXPECT_FALSE(history.commit());
  EXPECT_TRUE(history.atSaved());
}

// A frame change is a step of its own between cell steps: it costs the same on any map and
// undoes in its turn.
TEST(MapHistory, FrameChangesAreLightStepsInTurnWithCellSteps) {
  GridMap small(10, 1, 0.5), large(100, 1, 0.5);
  for (int x = 0; x < 500; ++x) large.set(0.0, x, x);
  MapFrame moved;
  moved.resolution = 0.05;
  moved.originX = 3.0;
  moved.yaw = -0.5;
  moved.mode = RosReadMode::Raw;
  std::size_t frameBytes[2] = {0, 0};
  GridMap* maps[2] = {&small, &large};
  for (int i = 0; i < 2; ++i) {
    MapHistory history;
    ASSERT_TRUE(history.changeFrame(*maps[i], moved));
    frameBytes[i] = history.bytes();
    EXPECT_FALSE(history.changeFrame(*maps[i], moved));  // the same frame: no step
    EXPECT_EQ(history.stepCount(), 1u);
  }
  EXPECT_EQ(frameBytes[0], frameBytes[1]);
  EXPECT_LT(frameBytes[0], std::size_t{1024});

  GridMap map(10, 1, 0.5);
  MapHistory history;
  const MapFrame plain = map.frame();
  history.begin(map);
  map.set(1.0, 2, 2);
  ASSERT_TRUE(history.commit());
  ASSERT_TRUE(history.changeFrame(map, moved));
  history.begin(map);
  map.set(0.0, 2, 2);
  ASSERT_TRUE(history.commit());

  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(map.get(2, 2), 1.0);
  EXPECT_TRUE(map.frame().samePlaceAs(moved));
  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(map.get(2, 2), 1.0);
  EXPECT_TRUE(map.frame().samePlaceAs(plain));
  EXPECT_EQ(map.frame().mode, RosReadMode::Trinary);
  ASSERT_TRUE(history.redo(map));
  EXPECT_TRUE(map.frame().samePlaceAs(moved));
  EXPECT_EQ(map.frame().mode, RosReadMode::Raw);

  // A new frame after an undo drops the redo step, and the byte count follows.
  ASSERT_TRUE(history.undo(map));
  MapFrame other = moved;
  other.originY = -1.0;
  ASSERT_TRUE(history.changeFrame(map, other));
  EXPECT_FALSE(history.canRedo());
  EXPECT_EQ(history.stepCount(), 2u);
  EXPECT_EQ(history.bytes(), MapHistory::stepBytes(1) + frameBytes[0]);
}

// The saved state may be a frame: undoing the frame change makes the map unchanged again.
TEST(MapHistory, SavedStateFollowsFrameSteps) {
  GridMap map(10, 1, 0.5);
  MapHistory history;
  MapFrame moved;
  moved.originX = 1.0;
  ASSERT_TRUE(history.changeFrame(map, moved));
  EXPECT_FALSE(history.atSaved());
  ASSERT_TRUE(history.undo(map));
  EXPECT_TRUE(history.atSaved());
  ASSERT_TRUE(history.redo(map));
  history.markSaved();
  ASSERT_TRUE(history.undo(map));
  EXPECT_FALSE(history.atSaved());
}

// A whole-map step (a crop, a turn) swaps the map and its frame; cell steps before and after it
// still undo on the map they were made on, and the kept map counts against the cap.
TEST(MapHistory, AWholeMapStepBringsBackTheOldMapAndFrameBetweenCellSteps) {
  GridMap map(10, 1, 0.5);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y) map.set(0.0, x, y);
  MapHistory history;
  history.begin(map);
  map.set(1.0, 4, 4);
  ASSERT_TRUE(history.commit());
  const auto original = cellsOf(map, -2, 22, -2, 22);

  GridMap cropped(10, 1, 0.5);
  cropped.set(1.0, 100, 100);
  MapFrame turned;
  turned.yaw = 1.5;
  cropped.setFrame(turned);
  const std::size_t cellBytes = history.bytes();
  history.replaceWhole(map, std::move(cropped));
  EXPECT_EQ(map.get(100, 100), 1.0);
  EXPECT_EQ(map.frame().yaw, 1.5);
  EXPECT_GE(history.bytes(), cellBytes + static_cast<std::size_t>(map.heldBytes()) / 2);

  history.begin(map);
  map.set(0.3, 101, 100);
  ASSERT_TRUE(history.commit());

  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(map.get(101, 100), 0.5);
  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(cellsOf(map, -2, 22, -2, 22), original);
  EXPECT_EQ(map.frame().yaw, 0.0);
  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(map.get(4, 4), 0.0);
  ASSERT_TRUE(history.redo(map));
  ASSERT_TRUE(history.redo(map));
  EXPECT_EQ(map.get(100, 100), 1.0);
  EXPECT_EQ(map.frame().yaw, 1.5);
  ASSERT_TRUE(history.redo(map));
  EXPECT_EQ(map.get(101, 100), 0.3);
}

TEST(MapHistory, AWholeMapStepOverTheCapDropsTheOlderSteps) {
  GridMap map(100, 1, 0.5);
  map.set(0.0, 0, 0);
  MapHistory history(1024);
  history.begin(map);
  map.set(1.0, 1, 1);
  ASSERT_TRUE(history.commit());
  GridMap other(100, 1, 0.5);
  other.set(1.0, 0, 0);
  history.replaceWhole(map, std::move(other));  // one tile of 100 x 100 cells: far over 1 KiB
  EXPECT_EQ(history.stepCount(), 1u);
  ASSERT_TRUE(history.undo(map));
  EXPECT_EQ(map.get(1, 1), 1.0);
  EXPECT_FALSE(history.undo(map));
}

}  // namespace
}  // namespace vintrel

namespace vintrel {
namespace {

struct Box {
  int west, south, east, north;
  bool operator==(const Box&) const = default;
};
Box extentOf(const GridMap& map) {
  return {map.extent(DIR_WEST), map.extent(DIR_SOUTH), map.extent(DIR_EAST), map.extent(DIR_NORTH)};
}

// A stroke past the east edge of a 30-wide map widens it; undo gives the width back (the next
// save writes 30 columns again) and redo the wider map, whether the map owns declared bounds
// (a ROS image's size) or is as large as its written cells.
TEST(MapHistory, UndoAndRedoGiveTheMapItsSizeBack) {
  for (const bool declared : {false, true}) {
    GridMap map(10, 1, 0.5);
    for (int x = 0; x < 30; ++x)
      for (int y = 0; y < 20; ++y) map.set(0.0, x, y);
    if (declared) {
      MapFrame frame;
      frame.declaredBounds = true;
      map.setFrame(frame);
    }
    const Box before = extentOf(map);
    MapHistory history;
    history.markSaved();
    history.begin(map);
    map.set(1.0, 30, 5);
    map.set(1.0, 35, -3);
    ASSERT_TRUE(history.commit());
    const Box wider{0, -3, 35, 19};
    EXPECT_EQ(extentOf(map), wider);
    ASSERT_TRUE(history.undo(map));
    EXPECT_EQ(extentOf(map), before) << declared;
    EXPECT_TRUE(history.atSaved());
    EXPECT_EQ(map.get(30, 5), 0.5);
    ASSERT_TRUE(history.redo(map));
    EXPECT_EQ(extentOf(map), wider);
    EXPECT_EQ(map.get(35, -3), 1.0);
    // A step abandoned half-way leaves the size as it was too.
    history.begin(map);
    map.set(1.0, 50, 50);
    history.abandon();
    EXPECT_EQ(extentOf(map), wider);
  }
  // The first stroke on a blank map: undo makes it empty again.
  GridMap blank(10, 1, 0.5);
  MapHistory history;
  history.begin(blank);
  blank.set(1.0, 4, 4);
  ASSERT_TRUE(history.commit());
  ASSERT_TRUE(history.undo(blank));
  EXPECT_TRUE(blank.isEmpty());
}

}  // namespace
}  // namespace vintrel

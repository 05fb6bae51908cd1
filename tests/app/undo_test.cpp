/*
 * Tests that every kind of map edit made through the window can be undone and redone, and how the
 * history and the changed flag behave. The fixture snapshots a block of cells that includes two
 * cells around a 100 by 50 map, clicks and drags at cell pixels, and picks tools by command. Undo
 * and redo are expected to restore the snapshots exactly, and mapChanged is expected to be set
 * only when the map differs from its last loaded or saved state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Panels.h"
#include "grid/GridMap.h"
#include "grid/MapEditing.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

class Undo : public DisplayFixture {
 protected:
  // The range runs two cells past each edge of a 100 by 50 map, so a change outside the map would
  // also show up.
  std::vector<double> cells() {
    std::vector<double> all;
    for (int y = -2; y < 52; ++y)
      for (int x = -2; x < 102; ++x) all.push_back(state.map->get(x, y));
    return all;
  }
  Point pixelOfCell(int x, int y) {
    Rect r;
    state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom);
    // The point is one pixel inside the cell's top-left corner, so a press lands on that cell and
    // not on a neighbour.
    return {r.left + 1, r.top + 1};
  }
  void click(Point p) {
    press(p.x, p.y);
    release(p.x, p.y);
  }
  // The value is set before the tool command, so the tool uses it for its edit.
  void useTool(MapButton button, double value) {
    state.edit.valueToSet = value;
    platform.command(commandId(button));
  }
};

// Each kind of edit, made through the window, then undone and redone.
struct EditCase {
  const char* name;
  std::function<void()> edit;
};

TEST_F(Undo, EveryKindOfEditIsUndoneAndRedoneCellForCell) {
  const std::vector<EditCase> edits = {
      {"point stroke",
       [this] {
         useTool(MapButton::SetPoint, 1.0);
         const Point a = pixelOfCell(10, 10), b = pixelOfCell(11, 10), c = pixelOfCell(12, 11);
         press(a.x, a.y);
         drag(b.x, b.y);
         drag(c.x, c.y);
         release(c.x, c.y);
         platform.command(commandId(MapButton::SetPoint));  // the tool off again
       }},
      {"line",
       [this] {
         useTool(MapButton::SetLine, 1.0);
         const Point a = pixelOfCell(5, 5), b = pixelOfCell(60, 30);
         press(a.x, a.y);
         drag(a.x + 3, a.y);
         drag(b.x, b.y);
         release(b.x, b.y);
       }},
      {"box",
       [this] {
         useTool(MapButton::SetBox, 0.7);
         const Point a = pixelOfCell(20, 40), b = pixelOfCell(40, 20);
         press(a.x, a.y);
         drag(b.x, b.y);
         release(b.x, b.y);
       }},
      {"fill",
       [this] {
         useTool(MapButton::SetFill, 0.3);
         click(pixelOfCell(80, 5));
       }},
  };
  loadMap(100, 50, 0.0);
  // Column 70 is set to 1.0, so the fill started at (80, 5) stays east of it.
  for (int y = 0; y < 50; ++y) state.map->set(1.0, 70, y);  // a wall the fill stops at
  std::vector<std::vector<double>> states{cells()};
  for (const EditCase& e : edits) {
    e.edit();
    states.push_back(cells());
    // Each edit must change something, or its undo and redo checks would pass trivially.
    ASSERT_NE(states.back(), states[states.size() - 2]) << e.name << " changed nothing";
  }
  // Undo runs in reverse order, so after step k the cells must match the snapshot taken before
  // edit k.
  for (size_t k = edits.size(); k > 0; --k) {
    platform.action(EditorAction::Undo);
    EXPECT_EQ(cells(), states[k - 1]) << "undo of " << edits[k - 1].name;
  }
  // Undoing every edit gives back the map as loaded, so it no longer counts as changed.
  EXPECT_FALSE(state.mapChanged);
  for (size_t k = 1; k <= edits.size(); ++k) {
    platform.action(EditorAction::Redo);
    EXPECT_EQ(cells(), states[k]) << "redo of " << edits[k - 1].name;
  }
  EXPECT_TRUE(state.mapChanged);
}

TEST_F(Undo, AverageMapsIsOneStep) {
  testing::TempDir dir;
  GridMap other(100, 1, 0.5);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 50; ++y) other.set(1.0, x, y);
  ASSERT_TRUE(other.saveCompact(dir.file("other.map")));
  loadMap(100, 50, 0.0);
  const auto before = cells();
  platform.answerFileDialog(dir.file("other.map"));
  platform.command(commandId(MapButton::AverageMaps));
  // Averaging the all-zero map with the all-one map gives 0.5.
  ASSERT_EQ(state.map->get(10, 10), 0.5);
  const auto averaged = cells();
  // One undo must restore every averaged cell.
  platform.action(EditorAction::Undo);
  EXPECT_EQ(cells(), before);
  platform.action(EditorAction::Redo);
  EXPECT_EQ(cells(), averaged);
}

TEST_F(Undo, ExitAsksOnlyWhenTheMapDiffersFromItsSavedState) {
  testing::TempDir dir;
  loadMap(100, 50, 0.0);
  useTool(MapButton::SetFill, 1.0);
  click(pixelOfCell(3, 3));
  ASSERT_TRUE(state.mapChanged);
  platform.action(EditorAction::Undo);
  EXPECT_FALSE(state.mapChanged);  // back to the map as loaded: Exit does not ask
  platform.action(EditorAction::Redo);
  EXPECT_TRUE(state.mapChanged);

  platform.answerFileDialog(dir.file("saved.map"));
  platform.command(commandId(MapButton::SaveMap));
  ASSERT_FALSE(state.mapChanged);
  // After a save, the saved file is the reference, so undoing makes the map differ from it.
  platform.action(EditorAction::Undo);
  EXPECT_TRUE(state.mapChanged);  // now it differs from the saved file
  platform.action(EditorAction::Redo);
  EXPECT_FALSE(state.mapChanged);
}

TEST_F(Undo, NewAndLoadedMapsStartANewHistory) {
  testing::TempDir dir;
  GridMap saved(100, 1, 0.5);
  saved.set(0.0, 0, 0);
  saved.set(0.0, 9, 9);
  ASSERT_TRUE(saved.saveCompact(dir.file("small.map")));
  loadMap(100, 50, 0.0);
  useTool(MapButton::SetFill, 1.0);
  click(pixelOfCell(3, 3));
  // The message box about unsaved changes is answered to discard them, so the load goes ahead.
  platform.answerMessageBox(true);  // discard the changes
  platform.answerFileDialog(dir.file("small.map"));
  platform.command(commandId(MapButton::LoadMap));
  ASSERT_TRUE(state.mapLoaded);
  EXPECT_FALSE(state.history.canUndo());
  // With a fresh history, Undo does nothing: cell (0, 0) keeps the loaded 0.0 and the map stays
  // unchanged.
  platform.action(EditorAction::Undo);
  EXPECT_EQ(state.map->get(0, 0), 0.0);
  EXPECT_FALSE(state.mapChanged);
}

}  // namespace
}  // namespace vintrel

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/EditorActions.h"
#include "app/PanelButtons.h"
#include "app/modes/ModeMessages.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/GridMemory.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

// The window with files that are read only in part, and commands that run out of memory.
class BadInputWindow : public DisplayFixture {
 protected:
  void load(int command, const std::string& path) {
    platform.answerFileDialog(path);
    platform.command(command);
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> all;
    for (const auto& m : platform.messages()) all.push_back(m.caption);
    return all;
  }
  Point pixelOfCell(int x, int y) {
    Rect r;
    state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom);
    return {r.left + 1, r.top + 1};
  }
  testing::TempDir files;
};

// A file whose reading stops before its end still loads what was read, as before, and the user
// is told where the reading stopped; a whole file gives no notice.
TEST_F(BadInputWindow, EveryReaderWarnsAfterAReadingThatStoppedEarly) {
  struct Case {
    const char* name;
    const char* text;
    int mode;     // the button that enters the load's panel (0: Map mode)
    int command;  // the load
    const char* words;
  };
  const std::vector<Case> cases = {
      {"points.txt", "0 0 1\n1 0 0\n2 0 oops\n", 0, commandId(MapButton::LoadMap),
       "stopped after 2 points"},
      {"cut.run", "0 0 0\n100 100 10\n7", commandId(MapButton::ToRunMode),
       commandId(RunButton::LoadRobotRun), "stopped after 2 records"},
      {"cut.pat", "0 0 100 0 100 0 200 x", commandId(MapButton::ToPathMode),
       commandId(PathButton::LoadPath), "stopped after 1 groups of four numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode != 0) platform.command(c.mode);
    if (c.command == commandId(MapButton::LoadMap)) platform.answerMessageBox(true);  // the point-list question
    const std::size_t shown = platform.messages().size();
    load(c.command, files.write(c.name, c.text));
    ASSERT_GT(platform.messages().size(), shown);
    EXPECT_EQ(lastMessage().caption, kReadWarningCaption);
    EXPECT_NE(lastMessage().text.find(c.words), std::string::npos) << lastMessage().text;
    EXPECT_NE(lastMessage().text.find(files.file(c.name)), std::string::npos);
    // Back to Map mode for the next case.
    if (c.mode == commandId(MapButton::ToRunMode)) platform.command(commandId(RunButton::ToMapMode));
    if (c.mode == commandId(MapButton::ToPathMode)) platform.command(commandId(PathButton::ToMapMode));
  }
  EXPECT_EQ(state.map->get(0, 0), 1.0);
  EXPECT_EQ(state.runs.runCount, 1);
  EXPECT_EQ(state.path.pathSegments.getCount(), 1);

  // Whole files say nothing.
  platform.command(commandId(MapButton::ToRunMode));
  const std::size_t shown = platform.messages().size();
  load(commandId(RunButton::LoadRobotRun), files.write("whole.run", "0 0 0\n100 100 10\n"));
  EXPECT_EQ(platform.messages().size(), shown);
}

// Goals read in part are planned as before, after the notice.
TEST_F(BadInputWindow, GoalFileReadInPartWarnsBeforeTheResult) {
  loadMap(20, 10);
  platform.command(commandId(MapButton::ToPathMode));
  load(commandId(PathButton::LoadGoals), files.write("g.gol", "50 50 950 50\n50 850 x"));
  const std::vector<std::string> seen = captions();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], kReadWarningCaption);
  EXPECT_EQ(seen.back(), "Result");
  EXPECT_EQ(state.path.goalPairs.getCount(), 1);
}

// Out of memory in the middle of an edit: the command stops, the map is as it was before it
// (cell for cell, unsaved edits kept), the history goes on, and the program lives.
TEST_F(BadInputWindow, AnEditThatRunsOutOfMemoryLeavesTheMapAsItWas) {
  GridMap& map = loadMap(64, 64, 0.0);
  state.edit.valueToSet = 0.7;
  platform.command(commandId(MapButton::SetPoint));
  const Point p = pixelOfCell(3, 3);
  press(p.x, p.y);
  release(p.x, p.y);
  platform.command(commandId(MapButton::SetPoint));
  ASSERT_EQ(map.get(3, 3), 0.7);
  ASSERT_TRUE(state.mapChanged);

  // A line from inside the map to far beyond it needs new tiles; memory runs out on the way.
  state.view.setBound(DIR_WEST, -100);
  state.view.setBound(DIR_EAST, 2000);
  state.view.setBound(DIR_SOUTH, -100);
  state.view.setBound(DIR_NORTH, 2000);
  std::vector<double> before;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) before.push_back(map.get(x, y));
  {
    const ScopedGridMemoryLimit limit(GridMemory::held() + 4096);
    state.edit.valueToSet = 1.0;
    platform.command(commandId(MapButton::SetLine));
    const Point a = pixelOfCell(10, 10), b = pixelOfCell(1900, 1900);
    press(a.x, a.y);
    drag(a.x + 3, a.y);
    drag(b.x, b.y);
    release(b.x, b.y);
  }
  EXPECT_EQ(lastMessage().text, kOutOfMemoryText);
  EXPECT_FALSE(state.history.recording());
  std::vector<double> after;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) after.push_back(map.get(x, y));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(state.mapChanged);
  // The point edit before is still the newest step.
  platform.action(EditorAction::Undo);
  EXPECT_EQ(map.get(3, 3), 0.0);
}

// Load Map of a file too large for the memory left: the window keeps its map, its unsaved edits
// and its history.
TEST_F(BadInputWindow, LoadMapThatRunsOutOfMemoryKeepsTheCurrentMap) {
  GridMap& map = loadMap(16, 16, 0.0);
  state.history.begin(map);
  map.set(0.9, 5, 5);
  state.history.commit();
  state.mapChanged = true;
  const std::string path = files.file("big.map");
  {
    GridMap big(100, 1, 0.5);
    for (int x = 0; x < 1000; ++x)
      for (int y = 0; y < 1000; ++y) big.set(0.25, x, y);
    ASSERT_TRUE(big.saveCompact(path));
  }
  {
    const ScopedGridMemoryLimit limit(GridMemory::held() + (1 << 20));
    platform.answerMessageBox(true);  // discard the current map
    load(commandId(MapButton::LoadMap), path);
  }
  EXPECT_EQ(lastMessage().text, kOutOfMemoryText);
  ASSERT_EQ(state.map.get(), &map);
  EXPECT_EQ(state.view.map(), &map);
  EXPECT_TRUE(state.mapLoaded);
  EXPECT_TRUE(state.mapChanged);
  EXPECT_EQ(map.get(5, 5), 0.9);
  platform.action(EditorAction::Undo);
  EXPECT_EQ(map.get(5, 5), 0.0);
  // With the memory back, the same file loads.
  platform.answerMessageBox(true);
  load(commandId(MapButton::LoadMap), path);
  EXPECT_TRUE(state.mapLoaded);
  EXPECT_EQ(state.map->get(999, 999), 0.25);
}

}  // namespace
}  // namespace vintrel

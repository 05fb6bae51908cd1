/*
 * Tests the run commands: loading run files into numbered slots, the counters and view bounds each
 * load updates, Reset, Show Final, Animate without runs, and the speed and tail dialogs. Each test
 * drives the headless platform through RunFixture's helpers and then checks `state` and the
 * platform's logs of dialogs, messages and invalidations. A load first checks the slot limit, then
 * opens the file dialog, reads the file, and repaints the map area with erasing.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "grid/Directions.h"

namespace vintrel {
namespace {

using RunCommands = RunFixture;

// A straight run east along y = 0 from x = 0, count timesteps.
std::vector<RunCell> straightRun(int count) {
  // Timestep t is at cell (t, 0), so a run of n timesteps spans x = 0 to n - 1 and its longest run
  // is n.
  std::vector<RunCell> cells;
  for (int t = 0; t < count; ++t) cells.push_back({t, 0});
  return cells;
}

// One load shows a single open dialog for a file that must exist, fills slot 0 and makes the
// loaded path the current file name.
TEST_F(RunCommands, LoadAsksForARunFileAndTakesTheNextSlot) {
  loadRun(writeRun("a.run", straightRun(3)));
  ASSERT_EQ(platform.fileDialogs().size(), 1u);
  const HeadlessPlatform::FileDialogRecord& dialog = platform.fileDialogs().back();
  EXPECT_FALSE(dialog.save);
  ASSERT_EQ(dialog.dialogOptions.filters.size(), 2u);
  EXPECT_EQ(dialog.dialogOptions.filters[0].name, "RobotRun File - *.run");
  EXPECT_EQ(dialog.dialogOptions.filters[0].pattern, "*.run");
  EXPECT_EQ(dialog.dialogOptions.filters[1].name, "All");
  EXPECT_EQ(dialog.dialogOptions.filters[1].pattern, "*.*");
  EXPECT_EQ(dialog.dialogOptions.selectedFilter, 1);
  EXPECT_EQ(dialog.dialogOptions.defaultExtension, "run");
  EXPECT_TRUE(dialog.dialogOptions.mustExist);
  EXPECT_EQ(state.runs.runCount, 1);
  ASSERT_NE(state.runs.robotRuns[0], nullptr);
  // The run reports the timestep at which it stood on a cell: straightRun puts timestep 2 at (2,
  // 0).
  EXPECT_EQ(state.runs.robotRuns[0]->get(2, 0), 2);
  EXPECT_EQ(state.fileName, files.file("a.run"));
  EXPECT_TRUE(platform.messages().empty());
}

// shownTo follows the longest run after each load, and a load resets shownFrom to 0 even if it was
// moved.
TEST_F(RunCommands, LongestRunAndShownToAfterTwoLoads) {
  loadRun(writeRun("a.run", straightRun(100)));
  EXPECT_EQ(state.runs.longestRun, 100);
  EXPECT_EQ(state.runs.shownTo, 100);
  state.runs.shownFrom = 7;
  loadRun(writeRun("b.run", straightRun(101)));
  EXPECT_EQ(state.runs.runCount, 2);
  EXPECT_EQ(state.runs.longestRun, 101);
  EXPECT_EQ(state.runs.shownTo, 101);
  EXPECT_EQ(state.runs.shownFrom, 0);
  loadRun(writeRun("c.run", straightRun(10)));  // a shorter run keeps the longest
  EXPECT_EQ(state.runs.longestRun, 101);
  EXPECT_EQ(state.runs.shownTo, 101);
}

// A cancelled dialog leaves no slot taken and no message; a path that exists but cannot be read as
// a file gives the error box.
TEST_F(RunCommands, CancelledOrUnreadableLoadChangesNothing) {
  platform.answerFileDialog(std::nullopt);
  platform.command(RUN_LOAD);
  EXPECT_EQ(state.runs.runCount, 0);
  EXPECT_TRUE(platform.messages().empty());

  std::filesystem::create_directory(files.file("folder.run"));
  loadRun(files.file("folder.run"));  // it exists, but it is no file
  EXPECT_EQ(state.runs.runCount, 0);
  EXPECT_EQ(lastMessage().text, "Unable to open file");
  EXPECT_EQ(lastMessage().caption, "Error");
}

// An empty file still counts as a run, but it adds no timesteps, so longestRun stays 0.
TEST_F(RunCommands, AnEmptyFileStillTakesASlot) {
  loadRun(files.write("empty.run", ""));
  EXPECT_EQ(state.runs.runCount, 1);
  EXPECT_EQ(state.runs.longestRun, 0);
  EXPECT_TRUE(platform.messages().empty());
}

// MAX_ROBOT_RUNS loads of the same file fill every slot, as the assertion of 25 shows; the next
// load is refused before any dialog, so the longer file changes neither the count nor longestRun.
TEST_F(RunCommands, TheTwentySixthRunIsRefused) {
  const std::string path = writeRun("a.run", straightRun(4));
  for (int i = 0; i < MAX_ROBOT_RUNS; ++i) loadRun(path);
  ASSERT_EQ(state.runs.runCount, 25);
  const size_t dialogsBefore = platform.fileDialogs().size();
  loadRun(writeRun("b.run", straightRun(40)));
  EXPECT_EQ(state.runs.runCount, 25);
  EXPECT_EQ(state.runs.longestRun, 4);
  EXPECT_EQ(platform.fileDialogs().size(), dialogsBefore) << "refused before the file dialog";
  EXPECT_EQ(lastMessage().text, "Maximum number of robot runs reached");
  EXPECT_EQ(lastMessage().caption, "Error");
  EXPECT_EQ(lastMessage().buttons, MessageButtons::Ok);
}

// With no map the view bounds are the box of the run cells: x from -3 to 5 and y from -4 to 7. The
// second run only reaches x = 12, so just the east bound grows.
TEST_F(RunCommands, WithoutAMapTheViewIsExactlyTheRunsBox) {
  loadRun(writeRun("a.run", {{-3, 2}, {5, 7}, {1, -4}}));
  EXPECT_EQ(state.view.getBound(DIR_WEST), -3);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 5);
  EXPECT_EQ(state.view.getBound(DIR_SOUTH), -4);
  EXPECT_EQ(state.view.getBound(DIR_NORTH), 7);
  loadRun(writeRun("b.run", {{2, 3}, {12, 3}}));  // the box of every run since the reset
  EXPECT_EQ(state.view.getBound(DIR_WEST), -3);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 12);
  EXPECT_EQ(state.view.getBound(DIR_SOUTH), -4);
  EXPECT_EQ(state.view.getBound(DIR_NORTH), 7);
  EXPECT_GT(state.view.scale(), 0);
}

// The 100 by 50 map gives bounds 0 to 99 and 0 to 49; a run inside them changes nothing, while
// cells at x = 120 and y = -6 push only the east and south bounds out.
TEST_F(RunCommands, OverAMapTheViewOnlyWidens) {
  loadMap(100, 50, 0.0);
  loadRun(writeRun("inside.run", {{10, 10}, {20, 30}}));
  EXPECT_EQ(state.view.getBound(DIR_WEST), 0);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 99);
  EXPECT_EQ(state.view.getBound(DIR_SOUTH), 0);
  EXPECT_EQ(state.view.getBound(DIR_NORTH), 49);
  loadRun(writeRun("beyond.run", {{120, 20}, {30, -6}}));
  EXPECT_EQ(state.view.getBound(DIR_WEST), 0);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 120);
  EXPECT_EQ(state.view.getBound(DIR_SOUTH), -6);
  EXPECT_EQ(state.view.getBound(DIR_NORTH), 49);
}

// The last invalidation after a load covers the whole map area and erases it first.
TEST_F(RunCommands, LoadRepaintsTheMapAreaWithErasing) {
  platform.clearLogs();
  loadRun(writeRun("a.run", straightRun(3)));
  const auto records = platform.invalidations();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().rect, state.mapRect);
  EXPECT_TRUE(records.back().erase);
}

// Two loads give longestRun 30 and a nonzero box, and the scripted dialogs set a run colour and a
// tail length of 5, so Reset can be shown to zero some values and keep others.
TEST_F(RunCommands, ResetKeepsColoursAndShownToAndZeroesTheRest) {
  loadRun(writeRun("a.run", straightRun(30)));
  loadRun(writeRun("b.run", {{-5, -5}, {3, 3}}));
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1036, "2"},
                         {HeadlessPlatform::DialogStep::Action::SetField, 1037, "10"},
                         {HeadlessPlatform::DialogStep::Action::SetField, 1038, "20"},
                         {HeadlessPlatform::DialogStep::Action::SetField, 1039, "30"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.command(RUN_SET_COLOUR);
  ASSERT_EQ(state.colours.runColours[1], (Colour{10, 20, 30}));
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1034, "5"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.command(RUN_TAIL_LENGTH);
  ASSERT_EQ(state.runs.tailLength, 5);
  state.runs.shownFrom = 3;

  platform.clearLogs();
  platform.command(RUN_RESET);
  EXPECT_EQ(state.runs.runCount, 0);
  for (const auto& run : state.runs.robotRuns) EXPECT_EQ(run, nullptr);
  // Reset zeroes the bounds array instead of leaving the old box.
  EXPECT_EQ(state.runs.runBounds, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(state.runs.longestRun, 0);
  EXPECT_EQ(state.runs.shownFrom, 0);
  EXPECT_EQ(state.runs.tailLength, 0);
  EXPECT_EQ(state.runs.shownTo, 30) << "shownTo keeps its value";
  EXPECT_EQ(state.colours.runColours[1], (Colour{10, 20, 30}));
  EXPECT_EQ(state.colours.runColours[1], (Colour{10, 20, 30}));
  // Reset repaints exactly once, with erasing.
  ASSERT_EQ(platform.invalidations().size(), 1u);
  EXPECT_TRUE(platform.invalidations()[0].erase);

  // The bounds start again: a new load gives exactly its own box.
  loadRun(writeRun("c.run", {{40, 41}, {42, 43}}));
  // For cells (40, 41) and (42, 43) the array holds 42, 43, 40, 41: the largest x and y, then the
  // smallest x and y.
  EXPECT_EQ(state.runs.runBounds, (std::array<int, 4>{42, 43, 40, 41}));
}

// With no runs loaded Reset returns early: the tail length stays 4 and nothing is repainted.
TEST_F(RunCommands, ResetWithoutRunsDoesNothing) {
  state.runs.tailLength = 4;
  platform.clearLogs();
  platform.command(RUN_RESET);
  EXPECT_EQ(state.runs.tailLength, 4);
  EXPECT_TRUE(platform.invalidations().empty());
}

// Both commands stop at the error box when no run is loaded: no repaint happens, no animation
// thread starts, and the Animate button keeps its caption.
TEST_F(RunCommands, ShowFinalAndAnimateNeedRuns) {
  for (int id : {RUN_SHOW_FINAL, RUN_ANIMATE}) {
    platform.clearLogs();
    platform.command(id);
    EXPECT_EQ(lastMessage().text, "No Robot Runs Loaded") << id;
    EXPECT_EQ(lastMessage().caption, "Error") << id;
    EXPECT_TRUE(platform.invalidations().empty()) << id;
  }
  EXPECT_FALSE(state.runs.runAnimating);
  EXPECT_FALSE(state.runs.runThread.joinable());
  EXPECT_EQ(runButton(RUN_BUTTON_ANIMATE).caption, "Animate");
  EXPECT_EQ(visibleRunButtons(), 11);
}

// Show Final widens the shown range to 0 through longestRun and repaints once without erasing,
// drawing over what is already there.
TEST_F(RunCommands, ShowFinalShowsEveryTimestepWithoutErasing) {
  loadRun(writeRun("a.run", straightRun(12)));
  state.runs.shownFrom = 5;
  state.runs.shownTo = 6;
  platform.clearLogs();
  platform.command(RUN_SHOW_FINAL);
  EXPECT_EQ(state.runs.shownFrom, 0);
  EXPECT_EQ(state.runs.shownTo, 12);
  ASSERT_EQ(platform.invalidations().size(), 1u);
  EXPECT_EQ(platform.invalidations()[0].rect, state.mapRect);
  EXPECT_FALSE(platform.invalidations()[0].erase);
}

// Both dialogs only store their value, so nothing is invalidated.
TEST_F(RunCommands, SpeedAndTailDialogsStoreWithoutRepainting) {
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1029, "3"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.clearLogs();
  platform.command(RUN_TIMESTEPS);
  EXPECT_EQ(state.runs.timestepsPerSecond, 3);
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1034, "7"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.command(RUN_TAIL_LENGTH);
  EXPECT_EQ(state.runs.tailLength, 7);
  EXPECT_TRUE(platform.invalidations().empty());
}

}  // namespace
}  // namespace vintrel

/*
 * Drives the main window in Path mode on the headless platform through commands, mouse clicks and
 * canned dialog answers, then checks planner state, message boxes, saved files and painted pixels.
 * The PathMode fixture loads a map from text rows, switches to Path mode and repaints. at() turns
 * a cell into a LeftDown event at its centre pixel, so clicks and pixel checks use cell indices.
 * Canned answers from answerFileDialog, answerMessageBox and answerDialog are queued before the
 * command that opens the dialog. Animated tests start the planner thread through animateBetween
 * and pump paints until its done event is set, and a standalone test checks the pacing function.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planning/PlanningMaps.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"
#include "app/AppState.h"
#include "app/HeadlessPlatform.h"
#include "app/MainWindow.h"
#include "app/MouseEvent.h"
#include "app/Panels.h"
#include "app/modes/PathMode.h"
#include "planning/GoalPlanner.h"
#include "planning/PathEvaluation.h"
#include "planning/PathPlanner.h"
#include "planning/PlannedPath.h"

namespace vintrel {
namespace {

constexpr int ID_LOAD_PATH = 0, ID_SAVE_PATH = 1, ID_CREATE_PATH = 2, ID_CREATE_ANIM = 3;
constexpr int ID_LOAD_GOALS = 5, ID_SAVE_GOALS = 6, ID_RESET_PATH = 7, ID_LENGTH = 8;
// ID_TO_PATH_MODE switches the window into Path mode; useMap sends it only when the mode is not
// already MODE_PATH.
constexpr int ID_VALIDITY = 9, ID_KEEP_OFF = 10, ID_TO_PATH_MODE = 50;

// kRed is expected for stored paths and for both ends of an animated path, and kGreen for the
// found path of an animation at the default scale.
const Colour kRed{255, 0, 0};
const Colour kGreen{50, 200, 50};

// The main window on the headless platform, in Path mode, with a map drawn as text.
class PathMode : public WindowFixture {
 protected:
  void SetUp() override {
    open();
    platform.pump();
    // The animated planner steps without pause here: no test waits on the clock.
    state.path.animStepsPerSecond = 0;
  }
  // Destroying the window also stops an animation thread that a test leaves running, as
  // ClosingTheWindowStopsARunningAnimation checks.
  void TearDown() override { platform.destroyWindow(); }

  // The view is pointed at the new map, and a full repaint is pumped, so that cellRect and pixel
  // reads reflect this map.
  void useMap(const std::vector<std::string>& rows) {
    state.map = testing::mapFromRows(rows);
    state.view.setMap(state.map.get());
    state.mapLoaded = true;
    if (state.mode != MODE_PATH) platform.command(ID_TO_PATH_MODE);
    platform.invalidateAll(true);
    platform.pump();
  }

  // The centre pixel of a cell.
  MouseEvent at(int x, int y) {
    // A cell outside the view makes cellRect fail, which is recorded as a test failure. The
    // midpoint of the cell's rectangle keeps the click inside the cell whatever its size in
    // pixels.
    int left = 0, top = 0, right = 0, bottom = 0;
    EXPECT_TRUE(state.view.cellRect(x, y, left, top, right, bottom));
    return {MouseEvent::Kind::LeftDown, (left + right) / 2, (top + bottom) / 2, true};
  }
  void click(int x, int y) { platform.mouse(at(x, y)); }
  Colour pixelOf(int x, int y) {
    const MouseEvent e = at(x, y);
    return platform.canvas().pixel(e.x, e.y);
  }

  std::string file(const std::string& name) { return folder.file(name); }
  void write(const std::string& name, const std::string& text) { folder.write(name, text); }
  std::string read(const std::string& name) { return testing::TempDir::read(file(name)); }
  // position indexes pathPanel, which holds the button handles in panel order.
  bool pathButtonVisible(int position) { return platform.button(state.pathPanel.at(std::size_t(position))).visible; }
  int visiblePathButtons() {
    int n = 0;
    // visible adds as 0 or 1, so the sum is the number of shown panel buttons.
    for (int handle : state.pathPanel) n += platform.button(handle).visible;
    return n;
  }

  // Runs the animated planner between two cells and waits for its thread to finish its work.
  void animateBetween(int ax, int ay, int bx, int by) {
    // The command must select the AnimPath tool, and the second click must start the thread.
    // Otherwise the loop below would wait on an event that is never set.
    platform.command(ID_CREATE_ANIM);
    ASSERT_EQ(state.tool, Tool::AnimPath);
    click(ax, ay);
    click(bx, by);
    ASSERT_TRUE(state.path.animating);
    // Paints run alongside the planner steps, as the message loop would deliver them.
    while (!state.path.doneEvent->isSet()) platform.pump();
    // Once the event is set this wait returns at once, and the last pump paints the final search
    // state.
    state.path.doneEvent->wait();
    platform.pump();
  }

  // Scratch folder for the .pat and .gol files that the tests write and read through file(),
  // write() and read().
  testing::TempDir folder;
};

// A 20 by 10 map with a wall of four cells in column 9, rows 3 to 6, so a path along row 5 has to
// go round it.
const std::vector<std::string> kRoom = {
    "....................",
    "....................",
    "....................",
    ".........#..........",
    ".........#..........",
    ".........#..........",
    ".........#..........",
    "....................",
    "....................",
    "....................",
};

// The pair stores the second click first. Cell (18,5) becomes (1800,500) and cell (1,5) becomes
// (100,500), so coordinates here are 100 times the cell index. The segments then run from x1 1800
// to x2 100.
TEST_F(PathMode, TwoClicksPlanFromSecondToFirstAndDrawRed) {
  useMap(kRoom);
  platform.command(ID_CREATE_PATH);
  EXPECT_EQ(state.tool, Tool::Path);
  click(1, 5);
  click(18, 5);
  EXPECT_EQ(state.tool, Tool::None);
  ASSERT_EQ(state.path.goalPairs.getCount(), 1);
  const Segment pair = state.path.goalPairs.head()->payload;
  EXPECT_EQ(pair.x1, 1800);
  EXPECT_EQ(pair.y1, 500);
  EXPECT_EQ(pair.x2, 100);
  EXPECT_EQ(pair.y2, 500);
  // Segments join consecutive planner points, so there is one fewer segment than the planner's
  // count.
  ASSERT_EQ(state.path.pathSegments.getCount(), state.path.goalPlanner->getCount() - 1);
  EXPECT_GE(state.path.pathSegments.getCount(), 2);  // around the wall
  EXPECT_EQ(countInvalidSegments(*state.map, state.path.pathSegments), 0);
  EXPECT_EQ(state.path.pathSegments.head()->payload.x1, 1800);
  EXPECT_EQ(state.path.pathSegments.tail()->payload.x2, 100);
  // This pump paints the stored path: both end cells are red, and cell (1,0), off the path, is
  // not.
  platform.pump();
  EXPECT_EQ(pixelOf(18, 5), kRed);
  EXPECT_EQ(pixelOf(1, 5), kRed);
  EXPECT_NE(pixelOf(1, 0), kRed);
}

// Two presses turn the tool off. Turning it off after one click forgets that click, so clickCount
// is back to 0, and the pair comes from (2,2) and (15,2), with x2 = 200 from the first of them.
TEST_F(PathMode, CreatePathButtonTogglesAndDropsAFirstClick) {
  useMap(kRoom);
  platform.command(ID_CREATE_PATH);
  platform.command(ID_CREATE_PATH);
  EXPECT_EQ(state.tool, Tool::None);
  platform.command(ID_CREATE_PATH);
  click(1, 1);
  platform.command(ID_CREATE_PATH);
  platform.command(ID_CREATE_PATH);
  EXPECT_EQ(state.clickCount, 0);
  click(2, 2);
  EXPECT_EQ(state.path.goalPairs.getCount(), 0);
  click(15, 2);
  EXPECT_EQ(state.path.goalPairs.getCount(), 1);
  EXPECT_EQ(state.path.goalPairs.head()->payload.x2, 200);
}

// Without a map every planning command shows the same error. With a map but nothing planned, each
// command has its own text, and the captions differ between "Error" and "Error:".
TEST_F(PathMode, RefusalsShowTheirMessages) {
  platform.command(ID_TO_PATH_MODE);
  for (int id : {ID_CREATE_PATH, ID_CREATE_ANIM, ID_LOAD_GOALS, ID_LENGTH, ID_VALIDITY}) {
    platform.command(id);
    EXPECT_EQ(lastMessage().text, "No Map Loaded!");
    EXPECT_EQ(lastMessage().caption, "Error:");
  }
  useMap(kRoom);
  platform.command(ID_LENGTH);
  EXPECT_EQ(lastMessage().text, "No Path to measure");
  platform.command(ID_SAVE_PATH);
  EXPECT_EQ(lastMessage().text, "No Path to Save");
  EXPECT_EQ(lastMessage().caption, "Error");
  platform.command(ID_SAVE_GOALS);
  EXPECT_EQ(lastMessage().text, "No Points to Save");
  EXPECT_EQ(lastMessage().caption, "Error:");

  platform.command(ID_CREATE_PATH);
  click(1, 1);
  // Pixel (5000,5000) lies in no cell, so the second click is refused and the tool is dropped.
  platform.mouse({MouseEvent::Kind::LeftDown, 5000, 5000, true});
  EXPECT_EQ(lastMessage().text, "Invalid Selection");
  EXPECT_EQ(lastMessage().caption, "Error");
  EXPECT_EQ(state.tool, Tool::None);

  platform.command(ID_CREATE_PATH);
  click(1, 1);
  click(9, 4);  // on the wall
  EXPECT_EQ(lastMessage().text, "Path Creation Failed");
  EXPECT_EQ(state.path.goalPairs.getCount(), 0);
  // A failed plan keeps no pair but leaves the planner's map prepared.
  EXPECT_TRUE(state.path.plannerMapReady);
}

TEST_F(PathMode, LengthAndValidityReportOnSegments) {
  useMap(kRoom);
  // One segment from (0,0) to (300,400) is 500 long, a 3-4-5 triangle, and the length is shown
  // with five decimals.
  write("one.pat", "0 0 300 400 ");
  platform.answerFileDialog(file("one.pat"));
  platform.command(ID_LOAD_PATH);
  platform.command(ID_LENGTH);
  EXPECT_EQ(lastMessage().text, "500.00000");
  EXPECT_EQ(lastMessage().caption, "Length of all paths (in mm)");
  platform.command(ID_VALIDITY);
  EXPECT_EQ(lastMessage().text, "Number of paths = 1\nNumber of invalid paths = 0");
  EXPECT_EQ(lastMessage().caption, "Path Validity");
  // Editing a cell under the path into an obstacle makes it invalid.
  state.map->set(1.0, 1, 2);
  platform.command(ID_VALIDITY);
  EXPECT_EQ(lastMessage().text, "Number of paths = 1\nNumber of invalid paths = 1");
}

TEST_F(PathMode, SaveAndLoadPathRoundTrip) {
  useMap(kRoom);
  platform.command(ID_CREATE_PATH);
  click(1, 5);
  click(18, 5);
  const int segments = state.path.pathSegments.getCount();
  ASSERT_GE(segments, 2);
  platform.answerFileDialog(file("out.pat"));
  platform.command(ID_SAVE_PATH);
  EXPECT_EQ(platform.fileDialogs().back().dialogOptions.defaultExtension, "pat");
  const std::string text = read("out.pat");
  std::istringstream words(text);
  int count = 0;
  std::string w;
  while (words >> w) ++count;
  // A .pat file holds four numbers per segment, each followed by a space, all on one line.
  EXPECT_EQ(count, 4 * segments);
  EXPECT_EQ(text.back(), ' ');
  EXPECT_EQ(text.find('\n'), std::string::npos);

  // Loading with paths present asks first; No leaves everything.
  platform.answerMessageBox(false);
  platform.command(ID_LOAD_PATH);
  EXPECT_EQ(lastMessage().caption, "Discard Current Paths?");
  EXPECT_EQ(state.path.pathSegments.getCount(), segments);
  EXPECT_EQ(state.path.goalPairs.getCount(), 1);

  // Yes discards the goal pairs and loads only segments. These are rasterised into plannedPath, so
  // both end cells read 1.
  platform.answerMessageBox(true);
  platform.answerFileDialog(file("out.pat"));
  platform.command(ID_LOAD_PATH);
  EXPECT_EQ(state.path.goalPairs.getCount(), 0);
  ASSERT_EQ(state.path.pathSegments.getCount(), segments);
  EXPECT_EQ(state.path.pathSegments.head()->payload.x1, 1800);
  EXPECT_EQ(state.path.plannedPath->get(18, 5), 1);
  EXPECT_EQ(state.path.plannedPath->get(1, 5), 1);
}

TEST_F(PathMode, FarOffPathFileKeepsTheRasterBounded) {
  useMap(kRoom);
  // The first segment spans 4,000,000,000 along y = 100 and the second spans 300 along y = 0. The
  // raster must stay within 16 << 20 cells, yet it marks the cells inside the map: (5,1) on the
  // first and (2,0) on the second. The length is 4000000000 + 300.
  write("far.pat", "-2000000000 100 2000000000 100 0 0 300 0 ");
  platform.answerFileDialog(file("far.pat"));
  platform.command(ID_LOAD_PATH);
  ASSERT_EQ(state.path.pathSegments.getCount(), 2);
  EXPECT_LE(state.path.plannedPath->allocatedCells(), std::int64_t{16} << 20);
  EXPECT_EQ(state.path.plannedPath->get(2, 0), 1);
  EXPECT_EQ(state.path.plannedPath->get(5, 1), 1);
  platform.command(ID_LENGTH);
  EXPECT_EQ(lastMessage().text, "4000000300.00000");
}

TEST_F(PathMode, GoalsPlanSaveAndLoadBack) {
  useMap(kRoom);
  // One pair outside the map, one plannable, one on the wall, then a cut-off group.
  write("pairs.gol", "100 100 2500 100 100 500 1800 500\n100 100 900 400 7 7");
  platform.answerFileDialog(file("pairs.gol"));
  platform.command(ID_LOAD_GOALS);
  // The trailing "7 7" is not a whole group of four and is not counted, which leaves three pairs.
  // Only (100,500)-(1800,500) plans, because x = 2500 lies past the 20-cell width and (900,400) is
  // wall cell (9,4).
  EXPECT_EQ(lastMessage().text, "From a total of 3 paths\n 2 could not be completed");
  EXPECT_EQ(lastMessage().caption, "Result");
  ASSERT_EQ(state.path.goalPairs.getCount(), 1);

  platform.answerFileDialog(file("saved.gol"));
  platform.command(ID_SAVE_GOALS);
  // Only the plannable pair is kept and saved, in the same four-numbers-and-a-space layout as
  // .pat.
  EXPECT_EQ(read("saved.gol"), "100 500 1800 500 ");

  // Reset clears pairs and segments and marks the planner map as not ready; loading the saved
  // goals still plans the pair again.
  platform.command(ID_RESET_PATH);
  EXPECT_EQ(state.path.goalPairs.getCount(), 0);
  EXPECT_EQ(state.path.pathSegments.getCount(), 0);
  EXPECT_FALSE(state.path.plannerMapReady);
  platform.answerFileDialog(file("saved.gol"));
  platform.command(ID_LOAD_GOALS);
  EXPECT_EQ(lastMessage().text, "From a total of 1 paths\n 0 could not be completed");
  EXPECT_EQ(state.path.goalPairs.getCount(), 1);
}

TEST_F(PathMode, GoalFileNameMustEndInLowerCaseGol) {
  useMap(kRoom);
  // The upper-case extension is refused before any pair is read.
  write("PAIRS.GOL", "100 500 1800 500 ");
  platform.answerFileDialog(file("PAIRS.GOL"));
  platform.command(ID_LOAD_GOALS);
  EXPECT_EQ(lastMessage().text, "File must have extension .gol");
  EXPECT_EQ(lastMessage().caption, "Error");
  EXPECT_EQ(state.path.goalPairs.getCount(), 0);
}

TEST_F(PathMode, SetKeepOffDiscardsPathsOnlyWhenChanged) {
  useMap(kRoom);
  platform.command(ID_CREATE_PATH);
  click(1, 5);
  click(18, 5);
  ASSERT_EQ(state.path.goalPairs.getCount(), 1);
  using Step = HeadlessPlatform::DialogStep;
  // The answer sets one dialog field and presses the button with id 1. A value of 100 leaves the
  // pair in place, which, by the test's name, means it matches the current distance.
  platform.answerDialog({Step{Step::Action::SetField, 1035, "100"}, Step{Step::Action::Press, 1, ""}});
  platform.command(ID_KEEP_OFF);
  EXPECT_EQ(state.path.goalPairs.getCount(), 1);
  // A value of 0 changes the distance. The pairs, the segments and the drawn path are discarded,
  // and the goal planner gets the new value.
  platform.answerDialog({Step{Step::Action::SetField, 1035, "0"}, Step{Step::Action::Press, 1, ""}});
  platform.command(ID_KEEP_OFF);
  EXPECT_EQ(state.path.keepOffDistance, 0);
  EXPECT_EQ(state.path.goalPairs.getCount(), 0);
  EXPECT_EQ(state.path.pathSegments.getCount(), 0);
  // Either the raster is emptied or the old path cell is cleared.
  EXPECT_TRUE(state.path.plannedPath->isEmpty() || state.path.plannedPath->get(18, 5) == 0);
  EXPECT_EQ(state.path.goalPlanner->keepOff(), 0);
}

TEST_F(PathMode, AnimatedPathSpreadsBlueAndIsDrawnOnStop) {
  useMap(kRoom);
  animateBetween(1, 5, 18, 5);
  // During the animation only two panel buttons show, and the animate button is relabelled.
  EXPECT_EQ(visiblePathButtons(), 2);
  EXPECT_EQ(platform.button(state.pathPanel.at(std::size_t(PATH_BUTTON_CREATE_ANIM))).caption, "Stop Animating");
  ASSERT_NE(state.path.animPlanner, nullptr);
  ASSERT_NE(state.path.animPlanner->result(), nullptr);
  // The found path is green, the ends red, searched cells in blue shades.
  EXPECT_EQ(pixelOf(1, 5), kRed);
  EXPECT_EQ(pixelOf(18, 5), kRed);
  int green = 0, blue = 0;
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 10; ++y) {
      const Colour c = pixelOf(x, y);
      green += c == kGreen;
      // A blue shade is any colour with no red or green and some blue.
      blue += c.red == 0 && c.green == 0 && c.blue > 0;
    }
  EXPECT_GT(green, 0);
  EXPECT_GT(blue, 0);

  platform.command(ID_CREATE_ANIM);  // Stop Animating
  EXPECT_FALSE(state.path.animating);
  EXPECT_EQ(state.path.animPlanner, nullptr);
  EXPECT_EQ(visiblePathButtons(), int(state.pathPanel.size()));
  EXPECT_EQ(platform.button(state.pathPanel.at(std::size_t(PATH_BUTTON_CREATE_ANIM))).caption, "Create Anim Path");
  // Stopping moves the found path into plannedPath but not into pathSegments, so save and validity
  // still refuse.
  ASSERT_NE(state.path.plannedPath, nullptr);
  EXPECT_EQ(state.path.plannedPath->get(1, 5), 1);
  EXPECT_EQ(state.path.plannedPath->get(18, 5), 1);
  // Drawn, but not kept for saving or measuring.
  platform.command(ID_SAVE_PATH);
  EXPECT_EQ(lastMessage().text, "No Path to Save");
  platform.command(ID_VALIDITY);
  EXPECT_EQ(lastMessage().text, "No Path to measure");
  // The stored raster is what the next paint shows, in red.
  platform.pump();
  EXPECT_EQ(pixelOf(18, 5), kRed);
}

TEST_F(PathMode, AtOnePixelPerCellPathIsGreenAndAnchorsRed) {
  // An 800 by 700 map with a wall in column 400, rows 150 to 559. At the one pixel per cell
  // asserted below, the found path is pure green (0,255,0) rather than kGreen.
  std::vector<std::string> rows(700, std::string(800, '.'));
  for (int r = 150; r < 560; ++r) rows[std::size_t(r)][400] = '#';
  useMap(rows);
  ASSERT_EQ(state.view.scale(), 1);
  animateBetween(10, 350, 790, 350);
  ASSERT_NE(state.path.animPlanner->result(), nullptr);
  int green = 0, red = 0;
  const Canvas& canvas = platform.canvas();
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < 869; ++x) {
      const Colour c = canvas.pixel(x, y);
      green += c == Colour{0, 255, 0};
      red += c == kRed;
    }
  EXPECT_GT(green, 10);
  EXPECT_GT(red, 2);
}

TEST_F(PathMode, FailedAnimationDrawsNothing) {
  useMap({
      "..........",
      "......###.",
      "......#.#.",
      "......###.",
      "..........",
  });
  // The goal (7,2) is enclosed by wall cells on all eight sides, so the search fails.
  animateBetween(0, 0, 7, 2);  // the goal is walled in
  ASSERT_NE(state.path.animPlanner, nullptr);
  EXPECT_TRUE(state.path.animPlanner->hasFailed());
  // Stopping a failed search stores no path and shows no message.
  platform.command(ID_CREATE_ANIM);
  EXPECT_EQ(state.path.animPlanner, nullptr);
  EXPECT_TRUE(!state.path.plannedPath || state.path.plannedPath->isEmpty());
  EXPECT_TRUE(platform.messages().empty());
}

TEST_F(PathMode, InvalidSecondClickLeavesOnlyStopAndExit) {
  useMap(kRoom);
  platform.command(ID_CREATE_ANIM);
  // After a valid first click the animate button already reads Stop Animating, and the start is
  // marked.
  click(1, 1);
  EXPECT_TRUE(state.path.startMarked);
  platform.mouse({MouseEvent::Kind::LeftDown, 5000, 5000, true});
  EXPECT_EQ(lastMessage().text, "Invalid Selection");
  EXPECT_FALSE(state.path.animating);
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_EQ(visiblePathButtons(), 2);
  EXPECT_EQ(platform.button(state.pathPanel.at(std::size_t(PATH_BUTTON_CREATE_ANIM))).caption, "Stop Animating");
  // Only Stop restores the full panel, even though no thread was started.
  platform.command(ID_CREATE_ANIM);
  EXPECT_EQ(visiblePathButtons(), int(state.pathPanel.size()));
  EXPECT_EQ(state.path.animPlanner, nullptr);
}

TEST_F(PathMode, StopRightAfterStartJoinsTheThreadOnABigMap) {
  std::vector<std::string> rows(300, std::string(300, '.'));
  useMap(rows);
  // On a 300 by 300 map, Stop pressed right after the start must join the thread, leave it
  // unjoinable and free the planner.
  platform.command(ID_CREATE_ANIM);
  click(2, 2);
  click(297, 297);
  ASSERT_TRUE(state.path.animating);
  platform.pump();
  platform.command(ID_CREATE_ANIM);
  EXPECT_FALSE(state.path.animating);
  EXPECT_FALSE(state.path.animThread.joinable());
  EXPECT_EQ(state.path.animPlanner, nullptr);
}

// The planner's pace: the wait before the next step is the time until it is due, counted from
// the start; nothing when due, late or unpaced; never more than a second at a time.
TEST(AnimationPace, WaitsUntilTheNextStepIsDue) {
  using std::chrono::milliseconds;
  // One pace case: steps done so far, the pace (0 meaning unpaced), the time since the start, and
  // the expected wait in milliseconds.
  struct Case {
    long long stepsDone;
    int stepsPerSecond;
    milliseconds elapsed;
    int waitMs;
  };
  // Worked cases: 10 steps at 1000 a second are due at 10 ms, so after 4 ms the wait is 6. 5 steps
  // at 1 a second are due at 5000 ms, but the wait is capped at 1000. 3 steps at 2000 a second are
  // due at 1.5 ms, only 0.5 ms after 1 ms, which gives 0.
  const Case cases[] = {
      {1, 0, milliseconds(0), 0},         // 0: as fast as it can
      {1, 100, milliseconds(0), 10},      // one step at 100 a second: the next is due in 10 ms
      {10, 1000, milliseconds(4), 6},     // ten steps due at 10 ms
      {10, 1000, milliseconds(10), 0},    // on time
      {10, 1000, milliseconds(25), 0},    // late: no wait, the steps catch up
      {3, 2000, milliseconds(1), 0},      // less than a millisecond ahead
      {5, 1, milliseconds(0), 1000},      // a long wait is taken a second at a time
      {1000000, 1000000, milliseconds(999), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(animationWaitMs(c.stepsDone, c.stepsPerSecond, c.elapsed), c.waitMs)
        << c.stepsDone << " steps at " << c.stepsPerSecond << "/s after " << c.elapsed.count() << " ms";
}

// The window starts with a pace at which a search can be watched, and hands the pace set in the
// path options to the animation thread.
TEST_F(PathMode, AnimationTakesThePaceOfThePathOptions) {
  // A fresh AppState carries the default pace; the fixture's SetUp sets 0 only on its own state.
  EXPECT_EQ(AppState().path.animStepsPerSecond, kDefaultAnimStepsPerSecond);
  EXPECT_GT(kDefaultAnimStepsPerSecond, 0);
  useMap(kRoom);
  state.path.animStepsPerSecond = 123456;
  animateBetween(1, 5, 18, 5);
  // The pace is copied into animThreadArgs when the thread starts.
  EXPECT_EQ(state.path.animThreadArgs.stepsPerSecond, 123456);
  // Stops the animation so that the thread ends inside the test.
  platform.command(ID_CREATE_ANIM);
}

// At one step a second the search has not reached the goal when it is stopped at once, and Stop
// ends the wait between two steps without delay.
TEST_F(PathMode, PacedAnimationIsStillSearchingWhenStopped) {
  useMap(kRoom);
  // At one step a second even the first step is paced, so after one pump the planner has neither a
  // result nor a failure.
  state.path.animStepsPerSecond = 1;
  platform.command(ID_CREATE_ANIM);
  click(1, 5);
  click(18, 5);
  ASSERT_TRUE(state.path.animating);
  platform.pump();
  {
    // The overlay mutex is held while the planner is read, because the animation thread updates
    // it.
    std::lock_guard<std::mutex> lock(state.path.overlayMutex);
    EXPECT_EQ(state.path.animPlanner->result(), nullptr);
    EXPECT_FALSE(state.path.animPlanner->hasFailed());
  }
  platform.command(ID_CREATE_ANIM);  // Stop Animating
  EXPECT_FALSE(state.path.animThread.joinable());
  EXPECT_TRUE(!state.path.plannedPath || state.path.plannedPath->isEmpty());
}

TEST_F(PathMode, ClosingTheWindowStopsARunningAnimation) {
  std::vector<std::string> rows(300, std::string(300, '.'));
  useMap(rows);
  platform.command(ID_CREATE_ANIM);
  click(2, 2);
  click(297, 297);
  ASSERT_TRUE(state.path.animating);
  // Destroying the window joins the thread and leaves the done event set.
  platform.destroyWindow();
  EXPECT_FALSE(state.path.animThread.joinable());
  EXPECT_TRUE(state.path.doneEvent->isSet());
}

}  // namespace
}  // namespace vintrel

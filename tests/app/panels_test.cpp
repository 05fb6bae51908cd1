#include <gtest/gtest.h>

#include "support/WindowFixture.h"
#include "app/Panels.h"
#include "planning/GoalPlanner.h"

namespace vintrel {
namespace {

using PanelsTest = WindowFixture;

TEST_F(PanelsTest, PanelsHoldTheirButtonsInOrder) {
  open();
  ASSERT_EQ(state.mapPanel.size(), 21u);
  ASSERT_EQ(state.pathPanel.size(), 19u);
  ASSERT_EQ(state.runPanel.size(), 11u);
  EXPECT_EQ(mapButton(0).caption, "New Map");
  EXPECT_EQ(mapButton(10).caption, "Value To Set=0.0");
  EXPECT_EQ(mapButton(11).caption, "Tolerance=0.0");
  EXPECT_EQ(mapButton(18).caption, "To Path Mode");
  EXPECT_EQ(mapButton(18).id, 50);
  EXPECT_EQ(mapButton(19).id, 19);
  EXPECT_EQ(pathButton(3).caption, "Create Anim Path");
  EXPECT_EQ(pathButton(17).id, 17);
  EXPECT_EQ(runButton(6).caption, "Set Colour");
  for (const auto* panel : {&state.mapPanel, &state.pathPanel, &state.runPanel}) {
    const auto& exit = platform.button(panel->back());
    EXPECT_EQ(exit.caption, "Exit");
    EXPECT_EQ(exit.id, ID_EXIT);
  }
}

TEST_F(PanelsTest, StartsInMapModeWithTheValueButtonsHidden) {
  open();
  EXPECT_EQ(state.mode, MODE_MAP);
  EXPECT_EQ(visibleCount(state.mapPanel), 19);
  EXPECT_FALSE(mapButton(10).visible);
  EXPECT_FALSE(mapButton(11).visible);
  EXPECT_EQ(visibleCount(state.pathPanel), 0);
  EXPECT_EQ(visibleCount(state.runPanel), 0);
}

// With the 8 by 16 fixed font and a client area 727 pixels high, every panel fits one column.
TEST_F(PanelsTest, OneColumnAtTheRightEdge) {
  open();
  ASSERT_EQ(state.clientRect, (Rect{0, 0, 1008, 727}));
  for (const auto* panel : {&state.mapPanel, &state.pathPanel, &state.runPanel}) {
    for (size_t k = 0; k < panel->size(); ++k) {
      const Rect r = platform.button((*panel)[k]).rect;
      EXPECT_EQ(r, (Rect{1008 - 138, 2 + int(k) * 30, 1008 - 138 + 136, 2 + int(k) * 30 + 28})) << k;
    }
  }
  EXPECT_EQ(state.mapRect, (Rect{0, 0, 1008 - 139, 727}));
  EXPECT_EQ(state.view.widthPx(), 1008 - 139);
  EXPECT_EQ(state.view.heightPx(), 727);
  EXPECT_EQ(state.panelRect, (Rect{1008 - 17 * 8 - 4, 0, 1008, 727}));
}

// 400 pixels high: 13 rows; the Map panel needs 21 * 30 / 400 = 1.575 columns.
TEST_F(PanelsTest, TwoColumnsWhenTheWindowIsLow) {
  open();
  platform.resize(900, 400);
  const int W = 136;
  const Rect first = mapButton(0).rect;
  const Rect lastOfFirstColumn = mapButton(12).rect;
  const Rect secondColumn = mapButton(13).rect;
  EXPECT_EQ(first.left, 900 - 2 * W - 2);
  EXPECT_EQ(lastOfFirstColumn.top, 2 + 12 * 30);
  EXPECT_EQ(secondColumn.left, first.left + W - 2);
  EXPECT_EQ(secondColumn.top, 2);
  EXPECT_EQ(mapButton(20).rect.left, 900 - W - 2 - 2);
  // The run panel (11 buttons) needs one column only.
  EXPECT_EQ(runButton(0).rect.left, 900 - W - 2);
  // 23 rows would need ceil(690 / 400) = 2 columns: the map area ends 2 * (W + 3) from the edge.
  EXPECT_EQ(state.mapRect.right, 900 - 2 * (W + 3));
  EXPECT_EQ(state.view.widthPx(), 900 - 2 * (W + 3));
}

// 119 pixels: 3 rows, 21 * 30 / 119 = 5.29 columns of which 6 are laid out; the last three Map
// buttons belong to no computed column and keep where they were.
// The window asks for a minimum size at which every panel stands in one column, wholly inside
// the client area, beside a map area of some width; for the default font and a larger one.
TEST_F(PanelsTest, MinimumSizeHoldsOneColumnOfButtonsAndSomeMap) {
  for (const FontMetrics font : {FontMetrics{8, 16, 0}, FontMetrics{10, 20, 2}}) {
    SCOPED_TRACE(font.averageCharWidth);
    HeadlessPlatform screen;
    screen.setFontMetrics(font);
    AppState app;
    app.platform = &screen;
    MainWindow main(app);
    main.create();
    screen.showWindow();
    const Rect minimum = screen.minimumClientSize();
    ASSERT_FALSE(minimum.isEmpty());
    screen.resize(minimum.width(), minimum.height());
    EXPECT_GE(app.mapRect.width(), 200);
    for (const auto* panel : {&app.mapPanel, &app.pathPanel, &app.runPanel}) {
      const int column = screen.button(panel->front()).rect.left;
      for (int handle : *panel) {
        const Rect r = screen.button(handle).rect;
        EXPECT_EQ(r.left, column) << screen.button(handle).caption;
        EXPECT_GT(r.left, app.mapRect.right);
        EXPECT_LE(r.right, minimum.width());
        EXPECT_LE(r.bottom, minimum.height()) << screen.button(handle).caption;
      }
    }
  }
}

TEST_F(PanelsTest, ButtonsBeyondTheComputedColumnsKeepTheirPlaces) {
  open();
  const Rect before[3] = {mapButton(18).rect, mapButton(19).rect, mapButton(20).rect};
  platform.resize(1008, 119);
  for (int k = 18; k <= 20; ++k) EXPECT_EQ(mapButton(k).rect, before[k - 18]) << k;
  // Button 17 is in column 5, row 2 of 6 columns.
  EXPECT_EQ(mapButton(17).rect, (Rect{1008 - 136 - 2 - 10, 62, 1008 - 2 - 10, 90}));
  EXPECT_EQ(mapButton(0).rect.left, 1008 - 6 * 136 - 2);
}

TEST_F(PanelsTest, ZeroHeightLeavesButtonsAndMapArea) {
  open();
  const Rect button = mapButton(5).rect;
  const Rect mapArea = state.mapRect;
  platform.resize(1008, 0);
  EXPECT_EQ(mapButton(5).rect, button);
  EXPECT_EQ(state.mapRect, mapArea);
}

TEST_F(PanelsTest, LargerFontGivesLargerButtons) {
  platform.setFontMetrics({10, 18, 2});  // char height 20: buttons 170 by 35, pitch 37
  open();
  EXPECT_EQ(state.charWidth, 10);
  EXPECT_EQ(state.charHeight, 20);
  // 21 * 37 > 727: the Map panel takes two columns of 19 rows.
  EXPECT_EQ(mapButton(1).rect, (Rect{1008 - 340 - 2, 39, 1008 - 170 - 2, 74}));
  EXPECT_EQ(mapButton(19).rect, (Rect{1008 - 170 - 2 - 2, 2, 1008 - 2 - 2, 37}));
}

TEST_F(PanelsTest, ModeButtonsSwitchPanels) {
  open();
  platform.command(50);  // Map: To Path Mode
  EXPECT_EQ(state.mode, MODE_PATH);
  EXPECT_EQ(visibleCount(state.mapPanel), 0);
  EXPECT_EQ(visibleCount(state.pathPanel), 19);
  EXPECT_EQ(visibleCount(state.runPanel), 0);
  ASSERT_TRUE(state.path.goalPlanner);

  platform.command(17);  // Path: To RobotRun Mode
  EXPECT_EQ(state.mode, MODE_RUN);
  EXPECT_EQ(visibleCount(state.runPanel), 11);
  EXPECT_EQ(visibleCount(state.pathPanel), 0);

  platform.command(8);  // RobotRun: To Path Mode
  EXPECT_EQ(state.mode, MODE_PATH);
  platform.command(50);  // Path: To Map Mode
  EXPECT_EQ(state.mode, MODE_MAP);
  EXPECT_EQ(visibleCount(state.mapPanel), 19);

  platform.command(19);  // Map: To RobotRun Mode
  EXPECT_EQ(state.mode, MODE_RUN);
  platform.command(7);  // RobotRun: To Map Mode
  EXPECT_EQ(state.mode, MODE_MAP);
  EXPECT_EQ(visibleCount(state.runPanel), 0);
}

TEST_F(PanelsTest, ModeSwitchesRepaintTheRightArea) {
  open();
  platform.pump();
  platform.clearLogs();
  platform.command(50);  // Map -> Path with nothing drawn: only the button strip, erased
  auto log = platform.invalidations();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rect, state.panelRect);
  EXPECT_TRUE(log[0].erase);

  platform.clearLogs();
  platform.command(17);  // Path -> RobotRun: the map area, not erased
  log = platform.invalidations();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rect, state.mapRect);
  EXPECT_FALSE(log[0].erase);

  platform.clearLogs();
  platform.command(7);  // RobotRun -> Map: the map area, erased
  log = platform.invalidations();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rect, state.mapRect);
  EXPECT_TRUE(log[0].erase);
}

// With a path stored, the switches repaint the map area (and, back to Map mode, everything)
// without erasing, so the path stays drawn until the paint replaces it.
TEST_F(PanelsTest, ModeSwitchesWithAPathStoredRepaintWithoutErasing) {
  open();
  state.path.goalPairs.insert(Segment{100, 200, 300, 400});
  platform.pump();
  platform.clearLogs();
  platform.command(50);  // Map -> Path
  auto log = platform.invalidations();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rect, state.mapRect);
  EXPECT_FALSE(log[0].erase);

  platform.clearLogs();
  platform.command(50);  // Path -> Map
  log = platform.invalidations();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].whole);
  EXPECT_FALSE(log[0].erase);
}

// The goal planner is made on the first visit to Path mode, with the keep-off distance of then.
TEST_F(PanelsTest, FirstVisitToPathModeMakesTheGoalPlanner) {
  open();
  state.path.keepOffDistance = 350;
  platform.command(19);  // RobotRun mode first: no planner yet
  EXPECT_FALSE(state.path.goalPlanner);
  platform.command(8);  // RobotRun -> Path
  ASSERT_TRUE(state.path.goalPlanner);
  EXPECT_EQ(state.path.goalPlanner->keepOff(), 350);
  const GoalPlanner* planner = state.path.goalPlanner.get();
  platform.command(50);
  platform.command(50);
  EXPECT_EQ(state.path.goalPlanner.get(), planner);  // kept, not remade
}

TEST_F(PanelsTest, EnteringPathModeEndsTheMapTool) {
  open();
  state.tool = Tool::Point;
  platform.setButtonCaption(state.mapPanel[MAP_BUTTON_SET_POINT], "Set Point Off");
  platform.showButton(state.mapPanel[MAP_BUTTON_VALUE_TO_SET], true);
  platform.command(50);
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_EQ(mapButton(MAP_BUTTON_SET_POINT).caption, "Set Point On");
  platform.command(50);  // back to Map mode: value buttons stay hidden
  EXPECT_FALSE(mapButton(MAP_BUTTON_VALUE_TO_SET).visible);
}

// Map -> RobotRun -> Map keeps the tool: the caption still reads "Set Point Off" and the value
// button stays hidden.
TEST_F(PanelsTest, RobotRunModeKeepsTheMapTool) {
  open();
  state.tool = Tool::Point;
  platform.setButtonCaption(state.mapPanel[MAP_BUTTON_SET_POINT], "Set Point Off");
  platform.showButton(state.mapPanel[MAP_BUTTON_VALUE_TO_SET], true);
  platform.command(19);
  EXPECT_EQ(state.tool, Tool::Point);
  platform.command(7);
  EXPECT_EQ(state.tool, Tool::Point);
  EXPECT_EQ(mapButton(MAP_BUTTON_SET_POINT).caption, "Set Point Off");
  EXPECT_FALSE(mapButton(MAP_BUTTON_VALUE_TO_SET).visible);
  EXPECT_TRUE(mapButton(MAP_BUTTON_SET_POINT).visible);
}

TEST_F(PanelsTest, ResetToolButtonsRestoresCaptionsAndHidesValueButtons) {
  open();
  const char* on[] = {"Set Point On", "Set Line On", "Set Box On", "Set Fill On"};
  for (int i = 0; i < 4; ++i) platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_POINT + i)], "x");
  platform.showButton(state.mapPanel[MAP_BUTTON_VALUE_TO_SET], true);
  platform.showButton(state.mapPanel[MAP_BUTTON_TOLERANCE], true);
  resetToolButtons(state);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mapButton(MAP_BUTTON_SET_POINT + i).caption, on[i]);
  EXPECT_FALSE(mapButton(MAP_BUTTON_VALUE_TO_SET).visible);
  EXPECT_FALSE(mapButton(MAP_BUTTON_TOLERANCE).visible);
}

TEST_F(PanelsTest, ShowPanelExceptKeepsTheChosenButtonAndExit) {
  open();
  platform.command(50);
  showPanelExcept(state, MODE_PATH, PATH_BUTTON_CREATE_ANIM, false);
  EXPECT_EQ(visibleCount(state.pathPanel), 2);
  EXPECT_TRUE(pathButton(PATH_BUTTON_CREATE_ANIM).visible);
  EXPECT_TRUE(pathButton(18).visible);
  showPanelExcept(state, MODE_PATH, PATH_BUTTON_CREATE_ANIM, true);
  EXPECT_EQ(visibleCount(state.pathPanel), 19);
}

TEST_F(PanelsTest, HiddenButtonsCannotBePressed) {
  open();
  EXPECT_FALSE(platform.press(state.pathPanel[16]));  // "To Map Mode" of the hidden Path panel
  EXPECT_EQ(state.mode, MODE_MAP);
  EXPECT_TRUE(platform.press(state.mapPanel[18]));
  EXPECT_EQ(state.mode, MODE_PATH);
}

}  // namespace
}  // namespace vintrel

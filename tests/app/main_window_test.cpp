/*
 * Drives MainWindow through WindowFixture's headless platform. open() creates the window, and
 * platform.command, mouse, resize, closeBox and dropFile feed it input. The platform logs the
 * message boxes, dialogs, invalidations, destruction and quit that follow. Answers to message
 * boxes and dialogs are queued on the platform before the command that shows them. Start-up
 * loading is also tested on a freshly built AppState and MainWindow, whose platform and
 * commandLinePath are set before create() runs. commandLinePathFrom, which takes quotes off the
 * command line, is checked on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/WindowFixture.h"
#include "support/TempDir.h"
#include "app/MouseEvent.h"
#include "app/Panels.h"
#include "grid/GridMap.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

namespace fs = std::filesystem;

// A compact map with a few cells written, saved under the name given.
std::string writeSmallMap(const std::string& path) {
  // Writes cell (3, 4) as 1.0 and cell (-2, -1) as 0.0, so the saved extent runs from x -2 to 3.
  // The start-up test expects the view bounds to match that range. The save is expected to succeed
  // so that a later failed load points at the load and not at this helper.
  GridMap map(100, 1, 0.5);
  map.set(1.0, 3, 4);
  map.set(0.0, -2, -1);
  EXPECT_TRUE(map.saveCompact(path));
  return path;
}

using MainWindowTest = WindowFixture;

// Each quote is removed on its own. A leading or a trailing one goes even when the other is
// absent, so a lone quote leaves the empty string.
TEST(CommandLineTest, QuotesAreStrippedIndependently) {
  EXPECT_EQ(commandLinePathFrom("\"/tmp/a map.map\""), "/tmp/a map.map");
  EXPECT_EQ(commandLinePathFrom("/tmp/a.map"), "/tmp/a.map");
  EXPECT_EQ(commandLinePathFrom("\"/tmp/a.map"), "/tmp/a.map");
  EXPECT_EQ(commandLinePathFrom("/tmp/a.map\""), "/tmp/a.map");
  EXPECT_EQ(commandLinePathFrom("\""), "");
  EXPECT_EQ(commandLinePathFrom(""), "");
  const std::string longName(4000, 'x');  // no fixed-length buffer: nothing is cut
  EXPECT_EQ(commandLinePathFrom("\"" + longName + "\""), longName);
}

// The grey ramp runs from 254 at index 0, through 127 at 50 and 51 at 80, to black at 100. The
// pens share the grey colours. The six run colours cycle red, blue, green, then red, green, blue.
TEST_F(MainWindowTest, CreationSetsUpStateAndColours) {
  open();
  EXPECT_EQ(state.charWidth, 8);
  EXPECT_EQ(state.charHeight, 16);
  EXPECT_FALSE(state.mapLoaded);
  EXPECT_EQ(state.colours.greyColours[0], (Colour{254, 254, 254}));
  EXPECT_EQ(state.colours.greyColours[50], (Colour{127, 127, 127}));
  EXPECT_EQ(state.colours.greyColours[80], (Colour{51, 51, 51}));
  EXPECT_EQ(state.colours.greyColours[100], (Colour{0, 0, 0}));
  EXPECT_EQ(state.colours.greyPens[50], state.colours.greyColours[50]);
  EXPECT_EQ(state.colours.blueBrushes[50], (Colour{0, 0, 127}));
  EXPECT_EQ(state.colours.runColours[0], (Colour{255, 0, 0}));
  EXPECT_EQ(state.colours.runColours[1], (Colour{0, 0, 255}));
  EXPECT_EQ(state.colours.runColours[2], (Colour{0, 255, 0}));
  EXPECT_EQ(state.colours.runColours[3], (Colour{255, 0, 0}));
  EXPECT_EQ(state.colours.runColours[4], (Colour{0, 255, 0}));
  EXPECT_EQ(state.colours.runColours[5], (Colour{0, 0, 255}));
  // The cursor area: the frame moved in by 5 pixels and by 23 below the caption.
  const Rect frame = platform.windowRect();
  // Example: a frame of {100, 50, 900, 650} gives the clip rectangle {105, 73, 895, 645}.
  EXPECT_EQ(state.clipRect, (Rect{frame.left + 5, frame.top + 23, frame.right - 5, frame.bottom - 5}));
}

// No open() is called, so these are the values the state holds before the window is created.
TEST_F(MainWindowTest, InitialStateValues) {
  EXPECT_EQ(state.mode, MODE_MAP);
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_EQ(state.path.keepOffDistance, 100);
  EXPECT_DOUBLE_EQ(state.path.weightDistanceFromGoal, 80.0);
  EXPECT_DOUBLE_EQ(state.path.weightOccupancy, 15.0);
  EXPECT_DOUBLE_EQ(state.path.weightDistanceTravelled, 5.0);
  EXPECT_EQ(state.edit.averagedCount, 1);
  EXPECT_EQ(state.runs.timestepsPerSecond, 50);
  EXPECT_EQ(state.runs.tailLength, 0);
  EXPECT_EQ(state.runs.shownTo.load(), 0);
  EXPECT_TRUE(state.path.pathSegments.empty());
  EXPECT_FALSE(state.path.goalPlanner);
}

// A new platform, state and window are made for each form of the command line, because each
// create() loads from its own commandLinePath. Both the bare and the quoted path must load with no
// message and leave the map unchanged.
TEST_F(MainWindowTest, StartUpLoadWithAndWithoutQuotes) {
  testing::TempDir folder;
  const std::string path = writeSmallMap(folder.file("start.map"));
  for (const std::string& commandLine : {path, "\"" + path + "\""}) {
    HeadlessPlatform screen;
    AppState app;
    app.platform = &screen;
    app.commandLinePath = commandLinePathFrom(commandLine);
    MainWindow main(app);
    main.create();
    EXPECT_TRUE(app.mapLoaded) << commandLine;
    EXPECT_FALSE(app.mapChanged);
    ASSERT_NE(app.view.map(), nullptr);
    EXPECT_DOUBLE_EQ(app.view.map()->get(3, 4), 1.0);
    // The two bounds are expected to be 3 and -2, the largest and smallest x among the cells
    // writeSmallMap wrote.
    EXPECT_EQ(app.view.getBound(1008), 3);  // the window fits the loaded extent
    EXPECT_EQ(app.view.getBound(1009), -2);
    EXPECT_TRUE(screen.messages().empty());
  }
}

// At start-up a name that does not end in .map is still read as a compact map. Load Map differs:
// it asks before reading such a name as a list of X Y VALUE points.
TEST_F(MainWindowTest, StartUpLoadReadsAnyExtensionAsCompact) {
  testing::TempDir folder;
  const std::string path = writeSmallMap(folder.file("start.txt"));
  open(path);
  EXPECT_TRUE(state.mapLoaded);
}

// A ROS map named on the command line opens in its frame, as Load Map opens it; a broken one
// says why.
TEST_F(MainWindowTest, StartUpLoadOfARosMapKeepsItsFrame) {
  testing::TempDir folder;
  GridMap map(100, 1, 0.5);
  map.set(1.0, 3, 4);
  map.set(0.0, 0, 0);
  MapFrame frame;
  frame.resolution = 0.05;
  frame.originX = -12.2;
  frame.originY = 8.4;
  map.setFrame(frame);
  std::string error;
  const std::string path = folder.file("office.yaml");
  // The map is written as a .yaml description with its image in trinary mode, under the frame set
  // above: resolution 0.05 and origin (-12.2, 8.4).
  ASSERT_TRUE(writeRosMap(path, map, RosWriteMode::Trinary, error)) << error;
  open(path);
  ASSERT_TRUE(state.mapLoaded);
  EXPECT_TRUE(platform.messages().empty());
  // The wall cell lies at the same place of the world.
  double wx = 0.0, wy = 0.0, ux = 0.0, uy = 0.0;
  // The wall at cell (3, 4) covers units 300 to 400 across and 400 to 500 up. The point (350, 450)
  // goes to the world through the written frame and back through the loaded map's frame. Dividing
  // each result by 100 and flooring must give cell (3, 4) again, which holds only if the load kept
  // the frame.
  frame.unitsToWorld(350.0, 450.0, wx, wy);
  state.map->frame().worldToUnits(wx, wy, ux, uy);
  EXPECT_EQ(state.map->get(static_cast<int>(std::floor(ux / 100.0)), static_cast<int>(std::floor(uy / 100.0))), 1.0);
  EXPECT_DOUBLE_EQ(state.map->frame().resolution, 0.05);

  // The description names an image that is not in the folder, so the load fails and the single
  // error box must name that image.
  folder.write("broken.yaml", "image: missing.pgm\nresolution: 0.05\norigin: [0, 0, 0]\nnegate: 0\n"
              "occupied_thresh: 0.65\nfree_thresh: 0.196\n");
  HeadlessPlatform screen;
  AppState app;
  app.platform = &screen;
  app.commandLinePath = folder.file("broken.yaml");
  MainWindow main(app);
  main.create();
  EXPECT_FALSE(app.mapLoaded);
  ASSERT_EQ(screen.messages().size(), 1u);
  EXPECT_EQ(screen.messages()[0].caption, "Error - Invalid File");
  EXPECT_NE(screen.messages()[0].text.find("missing.pgm"), std::string::npos) << screen.messages()[0].text;
}

TEST_F(MainWindowTest, StartUpLoadOfAMissingFile) {
  testing::TempDir folder;
  const std::string path = folder.file("missing.map");
  open(path);
  EXPECT_FALSE(state.mapLoaded);
  ASSERT_NE(state.view.map(), nullptr);  // the empty map stays attached
  ASSERT_EQ(platform.messages().size(), 1u);
  // The message text is the path itself, shown under the invalid-file caption.
  EXPECT_EQ(platform.messages()[0].text, path);
  EXPECT_EQ(platform.messages()[0].caption, "Error - Invalid File");
}

TEST_F(MainWindowTest, NoCommandLineNoMap) {
  // A lone quote strips to an empty path, so no load is tried. Unlike the missing-file case, no
  // map is attached to the view at all.
  open("\"");
  EXPECT_EQ(state.commandLinePath, "");
  EXPECT_EQ(state.view.map(), nullptr);
  EXPECT_TRUE(platform.messages().empty());
}

// With no unsaved changes Exit asks nothing, destroys the window and posts a quit with code 0.
TEST_F(MainWindowTest, ExitWithoutChangesClosesAtOnce) {
  open();
  platform.command(ID_EXIT);
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_TRUE(platform.destroyed());
  EXPECT_TRUE(platform.quitPosted());
  EXPECT_EQ(platform.quitCode(), 0);
}

TEST_F(MainWindowTest, ExitWithChangesAsksAndNoKeepsEverything) {
  open();
  state.mapChanged = true;
  // The No answer is queued before the command because the question is shown while ID_EXIT runs.
  // With No, the window stays and the changed flag is kept.
  platform.answerMessageBox(false);
  platform.command(ID_EXIT);
  ASSERT_EQ(platform.messages().size(), 1u);
  EXPECT_EQ(platform.messages()[0].text, "Are you sure?");
  EXPECT_EQ(platform.messages()[0].caption, "Exit Without Saving?");
  EXPECT_EQ(platform.messages()[0].buttons, MessageButtons::YesNo);
  EXPECT_FALSE(platform.destroyed());
  EXPECT_TRUE(state.mapChanged);
  // With Yes queued, the same command closes the window and posts the quit.
  platform.answerMessageBox(true);
  platform.command(ID_EXIT);
  EXPECT_TRUE(platform.destroyed());
  EXPECT_TRUE(platform.quitPosted());
}

TEST_F(MainWindowTest, ExitWorksInEveryMode) {
  open();
  // Command 19 switches to MODE_RUN, as the assertion checks, and Exit must still work from there.
  platform.command(19);
  ASSERT_EQ(state.mode, MODE_RUN);
  platform.command(ID_EXIT);
  EXPECT_TRUE(platform.destroyed());
}

// The close box asks as Exit does, instead of dropping unsaved edits.
TEST_F(MainWindowTest, CloseBoxAsksAboutUnsavedChanges) {
  open();
  state.mapChanged = true;
  platform.answerMessageBox(false);
  platform.closeBox();
  EXPECT_FALSE(platform.destroyed());
  ASSERT_EQ(platform.messages().size(), 1u);
  EXPECT_EQ(platform.messages()[0].caption, "Exit Without Saving?");
  platform.answerMessageBox(true);
  platform.closeBox();
  EXPECT_TRUE(platform.destroyed());
}

TEST_F(MainWindowTest, CloseBoxWithoutChangesCloses) {
  open();
  platform.closeBox();
  EXPECT_TRUE(platform.destroyed());
  EXPECT_TRUE(platform.messages().empty());
}

TEST_F(MainWindowTest, UnknownCommandIdsDoNothing) {
  open();
  // The first paint is pumped and the logs cleared, so the new window's own repaint is not taken
  // for an effect of the cases.
  platform.pump();
  platform.clearLogs();
  struct Case {
    int mode;
    int id;
  };
  // Ids no panel of the mode lists (18 is free in Map mode, 16 in Path mode, 10 in RobotRun).
  const Case cases[] = {{19, 10}, {0, 18}, {0, 99}, {0, -3}, {0, 0x10000 + 99}};
  for (const Case& c : cases) {
    if (c.mode != 0) platform.command(c.mode);
    const Mode mode = state.mode;
    platform.clearLogs();
    platform.command(c.id);
    EXPECT_EQ(state.mode, mode) << c.id;
    EXPECT_TRUE(platform.messages().empty()) << c.id;
    EXPECT_TRUE(platform.dialogs().empty()) << c.id;
    EXPECT_TRUE(platform.invalidations().empty()) << c.id;
    EXPECT_FALSE(platform.destroyed()) << c.id;
  }
  // Id 16 is checked on its own in Path mode, where it must cause no repaint.
  platform.command(8);  // to Path mode
  platform.clearLogs();
  platform.command(16);
  EXPECT_EQ(state.mode, MODE_PATH);
  EXPECT_TRUE(platform.invalidations().empty());
}

// Only the low 16 bits of a command carry the id.
TEST_F(MainWindowTest, HighBitsOfACommandAreIgnored) {
  open();
  // 0x30000 + 50 has 50 in its low 16 bits. That is the id which in DestructionWhileNothingRuns
  // creates the goal planner and leaves the window in Path mode.
  platform.command(0x30000 + 50);
  EXPECT_EQ(state.mode, MODE_PATH);
}

TEST_F(MainWindowTest, HelpButtonsOpenTheirBoxes) {
  open();
  struct Case {
    int modeCommand;
    int id;
    const char* box;
  };
  const Case cases[] = {{0, 16, "HELP_BOX"},       {0, 17, "USING_MAP_BOX"}, {50, 14, "PATH_HELP_BOX"},
                        {0, 15, "USING_MAP_BOX"},  {17, 9, "ROBOTRUN_HELP_BOX"}};
  for (const Case& c : cases) {
    // A nonzero modeCommand is sent before the help id, so the box opens from that mode's panel.
    // The mode carries over into the next case.
    if (c.modeCommand != 0) platform.command(c.modeCommand);
    platform.clearLogs();
    // Pressing button 1 closes the modal box, and the recorded result must be that 1.
    platform.answerDialog({{HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
    platform.command(c.id);
    ASSERT_EQ(platform.dialogs().size(), 1u) << c.box;
    EXPECT_EQ(platform.dialogs()[0].templateName, c.box);
    EXPECT_EQ(platform.dialogs()[0].result, 1);
  }
}

TEST_F(MainWindowTest, RunPanelOpensItsSettingDialogs) {
  open();
  platform.command(19);
  // In Run mode, command 4 opens a dialog whose field 1029 is set to 25 before button 1 is
  // pressed. Command 5 then does the same with field 1034 and 7, which sets the tail length.
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1029, "25"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.command(4);
  EXPECT_EQ(state.runs.timestepsPerSecond, 25);
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1034, "7"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.command(5);
  EXPECT_EQ(state.runs.tailLength, 7);
}

TEST_F(MainWindowTest, BareMouseMoveChangesNothing) {
  open();
  platform.pump();
  // For every tool, a move with the last flag false must leave the tool, anchor, line end and
  // rubber rectangle untouched. It must also ask for no repaint and confine no cursor.
  for (Tool tool : {Tool::None, Tool::ZoomBox, Tool::Point, Tool::Line, Tool::Box, Tool::Fill,
                    Tool::Path, Tool::AnimPath}) {
    state.tool = tool;
    state.edit.anchorPoint = {1, 2};
    state.edit.lineEndPoint = {3, 4};
    state.edit.rubberRect = {};
    platform.clearLogs();
    platform.mouse({MouseEvent::Kind::Move, 100, 100, false});
    EXPECT_EQ(state.tool, tool);
    EXPECT_EQ(state.edit.anchorPoint, (Point{1, 2}));
    EXPECT_EQ(state.edit.lineEndPoint, (Point{3, 4}));
    EXPECT_TRUE(state.edit.rubberRect.isEmpty());
    EXPECT_TRUE(platform.messages().empty());
    EXPECT_TRUE(platform.invalidations().empty());
    EXPECT_FALSE(platform.cursorConfinement().has_value());
  }
}

TEST_F(MainWindowTest, SizingUpdatesClientAndMapArea) {
  open();
  platform.pump();
  platform.clearLogs();
  // The map area is the client width less 139 pixels, so 800 gives a map area 661 wide. The whole
  // window is invalidated once, with erase.
  platform.resize(800, 700);
  EXPECT_EQ(state.clientRect, (Rect{0, 0, 800, 700}));
  EXPECT_EQ(state.mapRect, (Rect{0, 0, 800 - 139, 700}));
  const auto log = platform.invalidations();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].whole);
  EXPECT_TRUE(log[0].erase);
}

TEST_F(MainWindowTest, PaintErasesTheInvalidatedRegionOnly) {
  open();
  platform.pump();
  Canvas& canvas = platform.canvas();
  // The canvas gets a marker colour first. After the paint, only pixels inside the invalidated
  // {10, 10, 20, 20} turn white, while (5, 5) and (25, 15) keep the marker.
  canvas.fillRect({0, 0, 50, 50}, Colour{1, 2, 3});
  platform.invalidate({10, 10, 20, 20}, true);
  EXPECT_TRUE(platform.pump());
  EXPECT_EQ(canvas.pixel(15, 15), kWhite);
  EXPECT_EQ(canvas.pixel(5, 5), (Colour{1, 2, 3}));
  EXPECT_EQ(canvas.pixel(25, 15), (Colour{1, 2, 3}));
  EXPECT_FALSE(platform.pump());  // nothing pending any more
}

TEST_F(MainWindowTest, DestructionWhileNothingRuns) {
  testing::TempDir folder;
  open(writeSmallMap(folder.file("m.map")));
  platform.command(50);  // makes the goal planner
  ASSERT_TRUE(state.path.goalPlanner);
  platform.command(ID_EXIT);
  EXPECT_TRUE(platform.destroyed());
  // Destroying the window releases the planner and the map, and clears the view's map pointer.
  EXPECT_FALSE(state.path.goalPlanner);
  EXPECT_FALSE(state.map);
  EXPECT_EQ(state.view.map(), nullptr);
  EXPECT_TRUE(platform.quitPosted());
  // After destruction the window takes no more messages.
  platform.command(19);
  // Command 19 would switch to Run mode, so a mode still at Path shows the message was not
  // handled.
  EXPECT_EQ(state.mode, MODE_PATH);
  EXPECT_FALSE(platform.pump());
}

// A dropped map file is loaded as Load Map loads it, with the same question about changes.
TEST_F(MainWindowTest, DroppedMapFileIsLoaded) {
  testing::TempDir folder;
  const std::string path = writeSmallMap(folder.file("dropped.map"));
  open();
  // A drop takes the path straight from the event, so fileName becomes that path and no file
  // dialog appears. The platform pointer stays on this fixture's platform.
  platform.dropFile(path);
  EXPECT_TRUE(state.mapLoaded);
  ASSERT_NE(state.view.map(), nullptr);
  EXPECT_DOUBLE_EQ(state.view.map()->get(3, 4), 1.0);
  EXPECT_EQ(state.fileName, path);
  EXPECT_EQ(state.platform, &platform);
  EXPECT_TRUE(platform.fileDialogs().empty());  // no dialog was shown
}

TEST_F(MainWindowTest, DroppedFileAsksBeforeDiscardingChanges) {
  testing::TempDir folder;
  const std::string first = writeSmallMap(folder.file("first.map"));
  GridMap other(100, 1, 0.5);
  other.set(1.0, 50, 50);
  ASSERT_TRUE(other.saveCompact(folder.file("second.map")));
  open(first);
  state.mapChanged = true;
  // Answered No, the question appears, the first map with (3, 4) set stays, and the flag stays
  // set. Answered Yes, the second map, whose only written cell is (50, 50), replaces it and the
  // flag is cleared.
  platform.answerMessageBox(false);
  platform.dropFile(folder.file("second.map"));
  ASSERT_EQ(platform.messages().size(), 1u);
  EXPECT_EQ(platform.messages()[0].caption, "Discard Current Map?");
  EXPECT_DOUBLE_EQ(state.view.map()->get(3, 4), 1.0);
  EXPECT_TRUE(state.mapChanged);
  platform.answerMessageBox(true);
  platform.dropFile(folder.file("second.map"));
  EXPECT_DOUBLE_EQ(state.view.map()->get(50, 50), 1.0);
  EXPECT_FALSE(state.mapChanged);
}

TEST_F(MainWindowTest, DropIsRefusedWhileAnAnimationRuns) {
  testing::TempDir folder;
  const std::string path = writeSmallMap(folder.file("dropped.map"));
  open();
  // While runAnimating is set, a drop loads nothing. The flag is cleared afterwards so the state
  // is left with no animation marked as running.
  state.runs.runAnimating = true;
  platform.dropFile(path);
  EXPECT_FALSE(state.mapLoaded);
  state.runs.runAnimating = false;
}

}  // namespace
}  // namespace vintrel

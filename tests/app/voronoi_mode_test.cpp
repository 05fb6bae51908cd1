/*
 * Tests the Voronoi commands of path mode (calculate, save and load the graph) and how the graph
 * is drawn, through a display fixture that records message boxes, progress dialogs, file dialogs
 * and repaints. Helpers build maps with a chosen number of isolated obstacles or two straight
 * walls, count the confirmation questions asked and check whether the current graph holds any 0.5
 * cell. Each test queues the platform's answers to dialogs before the command that shows them. It
 * then checks state.voronoi.graph, the view bounds and the fixture's logs.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/WindowFixture.h"
#include "support/TempDir.h"
#include "voronoi/VoronoiFixtures.h"
#include "voronoi/VoronoiGraph.h"
#include "app/modes/VoronoiMode.h"

namespace vintrel {
namespace {

constexpr PathButton kCalc = PathButton::CalcVoronoi;
constexpr PathButton kLoad = PathButton::LoadVoronoi;
constexpr PathButton kSave = PathButton::SaveVoronoi;
// The command sent through platform.command to switch to path mode, after which the path panel's
// Voronoi buttons are visible and the graph is drawn.
constexpr int kToPathMode = 50;
// questionsAsked matches this text exactly, embedded newline included.
const char* const kQuestion = "Calculating a Voronoi Diagram can take \na very long time. Are you sure?";

class VoronoiModeTest : public DisplayFixture {
 protected:
  // A free map of cols x rows cells with `obstacles` isolated obstacle cells, every other cell of
  // every other row from the south-west corner.
  GridMap& mapWithObstacles(int cols, int rows, int obstacles) {
    // Every cell starts at 0.0 (free); obstacles are the cells set to 1.0.
    GridMap& map = loadMap(cols, rows, 0.0);
    int placed = 0;
    // Odd x and odd y from 1, keeping off the border, so no two obstacles touch; on 30 x 30 that
    // is x = 1, 3, ..., 27, i.e. 14 per row, so 56 obstacles fill four rows.
    for (int y = 1; y < rows - 1 && placed < obstacles; y += 2)
      for (int x = 1; x < cols - 1 && placed < obstacles; x += 2, ++placed) map.set(1.0, x, y);
    // Fails the test when the grid is too small to place them all.
    EXPECT_EQ(placed, obstacles);
    return map;
  }

  // Cells x 0..20, y 0..10 free, with walls along rows 0 and 10 (42 obstacle cells).
  GridMap& twoWalls() {
    // Two rows of 21 cells each give the 42 obstacle cells.
    GridMap& map = loadMap(21, 11, 0.0);
    for (int x = 0; x <= 20; ++x) {
      map.set(1.0, x, 0);
      map.set(1.0, x, 10);
    }
    return map;
  }

  // The load confirmation shares the "Wait!!!" caption but has other text, so it is not counted
  // here.
  int questionsAsked() const {
    int count = 0;
    for (const auto& m : platform.messages())
      if (m.caption == "Wait!!!" && m.text == kQuestion) ++count;
    return count;
  }

  // Requires a non-null graph. The extents are read only after the empty check, and each bound is
  // inclusive. A cell of exactly 0.5 counts as part of the graph.
  bool graphHasEdges() const {
    const VoronoiGraph& g = *state.voronoi.graph;
    if (g.isEmpty()) return false;
    for (int y = g.extent(DIR_SOUTH); y <= g.extent(DIR_NORTH); ++y)
      for (int x = g.extent(DIR_WEST); x <= g.extent(DIR_EAST); ++x)
        if (g.get(x, y) == 0.5) return true;
    return false;
  }

  testing::TempDir dir;
};

TEST_F(VoronoiModeTest, CalcWithoutAMapSaysSo) {
  // No map is loaded, so the command must stop with one error message and create no graph.
  voronoiCommand(state, kCalc);
  ASSERT_EQ(platform.messages().size(), 1u);
  EXPECT_EQ(lastMessage().text, "No Map Loaded!");
  EXPECT_EQ(lastMessage().caption, "Error:");
  EXPECT_EQ(state.voronoi.graph, nullptr);
}

TEST_F(VoronoiModeTest, PathPanelButtonsReachTheCommands) {
  twoWalls();
  platform.command(kToPathMode);
  // Saving before any calculation must give the same error as SaveWithoutAGraphSaysSo, here
  // reached through the panel button.
  platform.press(platform.visibleButton("Save Voronoi"));
  EXPECT_EQ(lastMessage().text, "No Voronoi Map Generated!");
  platform.press(platform.visibleButton("Calc Voronoi"));
  ASSERT_NE(state.voronoi.graph, nullptr);
  EXPECT_TRUE(graphHasEdges());
}

TEST_F(VoronoiModeTest, AsksOnlyAboveFiftyFiveObstacles) {
  // 55 obstacles is the largest count that runs at once: no question, straight to one progress
  // dialog.
  mapWithObstacles(30, 30, 55);
  voronoiCommand(state, kCalc);
  EXPECT_EQ(questionsAsked(), 0);
  EXPECT_EQ(platform.progressDialogs().size(), 1u);

  mapWithObstacles(30, 30, 56);
  // Clearing the logs makes the counts below those of the second run only.
  platform.clearLogs();
  // Answering No to the question must skip the calculation, so no progress dialog opens; the graph
  // exists but has been cleared.
  platform.answerMessageBox(false);
  voronoiCommand(state, kCalc);
  EXPECT_EQ(questionsAsked(), 1);
  EXPECT_TRUE(platform.progressDialogs().empty());
  ASSERT_NE(state.voronoi.graph, nullptr);
  EXPECT_FALSE(graphHasEdges()) << "declining leaves the cleared graph";
}

TEST_F(VoronoiModeTest, CalcGivesTheGraphOfTheKeepOffDistance) {
  twoWalls();
  // The direct calculation below passes 2.0 for this distance, and the compact texts must match
  // exactly.
  state.path.keepOffDistance = 299;  // 2 cells: the gap limit is 5.414, the walls are 10 apart
  platform.clearLogs();
  voronoiCommand(state, kCalc);
  ASSERT_NE(state.voronoi.graph, nullptr);
  VoronoiGraph direct;
  ASSERT_TRUE(direct.calculate(state.map.get(), 0.5, 2.0, -1.0, -1.0));
  EXPECT_EQ(testing::compactText(*state.voronoi.graph), testing::compactText(direct));
  // Walls at rows 0 and 10 put the whole midline, row 5, on the graph from end to end.
  for (int x = 0; x <= 20; ++x) EXPECT_EQ(state.voronoi.graph->get(x, 5), 0.5) << x;
  ASSERT_EQ(platform.progressDialogs().size(), 1u);
  EXPECT_FALSE(platform.progressDialogs()[0].cancelled);
  // The progress dialog's text when it closed must report every site as done.
  EXPECT_NE(platform.progressDialogs()[0].textAtClose.find("41 of 41 sites done"), std::string::npos)
      << platform.progressDialogs()[0].textAtClose;
  EXPECT_TRUE(platform.messages().empty());
  const auto repaints = platform.invalidations();
  ASSERT_FALSE(repaints.empty());
  // The last repaint covers the map rectangle without erasing it.
  EXPECT_EQ(repaints.back().rect, state.mapRect);
  EXPECT_FALSE(repaints.back().erase);

  // With 220 mm the limit is 5.414 as well; with 0 mm the walls' own neighbours pair up.
  state.path.keepOffDistance = 0;
  voronoiCommand(state, kCalc);
  VoronoiGraph close;
  ASSERT_TRUE(close.calculate(state.map.get(), 0.5, 0.0, -1.0, -1.0));
  EXPECT_EQ(testing::compactText(*state.voronoi.graph), testing::compactText(close));
}

// "Unknown is an obstacle" of the path options: off, the unknown borders of a corridor are not
// walls; on, Calc Voronoi takes them (and the unknown beyond the map) as walls, and the graph
// runs down the middle of the corridor as it does between real walls.
TEST_F(VoronoiModeTest, UnknownIsAnObstacleMakesUnknownBordersWalls) {
  // Rows 0 and 10 are unknown (0.5) instead of obstacles, so only the option decides whether they
  // act as walls.
  GridMap& map = loadMap(21, 11, 0.0);
  for (int x = 0; x <= 20; ++x) {
    map.set(0.5, x, 0);
    map.set(0.5, x, 10);
  }
  state.path.keepOffDistance = 299;
  EXPECT_FALSE(state.voronoi.unknownIsObstacle);  // today's graph stays the default
  voronoiCommand(state, kCalc);
  ASSERT_NE(state.voronoi.graph, nullptr);
  VoronoiGraph plain;
  // With the option off, the result equals the plain calculation without the extra arguments.
  ASSERT_TRUE(plain.calculate(state.map.get(), 0.5, 2.0, -1.0, -1.0));
  const std::string offText = testing::compactText(*state.voronoi.graph);
  EXPECT_EQ(offText, testing::compactText(plain));

  state.voronoi.unknownIsObstacle = true;
  voronoiCommand(state, kCalc);
  ASSERT_NE(state.voronoi.graph, nullptr);
  VoronoiGraph walled;
  // With the option on, the command passes an empty list and true as the two extra arguments.
  ASSERT_TRUE(walled.calculate(state.map.get(), 0.5, 2.0, -1.0, -1.0, {}, true));
  EXPECT_EQ(testing::compactText(*state.voronoi.graph), testing::compactText(walled));
  EXPECT_NE(testing::compactText(*state.voronoi.graph), offText);
  // With the borders as walls the midline runs along row 5, checked here away from the corridor's
  // ends.
  for (int x = 5; x <= 15; ++x) EXPECT_EQ(state.voronoi.graph->get(x, 5), 0.5) << x;
}

TEST_F(VoronoiModeTest, CancelLeavesAnEmptyGraphAndNoMessage) {
  // 80 obstacles is above 55, so the question is asked and answered Yes, and then the progress
  // dialog reports Cancel.
  mapWithObstacles(30, 30, 80);
  platform.clearLogs();
  platform.answerMessageBox(true);
  platform.answerProgressDialog(true);
  voronoiCommand(state, kCalc);
  ASSERT_EQ(platform.progressDialogs().size(), 1u);
  EXPECT_TRUE(platform.progressDialogs()[0].cancelled);
  ASSERT_NE(state.voronoi.graph, nullptr);
  EXPECT_FALSE(graphHasEdges());
  // A cancel is not a failure: the failure message must not appear.
  for (const auto& m : platform.messages()) EXPECT_NE(m.text, "Unable to create Voronoi Map");

  // The next run is not affected by the cancelled one.
  platform.answerMessageBox(true);
  voronoiCommand(state, kCalc);
  EXPECT_TRUE(graphHasEdges());
}

TEST_F(VoronoiModeTest, SaveWithoutAGraphSaysSo) {
  voronoiCommand(state, kSave);
  EXPECT_EQ(lastMessage().text, "No Voronoi Map Generated!");
  EXPECT_EQ(lastMessage().caption, "Error:");
  // Without a graph, no save dialog is opened at all.
  EXPECT_TRUE(platform.fileDialogs().empty());
}

TEST_F(VoronoiModeTest, SaveAndLoadRoundTripTheGraph) {
  twoWalls();
  state.path.keepOffDistance = 200;
  voronoiCommand(state, kCalc);
  const std::string computed = testing::compactText(*state.voronoi.graph);
  // Set so the test can check that saving the graph does not touch the map's unsaved flag.
  state.mapChanged = true;
  const std::string path = dir.file("graph.map");
  platform.answerFileDialog(path);
  voronoiCommand(state, kSave);
  ASSERT_EQ(platform.fileDialogs().size(), 1u);
  const auto& save = platform.fileDialogs()[0];
  EXPECT_TRUE(save.save);
  ASSERT_EQ(save.dialogOptions.filters.size(), 2u);
  EXPECT_EQ(save.dialogOptions.filters[0].name, "Map Files - *.map");
  EXPECT_EQ(save.dialogOptions.filters[0].pattern, "*.map");
  EXPECT_EQ(save.dialogOptions.filters[1].name, "All");
  EXPECT_EQ(save.dialogOptions.defaultExtension, "map");
  EXPECT_TRUE(save.dialogOptions.askBeforeOverwrite);
  EXPECT_TRUE(save.dialogOptions.showHelpButton);
  EXPECT_TRUE(state.mapChanged) << "saving the graph leaves the map's edits unsaved";
  // The saved file holds exactly the graph's compact text.
  EXPECT_EQ(testing::TempDir::read(path), computed);

  // Loading over the existing graph asks first; No keeps it.
  state.voronoi.graph->clear();
  platform.answerFileDialog(path);
  platform.answerMessageBox(false);
  voronoiCommand(state, kLoad);
  // A graph already exists, so the load asks before replacing it.
  EXPECT_EQ(lastMessage().text, "Discard the existing voronoi diagram? Are you sure?");
  EXPECT_EQ(lastMessage().caption, "Wait!!!");
  EXPECT_FALSE(graphHasEdges());
  platform.answerFileDialog(path);
  platform.answerMessageBox(true);
  voronoiCommand(state, kLoad);
  EXPECT_EQ(testing::compactText(*state.voronoi.graph), computed);
  const auto& open = platform.fileDialogs().back();
  EXPECT_FALSE(open.save);
  EXPECT_TRUE(open.dialogOptions.mustExist);
  EXPECT_EQ(open.dialogOptions.filters[0].name, "Map File");
  EXPECT_EQ(open.dialogOptions.defaultExtension, "map");
}

TEST_F(VoronoiModeTest, AFailedSaveNamesThePathAndKeepsTheFlag) {
  twoWalls();
  voronoiCommand(state, kCalc);
  state.mapChanged = true;
  // The folder does not exist, so writing must fail.
  const std::string path = dir.file("no-such-folder/graph.map");
  platform.answerFileDialog(path);
  voronoiCommand(state, kSave);
  // The failure message carries the full path as its text.
  EXPECT_EQ(lastMessage().text, path);
  EXPECT_EQ(lastMessage().caption, "Error-Save Failed at Path:");
  EXPECT_TRUE(state.mapChanged);
}

TEST_F(VoronoiModeTest, LoadFitsTheViewToTheGraphOrWidensIt) {
  const std::string path =
      dir.write("wide.map", "4 -3 12 -6 0 100\n" + std::string() +
                                "0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5 \n");
  // No map: the view becomes the graph's extent (only row 4 holds values other than 0.0).
  voronoiCommand(state, kLoad);  // no file chosen: nothing happens
  // With no answer queued, the file dialog returns nothing and no graph is created.
  EXPECT_EQ(state.voronoi.graph, nullptr);
  platform.answerFileDialog(path);
  voronoiCommand(state, kLoad);
  ASSERT_NE(state.voronoi.graph, nullptr);
  EXPECT_EQ(state.view.getBound(DIR_NORTH), 4);
  EXPECT_EQ(state.view.getBound(DIR_SOUTH), 4);
  EXPECT_EQ(state.view.getBound(DIR_WEST), -6);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 12);

  // With a map (x 0..20, y 0..10) the view only widens.
  loadMap(21, 11, 0.0);
  platform.answerFileDialog(path);
  // A graph is loaded already, so the replacement question comes up and is answered Yes.
  platform.answerMessageBox(true);
  voronoiCommand(state, kLoad);
  EXPECT_EQ(state.view.getBound(DIR_NORTH), 10);
  EXPECT_EQ(state.view.getBound(DIR_SOUTH), 0);
  EXPECT_EQ(state.view.getBound(DIR_WEST), -6);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 20);
}

TEST_F(VoronoiModeTest, AHostileGraphFileNeitherCrashesNorGrowsWithoutBound) {
  for (const std::string& text :
       {std::string("2000000000 -2000000000 2000000000 -2000000000 0 100\n0.5 0.5\n"),
        std::string("1 0 1 0 0 0\n"), std::string("x y z\n"), std::string("1 0 1 0 9 100\nnan inf 1e999\n")}) {
    SCOPED_TRACE(text);
    const std::string path = dir.write("hostile.map", text);
    platform.answerFileDialog(path);
    platform.answerMessageBox(true);
    voronoiCommand(state, kLoad);
    ASSERT_NE(state.voronoi.graph, nullptr);
    // Whatever the file says, the graph stays within the grid's default cell budget.
    EXPECT_LE(state.voronoi.graph->allocatedCells(), FloatGrid::kDefaultCellBudget);
  }
  loadMap(10, 10, 0.0);
  platform.command(kToPathMode);
  // Path mode draws the graph, so the repaint goes through whatever was loaded.
  repaintAll();  // drawing whatever was loaded must not crash either
}

// Graph cells of 0.5 over a free cell are blue circles, over an obstacle outlined red; 1.0 is
// green; 0.25 and 1.5 are not drawn.
TEST_F(VoronoiModeTest, DrawsCirclesInPathMode) {
  GridMap& map = loadMap(8, 8, 0.0);
  map.set(1.0, 3, 3);
  // Row 3, columns 1 to 5: 0.5 and 0.5 over free cells, 1 over the obstacle at (3, 3), then 0.25
  // and 1.5.
  const std::string path = dir.write("cells.map",
                                     "3 3 5 1 0 100\n"
                                     "0.5 0.5 1 0.25 1.5 \n");
  platform.answerFileDialog(path);
  voronoiCommand(state, kLoad);
  platform.command(kToPathMode);
  repaintAll();
  // A scale above 4 leaves room for circles and outlines inside each cell.
  ASSERT_GT(state.view.scale(), 4);

  auto centre = [&](int x, int y) {
    int l, t, r, b;
    EXPECT_TRUE(state.view.cellRect(x, y, l, t, r, b));
    return pixel((l + r) / 2, (t + b) / 2);
  };
  // Scans every pixel of the cell's rectangle, since an outline need not cross the centre.
  auto outlineHas = [&](int x, int y, Colour colour) {
    int l, t, r, b;
    state.view.cellRect(x, y, l, t, r, b);
    for (int px = l; px < r; ++px)
      for (int py = t; py < b; ++py)
        if (pixel(px, py) == colour) return true;
    return false;
  };
  EXPECT_EQ(centre(1, 3), state.colours.blueBrush);
  EXPECT_TRUE(outlineHas(1, 3, state.colours.bluePen));
  EXPECT_FALSE(outlineHas(1, 3, state.colours.crimsonPen));
  EXPECT_EQ(centre(2, 3), state.colours.blueBrush);
  EXPECT_EQ(centre(3, 3), state.colours.greenBrush) << "1.0 over the obstacle cell";
  EXPECT_TRUE(outlineHas(3, 3, state.colours.crimsonPen));
  EXPECT_EQ(centre(4, 3), grey(0)) << "0.25 is not drawn";
  EXPECT_EQ(centre(5, 3), grey(0)) << "1.5 is not drawn";
  // A cell outside the graph's row shows the background.
  EXPECT_EQ(centre(1, 4), grey(0));

  // In Map mode the graph is not drawn.
  state.mode = MODE_MAP;
  repaintAll();
  EXPECT_EQ(centre(1, 3), grey(0));
}

TEST_F(VoronoiModeTest, DrawsSinglePixelsAtScaleOne) {
  // A map this large brings the scale down to 1, so each cell is one pixel.
  GridMap& map = loadMap(1200, 1000, 0.0);
  map.set(1.0, 600, 500);
  // Row 500, columns 600 to 602: 0.5 over the obstacle, 0, then 0.5 over a free cell.
  const std::string path = dir.write("pixels.map", "500 500 602 600 0 100\n0.5 0 0.5 \n");
  platform.answerFileDialog(path);
  voronoiCommand(state, kLoad);
  platform.command(kToPathMode);
  repaintAll();
  ASSERT_LE(state.view.scale(), 1);
  int l, t, r, b;
  ASSERT_TRUE(state.view.cellRect(600, 500, l, t, r, b));
  EXPECT_EQ(pixel(l, t), state.colours.colourRed) << "over the obstacle";
  ASSERT_TRUE(state.view.cellRect(602, 500, l, t, r, b));
  EXPECT_EQ(pixel(l, t), state.colours.colourBlue) << "over a free cell";
}

}  // namespace
}  // namespace vintrel

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/EditorActions.h"
#include "app/modes/RouteMode.h"
#include "grid/GridMap.h"
#include "route/RouteGeoJson.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;
Step type(int id, const std::string& text) { return {Step::Action::SetField, id, text}; }
const Step kOk{Step::Action::Press, 1, ""};
const Colour kEdgeBlue{0, 90, 255};
const Colour kFailingRed{230, 0, 0};

class RouteWindow : public DisplayFixture {
 protected:
  // A 90 x 44 map of 0.1 m cells: two rooms joined by a door 10 cells wide, walled round.
  void loadRooms() {
    GridMap& map = loadMap(90, 44, 0.0);
    for (int y = 0; y < 44; ++y)
      for (int x = 0; x < 90; ++x)
        if (x == 0 || y == 0 || x == 89 || y == 43 || (x >= 44 && x <= 45 && (y < 17 || y > 26)))
          map.set(1.0, x, y);
    repaintAll();
  }

  Point centre(int x, int y) {
    Rect r;
    EXPECT_TRUE(state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void click(Point p) {
    press(p.x, p.y);
    release(p.x, p.y);
  }

  void makeGraph(const std::string& clearance) {
    platform.answerDialog({type(1201, clearance), type(1202, "1"), type(1203, "0"), kOk});
    platform.action(EditorAction::MakeRouteGraph);
    platform.pump();
  }

  int countPixels(Colour colour) {
    int count = 0;
    for (int y = state.mapRect.top; y < state.mapRect.bottom; ++y)
      for (int x = state.mapRect.left; x < state.mapRect.right; ++x) count += pixel(x, y) == colour;
    return count;
  }
};

TEST_F(RouteWindow, MakeDrawSaveAndLoadAGraph) {
  loadRooms();
  makeGraph("0.3");
  ASSERT_TRUE(state.route.open);
  EXPECT_FALSE(state.route.graph.edges.empty());
  EXPECT_TRUE(state.route.changed);
  repaintAll();
  EXPECT_GT(countPixels(kEdgeBlue), 20);
  EXPECT_EQ(countPixels(kFailingRed), 0);

  testing::TempDir dir;
  const std::string path = dir.file("rooms.geojson");
  platform.answerFileDialog(path);
  platform.action(EditorAction::SaveRouteGraph);
  EXPECT_FALSE(state.route.changed);
  RouteGraph saved;
  std::string error;
  ASSERT_TRUE(readRouteGeoJson(path, saved, error)) << error;
  EXPECT_EQ(saved.edges.size(), state.route.graph.edges.size());

  // Closed, then loaded again from the file: the same graph.
  platform.action(EditorAction::CloseRouteGraph);
  EXPECT_FALSE(state.route.open);
  platform.answerFileDialog(path);
  platform.action(EditorAction::LoadRouteGraph);
  ASSERT_TRUE(state.route.open);
  EXPECT_EQ(state.route.graph.nodes.size(), saved.nodes.size());
  EXPECT_FALSE(state.route.changed);
}

TEST_F(RouteWindow, MouseEditsAreUndoStepsAndFailingEdgesShowRed) {
  loadRooms();
  makeGraph("0.3");
  const std::size_t nodes = state.route.graph.nodes.size();
  const std::size_t edges = state.route.graph.edges.size();
  platform.action(EditorAction::RouteAddNode);
  click(centre(20, 35));
  click(centre(70, 35));
  ASSERT_EQ(state.route.graph.nodes.size(), nodes + 2);
  const RouteNode added = state.route.graph.nodes[nodes];
  EXPECT_NEAR(added.x, 2.05, 0.1);
  EXPECT_NEAR(added.y, 3.55, 0.1);

  // Connecting the two new nodes crosses the wall between the rooms: both edges fail, red.
  platform.action(EditorAction::RouteConnect);
  click(centre(20, 35));
  click(centre(70, 35));
  ASSERT_EQ(state.route.graph.edges.size(), edges + 2);
  repaintAll();
  EXPECT_GT(countPixels(kFailingRed), 20);

  // Undo takes the link away, then the nodes, one step each; redo brings the link back.
  platform.action(EditorAction::Undo);
  EXPECT_EQ(state.route.graph.edges.size(), edges);
  EXPECT_EQ(state.route.graph.nodes.size(), nodes + 2);
  platform.action(EditorAction::Undo);
  EXPECT_EQ(state.route.graph.nodes.size(), nodes + 1);
  platform.action(EditorAction::Redo);
  platform.action(EditorAction::Redo);
  EXPECT_EQ(state.route.graph.edges.size(), edges + 2);

  // A one-way link gets one edge; deleting it by a click on its middle takes it.
  platform.action(EditorAction::RouteConnectOneWay);
  click(centre(20, 35));
  const Point second = centre(20, 5);
  platform.action(EditorAction::RouteAddNode);
  click(second);
  platform.action(EditorAction::RouteConnectOneWay);
  click(centre(20, 35));
  click(second);
  ASSERT_EQ(state.route.graph.edges.size(), edges + 3);
  platform.action(EditorAction::RouteDelete);
  click(centre(20, 12));
  EXPECT_EQ(state.route.graph.edges.size(), edges + 2);

  // Dragging a node moves it; one undo puts it back.
  platform.action(EditorAction::RouteMoveNode);
  const Point from = centre(70, 35);
  const Point to = centre(75, 30);
  press(from.x, from.y);
  drag((from.x + to.x) / 2, (from.y + to.y) / 2);
  drag(to.x, to.y);
  release(to.x, to.y);
  EXPECT_NEAR(state.route.graph.nodes[nodes + 1].x, 7.55, 0.1);
  platform.action(EditorAction::Undo);
  EXPECT_NEAR(state.route.graph.nodes[nodes + 1].x, 7.05, 0.1);
}

// The graph stays at its world places through a turn of the map, and is checked again whenever
// the cells under it move: a new origin from Map Info puts the wall across the door's edges (they
// kept their old verdicts), and its undo and redo take the verdicts back and forth.
TEST_F(RouteWindow, TheGraphStaysInTheWorldAndIsCheckedAgainstTheCellsUnderIt) {
  loadRooms();
  makeGraph("0.3");
  ASSERT_TRUE(state.route.open);
  const auto failingEdges = [&] {
    return std::count(state.route.failing.begin(), state.route.failing.end(), 1);
  };
  ASSERT_EQ(state.route.failing.size(), state.route.graph.edges.size());
  ASSERT_EQ(failingEdges(), 0);
  const std::vector<RouteNode> nodes = state.route.graph.nodes;

  platform.action(EditorAction::TurnAnticlockwise);
  ASSERT_FALSE(state.map->frame().isPlain());
  ASSERT_EQ(state.route.graph.nodes.size(), nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(state.route.graph.nodes[i].x, nodes[i].x);
    EXPECT_EQ(state.route.graph.nodes[i].y, nodes[i].y);
  }
  EXPECT_EQ(failingEdges(), 0);
  platform.action(EditorAction::Undo);
  ASSERT_TRUE(state.map->frame().isPlain());

  // The map moves 1 m north in the world: the wall between the rooms now stands across the
  // graph's way through the door.
  mapInfo({{1104, "1"}});
  ASSERT_EQ(state.map->frame().originY, 1.0);
  EXPECT_GT(failingEdges(), 0);
  platform.action(EditorAction::Undo);
  ASSERT_EQ(state.map->frame().originY, 0.0);
  EXPECT_EQ(failingEdges(), 0);
  platform.action(EditorAction::Redo);
  EXPECT_GT(failingEdges(), 0);
}

TEST_F(RouteWindow, EdgePropertiesAreEditedInTheirDialog) {
  loadRooms();
  makeGraph("0.3");
  platform.action(EditorAction::RouteAddNode);
  click(centre(20, 35));
  click(centre(30, 35));
  platform.action(EditorAction::RouteConnectOneWay);
  click(centre(20, 35));
  click(centre(30, 35));
  platform.answerDialog({type(1211, "40"), type(1212, "2.5"),
                         type(1214, "class=corridor; lift=false; floor=2"), kOk});
  platform.action(EditorAction::RouteProperties);
  click(centre(25, 35));
  const RouteEdge& edge = state.route.graph.edges.back();
  EXPECT_EQ(edge.cost, 2.5);
  EXPECT_EQ(edge.metadata["speed_limit"], 40.0);
  EXPECT_EQ(edge.metadata["class"], "corridor");
  EXPECT_EQ(edge.metadata["lift"], false);
  EXPECT_EQ(edge.metadata["floor"], 2);
  platform.action(EditorAction::Undo);
  EXPECT_EQ(state.route.graph.edges.back().cost, 0.0);
}

TEST_F(RouteWindow, UnsavedEditsAreNotLostWithoutAsking) {
  loadRooms();
  makeGraph("0.3");
  const std::size_t nodes = state.route.graph.nodes.size();
  testing::TempDir dir;
  const std::string bad = dir.write("bad.geojson", "{\"features\": [{\"type\": \"Feature\"}]}");
  // Load asks first; No keeps the graph.
  platform.answerMessageBox(false);
  platform.action(EditorAction::LoadRouteGraph);
  EXPECT_EQ(lastMessage().text, "The route graph holds edits that are not saved. Replace it?");
  EXPECT_EQ(state.route.graph.nodes.size(), nodes);
  // Yes, but the file is bad: its message names the feature, and the graph stays.
  platform.answerMessageBox(true);
  platform.answerFileDialog(bad);
  platform.action(EditorAction::LoadRouteGraph);
  EXPECT_NE(lastMessage().text.find("feature 0: it has no \"geometry\""), std::string::npos)
      << lastMessage().text;
  EXPECT_EQ(state.route.graph.nodes.size(), nodes);
  // Exit asks too.
  platform.answerMessageBox(false);
  platform.action(EditorAction::Exit);
  EXPECT_EQ(lastMessage().caption, "Exit Without Saving?");
}

}  // namespace
}  // namespace vintrel

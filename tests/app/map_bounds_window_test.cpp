#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/EditorActions.h"
#include "planning/PointList.h"
#include "voronoi/VoronoiGraph.h"
#include "grid/Directions.h"
#include "grid/MapFrame.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;

constexpr int ID_SAVE_MAP = 2;

class MapBoundsWindow : public DisplayFixture {
 protected:
  testing::TempDir folder;

  // The width and height a written .pgm declares.
  static std::pair<int, int> pgmSize(const std::string& path) {
    const std::string bytes = testing::TempDir::read(path);
    int width = 0, height = 0;
    std::sscanf(bytes.c_str(), "P5 %d %d", &width, &height);
    return {width, height};
  }
};

// A cell painted past the east edge of a 30-wide map and undone: the map is unchanged, and the
// next save writes 30 columns again (it wrote the widened map).
TEST_F(MapBoundsWindow, UndoOfAStrokePastTheEdgeGivesTheSizeBack) {
  GridMap& map = loadMap(30, 10, 0.0);
  state.history.begin(map);
  map.set(1.0, 35, 4);
  ASSERT_TRUE(state.history.commit());
  state.mapChanged = true;
  ASSERT_TRUE(platform.key("Ctrl+Z"));
  EXPECT_FALSE(state.mapChanged);
  EXPECT_EQ(map.extent(DIR_EAST), 29);
  platform.answerFileDialog(folder.file("undone.yaml"));
  platform.command(ID_SAVE_MAP);
  EXPECT_EQ(pgmSize(folder.file("undone.pgm")), std::make_pair(30, 10));
  ASSERT_TRUE(platform.key("Ctrl+Y"));
  EXPECT_EQ(map.extent(DIR_EAST), 35);
}

// A picture loses the frame and the grey levels: Save Map to .png and Export Picture write it
// but the map stays unsaved (Save Map cleared the flag, so Exit lost the edits).
TEST_F(MapBoundsWindow, PicturesAreExportsThatLeaveTheMapUnsaved) {
  GridMap& map = loadMap(6, 4, 0.0);
  map.set(0.3, 1, 1);
  state.mapChanged = true;
  platform.answerFileDialog(folder.file("shot.png"));
  platform.command(ID_SAVE_MAP);
  EXPECT_TRUE(std::filesystem::exists(folder.file("shot.png")));
  EXPECT_TRUE(state.mapChanged);
  platform.answerFileDialog(folder.file("export"));
  platform.action(EditorAction::ExportPicture);
  EXPECT_TRUE(std::filesystem::exists(folder.file("export.png")));
  EXPECT_TRUE(state.mapChanged);
  EXPECT_EQ(editorActionInfo(EditorAction::ExportPicture).menu, "File");
}

// Map Info shows the origin as the .yaml states it: the world position of the bottom-left corner
// of the map's bounds (it showed the corner of cell (0, 0), about 0 for a typical ROS map), and
// the origin typed there puts that corner where it says.
TEST_F(MapBoundsWindow, MapInfoShowsAndEditsTheYamlsOrigin) {
  const std::string yaml = folder.write("office.yaml", "image: office.pgm\nresolution: 0.05\n"
                                                       "origin: [-12.25, 3.5, 0.0]\nnegate: 0\n"
                                                       "occupied_thresh: 0.65\nfree_thresh: 0.196\n");
  std::string pgm = "P5\n4 3\n255\n";
  pgm += std::string(12, static_cast<char>(254));
  folder.write("office.pgm", pgm);
  platform.answerFileDialog(yaml);
  platform.command(1);
  ASSERT_TRUE(state.mapLoaded);
  mapInfo({});
  const auto& shown = platform.dialogs().back().fieldsAtOpen;
  EXPECT_EQ(shown.at(1103), "-12.250000");
  EXPECT_EQ(shown.at(1104), "3.500000");
  EXPECT_EQ(std::stod(shown.at(1103)), -12.25);
  mapInfo({{1103, "100.5"}, {1104, "-7"}});
  ASSERT_EQ(platform.dialogs().back().result, 1);
  double x = 0.0, y = 0.0;
  cellCornerOf(state.map->frame(), state.map->extent(DIR_WEST), state.map->extent(DIR_SOUTH), x, y);
  EXPECT_NEAR(x, 100.5, 1e-9);
  EXPECT_NEAR(y, -7.0, 1e-9);
  platform.answerFileDialog(folder.file("moved.yaml"));
  platform.command(ID_SAVE_MAP);
  const std::string written = testing::TempDir::read(folder.file("moved.yaml"));
  EXPECT_NE(written.find("origin: [100.500000, -7.000000, 0.000000]"), std::string::npos) << written;
}

// The world places of the segments of a list under the map's frame, millimetres.
std::vector<std::vector<double>> worldOf(const PointList<Segment>& list, const MapFrame& frame) {
  std::vector<std::vector<double>> places;
  for (const auto* node = list.head(); node != nullptr; node = node->next) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    frame.unitsToWorld(node->payload.x1, node->payload.y1, x1, y1);
    frame.unitsToWorld(node->payload.x2, node->payload.y2, x2, y2);
    places.push_back({x1, y1, x2, y2});
  }
  return places;
}

void expectNear(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(a[i][k], b[i][k], 1.0) << i << "," << k;
}

// A path (500,500)-(1500,500) and a goal pair stay at their world places through a turn, its undo
// and redo (they were left in the old cell numbers: Save Path wrote the path turned about cell
// (0, 0)); the Voronoi graph, held in cells, is cleared with a note. A flip mirrors the map: the
// paths are cleared with a note too.
TEST_F(MapBoundsWindow, WholeMapChangesMoveOrClearWhatLiesOnTheMap) {
  loadMap(30, 20, 0.0);
  state.path.pathSegments.insert(Segment{500, 500, 1500, 500});
  state.path.goalPairs.insert(Segment{300, 1200, 2500, 1700});
  state.voronoi.graph = std::make_unique<VoronoiGraph>();
  const auto paths = worldOf(state.path.pathSegments, state.map->frame());
  const auto goals = worldOf(state.path.goalPairs, state.map->frame());
  platform.action(EditorAction::TurnAnticlockwise);
  ASSERT_FALSE(state.map->frame().isPlain());
  expectNear(worldOf(state.path.pathSegments, state.map->frame()), paths);
  expectNear(worldOf(state.path.goalPairs, state.map->frame()), goals);
  EXPECT_EQ(state.voronoi.graph, nullptr);
  EXPECT_NE(platform.statusText().find("cleared the Voronoi graph"), std::string::npos) << platform.statusText();
  ASSERT_TRUE(platform.key("Ctrl+Z"));
  EXPECT_TRUE(state.map->frame().isPlain());
  expectNear(worldOf(state.path.pathSegments, state.map->frame()), paths);
  ASSERT_TRUE(platform.key("Ctrl+Y"));
  expectNear(worldOf(state.path.goalPairs, state.map->frame()), goals);

  platform.action(EditorAction::FlipHorizontal);
  EXPECT_TRUE(state.path.pathSegments.empty());
  EXPECT_TRUE(state.path.goalPairs.empty());
  EXPECT_NE(platform.statusText().find("paths and goals"), std::string::npos) << platform.statusText();
}

}  // namespace
}  // namespace vintrel

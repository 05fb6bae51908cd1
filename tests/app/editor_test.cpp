#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/EditorActions.h"
#include "app/modes/EditorCommands.h"
#include "grid/Directions.h"
#include "grid/MapFrame.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;

constexpr int ID_LOAD_MAP = 1;
constexpr int ID_SAVE_MAP = 2;
constexpr int ID_SET_POINT = 6;

// The window's view as the cells of its four sides.
struct Window {
  int west, east, south, north;
  bool operator==(const Window&) const = default;
};

class EditorTest : public DisplayFixture {
 protected:
  Window window() const {
    const Viewport& v = state.view;
    return {v.getBound(DIR_WEST), v.getBound(DIR_EAST), v.getBound(DIR_SOUTH), v.getBound(DIR_NORTH)};
  }

  // The cell a pixel of the picture shows (the first cell of its block when subsampled).
  std::pair<int, int> cellAt(int px, int py) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    state.view.cellRangeAtPixel(px, py, x0, y0, x1, y1);
    return {x0, y0};
  }

  void middleDrag(int x0, int y0, int x1, int y1) {
    platform.mouse({MouseEvent::Kind::MiddleDown, x0, y0, true});
    platform.mouse({MouseEvent::Kind::Move, (x0 + x1) / 2, (y0 + y1) / 2, true});
    platform.mouse({MouseEvent::Kind::Move, x1, y1, true});
    platform.mouse({MouseEvent::Kind::MiddleUp, x1, y1, false});
  }

  void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
};

// --- Status bar ---

// A 20 x 10 map of 0.05 m cells whose corner stands at (1, -2) m: at 43 pixels a cell the
// readout names the cell, its centre in the world, its value and the zoom.
TEST_F(EditorTest, StatusReadsTheCellItsWorldPositionValueAndZoom) {
  struct Case {
    double yaw;
    int px, py;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.0, 3 * 43 + 5, 2 * 43 + 5, "Cell 3, 7   World 1.175, -1.625 m   Value 0.65   Zoom 43 px per cell"},
      {0.0, 0, 0, "Cell 0, 9   World 1.025, -1.525 m   Value 0.5   Zoom 43 px per cell"},
      {0.0, 19 * 43 + 42, 9 * 43 + 42, "Cell 19, 0   World 1.975, -1.975 m   Value 0.5   Zoom 43 px per cell"},
      // Turned a quarter: the map's x axis points north, its y axis west.
      {M_PI / 2, 3 * 43 + 5, 2 * 43 + 5, "Cell 3, 7   World 0.625, -1.825 m   Value 0.65   Zoom 43 px per cell"},
      // Right of the picture there is no cell, only the zoom.
      {0.0, 20 * 43 + 2, 5, "Zoom 43 px per cell"},
  };
  for (const Case& c : cases) {
    GridMap& map = loadMap(20, 10, 0.5);
    map.set(0.65, 3, 7);
    MapFrame frame;
    frame.resolution = 0.05;
    frame.originX = 1.0;
    frame.originY = -2.0;
    frame.yaw = c.yaw;
    map.setFrame(frame);
    ASSERT_EQ(state.view.scale(), 43);
    platform.mouse({MouseEvent::Kind::Move, c.px, c.py, false});
    EXPECT_EQ(platform.statusText(), c.text) << c.px << "," << c.py << " yaw " << c.yaw;
  }
}

TEST_F(EditorTest, StatusOfASubsampledViewNamesTheBlocksFirstCellAndItsSide) {
  loadMap(3000, 2000, 0.0);
  ASSERT_TRUE(state.view.subsampled());
  const int k = state.view.cellsPerPixel();
  platform.mouse({MouseEvent::Kind::Move, 10, 20, false});
  const std::string expected = "Cell " + std::to_string(10 * k) + ", " + std::to_string(1999 - 20 * k);
  EXPECT_EQ(platform.statusText().rfind(expected, 0), 0u) << platform.statusText();
  EXPECT_NE(platform.statusText().find("Zoom 1 px per " + std::to_string(k) + " cells"), std::string::npos);
}

// --- Panning ---

// The arrow keys move the view by a tenth of its width or height, and the picture follows at once.
TEST_F(EditorTest, ArrowKeysMoveTheViewByATenth) {
  struct Case {
    std::string key;
    int dx, dy;
  };
  const std::vector<Case> cases = {{"Left", -10, 0}, {"Right", 10, 0}, {"Up", 0, 5}, {"Down", 0, -5}};
  for (const Case& c : cases) {
    GridMap& map = loadMap(100, 50, 0.0);  // 8 pixels a cell
    map.set(1.0, 50 + c.dx, 25 + c.dy);
    const Window before = window();
    ASSERT_TRUE(platform.key(c.key));
    EXPECT_EQ(window(), (Window{before.west + c.dx, before.east + c.dx, before.south + c.dy, before.north + c.dy}))
        << c.key;
    ASSERT_TRUE(platform.hasPendingPaint()) << c.key;
    platform.pump();
    // The black cell now stands where cell (50, 25) stood before.
    EXPECT_EQ(pixel(50 * 8 + 3, (49 - 25) * 8 + 3), grey(100)) << c.key;
    EXPECT_EQ(cellAt(50 * 8, (49 - 25) * 8), std::make_pair(50 + c.dx, 25 + c.dy)) << c.key;
  }
}

// A middle-button drag keeps the pressed cell under the pointer, whatever the zoom.
TEST_F(EditorTest, MiddleDragKeepsThePressedCellUnderThePointer) {
  struct Case {
    int cols, rows;
    int x0, y0, x1, y1;
  };
  const std::vector<Case> cases = {
      {100, 50, 80, 80, 40, 120},     // 8 pixels a cell: 5 cells west, 5 north
      {100, 50, 400, 200, 700, 100},  // the other way
      {3000, 2000, 300, 300, 250, 340},  // subsampled: blocks of cells a pixel
  };
  for (const Case& c : cases) {
    loadMap(c.cols, c.rows, 0.0);
    const Window before = window();
    const auto pressed = cellAt(c.x0, c.y0);
    middleDrag(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(cellAt(c.x1, c.y1), pressed) << c.cols;
    const Window after = window();
    EXPECT_EQ(after.east - after.west, before.east - before.west);
    EXPECT_EQ(after.north - after.south, before.north - before.south);
    EXPECT_TRUE(platform.hasPendingPaint());
  }
  // 8 pixels a cell: the first drag moved the view by exactly 5 cells each way.
  loadMap(100, 50, 0.0);
  middleDrag(80, 80, 40, 120);
  EXPECT_EQ(window(), (Window{5, 104, 5, 54}));
}

TEST_F(EditorTest, MiddleDragWithAnEditingToolOnChangesNoCell) {
  GridMap& map = loadMap(100, 50, 0.0);
  platform.command(ID_SET_POINT);
  ASSERT_EQ(state.tool, Tool::Point);
  middleDrag(80, 80, 200, 160);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 50; ++y) ASSERT_EQ(map.get(x, y), 0.0) << x << "," << y;
  EXPECT_FALSE(state.history.canUndo());
  EXPECT_FALSE(state.mapChanged);
}

// Zoom In narrows about the centre, Zoom Out (the panel's) widens, Reset Zoom fits the map.
TEST_F(EditorTest, ZoomKeysKeepTheCentreAndResetFits) {
  loadMap(101, 51, 0.0);
  const Window fitted = window();
  ASSERT_TRUE(platform.key("+"));
  const Window in = window();
  EXPECT_LT(in.east - in.west, fitted.east - fitted.west);
  EXPECT_EQ((in.west + in.east) / 2, 50);
  EXPECT_EQ((in.south + in.north) / 2, 25);
  ASSERT_TRUE(platform.key("Right"));
  ASSERT_TRUE(platform.key("Home"));
  EXPECT_EQ(window(), fitted);
  ASSERT_TRUE(platform.key("-"));
  const Window out = window();
  EXPECT_GT(out.east - out.west, fitted.east - fitted.west);
  EXPECT_EQ((out.west + out.east) / 2, 50);
}

// --- Measure ---

TEST_F(EditorTest, MeasureGivesMetresAndCellsBetweenTwoClicks) {
  struct Case {
    double resolution;
    int x0, y0, x1, y1;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.05, 2, 3, 5, 7, "Distance 0.250 m (5.00 cells)"},
      {0.1, 2, 3, 5, 7, "Distance 0.500 m (5.00 cells)"},
      {0.1, 4, 4, 4, 4, "Distance 0.000 m (0.00 cells)"},
      {0.025, 0, 0, 10, 1, "Distance 0.251 m (10.05 cells)"},
  };
  for (const Case& c : cases) {
    GridMap& map = loadMap(20, 10, 0.0);  // 43 pixels a cell
    MapFrame frame;
    frame.resolution = c.resolution;
    map.setFrame(frame);
    ASSERT_TRUE(platform.key("M"));
    ASSERT_EQ(state.tool, Tool::Measure);
    click(c.x0 * 43 + 20, (9 - c.y0) * 43 + 20);
    EXPECT_NE(platform.statusText().find("click the second point"), std::string::npos);
    click(c.x1 * 43 + 20, (9 - c.y1) * 43 + 20);
    const std::string status = platform.statusText();
    EXPECT_NE(status.find(c.text), std::string::npos) << status;
    // A measurement changes nothing in the map; it marks both cells and the line between them.
    EXPECT_FALSE(state.history.canUndo());
    EXPECT_FALSE(state.mapChanged);
    platform.pump();
    const Colour mark = state.colours.greenPen;
    const int ax = c.x0 * 43 + 21, ay = (9 - c.y0) * 43 + 21, bx = c.x1 * 43 + 21, by = (9 - c.y1) * 43 + 21;
    EXPECT_EQ(pixel(ax, ay), mark);
    EXPECT_EQ(pixel(bx, by), mark);
    bool lineDrawn = false;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) lineDrawn = lineDrawn || pixel((ax + bx) / 2 + dx, (ay + by) / 2 + dy) == mark;
    EXPECT_TRUE(lineDrawn) << c.text;
    ASSERT_TRUE(platform.key("M"));
    EXPECT_EQ(state.tool, Tool::None);
    EXPECT_EQ(platform.statusText().find("Distance"), std::string::npos);
    // Turned off, the marks are gone.
    platform.pump();
    EXPECT_EQ(pixel(ax, ay), grey(0));
    EXPECT_EQ(pixel(bx, by), grey(0));
  }
}

TEST_F(EditorTest, MeasureWithoutAMapSaysSo) {
  ASSERT_TRUE(platform.key("M"));
  EXPECT_EQ(lastMessage().text, "No Map Loaded!");
  EXPECT_EQ(state.tool, Tool::None);
}

// --- Map Info ---

TEST_F(EditorTest, MapInfoShowsTheSizeAndFrame) {
  GridMap& map = loadMap(20, 10, 0.0);
  MapFrame frame;
  frame.resolution = 0.05;
  frame.originX = -1.5;
  frame.yaw = 0.25;
  map.setFrame(frame);
  mapInfo({});
  ASSERT_FALSE(platform.dialogs().empty());
  const auto& shown = platform.dialogs().back().fieldsAtOpen;
  EXPECT_EQ(shown.at(1101), "20 x 10 cells, 1.000 x 0.500 m");
  EXPECT_EQ(shown.at(1102), "0.050000");
  EXPECT_EQ(shown.at(1103), "-1.500000");
  EXPECT_EQ(shown.at(1105), "0.250000");
  EXPECT_EQ(shown.at(1108), "trinary");
}

TEST_F(EditorTest, MapInfoRefusesEachInvalidEntryWithItsReason) {
  struct Case {
    int field;
    std::string text;
    std::string reason;  // the start of the message
  };
  const std::vector<Case> cases = {
      {1102, "0", "The cell size must be a number of metres from 0.001 to 100"},
      {1102, "-0.05", "The cell size must be"},
      {1102, "abc", "The cell size must be"},
      {1102, "nan", "The cell size must be"},
      {1102, "0.05m", "The cell size must be"},
      {1103, "inf", "The origin x must be"},
      {1103, "", "The origin x must be"},
      {1104, "1e999", "The origin y must be"},
      {1105, "-nan", "The yaw must be"},
      {1106, "-0.1", "The thresholds must be"},
      {1106, "0.7", "The thresholds must be"},   // free above occupied
      {1106, "0.65", "The thresholds must be"},  // free equal to occupied
      {1107, "1.5", "The thresholds must be"},
      {1108, "binary", "The mode must be"},
  };
  for (const Case& c : cases) {
    loadMap(20, 10, 0.0);
    const MapFrame before = state.map->frame();
    platform.clearLogs();
    mapInfo({{c.field, c.text}});
    ASSERT_FALSE(platform.messages().empty()) << c.field << " " << c.text;
    EXPECT_EQ(platform.messages().front().text.rfind(c.reason, 0), 0u)
        << c.field << " '" << c.text << "': " << platform.messages().front().text;
    EXPECT_EQ(platform.messages().front().ownerDialog, "MAP_INFO_BOX");
    EXPECT_EQ(platform.dialogs().back().result, -1);
    EXPECT_TRUE(state.map->frame().samePlaceAs(before));
    EXPECT_FALSE(state.history.canUndo());
    EXPECT_FALSE(state.mapChanged);
  }
}

// An accepted change is one step: undo brings the old frame back and the map counts as unchanged.
TEST_F(EditorTest, MapInfoChangeIsOneUndoableStep) {
  GridMap& map = loadMap(20, 10, 0.0);
  const MapFrame before = map.frame();
  mapInfo({{1102, " 0.05 "}, {1103, "12.5"}, {1104, "-3"}, {1105, "0.5"}, {1106, "0.25"}, {1107, "0.9"},
           {1108, "scale"}});
  ASSERT_EQ(platform.dialogs().back().result, 1);
  EXPECT_EQ(map.frame().resolution, 0.05);
  EXPECT_EQ(map.frame().originX, 12.5);
  EXPECT_EQ(map.frame().originY, -3.0);
  EXPECT_EQ(map.frame().yaw, 0.5);
  EXPECT_EQ(map.frame().freeThresh, 0.25);
  EXPECT_EQ(map.frame().occupiedThresh, 0.9);
  EXPECT_EQ(map.frame().mode, RosReadMode::Scale);
  EXPECT_TRUE(state.mapChanged);
  ASSERT_TRUE(platform.key("Ctrl+Z"));
  EXPECT_TRUE(map.frame().samePlaceAs(before));
  EXPECT_EQ(map.frame().freeThresh, before.freeThresh);
  EXPECT_EQ(map.frame().mode, before.mode);
  EXPECT_FALSE(state.mapChanged);
  ASSERT_TRUE(platform.key("Ctrl+Y"));
  EXPECT_EQ(map.frame().resolution, 0.05);
  EXPECT_EQ(map.frame().originX, 12.5);
  EXPECT_TRUE(state.mapChanged);
  // Accepting the frame as it is adds no step.
  mapInfo({});
  ASSERT_TRUE(platform.key("Ctrl+Z"));
  EXPECT_TRUE(map.frame().samePlaceAs(before));
}

// The edited frame is saved with the map and read back from the file.
TEST_F(EditorTest, MapInfoChangeIsSavedWithTheMap) {
  testing::TempDir dir;
  for (const char* name : {"edited.yaml", "edited.map"}) {
    loadMap(20, 10, 0.0);
    mapInfo({{1102, "0.025"}, {1103, "-4.25"}, {1104, "7.5"}, {1105, "1.25"}});
    ASSERT_TRUE(state.mapChanged);
    platform.answerFileDialog(dir.file(name));
    platform.command(ID_SAVE_MAP);
    EXPECT_FALSE(state.mapChanged) << name;
    state.map->setFrame(MapFrame{});
    platform.answerFileDialog(dir.file(name));
    platform.command(ID_LOAD_MAP);
    ASSERT_TRUE(state.mapLoaded) << name;
    // The reader may number the cells anew: the map's south-west corner is still at the typed
    // origin, and its cells are still 0.025 m turned by 1.25 rad.
    const MapFrame& frame = state.map->frame();
    EXPECT_EQ(frame.resolution, 0.025) << name;
    EXPECT_NEAR(frame.yaw, 1.25, 1e-9) << name;
    double wx = 0.0, wy = 0.0;
    frame.unitsToWorld(state.map->extent(DIR_WEST) * 100.0, state.map->extent(DIR_SOUTH) * 100.0, wx, wy);
    EXPECT_NEAR(wx, -4250.0, 1e-6) << name;
    EXPECT_NEAR(wy, 7500.0, 1e-6) << name;
  }
}

// --- Menus, keys and tooltips ---

// Each key reaches its action: the same dialog, question or button state as the panel's button.
TEST_F(EditorTest, KeysReachTheirActions) {
  struct Case {
    std::string key;
    std::string dialog;         // a dialog that must open, or empty
    Tool tool;                  // the tool on afterwards
    std::string captionAt6to9;  // the caption of the tool button it turns on, or empty
  };
  const std::vector<Case> cases = {
      {"Ctrl+N", "NEW_MAP_BOX", Tool::None, ""},
      {"Ctrl+I", "MAP_INFO_BOX", Tool::None, ""},
      {"Z", "", Tool::ZoomBox, ""},
      {"P", "", Tool::Point, "Set Point Off"},
      {"L", "", Tool::Line, "Set Line Off"},
      {"B", "", Tool::Box, "Set Box Off"},
      {"F", "", Tool::Fill, "Set Fill Off"},
      {"M", "", Tool::Measure, ""},
  };
  for (const Case& c : cases) {
    loadMap(20, 10, 0.0);
    state.tool = Tool::None;
    platform.clearLogs();
    ASSERT_TRUE(platform.key(c.key)) << c.key;
    if (!c.dialog.empty()) {
      ASSERT_FALSE(platform.dialogs().empty()) << c.key;
      EXPECT_EQ(platform.dialogs().back().templateName, c.dialog);
    }
    EXPECT_EQ(state.tool, c.tool) << c.key;
    if (!c.captionAt6to9.empty()) {
      bool found = false;
      for (int position = 6; position <= 9; ++position) found = found || caption(position) == c.captionAt6to9;
      EXPECT_TRUE(found) << c.key;
    }
    if (state.tool != Tool::None) {
      ASSERT_TRUE(platform.key(c.key));  // the same key turns it off
    }
    EXPECT_EQ(state.tool, c.tool == Tool::ZoomBox ? Tool::ZoomBox : Tool::None) << c.key;
  }
}

TEST_F(EditorTest, FileKeysOpenTheSameDialogsAndQuestions) {
  ASSERT_TRUE(platform.key("Ctrl+S"));
  EXPECT_EQ(lastMessage().text, "No Map to Save");
  ASSERT_TRUE(platform.key("Ctrl+O"));
  ASSERT_EQ(platform.fileDialogs().size(), 1u);
  EXPECT_FALSE(platform.fileDialogs()[0].save);
  GridMap& map = loadMap(20, 10, 0.5);
  platform.key("P");
  click(43 * 3 + 4, 43 * 3 + 4);
  ASSERT_TRUE(state.mapChanged);
  // Exit asks about the unsaved change; No keeps the window.
  platform.answerMessageBox(false);
  ASSERT_TRUE(platform.key("Ctrl+Q"));
  EXPECT_EQ(lastMessage().caption, "Exit Without Saving?");
  EXPECT_FALSE(platform.destroyed());
  // Undone back to the loaded state, Exit no longer asks.
  ASSERT_TRUE(platform.key("Ctrl+Z"));
  EXPECT_EQ(map.get(3, 6), 0.5);
  platform.clearLogs();
  ASSERT_TRUE(platform.key("Ctrl+Q"));
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_TRUE(platform.destroyed());
}

// The map's file commands and tools are the Map panel's: in Path mode their keys do nothing.
TEST_F(EditorTest, MapPanelKeysWaitForMapMode) {
  loadMap(200, 100, 0.0);
  platform.press(platform.visibleButton("To Path Mode"));
  ASSERT_EQ(state.mode, MODE_PATH);
  platform.clearLogs();
  for (const char* key : {"Ctrl+N", "Ctrl+O", "P", "F", "M", "Z"}) ASSERT_TRUE(platform.key(key));
  EXPECT_TRUE(platform.dialogs().empty());
  EXPECT_TRUE(platform.fileDialogs().empty());
  EXPECT_EQ(state.tool, Tool::None);
  // The view keys work in every mode.
  const Window fitted = window();
  ASSERT_TRUE(platform.key("+"));
  const Window in = window();
  EXPECT_LT(in.east - in.west, fitted.east - fitted.west);
  ASSERT_TRUE(platform.key("-"));
  EXPECT_GT(window().east - window().west, in.east - in.west);
  ASSERT_TRUE(platform.key("Home"));
  EXPECT_EQ(window(), fitted);
  EXPECT_EQ(state.mode, MODE_PATH);
}

// One key reaches one action, every menu item has a key, and the tool buttons show theirs.
TEST_F(EditorTest, KeysAreUniqueAndShownOnTheToolButtons) {
  std::set<std::string> keys;
  for (const EditorActionInfo& info : editorActions()) {
    EXPECT_FALSE(info.keys.empty()) << info.text;
    for (const std::string& key : info.keys) EXPECT_TRUE(keys.insert(key).second) << key;
  }
  EXPECT_FALSE(platform.key("Ctrl+W"));
  const std::vector<std::pair<int, std::string>> tips = {
      {0, "New Map (Ctrl+N)"}, {3, "Zoom Box (Z)"}, {6, "Set Point (P)"}, {7, "Set Line (L)"},
      {8, "Set Box (B)"},      {9, "Set Fill (F)"}};
  for (const auto& [position, tip] : tips) EXPECT_EQ(mapButton(position).toolTip, tip);
  // The panels stay as they were: no button for Measure or Map Info.
  EXPECT_EQ(platform.visibleButton("Measure"), -1);
  EXPECT_EQ(platform.visibleButton("Map Info"), -1);
}

}  // namespace
}  // namespace vintrel

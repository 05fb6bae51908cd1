// The View menu's zoom keys and Fit to Window, the status bar's zoom after every change of the
// view, and where Save Map's dialog starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/EditorActions.h"
#include "grid/Directions.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;

constexpr int ID_LOAD_MAP = 1;
constexpr int ID_SAVE_MAP = 2;

class ViewKeys : public DisplayFixture {
 protected:
  // The zoom as the status bar names it.
  std::string zoomWords() const {
    const Viewport& view = state.view;
    return view.subsampled() ? "Zoom 1 px per " + std::to_string(view.cellsPerPixel()) + " cells"
                             : "Zoom " + std::to_string(view.scale()) + " px per cell";
  }

  bool extentInWindow() const {
    const Viewport& view = state.view;
    const GridMap& map = *state.map;
    return view.getBound(DIR_WEST) <= map.extent(DIR_WEST) && view.getBound(DIR_EAST) >= map.extent(DIR_EAST) &&
           view.getBound(DIR_SOUTH) <= map.extent(DIR_SOUTH) && view.getBound(DIR_NORTH) >= map.extent(DIR_NORTH);
  }

  testing::TempDir dir;
};

// From the start view every press of + magnifies and every press of - shrinks: the cells a pixel
// spans change at each press, never the picture's size alone (Willow's size, 1 px a cell at first).
TEST_F(ViewKeys, ZoomKeysMagnifyAndShrinkAtEveryPress) {
  loadMap(566, 608, 0.0);
  ASSERT_EQ(state.view.cellsPerPixelSide(), 1.0);
  double last = state.view.cellsPerPixelSide();
  for (int press = 1; press <= 8; ++press) {
    ASSERT_TRUE(platform.key("+"));
    const double now = state.view.cellsPerPixelSide();
    EXPECT_LT(now, last) << "press " << press << " of + did not magnify";
    // The window spans the map area at the new scale: the picture is not cut short.
    EXPECT_GE(state.view.pictureWidth(), state.view.widthPx() - state.view.scale()) << press;
    last = now;
  }
  for (int press = 1; press <= 14; ++press) {
    ASSERT_TRUE(platform.key("-"));
    const double now = state.view.cellsPerPixelSide();
    EXPECT_GT(now, last) << "press " << press << " of - did not shrink";
    last = now;
  }
  EXPECT_GT(last, 1.0);
  // The centre stays where it was.
  EXPECT_NEAR((state.view.getBound(DIR_WEST) + state.view.getBound(DIR_EAST)) / 2.0, 282.5, 1.0);
  EXPECT_NEAR((state.view.getBound(DIR_SOUTH) + state.view.getBound(DIR_NORTH)) / 2.0, 303.5, 1.0);
}

// Fit to Window shows the whole map centred at the largest zoom at which it fits, whatever the
// view was; one step further in cuts it. Reset Zoom keeps the panel's fit (window = extent).
TEST_F(ViewKeys, FitToWindowFillsTheAreaWithTheWholeMap) {
  const EditorActionInfo& fit = editorActionInfo(EditorAction::FitToWindow);
  EXPECT_EQ(fit.menu, "View");
  EXPECT_EQ(fit.text, "Fit to Window");
  for (const auto& [cols, rows] : {std::pair{30, 20}, std::pair{566, 608}, std::pair{3000, 2000}}) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    loadMap(cols, rows, 0.0);
    ASSERT_TRUE(platform.key("+"));
    ASSERT_TRUE(platform.key("Right"));
    ASSERT_TRUE(platform.key(fit.keys.front()));
    EXPECT_TRUE(extentInWindow());
    EXPECT_NEAR((state.view.getBound(DIR_WEST) + state.view.getBound(DIR_EAST)) / 2.0, (cols - 1) / 2.0, 1.0);
    EXPECT_NEAR((state.view.getBound(DIR_SOUTH) + state.view.getBound(DIR_NORTH)) / 2.0, (rows - 1) / 2.0, 1.0);
    EXPECT_NE(platform.statusText().find(zoomWords()), std::string::npos) << platform.statusText();
    ASSERT_TRUE(platform.key("+"));
    EXPECT_FALSE(extentInWindow()) << "a larger zoom would have fitted too";
    ASSERT_TRUE(platform.key("Home"));
    EXPECT_EQ(state.view.getBound(DIR_WEST), 0);
    EXPECT_EQ(state.view.getBound(DIR_EAST), cols - 1);
  }
}

// The status bar's zoom follows every change of the view: a resize, and the preview of Rotate by
// Angle while its question waits.
TEST_F(ViewKeys, StatusBarZoomFollowsResizesAndThePreview) {
  loadMap(100, 50, 0.0);
  platform.resize(500, 300);
  EXPECT_NE(platform.statusText().find(zoomWords()), std::string::npos) << platform.statusText();
  platform.resize(1024, 768);
  EXPECT_NE(platform.statusText().find(zoomWords()), std::string::npos) << platform.statusText();
  const std::string before = zoomWords();

  platform.answerDialog({{Step::Action::SetField, 1052, "45"}, {Step::Action::Press, 1, ""}});
  platform.answerMessageBox(false);
  platform.action(EditorAction::TurnByAngle);
  ASSERT_FALSE(platform.messages().empty());
  const std::string during = platform.messages().back().statusAtShow;
  EXPECT_EQ(during.find(before), std::string::npos) << "the preview's zoom differs: " << during;
  EXPECT_NE(during.find("Zoom "), std::string::npos) << during;
  EXPECT_NE(platform.statusText().find(before), std::string::npos) << platform.statusText();
}

// After a map was loaded from another folder, Save Map's dialog starts there, with the file's
// name and type; a bare image is offered as a ROS map's .yaml; a new map has no name to offer.
TEST_F(ViewKeys, SaveMapsDialogStartsAtTheLoadedFile) {
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("maps/office.pgm", "P5\n3 2\n255\n" + std::string("\x00\xFE\xFE\xCD\x00\xFE", 6));
  dir.write("maps/office.yaml",
            "image: office.pgm\nresolution: 0.05\norigin: [0.0, 0.0, 0.0]\nnegate: 0\n"
            "occupied_thresh: 0.65\nfree_thresh: 0.196\n");
  dir.write("maps/plain.map", "1 0 2 0 0 100\n1 1 1 \n0 0 0 \n");
  struct Case {
    const char* loaded;
    const char* offered;
    int filter;
  };
  for (const Case& c : {Case{"maps/office.yaml", "maps/office.yaml", 4}, Case{"maps/office.pgm", "maps/office.yaml", 4},
                        Case{"maps/plain.map", "maps/plain.map", 1}}) {
    SCOPED_TRACE(c.loaded);
    state.mapChanged = false;
    platform.answerFileDialog(dir.file(c.loaded));
    platform.command(ID_LOAD_MAP);
    ASSERT_TRUE(state.mapLoaded);
    platform.clearLogs();
    platform.answerFileDialog(std::nullopt);  // cancelled: only the dialog is looked at
    platform.command(ID_SAVE_MAP);
    ASSERT_EQ(platform.fileDialogs().size(), 1u);
    const auto& shown = platform.fileDialogs()[0];
    EXPECT_EQ(shown.dialogOptions.startFolder, dir.file("maps"));
    EXPECT_EQ(shown.shownName, dir.file(c.offered));
    EXPECT_EQ(shown.dialogOptions.selectedFilter, c.filter);
  }
}

}  // namespace
}  // namespace vintrel

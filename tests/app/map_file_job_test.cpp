// Load Map and Save Map of map files run on a worker thread behind a progress box; Cancel of a
// load leaves the current map exactly as it was.
#include <filesystem>
#include <string>

#include "support/WindowFixture.h"
#include "grid/Directions.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

constexpr int ID_LOAD_MAP = 1;
constexpr int ID_SAVE_MAP = 2;

class MapFileJobs : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    state.fileProgressDelayMs = 0;  // the box at once, whatever the file's size
  }

  // The current map: 4 x 3 cells of 0.0 with an edit that can be undone.
  void editedMap() {
    loadMap(4, 3, 0.0);
    state.map->set(1.0, 2, 1);
    state.mapChanged = true;
  }

  std::string otherMap() { return dir.write("other.map", "1 0 6 0 0 100\n1 1 1 1 1 1 1 \n0 0 0 0 0 0 0 \n"); }

  testing::TempDir dir;
};

struct LoadCase {
  const char* name;
  bool cancel;
  bool readable;
};

class LoadJob : public MapFileJobs, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadJob, ShowsTheBoxAndKeepsTheMapUnlessTheFileLoaded) {
  const LoadCase& c = GetParam();
  editedMap();
  const GridMap* before = state.map.get();
  const std::string path = c.readable ? otherMap() : dir.write("bad.map", "0 0 1 0 0 0\n0.5 0.5\n");
  platform.answerMessageBox(true);  // discard the changed map
  platform.answerProgressDialog(c.cancel);
  platform.answerFileDialog(path);
  platform.command(ID_LOAD_MAP);

  ASSERT_EQ(platform.progressDialogs().size(), 1u);
  EXPECT_EQ(platform.progressDialogs()[0].caption, "Load Map");
  EXPECT_EQ(platform.progressDialogs()[0].cancelled, c.cancel);
  EXPECT_NE(platform.progressDialogs()[0].textAtClose.find("elapsed"), std::string::npos);
  if (c.cancel) {
    // Exactly as it was: the same map, cells, extent, flags and undo history.
    EXPECT_EQ(state.map.get(), before);
    EXPECT_EQ(state.view.map(), before);
    EXPECT_TRUE(state.mapLoaded);
    EXPECT_TRUE(state.mapChanged);
    EXPECT_EQ(state.map->get(2, 1), 1.0);
    EXPECT_EQ(state.map->extent(DIR_EAST), 3);
    EXPECT_EQ(state.map->extent(DIR_NORTH), 2);
  } else if (c.readable) {
    EXPECT_TRUE(state.mapLoaded);
    EXPECT_FALSE(state.mapChanged);
    EXPECT_EQ(state.map->extent(DIR_EAST), 6);
    EXPECT_EQ(state.map->extent(DIR_NORTH), 1);
    EXPECT_EQ(state.map->get(6, 1), 1.0);
    EXPECT_EQ(state.map->get(2, 0), 0.0);
    EXPECT_FALSE(state.history.canUndo());
  } else {
    EXPECT_FALSE(state.mapLoaded);
    EXPECT_EQ(lastMessage().text, path);
    EXPECT_EQ(lastMessage().caption, "Error - Invalid File");
  }
}

INSTANTIATE_TEST_SUITE_P(
    MapFiles, LoadJob,
    ::testing::Values(LoadCase{"RunsToItsEnd", false, true}, LoadCase{"Cancelled", true, true},
                      LoadCase{"CancelledUnreadable", true, false},
                      LoadCase{"Unreadable", false, false}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(MapFileJobs, SaveRunsBehindTheBoxAndAWrittenFileCounts) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to its end");
    editedMap();
    platform.clearLogs();
    const std::string path = dir.file(cancel ? "cancelled.yaml" : "saved.yaml");
    platform.answerProgressDialog(cancel);
    platform.answerFileDialog(path);
    platform.command(ID_SAVE_MAP);
    ASSERT_EQ(platform.progressDialogs().size(), 1u);
    EXPECT_EQ(platform.progressDialogs()[0].caption, "Save Map");
    // The box closes once the file is written; a Cancel then cannot take it back, so the
    // map counts as saved either way.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(dir.file(cancel ? "cancelled.pgm" : "saved.pgm")));
    EXPECT_FALSE(state.mapChanged);
    EXPECT_TRUE(platform.messages().empty());
  }
}

TEST_F(MapFileJobs, SaveThatFailsBehindTheBoxSaysSo) {
  editedMap();
  const std::string path = dir.file("no-such-folder/saved.map");
  platform.answerFileDialog(path);
  platform.command(ID_SAVE_MAP);
  EXPECT_EQ(lastMessage().text, path);
  EXPECT_EQ(lastMessage().caption, "Error-Save Failed at Path:");
  EXPECT_TRUE(state.mapChanged);
}

}  // namespace
}  // namespace vintrel

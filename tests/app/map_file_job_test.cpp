// Load Map and Save Map of map files run on a worker thread behind a progress box; Cancel of a
// load leaves the current map exactly as it was, Cancel of a save stops it with nothing written.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/modes/MapFileJob.h"
#include "interop/MapImage.h"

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
    // A Cancel stops the save at its next row, unless the small file was already written: the
    // map counts as saved exactly when its files are there.
    const bool written = std::filesystem::exists(path);
    EXPECT_EQ(std::filesystem::exists(dir.file(cancel ? "cancelled.pgm" : "saved.pgm")), written);
    EXPECT_EQ(state.mapChanged, !written);
    if (!cancel) {
      EXPECT_TRUE(written);
    }
    EXPECT_TRUE(platform.messages().empty());
  }
}

// The files of the test's folder.
std::vector<std::string> filesIn(const testing::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Cancel stops a large save at once: the file that was there stays, no temporary file is left,
// and the map's edits count as unsaved.
TEST_F(MapFileJobs, CancelStopsALargeSaveAndKeepsTheOldFile) {
  for (const char* name : {"big.map", "big.yaml"}) {
    SCOPED_TRACE(name);
    loadMap(2000, 1500, 0.0);
    state.mapChanged = true;
    const std::string path = dir.write(name, "the old file");
    const std::vector<std::string> before = filesIn(dir);
    platform.clearLogs();
    platform.answerProgressDialog(true);
    platform.answerFileDialog(path);
    platform.command(ID_SAVE_MAP);
    ASSERT_EQ(platform.progressDialogs().size(), 1u);
    EXPECT_TRUE(platform.progressDialogs()[0].cancelled);
    EXPECT_EQ(testing::TempDir::read(path), "the old file");
    EXPECT_EQ(filesIn(dir), before);
    EXPECT_TRUE(state.mapChanged);
    EXPECT_TRUE(platform.messages().empty());
  }
}

// Cancel stops a large load part way (its box says how far it got), and the map stays.
TEST_F(MapFileJobs, CancelStopsALargeLoadPartWay) {
  editedMap();
  const std::string path =
      dir.write("big.pgm", "P5\n3000 3000\n255\n" + std::string(3000u * 3000u, '\xFE'));
  platform.answerMessageBox(true);  // discard the changed map
  platform.answerProgressDialog(true);
  platform.answerFileDialog(path);
  platform.command(ID_LOAD_MAP);
  ASSERT_EQ(platform.progressDialogs().size(), 1u);
  const std::string text = platform.progressDialogs()[0].textAtClose;
  const std::size_t percent = text.find("% done");
  ASSERT_NE(percent, std::string::npos) << text;
  const std::size_t start = text.rfind(' ', percent) + 1;
  EXPECT_LT(std::stoi(text.substr(start, percent - start)), 100) << text;
  EXPECT_EQ(state.map->extent(DIR_EAST), 3);
  EXPECT_EQ(state.map->get(2, 1), 1.0);
}

// A picture saved on a worker while the window repaints the same map: each reads the cells its
// own way (the save through a cursor of its own), which the thread sanitizer run checks.
TEST_F(MapFileJobs, RepaintsDuringAPictureSaveShareNoLookupCache) {
  // One pixel a cell: the paint reads the map cell by cell, through the grid's lookup cache.
  GridMap& map = loadMap(800, 700, 0.0);
  ASSERT_EQ(state.view.scale(), 1);
  ASSERT_FALSE(state.view.subsampled());
  for (int i = 0; i < 700; ++i) map.set(1.0, i, i);
  const std::string path = dir.file("picture.png");
  MapFileJob job("Save Map", [&](std::string& error) { return writeMapImage(path, map, error); });
  job.start();
  int paints = 0;
  while (!job.finished() || paints == 0) {
    repaintAll();
    ++paints;
  }
  job.waitUntilFinished();
  EXPECT_TRUE(job.succeeded()) << job.error();
  EXPECT_GT(paints, 0);
  EXPECT_TRUE(std::filesystem::exists(path));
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

/*
 * Drives the editor window over a map that carries a world frame, loaded from an image and YAML
 * pair, and checks that the frame reaches every place that turns cells into world positions:
 * saving the map, path files and their length, trajectories, new maps and averaging. Each test
 * builds its files in the fixture's temporary folder, scripts the file dialog's answer and only
 * then sends the command, because the command takes the queued answer. Commands are sent by number
 * through the platform, the same way the panel buttons would send them.
 */
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "grid/Directions.h"
#include "runs/RobotRun.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

constexpr int ID_NEW_MAP = 0;
constexpr int ID_LOAD_MAP = 1;
constexpr int ID_SAVE_MAP = 2;
constexpr int ID_AVERAGE_MAPS = 12;
// The path and run commands reuse the numbers 0 and 1; the tests send them only after pressing the
// mode button that shows their panel.
constexpr int ID_LOAD_PATH = 0, ID_SAVE_PATH = 1, ID_LENGTH = 8;
constexpr int ID_RUN_LOAD = 0;

using Step = HeadlessPlatform::DialogStep;

// The window over a SLAM map: 20 x 20 free cells of 0.05 m, origin (-1, 2) turned by 0.5 rad.
class FramedMapWindow : public DisplayFixture {
 protected:
  // A failed assertion here returns only from this helper, so a test calling it goes on; the
  // checks after the load then fail rather than the test stopping.
  void loadSlamMap() {
    std::string pixels(400, '\xFE');
    // PGM rows run top to bottom, so this is row 9, column 10 of the 20 x 20 image.
    pixels[9 * 20 + 10] = '\x00';
    dir.write("slam.pgm", "P5\n20 20\n255\n" + pixels);
    dir.write("slam.yaml",
              "image: slam.pgm\nresolution: 0.05\norigin: [-1.0, 2.0, 0.5]\nnegate: 0\n"
              "occupied_thresh: 0.65\nfree_thresh: 0.196\n");
    platform.answerFileDialog(dir.file("slam.yaml"));
    platform.command(ID_LOAD_MAP);
    ASSERT_TRUE(state.mapLoaded);
    ASSERT_EQ(state.map->frame().resolution, 0.05);
  }

  // visibleButton gives -1 for a caption that is hidden or absent, and the press result is
  // returned so callers can assert that the button was there.
  bool pressButton(const std::string& caption) {
    return platform.press(platform.visibleButton(caption));
  }

  testing::TempDir dir;
};

TEST_F(FramedMapWindow, LoadShowsNoCellSizeNoticeAndSaveKeepsTheFrame) {
  platform.clearLogs();
  loadSlamMap();
  EXPECT_TRUE(platform.messages().empty()) << "a 0.05 m map opens without a message box: "
                                           << lastMessage().text;
  // The cell numbers follow the map's frame rather than the image, which is why they can be
  // negative on a 20 x 20 map.
  state.map->set(1.0, -15, 45);  // an edit
  platform.answerFileDialog(dir.file("saved.yaml"));
  platform.command(ID_SAVE_MAP);
  const YAML::Node saved = YAML::LoadFile(dir.file("saved.yaml"));
  EXPECT_EQ(saved["resolution"].as<double>(), 0.05);
  EXPECT_NEAR(saved["origin"][0].as<double>(), -1.0, 1e-9);
  EXPECT_NEAR(saved["origin"][1].as<double>(), 2.0, 1e-9);
  EXPECT_NEAR(saved["origin"][2].as<double>(), 0.5, 1e-9);
}

// Path files are millimetres of the map's world; the length is reported in millimetres.
TEST_F(FramedMapWindow, PathFilesAndLengthsAreWorldMillimetres) {
  loadSlamMap();
  ASSERT_TRUE(pressButton("To Path Mode"));
  // Four points in world millimetres; 700 is 300 along x between the first pair plus 400 along y
  // between the second pair.
  const std::vector<int> world{-900, 2100, -600, 2100, -900, 2100, -900, 2500};
  std::ostringstream text;
  for (int v : world) text << v << ' ';
  platform.answerFileDialog(dir.write("in.pat", text.str()));
  platform.command(ID_LOAD_PATH);
  platform.command(ID_LENGTH);
  EXPECT_EQ(lastMessage().caption, "Length of all paths (in mm)");
  // A cell of 0.05 m is 50 mm over 100 units, or 0.5 mm a unit, so a round trip through the cells
  // can shift a value by about one millimetre.
  EXPECT_NEAR(std::stod(lastMessage().text), 700.0, 1.5) << lastMessage().text;
  platform.answerFileDialog(dir.file("out.pat"));
  platform.command(ID_SAVE_PATH);
  std::istringstream written(testing::TempDir::read(dir.file("out.pat")));
  for (int v : world) {
    int number = 0;
    ASSERT_TRUE(written >> number);
    EXPECT_NEAR(number, v, 1) << "path units are half millimetres on this map";
  }
}

// A TUM trajectory lands on the cells of the map its positions name.
TEST_F(FramedMapWindow, TumTrajectoriesArePlacedInTheMapsWorld) {
  loadSlamMap();
  const MapFrame& frame = state.map->frame();
  double x = 0.0;
  double y = 0.0;
  // unitsToWorld takes 100 units a cell, so adding 50 aims at the cell's centre, and it answers in
  // millimetres, which the line below turns into metres.
  frame.unitsToWorld(-12 * 100.0 + 50.0, 47 * 100.0 + 50.0, x, y);  // the middle of (-12, 47)
  std::ostringstream text;
  // Ten digits keep enough of the metres for the position to land back in the same cell.
  text.precision(10);
  // One pose: a timestamp, x, y and z in metres, then an identity quaternion with qw at 1.
  text << "# t x y z qx qy qz qw\n" << 1.0 << ' ' << x / 1000.0 << ' ' << y / 1000.0
       << " 0 0 0 0 1\n";
  ASSERT_TRUE(pressButton("To RobotRun Mode"));
  platform.answerFileDialog(dir.write("robot.tum", text.str()));
  platform.command(ID_RUN_LOAD);
  ASSERT_EQ(state.runs.runCount, 1);
  EXPECT_EQ(state.runs.robotRuns[0]->get(0, 0), -12);
  EXPECT_EQ(state.runs.robotRuns[0]->get(0, 1), 47);
}

TEST_F(FramedMapWindow, NewMapSquaresBecomeTheCellSize) {
  // Field 1014 gives the square's size; 50 must come out as a 0.05 m cell, and the test also
  // expects an east extent of 10.
  platform.answerDialog({{Step::Action::SetField, 1012, "1000"},
                         {Step::Action::SetField, 1013, "1000"},
                         {Step::Action::SetField, 1014, "50"},
                         {Step::Action::Press, 1, ""}});
  platform.command(ID_NEW_MAP);
  ASSERT_TRUE(state.mapLoaded);
  EXPECT_EQ(state.map->frame().resolution, 0.05);
  EXPECT_EQ(state.map->extent(DIR_EAST), 10);
}

TEST_F(FramedMapWindow, AveragingRefusesAMapOfAnotherFrame) {
  loadSlamMap();
  // A map file with no frame of its own, so its frame differs from the SLAM map's.
  dir.write("plain.map", "0 0 1 0 0 100\n0 0 \n");
  platform.answerFileDialog(dir.file("plain.map"));
  platform.command(ID_AVERAGE_MAPS);
  EXPECT_NE(lastMessage().text.find("different cell sizes or frames"), std::string::npos)
      << lastMessage().text;
  // The loaded map still counts alone, and the refused map leaves it unchanged.
  EXPECT_EQ(state.edit.averagedCount, 1);
  EXPECT_FALSE(state.mapChanged);
}

}  // namespace
}  // namespace vintrel

/*
 * Checks the crop, pad, rotate and mask subcommands against a small SLAM map made of a PGM image
 * and a ROS-style YAML file written by writeSlamMap. The parameterised test runs one command per
 * WorldCase and reloads input and output with loadMapFile. It then compares wall and free cells by
 * world position through cellsOf and expectSameWorldCells, and checks the written origin, yaw and
 * cell extents. Other tests turn the map four quarter turns back to its first files, rotate with
 * --keep-yaw, read a speed mask back with readFilterMask, and check that bad requests get the
 * right status and message and write nothing.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <string>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "interop/FilterMask.h"
#include "interop/MapFileFormats.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

// A 12 x 8 SLAM map of 0.05 m cells at origin (-3.2, 1.5): an unknown border two cells wide, free
// inside, and three wall cells.
void writeSlamMap(const TempDir& dir) {
  // Every pixel starts as unknown. Rows 2 to 5 and columns 2 to 9, counted from the image's top,
  // then become the free 8 x 4 inside.
  std::string pixels(96, '\xCD');
  for (int row = 2; row < 6; ++row)
    for (int column = 2; column < 10; ++column) pixels[row * 12 + column] = '\xFE';
  // The walls sit at row 2 column 3, row 5 column 9 and row 4 column 5, again counted from the top
  // of the image.
  pixels[2 * 12 + 3] = '\x00';
  pixels[5 * 12 + 9] = '\x00';
  pixels[4 * 12 + 5] = '\x00';
  dir.write("slam.pgm", "P5\n12 8\n255\n" + pixels);
  dir.write("slam.yaml",
            "image: slam.pgm\nresolution: 0.05\norigin: [-3.2, 1.5, 0.0]\nnegate: 0\n"
            "occupied_thresh: 0.65\nfree_thresh: 0.196\n");
}

GridMap loaded(const std::string& path) {
  GridMap map;
  std::string error;
  EXPECT_TRUE(loadMapFile(path, map, error)) << path << ": " << error;
  return map;
}

// The world centres of the cells holding the value, in metres.
std::vector<std::pair<double, double>> cellsOf(const GridMap& map, double value) {
  std::vector<std::pair<double, double>> cells;
  for (int y = map.extent(DIR_SOUTH); y <= map.extent(DIR_NORTH); ++y)
    for (int x = map.extent(DIR_WEST); x <= map.extent(DIR_EAST); ++x)
      if (map.get(x, y) == value) {
        double wx = 0.0, wy = 0.0;
        // Each centre is taken half a cell past the index, at 100 units per cell. The frame's
        // result is divided by 1000 to give the metres the YAML uses.
        map.frame().unitsToWorld((x + 0.5) * 100.0, (y + 0.5) * 100.0, wx, wy);
        cells.emplace_back(wx / 1000.0, wy / 1000.0);
      }
  return cells;
}

// Every cell of b holding the value lies where a cell of a holds it; with all, a has no others.
void expectSameWorldCells(const GridMap& a, const GridMap& b, double value, bool all) {
  const auto ca = cellsOf(a, value), cb = cellsOf(b, value);
  // Equal counts, together with every b cell being found in a, make the two sets match (duplicates
  // aside). Without all, a may hold cells that b dropped, as a crop to a world box does.
  if (all) {
    ASSERT_EQ(ca.size(), cb.size()) << value;
  }
  for (const auto& [x, y] : cb) {
    bool found = false;
    // A linear search for each cell, with a 1e-6 m tolerance for the floating-point frame
    // conversion.
    for (const auto& [bx, by] : ca) found = found || (std::fabs(bx - x) < 1e-6 && std::fabs(by - y) < 1e-6);
    EXPECT_TRUE(found) << value << " at " << x << ", " << y;
  }
}

// Holds one command's flags and the size and pose its written map must have.
struct WorldCase {
  const char* name;
  std::vector<std::string> args;  // between IN and OUT's place: command first
  int width;
  int height;
  double originX;  // the written .yaml's origin
  double originY;
  double yaw;
  bool keepsAll;  // every known cell is kept
};

class WorldKeepingCliTest : public ::testing::TestWithParam<WorldCase> {};

TEST_P(WorldKeepingCliTest, WritesAMapWhoseWallsAndFreeCellsStayAtTheirWorldPositions) {
  const WorldCase& c = GetParam();
  TempDir dir;
  writeSlamMap(dir);
  // The command name goes first, then the SLAM input and the output, then the rest of the case's
  // flags.
  std::vector<std::string> args = {c.args[0], dir.file("slam.yaml"), dir.file("out.yaml")};
  args.insert(args.end(), c.args.begin() + 1, c.args.end());
  const CliResult r = runCli(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const GridMap before = loaded(dir.file("slam.yaml"));
  const GridMap after = loaded(dir.file("out.yaml"));
  // Walls (1.0) and free cells (0.0) are compared separately; unknown cells are not compared.
  expectSameWorldCells(before, after, 1.0, c.keepsAll);
  expectSameWorldCells(before, after, 0.0, c.keepsAll);
  const YAML::Node yaml = YAML::LoadFile(dir.file("out.yaml"));
  EXPECT_NEAR(yaml["origin"][0].as<double>(), c.originX, 1e-9);
  EXPECT_NEAR(yaml["origin"][1].as<double>(), c.originY, 1e-9);
  EXPECT_NEAR(yaml["origin"][2].as<double>(), c.yaw, 1e-9);
  // Extents are inclusive cell indices, hence the plus one.
  EXPECT_EQ(after.extent(DIR_EAST) - after.extent(DIR_WEST) + 1, c.width);
  EXPECT_EQ(after.extent(DIR_NORTH) - after.extent(DIR_SOUTH) + 1, c.height);
}

// The map has 0.05 m cells at (-3.2, 1.5), covering cells x -64 to -53 and y 30 to 37. CropKnown
// keeps the free 8 x 4 inside, two cells in from the west and two rows up from the image's bottom:
// -3.2 + 0.1 = -3.1 and 1.5 + 0.1 = 1.6. A margin of 1 adds a cell on each side.
// CropCellsBeyondTheMap is clipped to x -64..-60 and y 35..37, which is 5 x 3 cells at 35 x 0.05 =
// 1.75. Pad adds 2 cells on each side but 5 to the north: 12 + 4 = 16 wide and 8 + 2 + 5 = 15
// tall.
INSTANTIATE_TEST_SUITE_P(
    Commands, WorldKeepingCliTest,
    ::testing::Values(
        WorldCase{"CropKnown", {"crop", "--known"}, 8, 4, -3.1, 1.6, 0.0, true},
        WorldCase{"CropKnownWithMargin", {"crop", "--known", "--margin", "1"}, 10, 6, -3.15, 1.55, 0.0, true},
        WorldCase{"CropWorldBox", {"crop", "--box", "-3.0", "1.6", "-2.8", "1.8"}, 4, 4, -3.0, 1.6, 0.0, false},
        WorldCase{"CropCells", {"crop", "--cells", "-62", "32", "-55", "35"}, 8, 4, -3.1, 1.6, 0.0, true},
        WorldCase{"CropCellsBeyondTheMap", {"crop", "--cells", "-100", "35", "-60", "100"}, 5, 3, -3.2, 1.75, 0.0, false},
        WorldCase{"Pad", {"pad", "--cells", "2", "--north", "5"}, 16, 15, -3.3, 1.4, 0.0, true},
        // The map's x axis now points to the world's -y: its south-west corner is the world's
        // north-west corner of the old map.
        WorldCase{"Quarter", {"rotate", "--degrees", "90"}, 8, 12, -3.2, 1.9, -M_PI / 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavigationCli, FourQuarterTurnsWriteBackTheSameFiles) {
  TempDir dir;
  writeSlamMap(dir);
  // Converting first means t0 comes from the same writer as the rotated files, so the texts can be
  // compared byte for byte.
  ASSERT_EQ(runCli({"convert", dir.file("slam.yaml"), dir.file("t0.yaml")}).status, 0);
  for (int turn = 1; turn <= 4; ++turn) {
    const CliResult r = runCli({"rotate", dir.file("t" + std::to_string(turn - 1) + ".yaml"),
                                dir.file("t" + std::to_string(turn) + ".yaml"), "--degrees", "-90"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string last = TempDir::read(dir.file("t4.yaml"));
  // Each YAML names its own image, so t4's image name is swapped for t0's before comparing; 6 is
  // the length of "t4.pgm".
  last.replace(last.find("t4.pgm"), 6, "t0.pgm");
  EXPECT_EQ(last, TempDir::read(dir.file("t0.yaml")));
  EXPECT_EQ(TempDir::read(dir.file("t4.pgm")), TempDir::read(dir.file("t0.pgm")));
  // One quarter turn must change the picture, so the round trip cannot pass by doing nothing.
  EXPECT_NE(TempDir::read(dir.file("t1.pgm")), TempDir::read(dir.file("t0.pgm")));
}

TEST(NavigationCli, KeepYawTurnsThePictureAndKeepsTheYaw) {
  TempDir dir;
  writeSlamMap(dir);
  const CliResult r = runCli({"rotate", dir.file("slam.yaml"), dir.file("out.yaml"), "--degrees", "180", "--keep-yaw"});
  ASSERT_EQ(r.status, 0) << r.err;
  const YAML::Node yaml = YAML::LoadFile(dir.file("out.yaml"));
  // With --keep-yaw the pixels are turned and no new yaw is written.
  EXPECT_EQ(yaml["origin"][2].as<double>(), 0.0);
  // A half turn about the centre puts the map on the same box of the world.
  EXPECT_NEAR(yaml["origin"][0].as<double>(), -3.2, 1e-9);
  EXPECT_NEAR(yaml["origin"][1].as<double>(), 1.5, 1e-9);
  const GridMap before = loaded(dir.file("slam.yaml"));
  const GridMap after = loaded(dir.file("out.yaml"));
  EXPECT_EQ(after.get(after.extent(DIR_EAST) - 3, after.extent(DIR_SOUTH) + 2), 1.0);  // was column 3, row 2 from the top
  // This is the same wall pixel in the input: three cells in from the west and two rows down from
  // the north.
  EXPECT_EQ(before.get(before.extent(DIR_WEST) + 3, before.extent(DIR_NORTH) - 2), 1.0);
}

TEST(NavigationCli, MaskRasterisesTheZoneFileOntoTheMapsCells) {
  TempDir dir;
  writeSlamMap(dir);
  // Cells of the map: x -64..-53 (centre -3.175 + 0.05 i), y 30..37.
  dir.write("zones.txt", "code 30\nbox -3.0 1.6 -2.8 1.7\n");
  const CliResult r = runCli({"mask", dir.file("slam.yaml"), dir.file("zones.txt"), dir.file("speed.yaml"),
                              "--speed", "--base", "0", "--multiplier", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const GridMap map = loaded(dir.file("slam.yaml"));
  GridMap mask;
  FilterInfo info;
  std::string error;
  // The mask is read back against the same map, so its cells line up with the map's indices.
  ASSERT_TRUE(readFilterMask(dir.file("speed.yaml"), map, MaskKind::Speed, mask, info, error)) << error;
  for (int y = 30; y <= 37; ++y)
    for (int x = -64; x <= -53; ++x) {
      // Only cells whose centres fall in the box are inside. x -60 (centre -2.975) to -57 (centre
      // -2.825) and y 32 (1.625) to 33 (1.675) qualify, while the centres of x -56 and y 34 fall
      // just outside.
      const bool inside = x >= -60 && x <= -57 && y >= 32 && y <= 33;
      EXPECT_EQ(maskCode(mask.get(x, y)), inside ? 30 : 0) << x << "," << y;
    }
  const YAML::Node params = YAML::LoadFile(dir.file("speed.filter.yaml"))["costmap_filter_info_server"]["ros__parameters"];
  // The companion .filter.yaml written next to the mask carries the filter type for a speed mask.
  EXPECT_EQ(params["type"].as<int>(), 1);
}

struct RefusalCase {
  std::vector<std::string> args;
  int status;
  const char* says;
};

TEST(NavigationCli, RefusesBadRequestsWithOneLineAndTheRightStatus) {
  TempDir dir;
  writeSlamMap(dir);
  dir.write("bad.txt", "box 1 2\n");
  dir.write("ok.txt", "box 1 2 3 4\n");
  const std::string in = dir.file("slam.yaml"), out = dir.file("out.yaml");
  // Each case must exit with its status and show its text in stderr; the empty text matches any
  // message.
  for (const RefusalCase& c : std::vector<RefusalCase>{
           {{"crop", in, out}, 2, "name one of --known, --cells, --box"},
           {{"crop", in, out, "--cells", "5", "0", "4", "3"}, 2, "the box is empty"},
           {{"crop", in, out, "--box", "50", "50", "51", "51"}, 2, "holds no cell of the map"},
           {{"pad", in, out, "--west", "-2"}, 2, "padding must lie between"},
           {{"rotate", in, out}, 2, "name one of --degrees, --flip"},
           {{"rotate", in, out, "--degrees", "inf"}, 2, "the angle must be a number"},
           {{"mask", in, dir.file("bad.txt"), out, "--keepout"}, 2, "line 1"},
           {{"mask", in, dir.file("ok.txt"), out}, 2, "name one of --keepout, --speed"},
           {{"crop", dir.file("none.yaml"), out, "--known"}, 2, ""},
           // A map too large to hold is work that failed; a flag that does not apply is a wrong
           // command line, not one to ignore.
           {{"pad", in, out, "--cells", "1000000"}, 1, "too large"},
           {{"rotate", in, out, "--flip", "horizontal", "--keep-yaw"}, 2, "--keep-yaw applies to --degrees only"},
       }) {
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // All the cases share one output path, so this proves that none of them wrote it.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace vintrel

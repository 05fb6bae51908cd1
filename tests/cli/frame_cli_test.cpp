#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

std::string pgm(int width, int height, const std::string& pixels) {
  return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pixels;
}

// A 20 x 20 SLAM map of free cells at 0.05 m, origin (-1, 2) turned by 0.5 rad, with one wall
// cell in its middle (column 10, row 9 from the top: cell (10, 10) from the origin's cell).
void writeSlamMap(const TempDir& dir) {
  std::string pixels(400, '\xFE');
  pixels[9 * 20 + 10] = '\x00';
  dir.write("slam.pgm", pgm(20, 20, pixels));
  dir.write("slam.yaml",
            "image: slam.pgm\nresolution: 0.05\norigin: [-1.0, 2.0, 0.5]\nnegate: 0\n"
            "occupied_thresh: 0.65\nfree_thresh: 0.196\n");
}

GridMap loaded(const std::string& path) {
  GridMap map;
  std::string error;
  EXPECT_TRUE(loadMapFile(path, map, error)) << path << ": " << error;
  return map;
}

TEST(FrameCli, InfoTellsSizeFrameExtentCountsAndSource) {
  TempDir dir;
  writeSlamMap(dir);
  CliResult r = runCli({"info", dir.file("slam.yaml")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "the cell size is printed in the output, not noticed on stderr";
  for (const char* part : {"size: 20 x 20 cells, 1.000000 x 1.000000 m", "cell size: 0.050000 m",
                           "origin: x -1.000000 m, y 2.000000 m, yaw 0.500000 rad",
                           "cells x -20 to -1, y 40 to 59", "399 free, 1 occupied, 0 unknown",
                           "frame from: ROS map"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;

  ASSERT_EQ(runCli({"new", "--height", "300", "--width", "300", "--square", "100",
                    dir.file("plain.map")}).status, 0);
  r = runCli({"info", dir.file("plain.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cell size: 0.100000 m"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frame from: compact map"), std::string::npos) << r.out;
  EXPECT_EQ(runCli({"info", dir.file("none.map")}).status, 2);
}

// Obstacle growth takes the keep-off in millimetres of the map's own cells: 300 mm on 0.05 m
// cells reaches seven cells along each axis, and the frame survives the compact output.
TEST(FrameCli, GrowMeasuresTheDistanceInRealMillimetres) {
  TempDir dir;
  writeSlamMap(dir);
  // The wall is cell (10, 10) counted from the image's south-west cell.
  const GridMap before = loaded(dir.file("slam.yaml"));
  const int wx = before.extent(DIR_WEST) + 10;
  const int wy = before.extent(DIR_SOUTH) + 10;
  ASSERT_EQ(before.get(wx, wy), 1.0);
  CliResult r = runCli({"grow", dir.file("slam.yaml"), dir.file("grown.map"), "--distance", "300",
                        "--lowest", "0.6"});
  ASSERT_EQ(r.status, 0) << r.err;
  const GridMap grown = loaded(dir.file("grown.map"));
  EXPECT_TRUE(grown.frame().samePlaceAs(before.frame()));
  EXPECT_EQ(grown.get(wx + 7, wy), 1.0);
  EXPECT_EQ(grown.get(wx - 7, wy), 1.0);
  EXPECT_EQ(grown.get(wx, wy + 7), 1.0);
  EXPECT_EQ(grown.get(wx, wy - 7), 1.0);
  EXPECT_EQ(grown.get(wx + 8, wy), 0.0);
  EXPECT_EQ(grown.get(wx, wy - 8), 0.0);
}

TEST(FrameCli, MapsOfDifferentFramesAreNotComparedOrAveraged) {
  TempDir dir;
  writeSlamMap(dir);
  ASSERT_EQ(runCli({"convert", dir.file("slam.yaml"), dir.file("slam.map")}).status, 0);
  ASSERT_EQ(runCli({"new", "--height", "300", "--width", "300", "--square", "100",
                    dir.file("plain.map")}).status, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compare", "--correlate", dir.file("plain.map"), dir.file("slam.map")},
        std::vector<std::string>{"compare", "--match-all", dir.file("slam.yaml"), dir.file("plain.map")},
        std::vector<std::string>{"average", dir.file("out.map"), dir.file("plain.map"),
                                 dir.file("slam.map")}}) {
    CliResult r = runCli(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("different cell sizes or frames"), std::string::npos) << r.err;
  }
  // The same frame on both sides is compared as before.
  CliResult same = runCli({"compare", "--match-all", dir.file("slam.yaml"), dir.file("slam.map")});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "0.00000\n");
}

// Path files hold millimetres of the map's world; lengths are millimetres too.
TEST(FrameCli, PathLengthsAreWorldMillimetres) {
  TempDir dir;
  writeSlamMap(dir);
  // A segment 300 mm long and one 400 mm long, anywhere in the world.
  dir.write("paths.pat", "-900 2100 -600 2100 -900 2100 -900 2500 ");
  CliResult r = runCli({"length", dir.file("slam.yaml"), dir.file("paths.pat")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Path units are whole hundredths of a cell (half a millimetre here): each end moves by less
  // than that on the way in.
  EXPECT_NEAR(std::stod(r.out), 700.0, 1.5) << r.out;
}

TEST(FrameCli, RenderTakesTumTrajectories) {
  TempDir dir;
  writeSlamMap(dir);
  dir.write("robot.tum", "# t x y z qx qy qz qw\n1.0 -0.9 2.1 0 0 0 0 1\n2.0 -0.8 2.3 0 0 0 0 1\n");
  CliResult r = runCli({"render", dir.file("slam.yaml"), dir.file("out.png"), "--mode", "run",
                        "--runs", dir.file("robot.tum")});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace vintrel

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "InteropFixtures.h"
#include "interop/FrameFile.h"
#include "interop/MapFileFormats.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

using testing::TempFolder;
using testing::writeText;

struct Box {
  int west, south, east, north;
  bool operator==(const Box&) const = default;
};
Box extentOf(const GridMap& map) {
  return {map.extent(DIR_WEST), map.extent(DIR_SOUTH), map.extent(DIR_EAST), map.extent(DIR_NORTH)};
}

// width x height pixels, unknown (205) everywhere but a free block well inside the border.
std::vector<std::vector<std::uint8_t>> bordered(int width, int height) {
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height),
                                              std::vector<std::uint8_t>(static_cast<std::size_t>(width), 205));
  for (int r = 2; r < height - 2; ++r)
    for (int c = 2; c < width - 2; ++c) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = 254;
  rows[3][3] = 0;
  return rows;
}

// A framed map saved compact reads back with the box its header declares, unknown border
// included (it lost its border: a padded map came back at its written cells' size). The plain
// frame of a ROS image keeps its size through a compact map too (examples/willow.map).
TEST(MapBounds, ACompactMapWithAFrameKeepsTheSizeItsHeaderDeclares) {
  for (const std::string resolution : {"0.05", "0.1"}) {
    TempFolder folder;
    writeText(folder.file("map.pgm"), testing::pgmBytes(bordered(12, 9)));
    writeText(folder.file("map.yaml"), "image: map.pgm\nresolution: " + resolution +
                                           "\norigin: [0.0, 0.0, 0.0]\nnegate: 0\n"
                                           "occupied_thresh: 0.65\nfree_thresh: 0.196\n");
    GridMap map;
    std::string error;
    ASSERT_TRUE(loadMapFile(folder.file("map.yaml"), map, error)) << error;
    EXPECT_EQ(extentOf(map), (Box{0, 0, 11, 8}));
    ASSERT_TRUE(saveMapFile(folder.file("copy.map"), map, RosWriteMode::Trinary, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(folder.file("copy.frame.yaml"))) << resolution;
    GridMap back;
    ASSERT_TRUE(loadMapFile(folder.file("copy.map"), back, error)) << error;
    EXPECT_EQ(extentOf(back), (Box{0, 0, 11, 8})) << resolution;
    EXPECT_EQ(back.get(3, 5), 1.0);
    EXPECT_TRUE(back.frame().declaredBounds);
    // And on to a ROS map: the image has its 12 x 9 pixels again.
    ASSERT_TRUE(saveMapFile(folder.file("again.yaml"), back, RosWriteMode::Trinary, error)) << error;
    const testing::PgmPixels pgm = testing::parsePgm(testing::readBytes(folder.file("again.pgm")));
    EXPECT_EQ(pgm.width, 12);
    EXPECT_EQ(pgm.height, 9);
  }
  // A compact map without a frame file is as large as its written cells, as it always was.
  TempFolder folder;
  writeText(folder.file("plain.map"), "3 0 3 0 0 100\n0.5 0.5 0.5 0.5\n0.5 1 0 0.5\n0.5 0 0 0.5\n0.5 0.5 0.5 0.5\n");
  GridMap plain;
  std::string error;
  ASSERT_TRUE(loadMapFile(folder.file("plain.map"), plain, error)) << error;
  EXPECT_EQ(extentOf(plain), (Box{1, 1, 2, 2}));
  EXPECT_FALSE(plain.frame().declaredBounds);
}

// A map far from the world's zero opens at its own size (it needed a grid from cell (0, 0) to it:
// "larger than a map can hold") and writes its origin back to the last digit.
TEST(MapBounds, MapsFarFromTheWorldsZeroOpenAndKeepTheirOrigin) {
  const char* origins[] = {"[2000, 2000, 0]", "[-1800, -1800, 0]",
                           "[500000.123456789, 5000000.987654321, 0.25]",
                           "[-33.3, 7123456.5, -3.0]"};
  for (const char* origin : origins) {
    TempFolder folder;
    writeText(folder.file("map.pgm"), testing::pgmBytes(bordered(200, 200)));
    writeText(folder.file("map.yaml"), std::string("image: map.pgm\nresolution: 0.05\norigin: ") + origin +
                                           "\nnegate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n");
    GridMap map;
    map.setCellBudget(4'000'000);
    std::string error;
    ASSERT_TRUE(loadMapFile(folder.file("map.yaml"), map, error)) << origin << ": " << error;
    EXPECT_EQ(map.extent(DIR_EAST) - map.extent(DIR_WEST), 199) << origin;
    EXPECT_EQ(map.extent(DIR_NORTH) - map.extent(DIR_SOUTH), 199) << origin;
    const YAML::Node source = YAML::LoadFile(folder.file("map.yaml"));
    for (const std::string out : {"back.yaml", "back.map"}) {
      ASSERT_TRUE(saveMapFile(folder.file(out), map, RosWriteMode::Trinary, error)) << error;
      GridMap back;
      back.setCellBudget(4'000'000);
      ASSERT_TRUE(loadMapFile(folder.file(out), back, error)) << out << ": " << error;
      ASSERT_TRUE(saveMapFile(folder.file("final.yaml"), back, RosWriteMode::Trinary, error)) << error;
      const YAML::Node written = YAML::LoadFile(folder.file("final.yaml"));
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(written["origin"][i].as<double>(), source["origin"][i].as<double>())
            << origin << " via " << out << " [" << i << "]";
    }
  }
}

// A yaw read as 7 rad is the same turn in (-pi, pi]; an origin whose cells lie beyond finite
// millimetres is refused with a reason (info printed "inf").
TEST(MapBounds, YawIsNormalisedAndOriginsBeyondFiniteCellsRefused) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes(bordered(6, 6)));
  const auto read = [&](const std::string& origin, GridMap& map, std::string& error) {
    writeText(folder.file("map.yaml"), "image: map.pgm\nresolution: 0.05\norigin: " + origin +
                                           "\nnegate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n");
    return loadMapFile(folder.file("map.yaml"), map, error);
  };
  GridMap map;
  std::string error;
  ASSERT_TRUE(read("[1.0, 2.0, 7.0]", map, error)) << error;
  EXPECT_NEAR(map.frame().yaw, 7.0 - 2.0 * std::acos(-1.0), 1e-12);
  for (const std::string origin : {"[1e308, 0, 0]", "[0, -1e300, 0]"}) {
    GridMap refused;
    error.clear();
    EXPECT_FALSE(read(origin, refused, error)) << origin;
    EXPECT_NE(error.find("origin"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vintrel

namespace vintrel {
namespace {

// A compact map and its frame file are a pair: a save cut off after the map was renamed into
// place but before its frame file leaves new cells beside the old frame; that pair is refused
// with a reason (it loaded the new cells in the old frame: a wrong yaw after a turn).
TEST(MapBounds, ACompactMapIsNotReadWithAFrameFileSavedForOtherCells) {
  TempFolder folder;
  GridMap map;
  for (int x = 0; x < 5; ++x) map.set(0.0, x, 0);
  MapFrame frame;
  frame.resolution = 0.05;
  frame.yaw = 0.5;
  map.setFrame(frame);
  const std::string path = folder.file("office.map");
  std::string error;
  ASSERT_TRUE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << error;
  GridMap back;
  ASSERT_TRUE(loadMapFile(path, back, error)) << error;
  EXPECT_EQ(back.frame().yaw, 0.5);
  // The cells of the next save (turned) are in place, its frame file is not.
  writeText(path, "4 0 0 0 0 100\n0\n0\n0\n0\n0\n");
  GridMap torn;
  error.clear();
  EXPECT_FALSE(loadMapFile(path, torn, error));
  EXPECT_NE(error.find("office.frame.yaml"), std::string::npos) << error;
  // A plain save whose stale frame file was not yet removed is refused the same way.
  map.setFrame(MapFrame{});
  ASSERT_TRUE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.file("office.frame.yaml")));
}

}  // namespace
}  // namespace vintrel

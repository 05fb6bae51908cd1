/*
 * Tests that a map's frame (resolution, origin and yaw) and its ROS reading settings survive each
 * chain of saves between a ROS description, a compact ".map" with its ".frame.yaml" beside it, and
 * a point list. A parameterised round trip writes a small image and description, passes them
 * through every chain of loadMapFile and saveMapFile, and compares the last description and image
 * with the first. Further tests pin where an off-grid origin puts the cells, check that bad frames
 * are refused without touching the target map, and check that a plain frame writes no frame file
 * and removes a stale one.
 */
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

// Image rows, top first: 254 reads as free, 0 as occupied and 205 as unknown. The bottom-left
// pixel is 0.
const std::vector<std::vector<std::uint8_t>> kRows{{205, 205, 254, 0},
                                                   {254, 0, 254, 205},
                                                   {0, 254, 254, 254}};

// A SLAM map's description: 0.05 m cells, an origin off the cell grid, a turned map.
std::string slamDescription(const std::string& settings) {
  // The y origin of 4.27 m is 85.4 cells, so the origin is not on a cell corner. A yaw of 0.6 rad
  // makes the frame not plain.
  return "image: map.pgm\nresolution: 0.05\norigin: [-10.3, 4.27, 0.6]\n" + settings;
}

// One parameter set: the lines after the origin, the image they read, and how far each written
// grey may drift.
struct SettingsCase {
  const char* name;
  std::string settings;   // negate, thresholds and mode lines
  std::vector<std::vector<std::uint8_t>> rows;
  int greyTolerance;      // 0: the image comes back byte for byte
};

class FrameRoundTripTest : public ::testing::TestWithParam<SettingsCase> {};

// Resolution and thresholds must match to within a few units in the last place, and the origin to
// within 1e-9. A source without a mode line must come out as "trinary".
void expectSameDescription(const std::string& originalPath, const std::string& writtenPath) {
  const YAML::Node a = YAML::LoadFile(originalPath);
  const YAML::Node b = YAML::LoadFile(writtenPath);
  EXPECT_DOUBLE_EQ(b["resolution"].as<double>(), a["resolution"].as<double>());
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(b["origin"][i].as<double>(), a["origin"][i].as<double>(), 1e-9) << i;
  EXPECT_EQ(b["negate"].as<int>(), a["negate"].as<int>());
  EXPECT_DOUBLE_EQ(b["occupied_thresh"].as<double>(), a["occupied_thresh"].as<double>());
  EXPECT_DOUBLE_EQ(b["free_thresh"].as<double>(), a["free_thresh"].as<double>());
  EXPECT_EQ(b["mode"].as<std::string>(), a["mode"] ? a["mode"].as<std::string>() : "trinary");
}

// Reads the written .pgm back, checks its size against the source rows, then checks each grey
// within tolerance. levels is row-major from the top row.
void expectSameImage(const std::vector<std::vector<std::uint8_t>>& rows, const std::string& pgmPath,
                     int tolerance) {
  const testing::PgmPixels pgm = testing::parsePgm(testing::readBytes(pgmPath));
  ASSERT_EQ(pgm.height, static_cast<int>(rows.size()));
  ASSERT_EQ(pgm.width, static_cast<int>(rows[0].size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      EXPECT_LE(std::abs(pgm.levels[r * rows[r].size() + c] - rows[r][c]), tolerance)
          << "row " << r << " column " << c;
}

// .yaml -> .yaml, .yaml -> .map -> .yaml, .yaml -> .map -> .map -> .yaml and through a point
// list all keep the frame, the reading settings and what the pixels say.
TEST_P(FrameRoundTripTest, EveryFormatKeepsTheFrame) {
  const SettingsCase& c = GetParam();
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes(c.rows));
  writeText(folder.file("map.yaml"), slamDescription(c.settings));
  // Every chain starts at map.yaml. Each step loads the previous file into a fresh GridMap and
  // saves it under the next name, so each extension's writer and reader are crossed in turn.
  const std::vector<std::vector<std::string>> chains{
      {"direct.yaml"}, {"compact.map", "viaMap.yaml"}, {"one.map", "two.map", "twice.yaml"},
      {"cells.txt", "viaList.yaml"}};
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.back());
    std::string from = folder.file("map.yaml");
    for (const std::string& name : chain) {
      GridMap map;
      std::string error;
      ASSERT_TRUE(loadMapFile(from, map, error)) << from << ": " << error;
      from = folder.file(name);
      ASSERT_TRUE(saveMapFile(from, map, RosWriteMode::Trinary, error)) << error;
    }
    expectSameDescription(folder.file("map.yaml"), from);
    // rosImagePathFor gives the .pgm written beside the final description.
    expectSameImage(c.rows, rosImagePathFor(from), c.greyTolerance);
  }
}

// Each test name is taken from its case's name field. Only Scale lets a grey come back one level
// off; the others must round-trip byte for byte.
INSTANTIATE_TEST_SUITE_P(
    RosSettings, FrameRoundTripTest,
    ::testing::Values(
        SettingsCase{"Defaults", "negate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n", kRows, 0},
        SettingsCase{"NegatedWithOwnThresholds",
                     "negate: 1\noccupied_thresh: 0.7\nfree_thresh: 0.25\nmode: trinary\n",
                     {{255, 1, 64}, {1, 255, 1}}, 0},
        SettingsCase{"Scale", "negate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\nmode: scale\n",
                     {{254, 180, 150, 120, 100, 0}}, 1},
        SettingsCase{"Raw", "negate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\nmode: raw\n",
                     {{0, 17, 128, 205, 255}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Loads kRows with the SLAM origin, then checks which cell indices the pixels land on and how the
// frame converts them to the world.
TEST(MapFrameRead, CellsStayWhereTheOriginPutsThemAndTheFrameSaysWhereThatIsInTheWorld) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes(kRows));
  writeText(folder.file("map.yaml"),
            slamDescription("negate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n"));
  GridMap map;
  std::string error;
  ASSERT_TRUE(loadMapFile(folder.file("map.yaml"), map, error)) << error;
  // -10.3 / 0.05 = -206 cells, 4.27 / 0.05 = 85.4: truncated to 85.
  EXPECT_EQ(map.extent(DIR_WEST), -206);
  EXPECT_EQ(map.extent(DIR_SOUTH), 85);
  EXPECT_EQ(map.get(-206, 85), 1.0);  // bottom-left pixel 0
  const MapFrame& frame = map.frame();
  EXPECT_EQ(frame.resolution, 0.05);
  EXPECT_EQ(frame.yaw, 0.6);
  EXPECT_FALSE(frame.isPlain());
  // The corner of the bottom-left pixel is the description's origin, in millimetres.
  double x = 0.0;
  double y = 0.0;
  // Each cell spans 100 units, so the bottom-left corner (-206, 85) is (-20600, 8500). Its y maps
  // to 4270 mm, not 4250, so the 0.4 cell dropped by truncation is kept in the frame, not in the
  // cells.
  frame.unitsToWorld(-206 * 100.0, 85 * 100.0, x, y);
  EXPECT_NEAR(x, -10300.0, 1e-6);
  EXPECT_NEAR(y, 4270.0, 1e-6);
  double ux = 0.0;
  double uy = 0.0;
  // worldToUnits inverts the conversion back to the corner's units.
  frame.worldToUnits(x, y, ux, uy);
  EXPECT_NEAR(ux, -20600.0, 1e-6);
  EXPECT_NEAR(uy, 8500.0, 1e-6);
}

// One bad-frame case: the resolution and origin text as written into YAML, and a piece the
// one-line error must contain.
struct BadFrame {
  const char* name;
  std::string resolution;
  std::string origin;
  const char* errorPart;
};

class BadFrameTest : public ::testing::TestWithParam<BadFrame> {};

// A bad frame loads nothing, from a ROS description and from a compact map's frame file alike.
TEST_P(BadFrameTest, IsRefusedWithOneLineAndNothingLoaded) {
  const BadFrame& c = GetParam();
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes(kRows));
  const std::string fields = "resolution: " + c.resolution + "\norigin: " + c.origin +
                             "\nnegate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n";
  writeText(folder.file("map.yaml"), "image: map.pgm\n" + fields);
  GridMap source;
  source.set(1.0, 0, 0);
  std::string error;
  ASSERT_TRUE(saveMapFile(folder.file("plain.map"), source, RosWriteMode::Trinary, error));
  // The same bad fields, without the image line, become the frame file of a valid compact map, so
  // both ways of reading a frame are exercised.
  writeText(folder.file("plain.frame.yaml"), fields);
  for (const char* name : {"map.yaml", "plain.map"}) {
    GridMap map;
    // markMap leaves a known state in the target. expectMarkedOnly then checks that the refused
    // load changed none of it.
    testing::markMap(map);
    error.clear();
    EXPECT_FALSE(loadMapFile(folder.file(name), map, error)) << name;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    testing::expectMarkedOnly(map);
    EXPECT_TRUE(map.frame().isPlain());
  }
}

// Resolutions must be positive and finite, and 0.0005 and 150 fall outside the accepted range.
// Origins need three finite numbers. The last case does not parse as YAML, and its error names
// yaml-cpp.
INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(BadFrame{"Zero", "0", "[0, 0, 0]", "resolution"},
                      BadFrame{"Negative", "-0.05", "[0, 0, 0]", "resolution"},
                      BadFrame{"NotANumber", ".nan", "[0, 0, 0]", "resolution"},
                      BadFrame{"BelowAMillimetre", "0.0005", "[0, 0, 0]", "resolution"},
                      BadFrame{"AboveAHundredMetres", "150", "[0, 0, 0]", "resolution"},
                      BadFrame{"InfiniteOrigin", "0.05", "[1.0, .inf, 0]", "origin"},
                      BadFrame{"TextOrigin", "0.05", "[1.0, north, 0]", "origin"},
                      BadFrame{"ShortOrigin", "0.05", "[1.0]", "origin"},
                      BadFrame{"InfiniteYaw", "0.05", "[1.0, 2.0, -.inf]", "origin"},
                      BadFrame{"Unparsable", "0.05", "[1.0, 2.0", "yaml-cpp"}),
    [](const auto& info) { return std::string(info.param.name); });

// A framed compact map writes office.frame.yaml, and loading restores the same placement with that
// file as the frame's source. Saving again with a plain frame removes the file, so the reload
// cannot pick up the stale frame.
TEST(FrameFile, PlainMapsWriteNoneAndTakeAwayAStaleOne) {
  TempFolder folder;
  GridMap map;
  map.set(1.0, 2, 3);
  MapFrame framed;
  framed.resolution = 0.025;
  framed.originX = 1.5;
  map.setFrame(framed);
  std::string error;
  const std::string path = folder.file("office.map");
  ASSERT_TRUE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << error;
  ASSERT_TRUE(std::filesystem::exists(folder.file("office.frame.yaml")));
  GridMap back;
  ASSERT_TRUE(loadMapFile(path, back, error)) << error;
  EXPECT_TRUE(back.frame().samePlaceAs(framed));
  EXPECT_NE(back.frame().source.find("office.frame.yaml"), std::string::npos);

  map.setFrame(MapFrame{});
  ASSERT_TRUE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.file("office.frame.yaml")));
  ASSERT_TRUE(loadMapFile(path, back, error)) << error;
  EXPECT_TRUE(back.frame().isPlain());
}

}  // namespace
}  // namespace vintrel

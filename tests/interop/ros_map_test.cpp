/*
 * Checks the ROS occupancy map interop. readRosMap turns a YAML description plus a PGM or PNG
 * image, or a bare image, into GridMap cells; writeRosMap and saveMapFile write maps back, and
 * loadMapFile and saveMapFile choose by extension. Reads are checked for each threshold mode, for
 * pixel placement against the origin, for colour and transparency, for refusal of bad input with
 * the map left intact, and for size budgets. Writes are checked for pixel levels, the written
 * description, the choice between trinary and scale, and round trips, including one through a real
 * map. Files go into a TempFolder, and images are built with pgmBytes or encodeImage.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "InteropFixtures.h"
#include "interop/MapFileFormats.h"
#include "interop/ImageFiles.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

using testing::TempFolder;
using testing::writeText;

// The description of a map whose image is "map.pgm" beside it.
std::string describe(const std::string& extraLines, const std::string& origin = "[0.0, 0.0, 0.0]",
                     const std::string& resolution = "0.1") {
  // The literals "negate: 0" and "map.pgm" are what tests find and replace (9 and 7 characters),
  // so their text must stay as it is. extraLines are appended after the thresholds.
  return "image: map.pgm\nresolution: " + resolution + "\norigin: " + origin +
         "\nnegate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n" + extraLines;
}

// levels is one row of pixels. expected gives the cell value for each pixel, checked at (i, 0)
// within 1e-4.
struct ModeCase {
  const char* name;
  std::string yamlLines;  // added to (or, with negate, replacing) the standard description
  bool negate;
  std::vector<std::uint8_t> levels;
  std::vector<double> expected;
};

// One row of pixels read under each mode: the thresholds are strict (p > 0.65 occupied,
// p < 0.196 free), so 89 (p 0.651) is occupied, 90 (p 0.647) not, 205 (p 0.19608) not free.
class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, PixelsBecomeCellValues) {
  const ModeCase& c = GetParam();
  TempFolder folder;
  // The levels are wrapped as a single row, so the image is levels.size() wide and one pixel high.
  writeText(folder.file("map.pgm"), testing::pgmBytes({c.levels}));
  std::string yaml = describe(c.yamlLines);
  // negate replaces the 9-character "negate: 0" in place with "negate: 1" and leaves the rest of
  // the description unchanged.
  if (c.negate) yaml.replace(yaml.find("negate: 0"), 9, "negate: 1");
  writeText(folder.file("map.yaml"), yaml);
  GridMap map(100, 1, 0.5);
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.yaml"), map, error, warning)) << error;
  // No mode, with or without negate, may produce a warning.
  EXPECT_TRUE(warning.empty()) << warning;
  for (std::size_t i = 0; i < c.levels.size(); ++i)
    EXPECT_NEAR(map.get(static_cast<int>(i), 0), c.expected[i], 1e-4)
        << "pixel " << int{c.levels[i]};
}

INSTANTIATE_TEST_SUITE_P(
    RosMapModes, ModeTest,
    ::testing::Values(
        ModeCase{"TrinaryByDefault", "", false, {0, 89, 90, 147, 205, 206, 254, 255},
                 {1.0, 1.0, 0.5, 0.5, 0.5, 0.0, 0.0, 0.0}},
        ModeCase{"TrinaryNamed", "mode: trinary\n", false, {0, 90, 206}, {1.0, 0.5, 0.0}},
        ModeCase{"TrinaryNegated", "", true, {0, 49, 50, 166, 255},
                 {0.0, 0.0, 0.5, 1.0, 1.0}},
        // Between the thresholds: (p - 0.196) / (0.65 - 0.196), p = (255 - pixel) / 255.
        ModeCase{"Scale", "mode: scale\n", false, {0, 89, 90, 147, 205, 206, 255},
                 {1.0, 1.0, 0.99352, 0.50118, 0.00017, 0.0, 0.0}},
        ModeCase{"Raw", "mode: raw\n", false, {0, 51, 205, 255}, {0.0, 0.2, 205.0 / 255, 1.0}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Writes a PNG of RGBA pixels (one row) as the test image "map.png".
void writeRgbaPng(const std::string& path, const std::vector<std::uint8_t>& rgba) {
  // Width is the byte count divided by four, and height is one. A failed ASSERT inside a void
  // helper only returns from this helper, so the calling test carries on even when encoding fails.
  std::string bytes;
  std::string error;
  ASSERT_TRUE(encodeImage(static_cast<int>(rgba.size() / 4), 1, "RGBA", rgba, "PNG", bytes, error))
      << error;
  writeText(path, bytes);
}

TEST(RosMapRead, ScaleTakesTransparentInBetweenPixelsAsUnknown) {
  TempFolder folder;
  // Alpha below 255 (here 0 and 100) marks a pixel transparent. Transparency turns only the
  // in-between grey into unknown; black and white keep their classes.
  writeRgbaPng(folder.file("map.png"), {147, 147, 147, 255,  // opaque mid grey: on the scale
                                        147, 147, 147, 0,    // transparent mid grey: unknown
                                        0, 0, 0, 100,        // transparent black: still occupied
                                        255, 255, 255, 0});  // transparent white: still free
  std::string yaml = describe("mode: scale\n");
  yaml.replace(yaml.find("map.pgm"), 7, "map.png");
  writeText(folder.file("map.yaml"), yaml);
  GridMap map;
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.yaml"), map, error, warning)) << error;
  EXPECT_NEAR(map.get(0, 0), 0.50118, 1e-4);
  EXPECT_EQ(map.get(1, 0), 0.5);
  EXPECT_EQ(map.get(2, 0), 1.0);
  EXPECT_EQ(map.get(3, 0), 0.0);
}

TEST(RosMapRead, ColourPixelsTakeTheMeanOfTheirChannels) {
  TempFolder folder;
  // Yellow: mean 170, p 0.333, unknown (its luminance 226 would have made it free).
  writeRgbaPng(folder.file("map.png"), {255, 255, 0, 255, 255, 0, 0, 255, 10, 20, 30, 255});
  GridMap map;
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.png"), map, error, warning)) << error;
  EXPECT_EQ(map.get(0, 0), 0.5);
  EXPECT_EQ(map.get(1, 0), 1.0);  // red: mean 85, p 0.667
  // (10, 20, 30) has mean 20, so p = 235 / 255 = 0.92, above 0.65.
  EXPECT_EQ(map.get(2, 0), 1.0);  // near black
}

// Three columns, two rows; every pixel a different class so orientation shows.
std::vector<std::vector<std::uint8_t>> cornerImage() {
  // The top row {0, 254, 205} is occupied, free, unknown. The bottom row {254, 0, 0} is free,
  // occupied, occupied.
  return {{0, 254, 205}, {254, 0, 0}};
}

// west and south are the expected cell of the bottom-left pixel for origin, at the description's
// 0.1 m resolution.
struct PlacementCase {
  std::string origin;
  int west;
  int south;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, BottomLeftPixelLandsOnTheOriginCellAndRowsGoNorth) {
  const PlacementCase& c = GetParam();
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes(cornerImage()));
  writeText(folder.file("map.yaml"), describe("", c.origin));
  GridMap map;
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.yaml"), map, error, warning)) << error;
  // Bottom row of the image (254, 0, 0) is the southern row.
  EXPECT_EQ(map.get(c.west, c.south), 0.0);
  EXPECT_EQ(map.get(c.west + 1, c.south), 1.0);
  EXPECT_EQ(map.get(c.west + 2, c.south), 1.0);
  EXPECT_EQ(map.get(c.west, c.south + 1), 1.0);
  EXPECT_EQ(map.get(c.west + 1, c.south + 1), 0.0);
  EXPECT_EQ(map.get(c.west + 2, c.south + 1), 0.5);
  // The extents must equal the image bounds shifted by the origin cell: 3 columns and 2 rows
  // starting at (west, south).
  EXPECT_EQ(map.extent(DIR_WEST), c.west);
  EXPECT_EQ(map.extent(DIR_EAST), c.west + 2);
  EXPECT_EQ(map.extent(DIR_SOUTH), c.south);
  EXPECT_EQ(map.extent(DIR_NORTH), c.south + 1);
}

INSTANTIATE_TEST_SUITE_P(RosMapOrigin, PlacementTest,
                         ::testing::Values(PlacementCase{"[0.0, 0.0, 0.0]", 0, 0},
                                           PlacementCase{"[-1.0, 0.5, 0.0]", -10, 5},
                                           // -12.2 / 0.1 is -121.99999999999999 in doubles
                                           PlacementCase{"[-12.2, 4.3, 0.0]", -122, 43},
                                           // between cells: truncated toward zero
                                           PlacementCase{"[0.15, -0.15, 0.0]", 1, -1},
                                           PlacementCase{"[-200.05, 300.07, 1.57]", -2000, 3000}));

// Unknown 205 pixels on the image edge still count, so the extent covers the whole 4 x 3 image and
// not only the known cells.
TEST(RosMapRead, UnknownBorderStaysInsideTheExtent) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes({{205, 205, 205, 205},
                                                       {205, 0, 254, 205},
                                                       {205, 205, 205, 205}}));
  writeText(folder.file("map.yaml"), describe(""));
  GridMap map;
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.yaml"), map, error, warning)) << error;
  EXPECT_EQ(map.extent(DIR_WEST), 0);
  EXPECT_EQ(map.extent(DIR_EAST), 3);
  EXPECT_EQ(map.extent(DIR_SOUTH), 0);
  EXPECT_EQ(map.extent(DIR_NORTH), 2);
  EXPECT_EQ(map.get(0, 0), 0.5);
  EXPECT_EQ(map.get(3, 2), 0.5);
  EXPECT_EQ(map.get(1, 1), 1.0);
  EXPECT_EQ(map.get(2, 1), 0.0);
}

TEST(RosMapRead, ReplacesWhatTheMapHeld) {
  TempFolder folder;
  // The image is a single black pixel, read bare with no description.
  writeText(folder.file("map.pgm"), testing::pgmBytes({{0}}));
  GridMap map;
  map.set(1.0, 500, 500);
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.pgm"), map, error, warning)) << error;
  // The cell set at (500, 500) reads 0.5 afterwards and the extents shrink to (0, 0), so the read
  // replaced the map.
  EXPECT_EQ(map.get(500, 500), 0.5);
  EXPECT_EQ(map.extent(DIR_EAST), 0);
  EXPECT_EQ(map.extent(DIR_NORTH), 0);
  EXPECT_EQ(map.get(0, 0), 1.0);
}

TEST(RosMapRead, OtherResolutionIsReadCellForCellWithoutANotice) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes(cornerImage()));
  // A 0.05 m resolution is accepted silently and only scales the origin. Pixels still map one to
  // one onto cells.
  writeText(folder.file("map.yaml"), describe("", "[1.0, 0.0, 0.0]", "0.05"));
  GridMap map;
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.yaml"), map, error, warning)) << error;
  EXPECT_TRUE(warning.empty()) << "the cell size is no cause for a notice: " << warning;
  // Origin 1.0 m is 20 cells of 0.05 m; one pixel per cell.
  EXPECT_EQ(map.extent(DIR_WEST), 20);
  EXPECT_EQ(map.extent(DIR_EAST), 22);
  // (21, 1) is the middle top pixel, 254, which is free.
  EXPECT_EQ(map.get(21, 1), 0.0);
}

// Without a description, the origin is (0, 0) and the default thresholds apply. A PGM and an 8-bit
// grey ("I") PNG of the same pixels must therefore give the same cells.
TEST(RosMapRead, BareImagesUseTheMapServerDefaults) {
  TempFolder folder;
  writeText(folder.file("plain.pgm"), testing::pgmBytes(cornerImage()));
  std::string png;
  std::string error;
  ASSERT_TRUE(encodeImage(3, 2, "I", {0, 254, 205, 254, 0, 0}, "PNG", png, error)) << error;
  writeText(folder.file("plain.png"), png);
  for (const char* name : {"plain.pgm", "plain.png"}) {
    GridMap map;
    std::string warning;
    ASSERT_TRUE(readRosMap(folder.file(name), map, error, warning)) << name << ": " << error;
    EXPECT_TRUE(warning.empty());
    EXPECT_EQ(map.get(0, 1), 1.0) << name;
    EXPECT_EQ(map.get(1, 1), 0.0) << name;
    EXPECT_EQ(map.get(2, 1), 0.5) << name;
    EXPECT_EQ(map.get(0, 0), 0.0) << name;
    EXPECT_EQ(map.extent(DIR_WEST), 0) << name;
    EXPECT_EQ(map.extent(DIR_SOUTH), 0) << name;
  }
}

TEST(RosMapRead, ImageIsFoundBesideTheYamlOrByAnAbsolutePath) {
  TempFolder folder;
  std::filesystem::create_directory(testing::folderOf(folder) / "maps");
  writeText(folder.file("maps/map.pgm"), testing::pgmBytes({{0}}));
  writeText(folder.file("maps/map.yaml"), describe(""));
  std::string absolute = describe("");
  // The second description names the image by its absolute path. The first names it relative to
  // its own folder, "maps/", where the image actually lies.
  absolute.replace(absolute.find("map.pgm"), 7, folder.file("maps/map.pgm"));
  writeText(folder.file("elsewhere.yaml"), absolute);
  for (const char* name : {"maps/map.yaml", "elsewhere.yaml"}) {
    GridMap map;
    std::string error;
    std::string warning;
    ASSERT_TRUE(readRosMap(folder.file(name), map, error, warning)) << name << ": " << error;
    EXPECT_EQ(map.get(0, 0), 1.0);
  }
}

// loadMapFile takes the ROS reader for .yaml, .pgm and .png alike. The 0.2 m resolution moves no
// cell because the origin is zero.
TEST(RosMapRead, LoadMapFileTakesRosMapsByTheirExtension) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes(cornerImage()));
  writeText(folder.file("map.yaml"), describe("", "[0.0, 0.0, 0.0]", "0.2"));
  std::string png;
  std::string error;
  ASSERT_TRUE(encodeImage(3, 2, "I", {0, 254, 205, 254, 0, 0}, "PNG", png, error)) << error;
  writeText(folder.file("map.png"), png);
  for (const char* name : {"map.yaml", "map.pgm", "map.png"}) {
    GridMap map;
    std::string warning;
    ASSERT_TRUE(loadMapFile(folder.file(name), map, error, warning)) << name << ": " << error;
    EXPECT_TRUE(warning.empty()) << name << ": " << warning;
    EXPECT_EQ(map.get(0, 1), 1.0) << name;
    EXPECT_EQ(map.get(2, 1), 0.5) << name;
    EXPECT_EQ(map.get(0, 0), 0.0) << name;
  }
}

TEST(RosMapWrite, SaveMapFileWritesRosMapsAndPicturesByTheirExtension) {
  TempFolder folder;
  GridMap map;
  map.set(1.0, 0, 0);
  map.set(0.0, 1, 0);
  std::string error;
  // A .yaml target writes the image beside it with the same stem. The map's occupied and free
  // cells become 0 and 254.
  ASSERT_TRUE(saveMapFile(folder.file("saved.yaml"), map, RosWriteMode::Trinary, error)) << error;
  EXPECT_EQ(testing::readBytes(folder.file("saved.pgm")), testing::pgmBytes({{0, 254}}));
  ASSERT_TRUE(saveMapFile(folder.file("saved.png"), map, RosWriteMode::Trinary, error)) << error;
  RgbaImage picture;
  ASSERT_TRUE(readRgbaImage(folder.file("saved.png"), 100, picture, error)) << error;
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(picture.pixel(1, 0)[0], 254);
  // A lone .pgm target is refused, the error names .yaml, and no file is created.
  EXPECT_FALSE(saveMapFile(folder.file("alone.pgm"), map, RosWriteMode::Trinary, error));
  EXPECT_NE(error.find(".yaml"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.file("alone.pgm")));
}

struct BadInput {
  const char* name;
  // An empty image means map.pgm is never written, which is how MissingImageFile finds no image.
  std::string yaml;  // empty: read the image directly
  std::string image;
  const char* errorPart;
};

// Every refused file gives a one-line error and leaves the map as it was.
class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsRefusedAndTheMapKept) {
  const BadInput& c = GetParam();
  TempFolder folder;
  if (!c.image.empty()) writeText(folder.file("map.pgm"), c.image);
  if (!c.yaml.empty()) writeText(folder.file("map.yaml"), c.yaml);
  GridMap map;
  testing::markMap(map);
  std::string error;
  std::string warning;
  // Whether the description or the image is opened depends only on whether yaml is empty.
  EXPECT_FALSE(
      readRosMap(folder.file(c.yaml.empty() ? "map.pgm" : "map.yaml"), map, error, warning));
  EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  testing::expectMarkedOnly(map);
}

// A valid two-pixel image, so in the description cases the failure comes from the description
// alone.
const std::string kGoodImage = testing::pgmBytes({{0, 254}});

// FreeAboveOccupied puts free_thresh 0.6 above occupied_thresh 0.2 and is refused. Origins of 1e12
// and 2e9 at 0.1 m would be 1e13 and 2e10 cells, and both are refused. NanResolution and
// OriginInfinite use YAML's .nan and .inf spellings.
INSTANTIATE_TEST_SUITE_P(
    RosMapErrors, BadInputTest,
    ::testing::Values(
        BadInput{"MalformedYaml", "image: [map.pgm\nresolution: {", kGoodImage, "cannot read"},
        BadInput{"YamlNotAMapping", "- just\n- a list\n", kGoodImage, "not a map description"},
        BadInput{"NoImageField", "resolution: 0.1\norigin: [0, 0, 0]\nnegate: 0\n"
                                 "occupied_thresh: 0.65\nfree_thresh: 0.196\n",
                 kGoodImage, "names no image"},
        BadInput{"MissingImageFile", describe(""), "", "cannot open the image"},
        BadInput{"NoResolution", "image: map.pgm\norigin: [0, 0, 0]\nnegate: 0\n"
                                 "occupied_thresh: 0.65\nfree_thresh: 0.196\n",
                 kGoodImage, "resolution"},
        BadInput{"ZeroResolution", describe("", "[0, 0, 0]", "0"), kGoodImage, "resolution"},
        BadInput{"TextResolution", describe("", "[0, 0, 0]", "fine"), kGoodImage, "resolution"},
        BadInput{"NanResolution", describe("", "[0, 0, 0]", ".nan"), kGoodImage, "resolution"},
        BadInput{"OriginNotAList", describe("", "12"), kGoodImage, "origin"},
        BadInput{"OriginInfinite", describe("", "[.inf, 0, 0]"), kGoodImage, "origin"},
        BadInput{"OriginBeyondCells", describe("", "[1e12, 0, 0]"), kGoodImage, "origin"},
        // A map far from the world's zero opens (it starts at cell (0, 0)); an origin beyond
        // the farthest a frame accepts does not.
        BadInput{"OriginBeyondTheFarthest", describe("", "[2e9, 0, 0]"), kGoodImage,
                 "origin"},
        BadInput{"FreeAboveOccupied",
                 "image: map.pgm\nresolution: 0.1\norigin: [0, 0, 0]\nnegate: 0\n"
                 "occupied_thresh: 0.2\nfree_thresh: 0.6\n",
                 kGoodImage, "free_thresh"},
        BadInput{"UnknownMode", describe("mode: fancy\n"), kGoodImage, "mode"},
        BadInput{"NegateNotANumber", describe("").replace(describe("").find("negate: 0"), 9,
                                                          "negate: maybe"),
                 kGoodImage, "negate"},
        BadInput{"TruncatedPgm", "", "P5\n4 4\n255\nabc", "cannot read the image"},
        BadInput{"AbsurdPgmSize", "", "P5\n100000 100000\n255\n\x01\x02", "image"},
        BadInput{"NotAnImage", "", "hello, I am text\n", "not a PGM or PNG"},
        BadInput{"EmptyImage", "", "P5\n0 0\n255\n", "image"},
        // Plain-text PNM: the library allocates for the header's pixels even to read the size,
        // so the header is checked against the budget and the bytes first.
        BadInput{"AbsurdPlainPgmSize", "", "P2 222222220 222222\n255\n0 0 0\n", "larger than a map"},
        BadInput{"PlainPgmShorterThanItsHeader", "", "P2\n3000 3000\n255\n0 0 0\n", "shorter than"},
        BadInput{"PgmHeaderWithJunk", "", "P2NUL2 2\n255\n0 0 0 0\n", "no readable header"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// CRC of a PNG chunk (type and data), to make a well-formed header with other dimensions.
std::uint32_t pngCrc(const std::string& bytes) {
  // Bitwise CRC-32 with the reflected polynomial 0xEDB88320, as PNG chunks use. 0u - (crc & 1u) is
  // all ones when the low bit is set and zero otherwise, so the polynomial is applied without a
  // branch. The register starts and ends XORed with all ones.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Stores value most significant byte first at positions at to at + 3, the byte order of PNG
  // integers. The string must already be long enough to hold them.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

TEST(RosMapRead, PngHeaderOfAbsurdSizeIsRefusedBeforeDecoding) {
  std::string png;
  std::string error;
  ASSERT_TRUE(encodeImage(2, 2, "I", {0, 0, 0, 0}, "PNG", png, error)) << error;
  // The header chunk: length at 8, "IHDR" at 12, width at 16, height at 20, CRC at 29.
  ASSERT_EQ(png.compare(12, 4, "IHDR"), 0);
  // Width and height become 300000 each, 9e10 pixels. The CRC is then recomputed over the 17 bytes
  // of chunk type and data, so only the size makes the file unacceptable.
  putBigEndian(png, 16, 300000);
  putBigEndian(png, 20, 300000);
  putBigEndian(png, 29, pngCrc(png.substr(12, 17)));
  TempFolder folder;
  writeText(folder.file("huge.png"), png);
  GridMap map;
  testing::markMap(map);
  std::string warning;
  EXPECT_FALSE(readRosMap(folder.file("huge.png"), map, error, warning));
  // The refusal must come from the header size, and the map keeps its marks.
  EXPECT_NE(error.find("larger than a map"), std::string::npos) << error;
  testing::expectMarkedOnly(map);
}

TEST(RosMapRead, ImageAboveTheMapsCellBudgetIsRefused) {
  TempFolder folder;
  // A 40 x 40 image is 1600 pixels against a budget of 1000 cells.
  writeText(folder.file("map.pgm"), testing::pgmBytes(std::vector<std::vector<std::uint8_t>>(
                                        40, std::vector<std::uint8_t>(40, 0))));
  GridMap map;
  map.setCellBudget(1000);
  std::string error;
  std::string warning;
  EXPECT_FALSE(readRosMap(folder.file("map.pgm"), map, error, warning));
  EXPECT_NE(error.find("larger than a map"), std::string::npos) << error;
}

TEST(RosMapRead, ImageThatFitsButNotItsTilesIsRefusedBeforeTheMapIsCleared) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), testing::pgmBytes({{0, 0}}));
  // An origin of -0.1 at 0.1 m puts the two pixels at cells -1 and 0.
  writeText(folder.file("map.yaml"), describe("", "[-0.1, 0.0, 0.0]"));
  GridMap map(100, 1, 0.5);
  // Two cells fit easily under this budget, so the refusal must come from the tiles the image
  // touches. It must also happen before the map's marks are cleared.
  map.setCellBudget(100 * 100 * 2 - 1);  // the image spans two tiles of 100 x 100
  testing::markMap(map);
  std::string error;
  std::string warning;
  EXPECT_FALSE(readRosMap(folder.file("map.yaml"), map, error, warning));
  testing::expectMarkedOnly(map);
}

// The description written beside an image, parsed back.
YAML::Node loadYaml(const std::string& path) { return YAML::LoadFile(path); }

TEST(RosMapWrite, TrinaryPixelsAndTheDescriptionMapServerReads) {
  TempFolder folder;
  GridMap map;
  // The cells span x -5..-3 and y 7..8, giving a 3 x 2 image with the northern row first. Top row:
  // 0.7 becomes 0, 0.3 becomes 254, and the unset (-3, 8) becomes 205. Bottom row: 1.7 becomes 0,
  // the unset (-4, 7) becomes 205, and 0.0 becomes 254.
  map.set(0.7, -5, 8);   // north-west: occupied
  map.set(0.3, -4, 8);   // free
  map.set(0.0, -3, 7);   // south-east corner: free
  map.set(1.7, -5, 7);   // beyond 1 still occupied
  std::string error;
  ASSERT_TRUE(writeRosMap(folder.file("out.yaml"), map, RosWriteMode::Trinary, error)) << error;
  const testing::PgmPixels pgm = testing::parsePgm(testing::readBytes(folder.file("out.pgm")));
  ASSERT_EQ(pgm.width, 3);
  ASSERT_EQ(pgm.height, 2);
  EXPECT_EQ(pgm.levels, (std::vector<std::uint8_t>{0, 254, 205, 0, 205, 254}));
  const YAML::Node yaml = loadYaml(folder.file("out.yaml"));
  EXPECT_EQ(yaml["image"].as<std::string>(), "out.pgm");
  EXPECT_DOUBLE_EQ(yaml["resolution"].as<double>(), 0.1);
  // The origin is the south-west cell times 0.1 m: (-5, 7) gives (-0.5, 0.7).
  EXPECT_DOUBLE_EQ(yaml["origin"][0].as<double>(), -0.5);
  EXPECT_DOUBLE_EQ(yaml["origin"][1].as<double>(), 0.7);
  EXPECT_DOUBLE_EQ(yaml["origin"][2].as<double>(), 0.0);
  EXPECT_EQ(yaml["negate"].as<int>(), 0);
  EXPECT_DOUBLE_EQ(yaml["occupied_thresh"].as<double>(), 0.65);
  EXPECT_DOUBLE_EQ(yaml["free_thresh"].as<double>(), 0.196);
  EXPECT_EQ(yaml["mode"].as<std::string>(), "trinary");
}

TEST(RosMapWrite, ScaleKeepsTheGradations) {
  TempFolder folder;
  GridMap map;
  const std::vector<double> values{0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0};
  for (std::size_t i = 0; i < values.size(); ++i) map.set(values[i], static_cast<int>(i), 0);
  std::string error;
  ASSERT_TRUE(writeRosMap(folder.file("scale.yaml"), map, RosWriteMode::Scale, error)) << error;
  EXPECT_EQ(loadYaml(folder.file("scale.yaml"))["mode"].as<std::string>(), "scale");
  GridMap back;
  std::string warning;
  // The map is read back through the written description. The ends return exactly and the interior
  // values return within 0.005.
  ASSERT_TRUE(readRosMap(folder.file("scale.yaml"), back, error, warning)) << error;
  EXPECT_EQ(back.get(0, 0), 0.0);
  EXPECT_EQ(back.get(6, 0), 1.0);
  for (std::size_t i = 1; i + 1 < values.size(); ++i)
    EXPECT_NEAR(back.get(static_cast<int>(i), 0), values[i], 0.005) << values[i];
}

// A scale-mode map with unknown cells: the map server takes a cell as unknown in scale mode only
// from a transparent pixel, so the image is a PNG with alpha. Read back under the rules of each
// mode the description may name, unknown stays unknown and the rest keeps its class.
TEST(RosMapWrite, ScaleWritesUnknownCellsAsTransparentPixels) {
  TempFolder folder;
  GridMap map;
  const std::vector<double> values{0.0, 0.3, 0.5, 1.0, 0.75};
  for (std::size_t i = 0; i < values.size(); ++i) map.set(values[i], static_cast<int>(i), 0);
  std::string error;
  ASSERT_TRUE(writeRosMap(folder.file("grades.yaml"), map, RosWriteMode::Scale, error)) << error;
  const YAML::Node yaml = loadYaml(folder.file("grades.yaml"));
  EXPECT_EQ(yaml["mode"].as<std::string>(), "scale");
  EXPECT_EQ(yaml["negate"].as<int>(), 0);
  ASSERT_EQ(yaml["image"].as<std::string>(), "grades.png");
  EXPECT_FALSE(std::filesystem::exists(folder.file("grades.pgm")));
  RgbaImage image;
  ASSERT_TRUE(readRgbaImage(folder.file("grades.png"), 100, image, error)) << error;
  ASSERT_EQ(image.width, 5);
  for (int column = 0; column < 5; ++column)
    EXPECT_EQ(image.pixel(column, 0)[3], column == 2 ? 0 : 255) << column;

  struct Rules {
    const char* modeLine;
    std::vector<double> expected;  // NaN: on the scale, near the value written
  };
  const double onScale = std::nan("");
  // In trinary mode, 0.3 and 0.75 fall between the thresholds: scale places 0.3 at p = 0.196 + 0.3
  // * 0.454 = 0.332 and 0.75 at p = 0.537. Both therefore read back as 0.5, while 0 and 1 keep
  // their classes.
  const Rules rules[] = {{"mode: scale", {0.0, onScale, 0.5, 1.0, onScale}},
                         {"mode: trinary", {0.0, 0.5, 0.5, 1.0, 0.5}}};
  std::string text = testing::readBytes(folder.file("grades.yaml"));
  for (const Rules& r : rules) {
    // Only the mode line is rewritten, from "mode: " to the end of that line. The text is carried
    // from one rule to the next.
    const std::size_t at = text.find("mode: ");
    text.replace(at, text.find('\n', at) - at, r.modeLine);
    writeText(folder.file("grades.yaml"), text);
    GridMap back;
    std::string warning;
    ASSERT_TRUE(readRosMap(folder.file("grades.yaml"), back, error, warning)) << error;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double got = back.get(static_cast<int>(i), 0);
      if (std::isnan(r.expected[i]))
        EXPECT_NEAR(got, values[i], 0.005) << r.modeLine << " " << values[i];
      else
        EXPECT_EQ(got, r.expected[i]) << r.modeLine << " " << values[i];
    }
  }
}

// Maps of free, unknown and occupied cells only are written in trinary mode, where the saver's
// three levels say everything; any other value keeps the mode asked for.
TEST(RosMapWrite, TrinaryWheneverEveryCellIsFreeUnknownOrOccupied) {
  struct Case {
    std::vector<double> values;
    RosWriteMode expected;
  };
  // 0.9999999999999999 is not equal to 1.0, so that map needs scale, and so do maps holding 0.3 or
  // 1.5. An explicit Trinary request is never changed.
  const Case cases[] = {{{0.0, 0.5, 1.0}, RosWriteMode::Trinary},
                        {{0.0, 1.0}, RosWriteMode::Trinary},
                        {{0.5}, RosWriteMode::Trinary},
                        {{0.0, 0.9999999999999999, 0.5}, RosWriteMode::Scale},
                        {{0.3, 0.5}, RosWriteMode::Scale},
                        {{1.5, 0.0}, RosWriteMode::Scale}};
  for (const Case& c : cases) {
    GridMap map;
    for (std::size_t i = 0; i < c.values.size(); ++i) map.set(c.values[i], static_cast<int>(i), 3);
    EXPECT_EQ(rosWriteModeFor(map, RosWriteMode::Scale), c.expected) << c.values.size();
    EXPECT_EQ(rosWriteModeFor(map, RosWriteMode::Trinary), RosWriteMode::Trinary);
  }
}

TEST(RosMapWrite, ReadAndWrittenBackGivesTheSameImageAndOrigin) {
  TempFolder folder;
  const std::vector<std::vector<std::uint8_t>> rows{{205, 205, 205, 205, 205},
                                                    {205, 0, 254, 254, 205},
                                                    {254, 0, 0, 205, 205}};
  writeText(folder.file("map.pgm"), testing::pgmBytes(rows));
  // At 0.1 m the origin -12.2 and 30.5 become cells -122 and 305. The write must turn them back
  // into values within EXPECT_DOUBLE_EQ's four-ulp tolerance, and the pixels must come back byte
  // for byte.
  writeText(folder.file("map.yaml"), describe("", "[-12.2, 30.5, 0.0]"));
  GridMap map;
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.yaml"), map, error, warning)) << error;
  ASSERT_TRUE(writeRosMap(folder.file("back.yaml"), map, RosWriteMode::Trinary, error)) << error;
  EXPECT_EQ(testing::readBytes(folder.file("back.pgm")), testing::pgmBytes(rows));
  const YAML::Node yaml = loadYaml(folder.file("back.yaml"));
  EXPECT_DOUBLE_EQ(yaml["origin"][0].as<double>(), -12.2);
  EXPECT_DOUBLE_EQ(yaml["origin"][1].as<double>(), 30.5);
}

TEST(RosMapWrite, FailureWritesNothing) {
  TempFolder folder;
  GridMap map;
  map.set(1.0, 0, 0);
  std::string error;
  // The target folder "missing" does not exist, so the write fails.
  EXPECT_FALSE(writeRosMap(folder.file("missing/out.yaml"), map, RosWriteMode::Trinary, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(writeRosMap(folder.file("out.pgm"), map, RosWriteMode::Trinary, error));
  EXPECT_NE(error.find(".yaml"), std::string::npos) << error;
  // Neither failure may leave a file behind, so the temporary folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(testing::folderOf(folder)));
}

TEST(RosMapWrite, OverwritesAnEarlierPair) {
  TempFolder folder;
  GridMap map;
  map.set(1.0, 0, 0);
  std::string error;
  ASSERT_TRUE(writeRosMap(folder.file("out.yaml"), map, RosWriteMode::Trinary, error));
  map.set(0.0, 0, 0);
  ASSERT_TRUE(writeRosMap(folder.file("out.yaml"), map, RosWriteMode::Trinary, error));
  // The second write replaces both files in place. The image now holds 254 for the freed cell, and
  // exactly two entries remain.
  EXPECT_EQ(testing::parsePgm(testing::readBytes(folder.file("out.pgm"))).levels,
            std::vector<std::uint8_t>{254});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testing::folderOf(folder)),
                          std::filesystem::directory_iterator()),
            2);
}

// The trinary class map_server gives a Willow pixel.
double willowClass(std::uint8_t level) {
  // Uses the same strict comparisons as the readers: above 0.65 is occupied, below 0.196 is free,
  // and anything else is 0.5. The class times 2 then indexes counts 0, 1 and 2 in the test below.
  const double p = (255.0 - level) / 255.0;
  return p > 0.65 ? 1.0 : (p < 0.196 ? 0.0 : 0.5);
}

// The real 566 x 608 image is read through its description, and image row r is compared with cell
// (column, 607 - r). Each class must appear in bulk, so a read that comes back all unknown cannot
// pass.
TEST(RosMapWillow, LoadsWithWallsFreeSpaceAndUnknownWhereTheImageHasThem) {
  const std::string yamlPath = testing::realMapPath("ros/willow-2010-02-18-0.10.yaml");
  const testing::PgmPixels pgm =
      testing::parsePgm(testing::readBytes(testing::realMapPath("ros/willow-2010-02-18-0.10.pgm")));
  ASSERT_EQ(pgm.width, 566);
  ASSERT_EQ(pgm.height, 608);
  GridMap map(100, 1, 0.5);
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(yamlPath, map, error, warning)) << error;
  EXPECT_TRUE(warning.empty());
  EXPECT_EQ(map.extent(DIR_WEST), 0);
  EXPECT_EQ(map.extent(DIR_EAST), 565);
  EXPECT_EQ(map.extent(DIR_SOUTH), 0);
  EXPECT_EQ(map.extent(DIR_NORTH), 607);
  int counts[3] = {0, 0, 0};
  int mismatches = 0;
  for (int row = 0; row < pgm.height; ++row) {
    for (int column = 0; column < pgm.width; ++column) {
      const double expected = willowClass(pgm.levels[static_cast<std::size_t>(row) * pgm.width + column]);
      if (map.get(column, pgm.height - 1 - row) != expected) ++mismatches;
      ++counts[static_cast<int>(expected * 2)];
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(counts[0], 10000);  // free
  EXPECT_GT(counts[1], 10000);  // unknown
  EXPECT_GT(counts[2], 100);    // walls
}

TEST(RosMapWillow, WrittenBackGivesItsTrinaryImage) {
  const std::string yamlPath = testing::realMapPath("ros/willow-2010-02-18-0.10.yaml");
  const testing::PgmPixels original =
      testing::parsePgm(testing::readBytes(testing::realMapPath("ros/willow-2010-02-18-0.10.pgm")));
  GridMap map(100, 1, 0.5);
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(yamlPath, map, error, warning)) << error;
  TempFolder folder;
  ASSERT_TRUE(writeRosMap(folder.file("willow.yaml"), map, RosWriteMode::Trinary, error)) << error;
  // Each original pixel is reduced to its trinary class and then to the level written for it (0,
  // 254 or 205). The written image must match that everywhere, and the written origin must stay
  // (0, 0).
  const testing::PgmPixels written = testing::parsePgm(testing::readBytes(folder.file("willow.pgm")));
  ASSERT_EQ(written.width, original.width);
  ASSERT_EQ(written.height, original.height);
  std::size_t differences = 0;
  for (std::size_t i = 0; i < original.levels.size(); ++i) {
    const double c = willowClass(original.levels[i]);
    const std::uint8_t expected = c == 1.0 ? 0 : (c == 0.0 ? 254 : 205);
    if (written.levels[i] != expected) ++differences;
  }
  EXPECT_EQ(differences, 0u);
  const YAML::Node yaml = YAML::LoadFile(folder.file("willow.yaml"));
  EXPECT_DOUBLE_EQ(yaml["origin"][0].as<double>(), 0.0);
  EXPECT_DOUBLE_EQ(yaml["origin"][1].as<double>(), 0.0);
}

}  // namespace
}  // namespace vintrel

/*
 * Drives the convert subcommand between map formats through the CLI: ROS maps (YAML description
 * plus PGM image), compact .map files, point lists, PNG pictures and benchmark grids. Small
 * helpers build PGM images and YAML descriptions in a temporary folder. Results are read back as
 * compact maps, decoded pictures or parsed YAML. A parameterised suite checks that every refused
 * conversion prints exactly one stderr line and leaves existing outputs unchanged.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "interop/ImageFiles.h"
#include "interop/MapImage.h"
#include "support/RealMaps.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

std::string willowFile(const std::string& extension) {
  return testing::realMapPath("ros/willow-2010-02-18-0.10" + extension);
}

// The pixels after the header of a binary 8-bit PGM whose size is known.
std::string pgmPixels(const std::string& bytes, std::size_t count) {
  // Binary P5 pixels end the file, so the last count bytes are the pixels. A shorter input gives
  // an empty string rather than an underflowing substr start.
  return bytes.size() < count ? std::string() : bytes.substr(bytes.size() - count);
}

std::string pgm(int width, int height, const std::string& pixels) {
  // Builds a binary P5 header with maxval 255; pixels are bytes in row order.
  return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pixels;
}

std::string description(const std::string& image, const std::string& origin,
                        const std::string& resolution = "0.1") {
  // The thresholds 0.65 and 0.196 are the same ones the round-trip test uses to classify the
  // original pixels.
  return "image: " + image + "\nresolution: " + resolution + "\norigin: " + origin +
         "\nnegate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n";
}

GridMap load(const std::string& path) {
  GridMap map;
  std::string error;
  // The result is checked with EXPECT, so a failed load still returns the map and the test
  // continues.
  EXPECT_TRUE(map.loadCompact(path)) << path;
  return map;
}

TEST(InteropCli, WillowToCompactAndBackReproducesItsImageAndOrigin) {
  TempDir dir;
  CliResult r = runCli({"convert", willowFile(".yaml"), dir.file("willow.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  r = runCli({"convert", dir.file("willow.map"), dir.file("back.yaml")});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string original = TempDir::read(willowFile(".pgm"));
  // The willow image is 566 x 608 pixels.
  const std::size_t count = 566u * 608u;
  const std::string before = pgmPixels(original, count);
  const std::string after = pgmPixels(TempDir::read(dir.file("back.pgm")), count);
  ASSERT_EQ(after.size(), count);
  // The written PGM is exactly a minimal header plus pixels, with nothing in between.
  EXPECT_EQ(TempDir::read(dir.file("back.pgm")).size(), std::string("P5\n566 608\n255\n").size() + count);
  std::size_t differences = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // With negate 0, darkness is occupancy: pixel 0 gives p = 1, and pixel 205 gives 50 / 255 =
    // 0.1961.
    const double p = (255.0 - static_cast<unsigned char>(before[i])) / 255.0;
    // pixel 205 gives p = 0.1961, which sits just above 0.196 and is not over 0.65, so it stays
    // 205 (unknown). Pixel 254 gives p = 0.0039, which becomes 254 (free).
    const unsigned char expected = p > 0.65 ? 0 : (p < 0.196 ? 254 : 205);
    if (static_cast<unsigned char>(after[i]) != expected) ++differences;
  }
  EXPECT_EQ(differences, 0u);
  const YAML::Node source = YAML::LoadFile(willowFile(".yaml"));
  const YAML::Node back = YAML::LoadFile(dir.file("back.yaml"));
  // The image name is written relative to the description, after the output's own name.
  EXPECT_EQ(back["image"].as<std::string>(), "back.pgm");
  // Origin x and y and the resolution must survive the round trip exactly.
  EXPECT_DOUBLE_EQ(back["origin"][0].as<double>(), source["origin"][0].as<double>());
  EXPECT_DOUBLE_EQ(back["origin"][1].as<double>(), source["origin"][1].as<double>());
  EXPECT_DOUBLE_EQ(back["resolution"].as<double>(), source["resolution"].as<double>());
}

TEST(InteropCli, PictureHasTheWindowsColoursOnePixelPerCell) {
  TempDir dir;
  // A point list with a free, an occupied, a half-way and an out-of-range cell (clamped on read
  // to 1.0), so the picture shows every branch but red; red comes from a compact file.
  dir.write("cells.map", "1 0 2 0 0 100\n0 1 0.42 \n7 0.5 0.5 \n");
  // Converting to .png writes one pixel per cell.
  CliResult r = runCli({"convert", dir.file("cells.map"), dir.file("cells.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(readRgbaImage(dir.file("cells.png"), 100, image, error)) << error;
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  const std::vector<double> values{0, 1, 0.42, 7, 0.5, 0.5};
  for (int i = 0; i < 6; ++i) {
    const CellColour colour = cellColour(values[static_cast<std::size_t>(i)]);
    // Cell i sits at column i % 3 and row i / 3, so the value 7 (i = 3) is pixel (0, 1).
    const std::uint8_t* p = image.pixel(i % 3, i / 3);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}),
              (std::vector<int>{colour.red, colour.green, colour.blue}))
        << "cell " << i;
  }
  EXPECT_EQ(image.pixel(0, 1)[1], 0);  // 7 is red
}

TEST(InteropCli, BlankCompactMapKeepsItsSizeAsAPictureAndAsARosMap) {
  TempDir dir;
  ASSERT_EQ(runCli({"new", "--height", "150", "--width", "350", "--square", "100",
                    dir.file("blank.map")})
                .status,
            0);
  CliResult r = runCli({"convert", dir.file("blank.map"), dir.file("blank.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(readRgbaImage(dir.file("blank.png"), 100, image, error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 1);
  // The picture is three cells wide and one cell high.
  EXPECT_EQ(image.pixel(0, 0)[0], 127);
  r = runCli({"convert", dir.file("blank.map"), dir.file("blank.yaml")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Blank cells become the unknown grey 0xCD (205) in the PGM, the same value the round-trip test
  // expects for unknown cells.
  EXPECT_EQ(TempDir::read(dir.file("blank.pgm")), pgm(3, 1, "\xCD\xCD\xCD"));
  EXPECT_DOUBLE_EQ(YAML::LoadFile(dir.file("blank.yaml"))["origin"][0].as<double>(), -0.1);
}

TEST(InteropCli, ScaleModeKeepsGradations) {
  TempDir dir;
  dir.write("grades.txt", "0 0 0\n1 0 0.25\n2 0 0.75\n3 0 1\n");
  // Scale mode records "mode: scale" in the description and keeps grey levels instead of three
  // classes.
  CliResult r = runCli({"convert", dir.file("grades.txt"), dir.file("grades.yaml"), "--mode", "scale"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(YAML::LoadFile(dir.file("grades.yaml"))["mode"].as<std::string>(), "scale");
  r = runCli({"convert", dir.file("grades.yaml"), dir.file("grades.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  GridMap map = load(dir.file("grades.map"));
  EXPECT_EQ(map.get(0, 0), 0.0);
  // The grey levels are bytes, which step by 1/255 (about 0.0039), so the tolerance is 0.005.
  EXPECT_NEAR(map.get(1, 0), 0.25, 0.005);
  EXPECT_NEAR(map.get(2, 0), 0.75, 0.005);
  EXPECT_EQ(map.get(3, 0), 1.0);
  // The same map in trinary keeps only the three classes.
  r = runCli({"convert", dir.file("grades.txt"), dir.file("three.yaml")});
  ASSERT_EQ(r.status, 0) << r.err;
  // In trinary mode, 0 and 0.25 become free (0xFE) and 0.75 and 1 become occupied (0x00). The
  // length argument keeps the embedded zero bytes.
  EXPECT_EQ(TempDir::read(dir.file("three.pgm")), pgm(4, 1, std::string("\xFE\xFE\x00\x00", 4)));
}

TEST(InteropCli, BenchmarkGridBecomesAMap) {
  TempDir dir;
  // This is a 3 x 2 benchmark grid with the header lines before "map".
  dir.write("grid.txt", "type octile\nheight 2\nwidth 3\nmap\n@.T\n.GS\n");
  CliResult r = runCli({"convert", "--from", "movingai", dir.file("grid.txt"), dir.file("grid.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  // '@' and 'T' read as 1, while '.', 'G' and 'S' read as 0, in the grid's row order.
  EXPECT_EQ(TempDir::read(dir.file("grid.map")), "1 0 2 0 0 100\n1 0 1 \n0 0 0 \n");
}

TEST(InteropCli, OtherResolutionIsConvertedWithoutANotice) {
  TempDir dir;
  // The first pixel is black (occupied) and the second is 0xFE (free).
  dir.write("map.pgm", pgm(2, 1, std::string("\x00\xFE", 2)));
  dir.write("map.yaml", description("map.pgm", "[0, 0, 0]", "0.05"));
  CliResult r = runCli({"convert", dir.file("map.yaml"), dir.file("out.map")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "") << "the cell size is no cause for a line on stderr";
  // A 0.05 m cell size converts silently into the compact file.
  EXPECT_EQ(TempDir::read(dir.file("out.map")), "0 0 1 0 0 100\n1 0 \n");
}

// ".yml" and upper-case names are ROS maps, written as a description and its image, and read back.
TEST(InteropCli, YmlAndUpperCaseNamesAreRosMaps) {
  TempDir dir;
  dir.write("map.pgm", pgm(2, 1, std::string("\x00\xFE", 2)));
  dir.write("map.yaml", description("map.pgm", "[0, 0, 0]", "0.05"));
  for (const char* name : {"out.yml", "OUT.YAML"}) {
    CliResult r = runCli({"convert", dir.file("map.yaml"), dir.file(name)});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const YAML::Node written = YAML::LoadFile(dir.file(name));
    EXPECT_EQ(written["resolution"].as<double>(), 0.05) << name;
    // The image takes the description's name with a .pgm extension; for example, OUT.YAML gives
    // OUT.pgm.
    const std::string image = std::filesystem::path(dir.file(name)).replace_extension(".pgm").string();
    EXPECT_EQ(pgmPixels(TempDir::read(image), 2), std::string("\x00\xFE", 2)) << name;
    r = runCli({"convert", dir.file(name), dir.file("back.map")});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(TempDir::read(dir.file("back.map")), "0 0 1 0 0 100\n1 0 \n") << name;
  }
}

// Holds one refused conversion: the input files to create, the arguments, and the exit status to
// expect.
struct BadConvert {
  const char* name;
  std::vector<std::string> files;  // name, content pairs
  std::vector<std::string> args;   // "@" prefix: a file in the folder
  // Failed writes expect status 1; bad inputs or options expect 2.
  int status;
};

class BadConvertTest : public ::testing::TestWithParam<BadConvert> {};

// A refused conversion prints one line, and the output that was there stays as it was.
TEST_P(BadConvertTest, ReportsOneLineAndLeavesTheOutput) {
  const BadConvert& c = GetParam();
  TempDir dir;
  // Files come in name and content pairs; the i + 1 bound ignores a trailing unpaired item.
  for (std::size_t i = 0; i + 1 < c.files.size(); i += 2) dir.write(c.files[i], c.files[i + 1]);
  // A "kept" marker in every possible output shows any write, even a partial one.
  dir.write("out.map", "kept");
  dir.write("out.png", "kept");
  dir.write("out.yaml", "kept");
  std::vector<std::string> args{"convert"};
  // An "@" argument becomes a path inside the temporary folder; other arguments pass through
  // unchanged.
  for (const std::string& arg : c.args) args.push_back(arg[0] == '@' ? dir.file(arg.substr(1)) : arg);
  CliResult r = runCli(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  // Exactly one newline on stderr means exactly one line of explanation.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(TempDir::read(dir.file("out.map")), "kept");
  EXPECT_EQ(TempDir::read(dir.file("out.png")), "kept");
  EXPECT_EQ(TempDir::read(dir.file("out.yaml")), "kept");
  // A ROS output would put a .pgm next to its description, so none may appear.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.pgm")));
}

// This valid 2 x 1 image is shared by the cases that fail for reasons other than the input.
const std::string kImage = pgm(2, 1, std::string("\x00\xFE", 2));

// Each case's name becomes the suffix of its test name. The cases cover a header declaring 2000000
// x 2000000 pixels with one byte of data, a 10 x 10 image cut to 2 bytes, .pgm outputs in either
// case, and scale mode for a picture.
INSTANTIATE_TEST_SUITE_P(
    InteropCli, BadConvertTest,
    ::testing::Values(
        BadConvert{"MalformedYaml", {"in.yaml", "image: [in.pgm\norigin: {"}, {"@in.yaml", "@out.map"}, 2},
        BadConvert{"MissingImage", {"in.yaml", description("gone.pgm", "[0, 0, 0]")},
                   {"@in.yaml", "@out.map"}, 2},
        BadConvert{"AbsurdImage", {"in.pgm", "P5\n2000000 2000000\n255\n\x01"}, {"@in.pgm", "@out.map"}, 2},
        BadConvert{"TruncatedPgm", {"in.pgm", "P5\n10 10\n255\n\x01\x02"}, {"@in.pgm", "@out.png"}, 2},
        BadConvert{"BadBenchmarkGrid", {"in.txt", "type octile\nheight 2\nwidth 3\nmap\n...\n"},
                   {"--from", "movingai", "@in.txt", "@out.map"}, 2},
        BadConvert{"UnknownSource", {"in.pgm", kImage}, {"--from", "pbm", "@in.pgm", "@out.map"}, 2},
        BadConvert{"PgmOutput", {"in.pgm", kImage}, {"@in.pgm", "@out.pgm"}, 2},
        BadConvert{"UpperCasePgmOutput", {"in.pgm", kImage}, {"@in.pgm", "@OUT.PGM"}, 2},
        BadConvert{"ScaleForAPicture", {"in.pgm", kImage}, {"@in.pgm", "@out.png", "--mode", "scale"}, 2},
        BadConvert{"UnknownMode", {"in.pgm", kImage}, {"@in.pgm", "@out.yaml", "--mode", "fuzzy"}, 2},
        BadConvert{"UnwritableYaml", {"in.pgm", kImage}, {"@in.pgm", "@no/folder/out.yaml"}, 1},
        BadConvert{"UnwritablePicture", {"in.pgm", kImage}, {"@in.pgm", "@no/folder/out.png"}, 1}),
    [](const ::testing::TestParamInfo<BadConvert>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vintrel

/*
 * Runs the command-line "render" subcommand on a small free map with two run files and checks the
 * written PNG pixel by pixel. The fixture writes the map and both runs into a temporary directory
 * before each test. render() invokes the CLI, expects a zero status and reads the image back. The
 * tests compare run mode with map mode, then check a missing run file and a cut-off run file, with
 * and without --strict placed before the subcommand.
 */
#include <gtest/gtest.h>

#include <string>

#include "interop/ImageFiles.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::runCli;
using testing::TempDir;

// A pixel's colour without alpha; the defaulted == lets EXPECT_EQ compare whole colours at once.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// Reads the first three channels at the pointer image.pixel returns, ignoring alpha.
Rgb pixelOf(const RgbaImage& image, int x, int y) {
  const auto* p = image.pixel(x, y);
  return {p[0], p[1], p[2]};
}

// A free map of 20 x 10 cells as a point list; rendered at 200 x 100 each cell is 10 pixels, and
// cell (x, y) starts at pixel (10 x, 10 (9 - y)).
class RunRender : public ::testing::Test {
 protected:
  // Every cell x 0..19, y 0..9 is listed with 0 as its third field, so the map file holds 200
  // records; runs A and B go into separate files and are passed in that order after --runs.
  void SetUp() override {
    std::string text;
    for (int x = 0; x < 20; ++x)
      for (int y = 0; y < 10; ++y) text += std::to_string(x) + " " + std::to_string(y) + " 0\n";
    map = files.write("free.txt", text);
    runA = files.write("a.run", "250 350 0\n350 350 0\n");  // cells (2, 3), (3, 3)
    runB = files.write("b.run", "650 350 0\n");             // cell (6, 3)
  }

  // Renders both runs at 200 x 100 into <mode>.png. Failures are EXPECTs, so a bad status or an
  // unreadable file still returns a possibly empty image, and callers check the size before
  // reading pixels.
  RgbaImage render(const std::string& mode) {
    const std::string out = files.file(mode + ".png");
    const auto result = runCli({"render", map, out, "--size", "200x100", "--mode", mode, "--runs", runA, runB});
    EXPECT_EQ(result.status, 0) << result.err;
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(readRgbaImage(out, 1'000'000, image, error)) << error;
    return image;
  }

  TempDir files;
  std::string map, runA, runB;
};

TEST_F(RunRender, RunModeDrawsTheRunsAsShowFinal) {
  const RgbaImage image = render("run");
  ASSERT_EQ(image.width, 200);
  ASSERT_EQ(image.height, 100);
  const Rgb red{255, 0, 0}, blue{0, 0, 255}, free{254, 254, 254};
  // Pixel (25, 65) is the middle of cell (2, 3): 10 × 2 + 5 across and 10 × (9 − 3) + 5 down.
  EXPECT_EQ(pixelOf(image, 25, 65), red);
  // The top-left corner pixel of cell (2, 3) is red as well, which a square marker covers.
  EXPECT_EQ(pixelOf(image, 20, 60), red) << "run 1 is a square";
  // Middle of cell (3, 3), the second point of run A.
  EXPECT_EQ(pixelOf(image, 35, 65), red);
  // Run B's cell (6, 3) is drawn in blue.
  EXPECT_EQ(pixelOf(image, 65, 65), blue);
  // Its corner pixel (60, 60) keeps the free colour, which a circle leaves uncovered.
  EXPECT_EQ(pixelOf(image, 60, 60), free) << "run 2 is a circle";
  // Cell (4, 3) lies between the runs and is drawn as a free cell, in grey 254 rather than pure
  // white.
  EXPECT_EQ(pixelOf(image, 45, 65), free);
}

TEST_F(RunRender, MapModeLeavesTheRunsOut) {
  const RgbaImage image = render("map");
  ASSERT_EQ(image.width, 200);
  // The middles of cells (2, 3) and (6, 3), where run mode draws A and B, keep the free colour.
  EXPECT_EQ(pixelOf(image, 25, 65), (Rgb{254, 254, 254}));
  EXPECT_EQ(pixelOf(image, 65, 65), (Rgb{254, 254, 254}));
}

// Status 2 marks bad input, and the error text must name the missing file.
TEST_F(RunRender, AMissingRunFileIsBadInput) {
  const auto result = runCli({"render", map, files.file("x.png"), "--mode", "run", "--runs", files.file("none.run")});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("none.run"), std::string::npos) << result.err;
}

// A run read only in part is drawn as read, with one warning line; --strict makes it a failure.
TEST_F(RunRender, ARunReadInPartWarnsAndStrictFails) {
  // The third record "450" has only one field, so reading stops after the two whole records.
  const std::string cut = files.write("cut.run", "250 350 0\n350 350 0\n450");
  const auto result = runCli({"render", map, files.file("cut.png"), "--size", "200x100", "--mode", "run", "--runs", cut});
  // A partial read still succeeds; the warning goes to stderr.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("stopped after 2 records"), std::string::npos) << result.err;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(readRgbaImage(files.file("cut.png"), 1'000'000, image, error)) << error;
  // Cell (3, 3), from the second record, is drawn, so the records before the cut are kept.
  EXPECT_EQ(pixelOf(image, 35, 65), (Rgb{255, 0, 0}));
  // --strict comes before the subcommand name and turns the same partial read into status 2.
  const auto strict = runCli({"--strict", "render", map, files.file("cut2.png"), "--mode", "run", "--runs", cut});
  EXPECT_EQ(strict.status, 2) << strict.err;
}

}  // namespace
}  // namespace vintrel

/*
 * Checks the render subcommand, which paints a map into a PNG that is read back with
 * readRgbaImage. The map is scaled to fit the requested --size and drawn from the top-left corner.
 * Without --size the picture is the map area of a new window, and it is checked pixel by pixel
 * against a HeadlessPlatform running MainWindow on the same map. Bad sizes, formats, modes or
 * inputs exit non-zero and write nothing, and run mode must draw something over the plain map.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/HeadlessPlatform.h"
#include "app/MainWindow.h"
#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "interop/ImageFiles.h"
#include "support/RealMaps.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

RgbaImage readPicture(const std::string& path) {
  RgbaImage image;
  std::string error;
  EXPECT_TRUE(readRgbaImage(path, 100'000'000, image, error)) << error;
  return image;
}

Colour colourAt(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2]};
}

TEST(RenderCli, PaintsTheMapFittedToTheGivenSize) {
  TempDir dir;
  // Ten by five cells, free, with one occupied cell in the top-left corner and one out of range.
  std::string text = "4 0 9 0 0 100\n";
  for (int y = 4; y >= 0; --y) {
    // Rows are written from y 4 at the top down to y 0. The value 2 at (9, 0) is the out-of-range
    // cell.
    for (int x = 0; x < 10; ++x) text += (x == 0 && y == 4) ? "1 " : (x == 9 && y == 0 ? "2 " : "0 ");
    text += "\n";
  }
  const std::string map = dir.write("small.map", text);
  const CliResult r = runCli({"render", map, dir.file("small.png"), "--size", "120x50"});
  ASSERT_EQ(r.status, 0) << r.err;
  const RgbaImage image = readPicture(dir.file("small.png"));
  ASSERT_EQ(image.width, 120);
  ASSERT_EQ(image.height, 50);
  // Scale 10 (50 / 5 rows): cells are 10 x 10 pixels from the top-left corner.
  EXPECT_EQ(colourAt(image, 0, 0), kBlack);
  // Pixel (9, 9) still lies inside the first 10 x 10 cell.
  EXPECT_EQ(colourAt(image, 9, 9), kBlack);
  // A free cell (value 0) is drawn near white, not pure white.
  EXPECT_EQ(colourAt(image, 10, 0), (Colour{254, 254, 254}));
  // Cell (9, 0) is the bottom-right cell, covering pixels 90 to 99 by 40 to 49, and it is drawn
  // red.
  EXPECT_EQ(colourAt(image, 95, 45), (Colour{255, 0, 0}));
  EXPECT_EQ(colourAt(image, 100, 0), kWhite);  // right of the picture
}

TEST(RenderCli, DefaultSizeIsTheMapAreaOfANewWindowAndMatchesItsPaint) {
  const std::string willow = testing::realMapPath("ros/willow-2010-02-18-0.10.yaml");
  ASSERT_TRUE(std::filesystem::exists(willow));
  TempDir dir;
  const CliResult r = runCli({"render", willow, dir.file("willow.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const RgbaImage image = readPicture(dir.file("willow.png"));
  ASSERT_EQ(image.width, 869);
  // The default 869 x 727 must equal the window's map area, which is checked below through
  // mapRect's width.
  ASSERT_EQ(image.height, 727);

  // The window itself, showing the same map.
  HeadlessPlatform platform;
  AppState state;
  state.platform = &platform;
  MainWindow window(state);
  window.create();
  platform.showWindow();
  // The map is built first and then filled by loadMapFile, the same way the window holds it.
  state.map = std::make_unique<GridMap>(100, 1, 0.5);
  std::string error;
  ASSERT_TRUE(loadMapFile(willow, *state.map, error)) << error;
  state.view.setMap(state.map.get());
  state.mapLoaded = true;
  // Invalidating and pumping makes the headless platform paint the window onto its canvas before
  // the pixels are compared.
  platform.invalidateAll(true);
  platform.pump();
  ASSERT_EQ(state.mapRect.width(), 869);
  int differing = 0;
  for (int y = 0; y < 727; ++y)
    for (int x = 0; x < 869; ++x)
      if (!(colourAt(image, x, y) == platform.canvas().pixel(x, y))) ++differing;
  EXPECT_EQ(differing, 0);
  // And the map is there: not every pixel is the background.
  int white = 0;
  for (int y = 0; y < 727; ++y)
    for (int x = 0; x < 869; ++x) white += colourAt(image, x, y) == kWhite ? 1 : 0;
  // Fewer than half the pixels being white shows the map was painted, so the equal pictures are
  // not two blank ones.
  EXPECT_LT(white, 869 * 727 / 2);
  platform.destroyWindow();
}

TEST(RenderCli, RefusesBadInput) {
  TempDir dir;
  const std::string map = dir.write("one.map", "0 0 0 0 0 100\n1 \n");
  struct Case {
    std::vector<std::string> args;
  };
  // Covers a zero size, a size missing its height, a size too wide, a size too large in total, a
  // .jpg output, a missing map, an unknown mode and a missing paths file.
  const Case cases[] = {
      {{"render", map, dir.file("a.png"), "--size", "0x10"}},
      {{"render", map, dir.file("a.png"), "--size", "100"}},
      {{"render", map, dir.file("a.png"), "--size", "99999x10"}},
      {{"render", map, dir.file("a.png"), "--size", "8000x8000"}},
      {{"render", map, dir.file("a.jpg")}},
      {{"render", dir.file("missing.map"), dir.file("a.png")}},
      {{"render", map, dir.file("a.png"), "--mode", "voronoi"}},
      {{"render", map, dir.file("a.png"), "--paths", dir.file("missing.pat")}},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(c.args);
    EXPECT_NE(r.status, 0) << c.args.back();
    EXPECT_FALSE(r.err.empty());
    // Every case names a.png, so this proves that none of them wrote it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.png")));
  }
  const CliResult r = runCli({"render", map, dir.file("no/such/folder/a.png"), "--size", "10x10"});
  // An unwritable output is a failed operation (1), not a bad command line.
  EXPECT_EQ(r.status, 1) << r.err;
}

TEST(RenderCli, RunModeDrawsTheRunsOverTheMap) {
  TempDir dir;
  std::string text = "9 0 9 0 0 100\n";
  for (int y = 9; y >= 0; --y) text += "0 0 0 0 0 0 0 0 0 0 \n";
  const std::string map = dir.write("room.map", text);
  // A run across the room, in millimetres (100 per cell).
  const std::string run = dir.write("walk.run", "150 150 0\n450 450 45\n850 850 45\n");
  CliResult r = runCli({"render", map, dir.file("plain.png"), "--size", "100x100"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = runCli({"render", map, dir.file("runs.png"), "--size", "100x100", "--mode", "run", "--runs",
              run});
  ASSERT_EQ(r.status, 0) << r.err;
  const RgbaImage plain = readPicture(dir.file("plain.png"));
  const RgbaImage runs = readPicture(dir.file("runs.png"));
  ASSERT_EQ(plain.width, runs.width);
  int differing = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x)
      differing += colourAt(plain, x, y) == colourAt(runs, x, y) ? 0 : 1;
  // Any differing pixel shows that run mode drew over a plain picture of the same size.
  EXPECT_GT(differing, 0);
}

}  // namespace
}  // namespace vintrel

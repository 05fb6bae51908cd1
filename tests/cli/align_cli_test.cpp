// The batch commands for maps of one place from different runs: align, resample, merge, diff,
// and --align of compare and average; maps already in one frame keep their results.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "align/AlignFrame.h"
#include "align/CellRaster.h"
#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

void fill(GridMap& map, int x0, int y0, int x1, int y1, double value) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) map.set(value, x, y);
}

// The room of the alignment tests: 120 x 90 cells of 0.1 m, walls and a few things in it.
GridMap makeRoom() {
  GridMap room;
  fill(room, 0, 0, 119, 89, 0.0);
  fill(room, 0, 0, 119, 0, 1.0);
  fill(room, 0, 89, 119, 89, 1.0);
  fill(room, 0, 0, 0, 89, 1.0);
  fill(room, 119, 0, 119, 89, 1.0);
  fill(room, 20, 60, 49, 63, 1.0);
  fill(room, 80, 15, 82, 45, 1.0);
  fill(room, 80, 15, 100, 17, 1.0);
  fill(room, 60, 30, 64, 34, 1.0);
  fill(room, 30, 10, 31, 30, 1.0);
  return room;
}

double roomCell(int x, int y) {
  static const GridMap room = makeRoom();
  return room.get(x, y);
}

void save(const GridMap& map, const std::string& path) {
  std::string error;
  ASSERT_TRUE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << error;
}

// The room from column 10 on, its cells moved to start at column 0 (a second run that started
// 1 m further east): the moving map's bottom-left corner belongs at world (1.0, 0.0).
void writeRoomPair(const TempDir& dir) {
  GridMap reference, moving;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      reference.set(roomCell(x, y), x, y);
      if (x >= 10) moving.set(roomCell(x, y), x - 10, y);
    }
  save(reference, dir.file("ref.yaml"));
  save(moving, dir.file("moving.yaml"));
}

TEST(AlignCli, PrintsThePoseAndWritesTheMovingMapInItsFoundFrame) {
  TempDir dir;
  writeRoomPair(dir);
  const CliResult r = runCli({"align", dir.file("ref.yaml"), dir.file("moving.yaml"), "--out",
                              dir.file("aligned.yaml")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream line(r.out);
  double x = 0, y = 0, yaw = 0, score = 0, overlap = 0;
  line >> x >> y >> yaw >> score >> overlap;
  EXPECT_NEAR(x, 1.0, 0.02);
  EXPECT_NEAR(y, 0.0, 0.02);
  EXPECT_NEAR(yaw, 0.0, 0.003);
  EXPECT_DOUBLE_EQ(score, 1.0);
  EXPECT_DOUBLE_EQ(overlap, 1.0);
  // The pose found to a hair on either side of zero is written in plain zeros.
  EXPECT_EQ(r.out, "1.0000 0.0000 0.000000 1.000 1.000\n");
  // Each cell of the written map stands in the world where the reference holds its value.
  GridMap aligned, reference;
  std::string error;
  ASSERT_TRUE(loadMapFile(dir.file("aligned.yaml"), aligned, error)) << error;
  ASSERT_TRUE(loadMapFile(dir.file("ref.yaml"), reference, error)) << error;
  const CellBox box = mapBox(aligned);
  EXPECT_EQ(box.east - box.west + 1, 110);
  int compared = 0;
  for (int yy = box.south; yy <= box.north; yy += 3)
    for (int xx = box.west; xx <= box.east; xx += 3) {
      double wx = 0, wy = 0, rx = 0, ry = 0;
      cellToWorld(aligned.frame(), xx + 0.5, yy + 0.5, wx, wy);
      worldToCell(reference.frame(), wx, wy, rx, ry);
      ASSERT_EQ(aligned.get(xx, yy), reference.get(int(std::floor(rx)), int(std::floor(ry))))
          << xx << "," << yy;
      ++compared;
    }
  EXPECT_GT(compared, 1000);
  // Starting from a nearby guess gives the same pose.
  const CliResult near = runCli({"align", dir.file("ref.yaml"), dir.file("moving.yaml"),
                                 "--initial", "1.3", "-0.2", "0.02"});
  ASSERT_EQ(near.status, 0) << near.err;
  std::istringstream again(near.out);
  again >> x >> y >> yaw;
  EXPECT_NEAR(x, 1.0, 0.02);
  EXPECT_NEAR(y, 0.0, 0.02);
}

// Frames worked out by hand: the reference's cell (0, 0) corner at world (2, -1) with its x axis
// turned a quarter (yaw pi/2), so its cell corner (x, y) lies at world (2 - 0.1 y, -1 + 0.1 x).
// The moving map holds the room from column 10 on, its .yaml origin (5, 5) (a reader puts its
// cells from (50, 50) on). Its cell corner (X, Y) from its first cell is the room's (X + 10, Y),
// at world (2 - 0.1 Y, -1 + 0.1 (X + 10)): its bottom-left corner belongs at (2, 0), turned by
// pi/2, and the written ALIGNED.yaml says exactly the printed numbers.
TEST(AlignCli, TheWrittenOriginIsThePrintedPoseForTurnedFramesAwayFromZero) {
  TempDir dir;
  GridMap reference, moving;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      reference.set(roomCell(x, y), x, y);
      if (x >= 10) moving.set(roomCell(x, y), x - 10, y);
    }
  MapFrame referenceFrame;
  referenceFrame.originX = 2.0;
  referenceFrame.originY = -1.0;
  referenceFrame.yaw = M_PI / 2;
  reference.setFrame(referenceFrame);
  MapFrame movingFrame;
  movingFrame.originX = 5.0;
  movingFrame.originY = 5.0;
  movingFrame.yaw = 0.7;
  moving.setFrame(movingFrame);
  save(reference, dir.file("ref.yaml"));
  save(moving, dir.file("moving.yaml"));
  const CliResult r = runCli({"align", dir.file("ref.yaml"), dir.file("moving.yaml"), "--out",
                              dir.file("aligned.yaml")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream line(r.out);
  double x = 0, y = 0, yaw = 0;
  line >> x >> y >> yaw;
  EXPECT_NEAR(x, 2.0, 0.02);
  EXPECT_NEAR(y, 0.0, 0.02);
  EXPECT_NEAR(yaw, M_PI / 2, 0.003);
  // The .yaml's origin line, read as text: the numbers printed (to their four and six decimals).
  std::ifstream yamlFile(dir.file("aligned.yaml"));
  std::string text((std::istreambuf_iterator<char>(yamlFile)), std::istreambuf_iterator<char>());
  const std::size_t at = text.find("origin: [");
  ASSERT_NE(at, std::string::npos) << text;
  std::istringstream origin(text.substr(at + 9));
  double ox = 0, oy = 0, oyaw = 0;
  char comma = 0;
  origin >> ox >> comma >> oy >> comma >> oyaw;
  EXPECT_NEAR(ox, x, 5e-5);
  EXPECT_NEAR(oy, y, 5e-5);
  EXPECT_NEAR(oyaw, yaw, 5e-7);
  // Read back, the aligned map's cells stand where the reference holds the same values.
  GridMap aligned, readReference;
  std::string error;
  ASSERT_TRUE(loadMapFile(dir.file("aligned.yaml"), aligned, error)) << error;
  ASSERT_TRUE(loadMapFile(dir.file("ref.yaml"), readReference, error)) << error;
  const CellBox box = mapBox(aligned);
  int compared = 0;
  for (int yy = box.south; yy <= box.north; yy += 3)
    for (int xx = box.west; xx <= box.east; xx += 3) {
      double wx = 0, wy = 0, rx = 0, ry = 0;
      cellToWorld(aligned.frame(), xx + 0.5, yy + 0.5, wx, wy);
      worldToCell(readReference.frame(), wx, wy, rx, ry);
      ASSERT_EQ(aligned.get(xx, yy), readReference.get(int(std::floor(rx)), int(std::floor(ry))))
          << xx << "," << yy;
      ++compared;
    }
  EXPECT_GT(compared, 1000);
  // The corner of the aligned map's first cell, by the frame's own conversion: (2, 0).
  double cornerX = 0, cornerY = 0;
  cellCornerOf(aligned.frame(), box.west, box.south, cornerX, cornerY);
  EXPECT_NEAR(cornerX, 2.0, 0.02);
  EXPECT_NEAR(cornerY, 0.0, 0.02);
}

TEST(AlignCli, MapsThatShareNothingExitOneAndSaySo) {
  TempDir dir;
  writeRoomPair(dir);
  GridMap blank;
  fill(blank, 0, 0, 79, 59, 0.0);
  save(blank, dir.file("blank.yaml"));
  const CliResult r = runCli({"align", dir.file("ref.yaml"), dir.file("blank.yaml"), "--out",
                              dir.file("never.yaml")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no trustworthy pose"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.yaml")));
  EXPECT_EQ(runCli({"align", dir.file("ref.yaml"), dir.file("missing.yaml")}).status, 2);
}

TEST(AlignCli, CompareAndAverageKeepOneFrameResultsAndAlignOthersWhenAsked) {
  TempDir dir;
  writeRoomPair(dir);
  GridMap a, b;
  fill(a, 0, 0, 3, 0, 0.0);
  a.set(1.0, 1, 0);
  fill(b, 0, 0, 3, 0, 0.0);
  b.set(1.0, 2, 0);
  save(a, dir.file("a.map"));
  save(b, dir.file("b.map"));
  // One frame: Match All sums (1 - 0)^2 twice; the mean of a and b.
  const CliResult match = runCli({"compare", "--match-all", dir.file("a.map"), dir.file("b.map")});
  EXPECT_EQ(match.status, 0);
  EXPECT_EQ(match.out, "2.00000\n");
  ASSERT_EQ(runCli({"average", dir.file("avg.map"), dir.file("a.map"), dir.file("b.map")}).status, 0);
  GridMap avg;
  std::string error;
  ASSERT_TRUE(loadMapFile(dir.file("avg.map"), avg, error)) << error;
  EXPECT_EQ(avg.get(1, 0), 0.5);
  EXPECT_EQ(avg.get(2, 0), 0.5);
  EXPECT_EQ(avg.get(0, 0), 0.0);
  // Different frames: refused as before without --align; aligned and compared with it.
  ASSERT_EQ(runCli({"convert", dir.file("moving.yaml"), dir.file("moving.map")}).status, 0);
  const CliResult refused = runCli({"compare", "--correlate", dir.file("ref.yaml"), dir.file("moving.map")});
  EXPECT_EQ(refused.status, 0) << "the same frame: cells compared where they stand";
  const CliResult aligned = runCli({"compare", "--correlate", "--align", dir.file("ref.yaml"),
                                    dir.file("moving.yaml")});
  EXPECT_EQ(aligned.status, 0) << aligned.err;
  // The same as comparing with the moving cells written where they belong in the first place.
  GridMap placed;
  for (int y = 0; y < 90; ++y)
    for (int x = 10; x < 120; ++x) placed.set(roomCell(x, y), x, y);
  save(placed, dir.file("placed.map"));
  const CliResult inPlace = runCli({"compare", "--correlate", dir.file("ref.yaml"), dir.file("placed.map")});
  EXPECT_EQ(inPlace.status, 0);
  EXPECT_EQ(aligned.out, inPlace.out);
  const CliResult folded = runCli({"average", "--align", dir.file("folded.yaml"),
                                   dir.file("ref.yaml"), dir.file("moving.yaml")});
  EXPECT_EQ(folded.status, 0) << folded.err;
}

TEST(AlignCli, ResampleMergeAndDiffWriteWhatTheyPromise) {
  TempDir dir;
  GridMap fine, coarse;
  MapFrame half;
  half.resolution = 0.05;
  fine.setFrame(half);
  fill(fine, 0, 0, 3, 3, 0.0);
  fine.set(1.0, 1, 1);
  MapFrame tenth;
  coarse.setFrame(tenth);
  fill(coarse, 0, 0, 1, 1, 0.0);
  save(fine, dir.file("fine.yaml"));
  save(coarse, dir.file("coarse.yaml"));
  ASSERT_EQ(runCli({"resample", dir.file("fine.yaml"), dir.file("coarse.yaml"), dir.file("r.yaml")}).status, 0);
  GridMap r;
  std::string error;
  ASSERT_TRUE(loadMapFile(dir.file("r.yaml"), r, error)) << error;
  EXPECT_EQ(r.get(0, 0), 1.0);  // the four fine cells under it hold an obstacle
  EXPECT_EQ(r.get(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(r.frame().resolution, 0.1);
  ASSERT_EQ(runCli({"merge", dir.file("m.yaml"), dir.file("coarse.yaml"), dir.file("fine.yaml"),
                    "--rule", "mean"}).status, 0);
  GridMap m;
  ASSERT_TRUE(loadMapFile(dir.file("m.yaml"), m, error)) << error;
  EXPECT_EQ(m.get(0, 0), 0.5);  // the mean of free and occupied
  EXPECT_EQ(m.get(1, 1), 0.0);
  EXPECT_EQ(runCli({"merge", dir.file("m.yaml"), dir.file("coarse.yaml"), dir.file("fine.yaml"),
                    "--rule", "newest"}).status, 2);
  // A diff with one new block and one removed block.
  GridMap before, after;
  fill(before, 0, 0, 49, 49, 0.0);
  fill(before, 30, 30, 35, 35, 1.0);
  after.copyFrom(before);
  fill(after, 30, 30, 35, 35, 0.0);
  fill(after, 5, 5, 12, 12, 1.0);
  save(before, dir.file("before.yaml"));
  save(after, dir.file("after.yaml"));
  const CliResult d = runCli({"diff", dir.file("before.yaml"), dir.file("after.yaml"),
                              dir.file("d.png"), "--report", dir.file("d.csv")});
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(d.out, "2 changes: 1 new obstacles, 1 obstacles gone, 0 newly explored, 0 no longer known\n");
  EXPECT_EQ(TempDir::read(dir.file("d.csv")),
            "kind,area_m2,min_x,min_y,max_x,max_y\n"
            "new obstacle,0.6400,0.5000,0.5000,1.3000,1.3000\n"
            "obstacle gone,0.3600,3.0000,3.0000,3.6000,3.6000\n");
  EXPECT_TRUE(std::filesystem::file_size(dir.file("d.png")) > 0);
  EXPECT_EQ(runCli({"diff", dir.file("before.yaml"), dir.file("after.yaml"), dir.file("d.png"),
                    "--min-area", "-1"}).status, 2);
}

}  // namespace
}  // namespace vintrel

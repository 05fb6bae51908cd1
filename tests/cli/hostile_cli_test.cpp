// The batch tool against hostile files: warnings for readings that stop early (and --strict),
// out of memory as a failure, inputs that are not files, and the system's reason on a failed save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::runCli;
using testing::TempDir;

TEST(HostileCli, AReadingThatStopsEarlyWarnsAndStrictMakesItFail) {
  TempDir dir;
  const std::string half = dir.write("half.map", "1 0 2 0 0 100\n0 1 nan 1 0 1\n");
  const auto loose = runCli({"convert", half, dir.file("out.map")});
  EXPECT_EQ(loose.status, 0);
  EXPECT_NE(loose.err.find("warning: only 2 of 6 cells"), std::string::npos) << loose.err;
  EXPECT_NE(loose.err.find("byte 18"), std::string::npos) << loose.err;
  EXPECT_EQ(std::count(loose.err.begin(), loose.err.end(), '\n'), 1);
  const auto strict = runCli({"--strict", "convert", half, dir.file("out2.map")});
  EXPECT_EQ(strict.status, 2);
  EXPECT_NE(strict.err.find("warning"), std::string::npos);
  const auto whole = runCli({"--strict", "convert", dir.write("whole.map", "0 0 0 0 0 100\n1\n"),
                             dir.file("out3.map")});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  // A second map read for a comparison, and a goal file cut short, warn the same way.
  const auto compare = runCli({"--strict", "compare", "--match-all", dir.file("out.map"), half});
  EXPECT_EQ(compare.status, 2);
  EXPECT_NE(compare.err.find("warning"), std::string::npos) << compare.err;
  const auto goals = runCli({"plan", dir.file("out.map"),
                             dir.write("g.gol", "0 0 1 1\n2 2 x\n"), dir.file("p.pth")});
  EXPECT_NE(goals.err.find("warning: the reading of"), std::string::npos) << goals.err;
  const auto blank = runCli({"new", "--height", "100", "--width", "100", "--square", "100",
                             dir.file("blank.map")});
  EXPECT_EQ(blank.status, 0);
  EXPECT_NE(blank.err.find("centre cell only"), std::string::npos) << blank.err;
}

TEST(HostileCli, TinyHostileMapsLoadCheaplyOrAreRefused) {
  TempDir dir;
  const auto far = runCli({"convert", dir.write("far.map", "5000000 0 5000000 0 0 100\n0 0\n"),
                           dir.file("far-out.map")});
  EXPECT_EQ(far.status, 0) << far.err;
  const auto single = runCli({"convert", dir.write("one.map", "24000 24000 24000 24000 0 1\n1\n"),
                              dir.file("one-out.map")});
  EXPECT_EQ(single.status, 2);
  EXPECT_NE(single.err.find("cannot read the map file"), std::string::npos) << single.err;
  // 28 bytes asking for two-layer tiles of 7777 x 7777 cells (two of them would take 1.9 GB).
  const auto wide = runCli({"convert", dir.write("wide.map", "0 0 1 -10 1 7777\n1 0.5 .5 0\n"),
                            dir.file("wide-out.map")});
  EXPECT_EQ(wide.status, 2);
  EXPECT_NE(wide.err.find("cannot read the map file"), std::string::npos) << wide.err;
  // A tile side whose square times the layers passes 2^63 is refused, not wrapped round.
  const auto wrapped = runCli({"convert", dir.write("wrap.map", "1 0 1 -1 11 1111111111\n1 1\n"),
                               dir.file("wrap-out.map")});
  EXPECT_EQ(wrapped.status, 2);
  // Tiles up to 1024 x 1024 cells still load.
  const auto large = runCli({"convert", dir.write("tile1024.map", "1 0 1 0 0 1024\n0 1\n"),
                             dir.file("tile1024-out.map")});
  EXPECT_EQ(large.status, 0) << large.err;
  // Two small maps whose extents together make a box of 10^12 cells.
  const std::string east = dir.write("east.map", "0 0 1000000 1000000 0 100\n1\n");
  const std::string north = dir.write("north.map", "1000000 1000000 0 0 0 100\n1\n");
  for (const auto& args : {std::vector<std::string>{"compare", "--correlate", east, north},
                           std::vector<std::string>{"average", dir.file("avg.map"), east, north}}) {
    const auto result = runCli(args);
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_NE(result.err.find("cells a map can hold"), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("avg.map")));
  // A point list naming a cell too far out for any map says so, not that it holds no points.
  const auto farPoint = runCli({"convert", dir.write("far.txt", "0 0 1\n2000000000 0 1\n"),
                                dir.file("far-out.map")});
  EXPECT_EQ(farPoint.status, 2);
  EXPECT_NE(farPoint.err.find("too far out"), std::string::npos) << farPoint.err;
  EXPECT_NE(farPoint.err.find("cells a map can hold"), std::string::npos) << farPoint.err;
}

TEST(HostileCli, RunningOutOfMemoryIsAFailureNotAnAbort) {
  TempDir dir;
  // One column of 300000 cells: 3000 tiles of 100 x 100, some 30 MB at a byte a cell.
  std::string text = "299999 0 0 0 0 100\n";
  for (int i = 0; i < 300000; ++i) text += "1\n";
  const std::string column = dir.write("column.map", text);
  setenv("VINTREL_MEMORY_LIMIT_MB", "20", 1);
  const auto result = runCli({"convert", column, dir.file("out.map")});
  unsetenv("VINTREL_MEMORY_LIMIT_MB");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("out of memory"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.map")));
  EXPECT_EQ(runCli({"convert", column, dir.file("out.map")}).status, 0);
}

TEST(HostileCli, InputsThatAreNotFilesAndFailedSavesAreExplained) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.map");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto piped = runCli({"convert", fifo, dir.file("out.map")});
  EXPECT_EQ(piped.status, 2);
  EXPECT_NE(piped.err.find("not a regular file"), std::string::npos) << piped.err;
  const auto device = runCli({"convert", "--from", "movingai", "/dev/zero", dir.file("out.map")});
  EXPECT_EQ(device.status, 2);
  EXPECT_NE(device.err.find("not a regular file"), std::string::npos) << device.err;
  const std::string map = dir.write("m.map", "0 0 0 0 0 100\n1\n");
  std::filesystem::create_directory(dir.file("taken.map"));
  const auto folder = runCli({"convert", map, dir.file("taken.map")});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
  const auto missing = runCli({"convert", map, dir.file("no/such/out.txt")});
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vintrel

/*
 * Checks the "voronoi" subcommand against the library it wraps. Each test builds a GridMap, saves
 * it as a compact map and runs the CLI. The output file is compared byte for byte with a graph
 * that VoronoiGraph::calculate computes directly and saves the same way. The keep-off distance
 * decides the clearance in cells, and its default gives the same graph as a clearance of one.
 * Other tests cover the progress lines on stdout, --unknown-is-obstacle, and the exit statuses and
 * one-line errors for bad arguments and failed writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

// Cells x 0..20, y 0..10 free with walls along rows 0 and 10, saved as a compact map.
std::string writeTwoWalls(const TempDir& dir) {
  // Writes 1.0 along rows 0 and 10 and 0.0 everywhere else, touching every cell of the 21 × 11
  // block so the map's extent covers all of it.
  GridMap map(100, 1, 0.5);
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 20; ++x) map.set(y == 0 || y == 10 ? 1.0 : 0.0, x, y);
  const std::string path = dir.file("walls.map");
  EXPECT_TRUE(map.saveCompact(path));
  return path;
}

// The graph file the window's calculation gives for a map file and a clearance in cells.
std::string expectedGraph(const TempDir& dir, const std::string& mapPath, double clearance) {
  // Reloads the saved file instead of reusing an in-memory map, so both sides start from exactly
  // what the CLI reads.
  GridMap map(100, 1, 0.5);
  std::string error;
  EXPECT_TRUE(loadMapFile(mapPath, map, error)) << error;
  VoronoiGraph graph(100, 1, 0, 1);
  // The fixed arguments 0.5, -1.0 and -1.0 have to produce the same graph the CLI writes; only the
  // clearance varies between callers.
  EXPECT_TRUE(graph.calculate(&map, 0.5, clearance, -1.0, -1.0));
  const std::string path = dir.file("expected.map");
  EXPECT_TRUE(graph.saveCompact(path));
  // Returns the saved bytes, which are compared with the CLI's output as strings.
  return TempDir::read(path);
}

TEST(VoronoiCli, WritesTheGraphForTheKeepOffDistance) {
  TempDir dir;
  const std::string map = writeTwoWalls(dir);
  struct Case {
    const char* keepOff;
    double clearance;
  };
  // Each case pairs a --keep-off value with the clearance the CLI should use; all three fit
  // dividing by 100 and dropping the fraction (220 → 2, 150 → 1, 99 → 0).
  for (const Case c : {Case{"220", 2.0}, Case{"99", 0.0}, Case{"150", 1.0}}) {
    SCOPED_TRACE(c.keepOff);
    const std::string out = dir.file(std::string("graph-") + c.keepOff + ".map");
    const CliResult r = runCli({"voronoi", map, out, "--keep-off", c.keepOff});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without --progress-lines, stdout stays empty.
    EXPECT_TRUE(r.out.empty()) << "no progress lines unless asked for";
    EXPECT_EQ(TempDir::read(out), expectedGraph(dir, map, c.clearance));
  }
}

TEST(VoronoiCli, DefaultKeepOffIsOneHundredMillimetres) {
  // Walls three cells apart: too close for a clearance of one cell, far enough for none.
  TempDir dir;
  // Free rows 1 and 2 between walls on rows 0 and 3, across x 0..11.
  GridMap map(100, 1, 0.5);
  for (int y = 0; y <= 3; ++y)
    for (int x = 0; x <= 11; ++x) map.set(y == 0 || y == 3 ? 1.0 : 0.0, x, y);
  const std::string path = dir.file("narrow.map");
  ASSERT_TRUE(map.saveCompact(path));
  const CliResult r = runCli({"voronoi", path, dir.file("default.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Together with the next check, which shows the two clearances give different graphs on this
  // map, this pins the default to a clearance of one.
  EXPECT_EQ(TempDir::read(dir.file("default.map")), expectedGraph(dir, path, 1.0));
  EXPECT_NE(TempDir::read(dir.file("default.map")), expectedGraph(dir, path, 0.0));
}

TEST(VoronoiCli, PrintsTheProgressLinesWhenAsked) {
  TempDir dir;
  const std::string map = writeTwoWalls(dir);
  const CliResult r =
      runCli({"voronoi", map, dir.file("g.map"), "--keep-off", "220", "--progress-lines"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 42 wall sites: lines for i = 0 .. 40 of 41, each after an empty line.
  std::istringstream in(r.out);
  std::string line;
  int expected = 0;
  // Output alternates an empty line with a progress line that starts "<i> out of 41 finished -
  // checked "; rfind at position 0 tests for that prefix.
  while (std::getline(in, line)) {
    ASSERT_TRUE(line.empty()) << line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind(std::to_string(expected) + " out of 41 finished - checked ", 0), 0u)
        << line;
    EXPECT_TRUE(line.ends_with(" cells this time")) << line;
    ++expected;
  }
  // Walls on rows 0 and 10 over 21 columns give the 42 sites, and the lines count i = 0..40.
  EXPECT_EQ(expected, 41);
}

TEST(VoronoiCli, UnknownIsObstacleMakesTheUnknownCellsWalls) {
  // A room of free cells inside a ring of unknown cells, inside a ring of free cells.
  TempDir dir;
  GridMap map(100, 1, 0.5);
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 20; ++x) {
      // A cell is on the ring when it lies on column 1 or 19 or row 1 or 9 inside the box 1..19 ×
      // 1..9; the outer frame, x 0 and 20 and y 0 and 10, stays free.
      const bool ring = (x == 1 || x == 19 || y == 1 || y == 9) && x >= 1 && x <= 19 && y >= 1 &&
                        y <= 9;
      // Writing 0.0 first touches every cell, so the extent reaches x 20 and y 10; ring cells are
      // then overwritten with 0.5.
      map.set(0.0, x, y);
      if (ring) map.set(0.5, x, y);
    }
  const std::string path = dir.file("room.map");
  ASSERT_TRUE(map.saveCompact(path));
  const CliResult r = runCli({"voronoi", path, dir.file("u.map"), "--unknown-is-obstacle"});
  ASSERT_EQ(r.status, 0) << r.err;
  VoronoiGraph expected(100, 1, 0, 1);
  // Clearance 1.0 is what the default keep-off gives; the trailing true, after an empty argument,
  // is the library's counterpart of the flag.
  ASSERT_TRUE(expected.calculate(&map, 0.5, 1.0, -1.0, -1.0, {}, true));
  ASSERT_TRUE(expected.saveCompact(dir.file("expected-u.map")));
  EXPECT_EQ(TempDir::read(dir.file("u.map")), TempDir::read(dir.file("expected-u.map")));
  // Comparing with the default graph shows that the flag changes the output on this map.
  EXPECT_NE(TempDir::read(dir.file("u.map")), expectedGraph(dir, path, 1.0))
      << "the default graph does not take the unknown ring as a wall";
}

TEST(VoronoiCli, RefusesBadInputAndReportsFailures) {
  TempDir dir;
  const std::string map = writeTwoWalls(dir);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // An output path is required; leaving it out is a usage error with status 2.
  const CliResult usage = runCli({"voronoi", map});
  EXPECT_EQ(usage.status, 2);
  // Status 2 for a missing input file or an out-of-range number (keep-off -1 or 100001, threads
  // -2); status 1 when the output path cannot be written.
  const Case cases[] = {
      {{"voronoi", dir.file("missing.map"), dir.file("a.map")}, 2},
      {{"voronoi", map, dir.file("a.map"), "--keep-off", "-1"}, 2},
      {{"voronoi", map, dir.file("a.map"), "--keep-off", "100001"}, 2},
      {{"voronoi", map, dir.file("a.map"), "--threads", "-2"}, 2},
      {{"voronoi", map, dir.file("no-such-folder/a.map")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(r.err.empty());
    // Each failure prints exactly one newline-terminated line on stderr.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // None of the failing runs leaves an output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.map")));
}

}  // namespace
}  // namespace vintrel

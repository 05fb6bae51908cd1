#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "voronoi/LiteralVoronoi.h"
#include "voronoi/VoronoiFixtures.h"
#include "voronoi/VoronoiGraph.h"
#include "voronoi/VoronoiTracer.h"

namespace vintrel {
namespace {

using testing::blankMap;
using testing::building;
using testing::compactText;
using testing::cropOf;
using testing::mapFromRows;

// Cells x 0..20, y 0..10 free, with walls of 1.0 along rows 0 and 10.
GridMap twoWalls() {
  GridMap map = blankMap();
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 20; ++x) map.set(y == 0 || y == 10 ? 1.0 : 0.0, x, y);
  return map;
}

// A 25 x 25 room walled round, with a 3 x 3 pillar in its middle (cells 11..13).
GridMap roomWithPillar() {
  GridMap map = blankMap();
  for (int y = 0; y <= 24; ++y)
    for (int x = 0; x <= 24; ++x) {
      const bool wall = x == 0 || y == 0 || x == 24 || y == 24;
      const bool pillar = x >= 11 && x <= 13 && y >= 11 && y <= 13;
      map.set(wall || pillar ? 1.0 : 0.0, x, y);
    }
  return map;
}

std::vector<std::pair<int, int>> edgeCells(const FloatGrid& graph) {
  std::vector<std::pair<int, int>> cells;
  if (graph.isEmpty()) return cells;
  for (int y = graph.extent(DIR_SOUTH); y <= graph.extent(DIR_NORTH); ++y)
    for (int x = graph.extent(DIR_WEST); x <= graph.extent(DIR_EAST); ++x)
      if (graph.get(x, y) == 0.5) cells.emplace_back(x, y);
  return cells;
}

bool anyEdgeIn(const FloatGrid& graph, int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (graph.get(x, y) == 0.5) return true;
  return false;
}

// Runs the fast calculation and the oracle on one map and expects the same graph file and the
// same progress lines.
void expectSameAsOracle(const GridMap& map, double clearance, int threads = 2,
                        double freeThreshold = -1.0, double scanThreshold = -1.0) {
  LiteralVoronoiGraph oracle;
  std::ostringstream oracleLines;
  ASSERT_TRUE(oracle.calculate(&map, 0.5, clearance, freeThreshold, scanThreshold, &oracleLines));
  VoronoiGraph graph;
  std::ostringstream lines;
  VoronoiRunControl control;
  control.progressLines = &lines;
  control.threads = threads;
  ASSERT_TRUE(graph.calculate(&map, 0.5, clearance, freeThreshold, scanThreshold, control));
  EXPECT_EQ(compactText(graph), compactText(oracle));
  EXPECT_EQ(lines.str(), oracleLines.str());
}

// The calculation that tests every pair of sites with every other and traces every pair that
// passes, as the plain method does but on the fast arrays: a second oracle, fast enough for
// windows too large for the plain one.
struct EveryPairResult {
  std::string graph;
  std::string lines;
};
EveryPairResult everyPairOf(const GridMap& map, double clearance, bool unknownIsObstacle,
                            int threads) {
  VoronoiTracer::Settings settings{0.5, clearance < 1.0 ? 0.5 : clearance, 0.5, 0.5};
  settings.unknownIsObstacle = unknownIsObstacle;
  settings.everyPair = true;
  VoronoiTracer tracer(map, settings);
  VoronoiGraph graph;
  std::ostringstream lines;
  VoronoiRunControl control;
  control.progressLines = &lines;
  control.threads = threads;
  EXPECT_TRUE(graph.run(tracer, control));
  return {compactText(graph), lines.str()};
}

// The fast calculation, with and without progress lines (the last pair of each site is traced
// only for its line), against the every-pair calculation.
void expectSameAsEveryPair(const GridMap& map, double clearance, bool unknownIsObstacle,
                           int threads) {
  const EveryPairResult expected = everyPairOf(map, clearance, unknownIsObstacle, threads);
  VoronoiGraph graph;
  std::ostringstream lines;
  VoronoiRunControl control;
  control.progressLines = &lines;
  control.threads = threads;
  ASSERT_TRUE(graph.calculate(&map, 0.5, clearance, -1.0, -1.0, control, unknownIsObstacle));
  EXPECT_EQ(compactText(graph), expected.graph);
  EXPECT_EQ(lines.str(), expected.lines);
  VoronoiRunControl quiet;
  quiet.threads = threads;
  ASSERT_TRUE(graph.calculate(&map, 0.5, clearance, -1.0, -1.0, quiet, unknownIsObstacle));
  EXPECT_EQ(compactText(graph), expected.graph);
}

// The map with every cell of exactly 0.5 made 1.0, its default too: what the calculation sees
// when unknown is an obstacle.
GridMap unknownMadeObstacle(const GridMap& map) {
  GridMap made(100, 1, map.defaultValue() == 0.5 ? 1.0 : map.defaultValue());
  for (int y = map.extent(DIR_SOUTH); y <= map.extent(DIR_NORTH); ++y)
    for (int x = map.extent(DIR_WEST); x <= map.extent(DIR_EAST); ++x) {
      const double v = map.get(x, y);
      made.set(0.25, x, y);  // written first, so that the extent stays the map's
      made.set(v == 0.5 ? 1.0 : v, x, y);
    }
  return made;
}

TEST(VoronoiGraph, TwoWallsGiveTheMiddleRow) {
  const GridMap map = twoWalls();
  VoronoiGraph graph(100, 1, 0, 1);
  ASSERT_TRUE(graph.calculate(&map, 0.5, 2.0, -1.0, -1.0));
  for (int x = 0; x <= 20; ++x) EXPECT_EQ(graph.get(x, 5), 0.5) << "x " << x;
  for (const auto& [x, y] : edgeCells(graph)) {
    EXPECT_NE(y, 0);
    EXPECT_NE(y, 10);
  }
  expectSameAsOracle(map, 2.0);
}

TEST(VoronoiGraph, RoomWithPillarGivesARingAndCornerLines) {
  const GridMap map = roomWithPillar();
  VoronoiGraph graph;
  ASSERT_TRUE(graph.calculate(&map, 0.5, 1.0, -1.0, -1.0));
  const auto cells = edgeCells(graph);
  ASSERT_FALSE(cells.empty());
  for (const auto& [x, y] : cells) EXPECT_LT(map.get(x, y), 0.5) << "edge on obstacle " << x << "," << y;
  // Halfway between the pillar (11..13) and the walls (0, 24): about 5..6 and 18..19.
  EXPECT_TRUE(anyEdgeIn(graph, 5, 6, 11, 13)) << "west of the pillar";
  EXPECT_TRUE(anyEdgeIn(graph, 18, 19, 11, 13)) << "east of the pillar";
  EXPECT_TRUE(anyEdgeIn(graph, 11, 13, 5, 6)) << "south of the pillar";
  EXPECT_TRUE(anyEdgeIn(graph, 11, 13, 18, 19)) << "north of the pillar";
  EXPECT_TRUE(anyEdgeIn(graph, 1, 4, 1, 4)) << "towards the south-west corner";
  EXPECT_TRUE(anyEdgeIn(graph, 20, 23, 1, 4)) << "towards the south-east corner";
  EXPECT_TRUE(anyEdgeIn(graph, 1, 4, 20, 23)) << "towards the north-west corner";
  EXPECT_TRUE(anyEdgeIn(graph, 20, 23, 20, 23)) << "towards the north-east corner";
  expectSameAsOracle(map, 1.0);
}

TEST(VoronoiGraph, NoObstacleOrOneObstacleGivesAnEmptyGraph) {
  for (const bool withObstacle : {false, true}) {
    GridMap map = blankMap();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) map.set(0.0, x, y);
    if (withObstacle) map.set(1.0, 4, 4);
    VoronoiGraph graph;
    graph.set(0.5, 1, 1);
    EXPECT_TRUE(graph.calculate(&map, 0.5, 1.0, -1.0, -1.0));
    EXPECT_TRUE(edgeCells(graph).empty()) << "obstacle: " << withObstacle;
  }
}

TEST(VoronoiGraph, SitesOnOneStraightWallDrawNothing) {
  const GridMap map = mapFromRows({
      "..........",
      "..........",
      "##########",
      "..........",
      "..........",
  });
  VoronoiGraph graph;
  ASSERT_TRUE(graph.calculate(&map, 0.5, 0.0, -1.0, -1.0));
  EXPECT_TRUE(edgeCells(graph).empty());
}

TEST(VoronoiGraph, ClearanceSetsTheSmallestGap) {
  // Two walls three cells apart: 3 < 2 * 1 + sqrt 2, but 3 >= 2 * 0.5 + sqrt 2.
  const GridMap map = mapFromRows({
      "############",
      "............",
      "............",
      "############",
  });
  VoronoiGraph graph;
  ASSERT_TRUE(graph.calculate(&map, 0.5, 1.0, -1.0, -1.0));
  EXPECT_TRUE(edgeCells(graph).empty());
  ASSERT_TRUE(graph.calculate(&map, 0.5, 0.0, -1.0, -1.0));
  EXPECT_FALSE(edgeCells(graph).empty());
  expectSameAsOracle(map, 0.0);
}

TEST(VoronoiGraph, ACandidateBetweenTheSitesSuppressesTheirEdge) {
  // Obstacles at x 0, 5 and 10 of row 3; the middle one (0.7) is an obstacle to the graph but does
  // not block sight when the free threshold is 0.9.
  const GridMap map = mapFromRows({
      "...........",
      "...........",
      "...........",
      "#....x....#",
      "...........",
      "...........",
      "...........",
  });
  VoronoiGraph graph;
  ASSERT_TRUE(graph.calculate(&map, 0.5, 0.0, 0.9, -1.0));
  EXPECT_FALSE(anyEdgeIn(graph, 5, 5, 0, 6)) << "the pair 0-10 must be cut by the middle site";
  EXPECT_TRUE(anyEdgeIn(graph, 2, 2, 0, 6));
  EXPECT_TRUE(anyEdgeIn(graph, 7, 7, 0, 6));
  expectSameAsOracle(map, 0.0, 2, 0.9);
}

TEST(VoronoiGraph, RefusesBadSettingsWithoutClearing) {
  const GridMap map = twoWalls();
  VoronoiGraph graph;
  graph.set(0.5, 3, 3);
  EXPECT_FALSE(graph.calculate(&map, 0.0, 1.0, -1.0, -1.0));
  EXPECT_FALSE(graph.calculate(&map, 1.5, 1.0, -1.0, -1.0));
  EXPECT_FALSE(graph.calculate(&map, 0.5, -1.0, -1.0, -1.0));
  EXPECT_FALSE(graph.calculate(nullptr, 0.5, 1.0, -1.0, -1.0));
  EXPECT_EQ(graph.get(3, 3), 0.5);
}

TEST(VoronoiGraph, ProgressLinesCountOuterSitesAndSkipThresholdSites) {
  // 42 isolated sites; the one at (3, 0) holds exactly the threshold and gets no line.
  GridMap map = blankMap();
  for (int y = 0; y <= 12; ++y)
    for (int x = 0; x <= 20; ++x) map.set(0.0, x, y);
  int placed = 0;
  for (int y = 0; y <= 12 && placed < 42; y += 4)
    for (int x = 0; x <= 20 && placed < 42; x += 2, ++placed) map.set(x == 4 && y == 12 ? 0.5 : 1.0, x, y);
  ASSERT_EQ(placed, 42);
  VoronoiGraph graph;
  std::ostringstream lines;
  VoronoiRunControl control;
  control.progressLines = &lines;
  ASSERT_TRUE(graph.calculate(&map, 0.5, 1.0, -1.0, -1.0, control));
  std::istringstream in(lines.str());
  std::string line;
  std::vector<int> numbers;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    int i = -1, total = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d out of %d finished - checked", &i, &total), 2) << line;
    EXPECT_EQ(total, 41);
    numbers.push_back(i);
  }
  // Sites are numbered from the north row: (4, 12) is the third site of the first row.
  ASSERT_EQ(numbers.size(), 40u);
  EXPECT_EQ(numbers.front(), 0);
  EXPECT_EQ(numbers.back(), 40);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 2), 0);
  expectSameAsOracle(map, 1.0);
}

// The room has few sites, so each thread claims one site at a time; the Willow window has a
// thousand, which threads claim in runs of several.
TEST(VoronoiGraph, ThreadCountNeverChangesTheGraph) {
  GridMap willow = blankMap();
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  const GridMap maps[] = {roomWithPillar(), cropOf(willow, willow.extent(DIR_WEST) + 372,
                                                   willow.extent(DIR_SOUTH) + 180, 96, 96)};
  for (const GridMap& map : maps) {
    std::string first, firstLines;
    for (const int threads : {1, 2, 3, 5}) {
      VoronoiGraph graph;
      std::ostringstream lines;
      VoronoiRunControl control;
      control.threads = threads;
      control.progressLines = &lines;
      int lastDone = 0;
      control.onProgress = [&](int done, int) {
        EXPECT_TRUE(done == lastDone || done == lastDone + 1) << done << " after " << lastDone;
        lastDone = done;
      };
      ASSERT_TRUE(graph.calculate(&map, 0.5, 1.0, -1.0, -1.0, control));
      const std::string text = compactText(graph);
      if (first.empty()) {
        first = text;
        firstLines = lines.str();
      }
      EXPECT_EQ(text, first) << threads << " threads";
      EXPECT_EQ(lines.str(), firstLines) << threads << " threads";
    }
    EXPECT_NE(first.find("0.5"), std::string::npos) << "a graph without edges proves nothing";
  }
}

TEST(VoronoiGraph, CancelLeavesTheGraphEmpty) {
  const GridMap map = roomWithPillar();
  for (const int threads : {1, 2}) {
    VoronoiGraph graph;
    std::atomic<bool> cancel{false};
    VoronoiRunControl control;
    control.threads = threads;
    control.cancel = &cancel;
    int reports = 0;
    control.onProgress = [&](int done, int total) {
      EXPECT_LE(done, total);
      if (++reports == 3) cancel = true;
    };
    EXPECT_FALSE(graph.calculate(&map, 0.5, 1.0, -1.0, -1.0, control));
    EXPECT_TRUE(graph.wasCancelled());
    EXPECT_TRUE(edgeCells(graph).empty());
    EXPECT_TRUE(graph.isEmpty());
  }
}

TEST(VoronoiGraph, ProgressReachesEverySite) {
  const GridMap map = twoWalls();
  VoronoiGraph graph;
  VoronoiRunControl control;
  int lastDone = -1, lastTotal = -1;
  control.onProgress = [&](int done, int total) {
    EXPECT_GE(done, lastDone);
    lastDone = done;
    lastTotal = total;
  };
  ASSERT_TRUE(graph.calculate(&map, 0.5, 2.0, -1.0, -1.0, control));
  EXPECT_GT(lastTotal, 0);
  EXPECT_EQ(lastDone, lastTotal);
  EXPECT_FALSE(graph.wasCancelled());
}

// Small maps with random obstacles, unknown cells, negative coordinates and a map default that
// reads as an obstacle along the border.
TEST(VoronoiGraph, MatchesTheOracleOnRandomMaps) {
  std::mt19937 random(20100218);
  for (int round = 0; round < 6; ++round) {
    GridMap map = blankMap();
    const int x0 = round % 2 ? -12 : 0;
    const int y0 = round % 3 ? -7 : 3;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 26; ++x) {
        const int pick = static_cast<int>(random() % 100);
        map.set(pick < 12 ? 1.0 : pick < 15 ? 0.5 : pick < 17 ? 0.6 : 0.0, x0 + x, y0 + y);
      }
    SCOPED_TRACE("round " + std::to_string(round));
    expectSameAsOracle(map, round % 3 == 0 ? 0.0 : 1.0, 1 + round % 2);
  }
}

TEST(VoronoiGraph, MatchesTheOracleOnCropsOfWillow) {
  GridMap willow = blankMap();
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  // Corners of 36 x 36 windows that hold walls, free space and unknown cells.
  // The third number is the clearance.
  const int cropsAt[][3] = {{396, 192, 1}, {288, 228, 1}, {144, 204, 0}, {252, 120, 0}};
  for (const auto& at : cropsAt) {
    SCOPED_TRACE("crop at " + std::to_string(at[0]) + "," + std::to_string(at[1]));
    const GridMap crop = cropOf(willow, willow.extent(DIR_WEST) + at[0],
                                willow.extent(DIR_SOUTH) + at[1], 36, 36);
    expectSameAsOracle(crop, at[2]);
    VoronoiGraph graph;
    ASSERT_TRUE(graph.calculate(&crop, 0.5, at[2], -1.0, -1.0));
    EXPECT_FALSE(edgeCells(graph).empty()) << "a crop without edges proves nothing";
  }
}

TEST(VoronoiGraph, MatchesTheOracleOnCropsOfTheBenchmarkMaps) {
  for (const char* name : {"movingai/brc202d.map", "movingai/maze512-1-0.map",
                           "movingai/random512-10-0.map"}) {
    SCOPED_TRACE(name);
    GridMap whole = blankMap();
    ASSERT_TRUE(testing::loadRealMap(name, whole));
    const GridMap crop = cropOf(whole, 200, 200, 30, 30);
    expectSameAsOracle(crop, 0.0);
    VoronoiGraph graph;
    ASSERT_TRUE(graph.calculate(&crop, 0.5, 0.0, -1.0, -1.0));
    EXPECT_FALSE(edgeCells(graph).empty()) << "a crop without edges proves nothing";
  }
}

// Many windows of every shared map, of different sizes and clearances, on one and two threads,
// every third one with unknown cells as obstacles: the candidates passed over for their
// circumcentres must never include one that would have moved a bound, and the pairs passed over
// must never include one that draws. VINTREL_VORONOI_SWEEP sets the number of windows for a
// longer sweep (24 by default).
TEST(VoronoiGraph, MatchesTheOracleOnRandomWindowsOfTheSharedMaps) {
  const char* names[] = {"ros/willow-2010-02-18-0.10.yaml", "movingai/brc202d.map",
                         "movingai/maze512-1-0.map", "movingai/random512-10-0.map"};
  std::vector<GridMap> maps;
  for (const char* name : names) {
    maps.push_back(blankMap());
    ASSERT_TRUE(testing::loadRealMap(name, maps.back())) << name;
  }
  int rounds = 24;
  if (const char* wanted = std::getenv("VINTREL_VORONOI_SWEEP")) rounds = std::atoi(wanted);
  std::mt19937 random(5);
  for (int round = 0; round < rounds; ++round) {
    const GridMap& whole = maps[static_cast<std::size_t>(round) % maps.size()];
    const int size = 20 + static_cast<int>(random() % 29);
    const int spanX = whole.extent(DIR_EAST) - whole.extent(DIR_WEST) - size;
    const int spanY = whole.extent(DIR_NORTH) - whole.extent(DIR_SOUTH) - size;
    const int x0 = whole.extent(DIR_WEST) + static_cast<int>(random() % static_cast<unsigned>(spanX));
    const int y0 = whole.extent(DIR_SOUTH) + static_cast<int>(random() % static_cast<unsigned>(spanY));
    const double clearance = static_cast<double>(random() % 4);
    const bool unknownIsObstacle = round % 3 == 2;
    SCOPED_TRACE(std::string(names[static_cast<std::size_t>(round) % maps.size()]) + " at " +
                 std::to_string(x0) + "," + std::to_string(y0) + " size " + std::to_string(size) +
                 (unknownIsObstacle ? " unknown is an obstacle" : ""));
    const GridMap window = cropOf(whole, x0, y0, size, size);
    const int threads = 1 + round % 2;
    if (!unknownIsObstacle) {
      expectSameAsOracle(window, clearance, threads);
      continue;
    }
    LiteralVoronoiGraph oracle;
    std::ostringstream oracleLines;
    const GridMap made = unknownMadeObstacle(window);
    ASSERT_TRUE(oracle.calculate(&made, 0.5, clearance, -1.0, -1.0, &oracleLines));
    VoronoiGraph graph;
    std::ostringstream lines;
    VoronoiRunControl control;
    control.progressLines = &lines;
    control.threads = threads;
    ASSERT_TRUE(graph.calculate(&window, 0.5, clearance, -1.0, -1.0, control, true));
    EXPECT_EQ(compactText(graph), compactText(oracle));
    EXPECT_EQ(lines.str(), oracleLines.str());
  }
}

// Sites whose distance is just at the least gap (twice the clearance plus the root of two): the
// clearances make that gap the root of a whole number, give or take the last bit, so pairs of
// sites at exactly that distance sit on the edge of the test.
TEST(VoronoiGraph, MatchesTheOracleWhereSitesAreJustAtTheLeastGap) {
  GridMap whole = blankMap();
  ASSERT_TRUE(testing::loadRealMap("movingai/random512-10-0.map", whole));
  const GridMap map = cropOf(whole, 300, 300, 36, 36);
  for (const int squared : {13, 16, 18, 20, 25}) {
    const double exact = (std::sqrt(double(squared)) - std::sqrt(2.0)) / 2.0;
    for (const double clearance : {std::nextafter(exact, 0.0), exact, std::nextafter(exact, 9.0)}) {
      SCOPED_TRACE("squared gap " + std::to_string(squared));
      expectSameAsOracle(map, clearance, 1);
    }
  }
}

// Cells between the scan threshold and the threshold stop the nearest-obstacle scan without
// being obstacles themselves.
TEST(VoronoiGraph, MatchesTheOracleWithAScanThresholdBelowTheThreshold) {
  GridMap whole = blankMap();
  ASSERT_TRUE(testing::loadRealMap("movingai/random512-10-0.map", whole));
  GridMap map = cropOf(whole, 100, 120, 40, 40);
  std::mt19937 random(11);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (map.get(x, y) < 0.3 && random() % 6 == 0) map.set(0.4, x, y);
  for (const double freeThreshold : {-1.0, 0.35})
    for (const int threads : {1, 2}) expectSameAsOracle(map, 1.0, threads, freeThreshold, 0.3);
}


// Unknown cells, inside the map and as its default beyond it, then act as the walls do: the
// graph is the plain method's graph of the map with them made 1.0, and it follows the border
// between free and unknown space where the default graph does not.
TEST(VoronoiGraph, UnknownCellsActAsObstaclesWhenAsked) {
  // The free ring keeps the unknown ring inside the map's extent.
  const GridMap map = mapFromRows({
      "......................",
      ".oooooooooooooooooooo.",
      ".o..................o.",
      ".o..................o.",
      ".o.......#..........o.",
      ".o..................o.",
      ".o..................o.",
      ".oooooooooooooooooooo.",
      "......................",
  });
  const GridMap made = unknownMadeObstacle(map);
  for (const int threads : {1, 2}) {
    LiteralVoronoiGraph oracle;
    std::ostringstream oracleLines;
    ASSERT_TRUE(oracle.calculate(&made, 0.5, 1.0, -1.0, -1.0, &oracleLines));
    VoronoiGraph graph;
    std::ostringstream lines;
    VoronoiRunControl control;
    control.progressLines = &lines;
    control.threads = threads;
    ASSERT_TRUE(graph.calculate(&map, 0.5, 1.0, -1.0, -1.0, control, true));
    EXPECT_EQ(compactText(graph), compactText(oracle));
    EXPECT_EQ(lines.str(), oracleLines.str());
    EXPECT_TRUE(anyEdgeIn(graph, 3, 7, 4, 4)) << "the line down the middle of the room";
  }
  VoronoiGraph plain;
  ASSERT_TRUE(plain.calculate(&map, 0.5, 1.0, -1.0, -1.0));
  EXPECT_NE(compactText(plain), compactText(unknownMadeObstacle(map)));
  EXPECT_FALSE(anyEdgeIn(plain, 3, 7, 4, 4)) << "unknown cells are not outer sites by default";
}

// Rooms that share no free cell: their sites are never tested against each other, and the graph
// and the lines are still those of testing every pair. The second map joins the rooms through a
// door, the third leaves a gap of one blocking cell between them, the fourth a diagonal chink.
TEST(VoronoiGraph, SitesOfSeparateRoomsAreNotPairedYetTheGraphIsTheSame) {
  const std::vector<std::vector<std::string>> maps = {
      {"###########..###########",
       "#.........#..#.........#",
       "#....#....#..#....#....#",
       "#.........#..#.........#",
       "###########..###########"},
      {"#######################",
       "#.........#...........#",
       "#....#.........#......#",
       "#.........#...........#",
       "#######################"},
      {"#######################",
       "#.........##..........#",
       "#....#....##.....#....#",
       "#.........##..........#",
       "#######################"},
      {"########################",
       "#..........#...........#",
       "#....#.....#...........#",
       "#..........#.#.....#...#",
       "#...........#..........#",
       "########################"},
  };
  for (std::size_t k = 0; k < maps.size(); ++k) {
    SCOPED_TRACE("map " + std::to_string(k));
    const GridMap map = mapFromRows(maps[k]);
    expectSameAsOracle(map, 0.0, 1);
    expectSameAsEveryPair(map, 0.0, false, 2);
  }
}

// Larger windows of the shared maps than the plain method can take in the tests' time, against
// the every-pair calculation, with and without unknown cells as obstacles.
TEST(VoronoiGraph, MatchesEveryPairOnLargeWindowsOfTheSharedMaps) {
  GridMap willow = blankMap();
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  GridMap maze = blankMap();
  ASSERT_TRUE(testing::loadRealMap("movingai/maze512-1-0.map", maze));
  struct Window {
    const GridMap* map;
    int x0, y0, size;
    double clearance;
    bool unknownIsObstacle;
  };
  const int wx = willow.extent(DIR_WEST), wy = willow.extent(DIR_SOUTH);
  const Window windows[] = {
      {&willow, wx + 150, wy + 150, 140, 1.0, true},
      {&willow, wx + 300, wy + 120, 120, 0.0, false},
      {&maze, 100, 100, 90, 1.0, false},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE("window at " + std::to_string(w.x0) + "," + std::to_string(w.y0));
    const GridMap crop = cropOf(*w.map, w.x0, w.y0, w.size, w.size);
    for (const int threads : {1, 2})
      expectSameAsEveryPair(crop, w.clearance, w.unknownIsObstacle, threads);
  }
}


// Windows wider than the widest window of the empty-edge proof around a pair's midpoint, so that
// pairs settled only by candidates hundreds of steps out are among those skipped: the graph and
// the lines stay those of tracing every pair, with and without unknown cells as obstacles.
TEST(VoronoiGraph, MatchesEveryPairWhereEdgesAreProvedEmptyFarFromTheMidpoint) {
  GridMap willow = blankMap();
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  const int wx = willow.extent(DIR_WEST), wy = willow.extent(DIR_SOUTH);
  struct Window {
    int x0, y0, width, height;
    double clearance;
    bool unknownIsObstacle;
  };
  const Window windows[] = {
      {wx + 100, wy + 100, 340, 340, 1.0, false},
      {wx, wy + 230, 584, 80, 0.0, true},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE("window at " + std::to_string(w.x0) + "," + std::to_string(w.y0));
    const GridMap crop = cropOf(willow, w.x0, w.y0, w.width, w.height);
    expectSameAsEveryPair(crop, w.clearance, w.unknownIsObstacle, 2);
  }
}

// Buildings of rooms and corridors, whose long straight walls and doors in line across the
// corridors give sites in sight of each other far apart and through several doors.
TEST(VoronoiGraph, MatchesTheOracleOnSmallBuildings) {
  struct Case {
    int size, block, corridor, door, x0, y0;
    double clearance;
    int threads;
  };
  const Case cases[] = {
      {64, 32, 5, 2, 0, 0, 0.0, 1},
      {64, 32, 5, 2, -30, -11, 1.0, 2},
      {72, 36, 6, 3, 5, 9, 1.0, 1},
      {56, 28, 4, 2, 0, 0, 2.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("building of " + std::to_string(c.size) + " at " + std::to_string(c.x0) + "," +
                 std::to_string(c.y0));
    expectSameAsOracle(building(c.size, c.block, c.corridor, c.door, c.x0, c.y0), c.clearance,
                       c.threads);
  }
}

}  // namespace
}  // namespace vintrel

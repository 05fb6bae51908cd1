#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "../../bench/RoomsBuilding.h"
#include "route/ClearanceMap.h"
#include "route/RouteCheck.h"
#include "route/RouteMaker.h"
#include "route/RouteFixtures.h"
#include "support/RealMaps.h"

namespace vintrel {
namespace {

using testing::boxMap;
using testing::erodedFreeSpace;
using testing::fillRect;
using testing::graphParts;
using testing::twoRooms;

// The transform against a brute-force search of every obstacle, on random maps with walls beyond
// the extent: exact squared distances, obstacles where the map has them (and only there), and a
// nearest obstacle handed on with each row at that distance, the rows in order.
TEST(ClearanceMap, DistancesAreExactOnRandomMaps) {
  std::mt19937 random(7);
  for (const double density : {0.02, 0.2, 0.6}) {
    GridMap map(100, 1, 0.5);
    const int w = 37, h = 23;
    std::bernoulli_distribution obstacle(density);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) map.set(obstacle(random) ? 1.0 : (x % 11 == 5 ? 0.5 : 0.0), x, y);
    for (const bool unknownIsObstacle : {true, false}) {
      const auto wall = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return true;
        const double value = map.get(x, y);
        return value > 0.5 || (value == 0.5 && unknownIsObstacle);
      };
      ClearanceMap clearance;
      std::vector<int> featureX(static_cast<std::size_t>(w * h), -9),
          featureY(static_cast<std::size_t>(w * h), -9);
      int nextRow = 0;
      ASSERT_TRUE(clearance.build(map, {unknownIsObstacle, nullptr},
                                  [&](int y, const std::int32_t* fx, const std::int32_t* fy) {
                                    EXPECT_EQ(y, nextRow++);
                                    for (int x = 0; x < w; ++x) {
                                      featureX[static_cast<std::size_t>(y * w + x)] = fx[x];
                                      featureY[static_cast<std::size_t>(y * w + x)] = fy[x];
                                    }
                                  }));
      EXPECT_EQ(nextRow, h);
      for (int y = -1; y <= h; ++y)
        for (int x = -1; x <= w; ++x)
          ASSERT_EQ(clearance.blocked(x, y), wall(x, y)) << x << "," << y;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          std::int64_t best = std::numeric_limits<std::int64_t>::max();
          for (int oy = -1; oy <= h; ++oy)
            for (int ox = -1; ox <= w; ++ox)
              if (wall(ox, oy))
                best = std::min<std::int64_t>(best, (ox - x) * (ox - x) + (oy - y) * (oy - y));
          ASSERT_EQ(clearance.distanceSquared(x, y), best) << x << "," << y;
          const int fx = featureX[static_cast<std::size_t>(y * w + x)];
          const int fy = featureY[static_cast<std::size_t>(y * w + x)];
          EXPECT_TRUE(wall(fx, fy)) << x << "," << y;
          EXPECT_EQ((fx - x) * (fx - x) + (fy - y) * (fy - y), best) << x << "," << y;
        }
    }
  }
}

// A keepout mask's no-go cells are walls; its lower codes are not.
TEST(ClearanceMap, KeepoutNoGoCellsAreObstacles) {
  auto map = boxMap(20, 10);
  GridMap keepout(100, 1, 0.0);
  keepout.set(1.0, 10, 5);
  keepout.set(0.5, 12, 5);
  ClearanceMap clearance;
  ASSERT_TRUE(clearance.build(*map, {true, &keepout}));
  EXPECT_TRUE(clearance.blocked(10, 5));
  EXPECT_FALSE(clearance.blocked(12, 5));
  EXPECT_EQ(clearance.distanceSquared(11, 5), 1);
}

// The nearest obstacle of a segment against sampling it densely.
TEST(ClearanceMap, SegmentObstacleMatchesDenseSampling) {
  auto map = boxMap(60, 40);
  fillRect(*map, 20, 10, 22, 14, 1.0);
  map->set(1.0, 40, 30);
  ClearanceMap clearance;
  ASSERT_TRUE(clearance.build(*map, {}));
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(1.0, 58.0), y(1.0, 38.0);
  for (int trial = 0; trial < 120; ++trial) {
    const double ax = x(random), ay = y(random), bx = x(random), by = y(random);
    double sampled = 1e9;
    bool enters = false;
    for (int s = 0; s <= 1500; ++s) {
      const double t = s / 1500.0, px = ax + t * (bx - ax), py = ay + t * (by - ay);
      if (clearance.blocked(std::lround(px), std::lround(py))) enters = true;
      for (int oy = -1; oy <= 40; ++oy)
        for (int ox = -1; ox <= 60; ++ox)
          if ((ox <= 0 || oy <= 0 || ox >= 59 || oy >= 39 || clearance.blocked(ox, oy)) &&
              std::abs(ox - px) < 12 && std::abs(oy - py) < 12)
            sampled = std::min(sampled, std::hypot(ox - px, oy - py));
    }
    const SegmentObstacle nearest = clearance.nearestObstacle(ax, ay, bx, by);
    // Samples a step apart miss the nearest point by at most half a step.
    const double step = std::hypot(bx - ax, by - ay) / 1500.0;
    EXPECT_NEAR(nearest.distance, sampled, step / 2 + 1e-9) << trial;
    EXPECT_LE(nearest.distance, sampled + 1e-9) << trial;
    EXPECT_EQ(nearest.crosses, enters) << trial;
  }
}

struct NamedMap {
  const char* name;
  std::unique_ptr<GridMap> map;
};

std::vector<NamedMap> testMaps() {
  std::vector<NamedMap> maps;
  maps.push_back({"willow", testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml")});
  // The maze's corridors are one cell wide: read in a frame of 4 m cells, a maze of 4 m corridors.
  auto maze = testing::loadRealMap("movingai/maze512-1-0.map");
  if (maze) {
    MapFrame frame = maze->frame();
    frame.resolution = 4.0;
    maze->setFrame(frame);
  }
  maps.push_back({"maze", std::move(maze)});
  maps.push_back({"building", roomsAndCorridors(600)});
  return maps;
}

// Two cells of the eroded free space lie in one part exactly when their nearest nodes (reached
// through the eroded free space) are connected in the graph: each part holds nodes, all of them in
// one part of the graph, and no part of the graph spans two parts of the space.
void expectSameTopology(const GridMap& map, const RouteGraph& graph, double clearance,
                        const std::string& name) {
  const testing::Eroded eroded = erodedFreeSpace(map, clearance / map.frame().resolution);
  const std::vector<std::size_t> parts = graphParts(graph);
  std::map<int, std::size_t> graphPartOfSpace;
  std::map<std::size_t, int> spacePartOfGraph;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    int x = 0, y = 0;
    testing::worldToCell(map, graph.nodes[i].x, graph.nodes[i].y, x, y);
    ASSERT_TRUE(eroded.at(x, y)) << name << ": node " << graph.nodes[i].id
                                 << " outside the eroded free space";
    const int space = eroded.part[static_cast<std::size_t>(y * eroded.width + x)];
    const auto [a, newA] = graphPartOfSpace.emplace(space, parts[i]);
    EXPECT_EQ(a->second, parts[i]) << name << ": one part of the space, two parts of the graph";
    const auto [b, newB] = spacePartOfGraph.emplace(parts[i], space);
    EXPECT_EQ(b->second, space) << name << ": one part of the graph spans two parts of the space";
  }
  EXPECT_EQ(static_cast<int>(graphPartOfSpace.size()), eroded.parts)
      << name << ": a part of the eroded free space without a node";
}

TEST(RouteMaker, TopologyMatchesTheErodedFreeSpaceOnRealMaps) {
  for (NamedMap& entry : testMaps()) {
    ASSERT_NE(entry.map, nullptr);
    for (const double clearance : {0.2, 0.5}) {
      RouteSettings settings;
      settings.clearance = clearance;
      settings.keepAllParts = true;
      RouteGraph graph;
      std::string error;
      RouteSummary summary;
      ASSERT_TRUE(makeRouteGraph(*entry.map, settings, graph, error, &summary))
          << entry.name << ": " << error;
      expectSameTopology(*entry.map, graph, clearance, entry.name);
    }
  }
}

// One door between two rooms: wider than twice the clearance joins them, not wider parts them.
TEST(RouteMaker, DoorJoinsRoomsOnlyWhenWiderThanTwiceTheClearance) {
  const struct {
    int doorCells;
    bool joined;
  } cases[] = {{5, false}, {6, false}, {7, true}, {9, true}};
  for (const auto& [doorCells, joined] : cases) {
    auto map = twoRooms(doorCells);
    RouteSettings settings;
    settings.clearance = 0.3;  // 3 cells: twice is 0.6 m, a door of 6 cells
    settings.keepAllParts = true;
    RouteGraph graph;
    std::string error;
    RouteSummary summary;
    ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error, &summary)) << error;
    EXPECT_EQ(summary.parts, joined ? 1 : 2) << "door " << doorCells;
    const std::vector<std::size_t> parts = graphParts(graph);
    EXPECT_EQ(std::set<std::size_t>(parts.begin(), parts.end()).size(), joined ? 1u : 2u)
        << "door " << doorCells;
    expectSameTopology(*map, graph, 0.3, "door " + std::to_string(doorCells));
    // Without --all-parts only the larger room's graph is made.
    settings.keepAllParts = false;
    ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error, &summary)) << error;
    const std::vector<std::size_t> kept = graphParts(graph);
    EXPECT_EQ(std::set<std::size_t>(kept.begin(), kept.end()).size(), 1u);
  }
}

// Without --all-parts the graph is the largest part of the eroded free space by area, counted
// cell by cell: a serpentine corridor (its count must wind down and up between the walls) beats
// the rooms on either side of it.
TEST(RouteMaker, KeepsThePartOfLargestArea) {
  auto map = boxMap(230, 100);
  fillRect(*map, 40, 1, 41, 98, 1.0);    // a small room x 1..39
  fillRect(*map, 190, 1, 191, 98, 1.0);  // the serpentine x 42..189, a room x 192..228
  for (int x = 54; x < 180; x += 14) {   // walls from alternate sides: corridors 12 cells wide
    const bool fromBelow = (x / 14) % 2 == 0;
    fillRect(*map, x, fromBelow ? 1 : 13, x + 1, fromBelow ? 86 : 98, 1.0);
  }
  for (int k = 0; k < 2; ++k) fillRect(*map, 203 + 12 * k, 40, 205 + 12 * k, 42, 1.0);  // pillars
  const double clearance = 0.3;
  const testing::Eroded eroded = erodedFreeSpace(*map, clearance / map->frame().resolution);
  ASSERT_EQ(eroded.parts, 3);
  std::vector<long long> area(3, 0);
  for (const int part : eroded.part)
    if (part >= 0) ++area[static_cast<std::size_t>(part)];
  const int largest = static_cast<int>(std::max_element(area.begin(), area.end()) - area.begin());
  int serpentineX = 0, serpentineY = 0;
  testing::worldToCell(*map, 4.8 + 0.05, 5.0, serpentineX, serpentineY);
  ASSERT_EQ(eroded.part[static_cast<std::size_t>(serpentineY * eroded.width + serpentineX)],
            largest);

  RouteSettings settings;
  settings.clearance = clearance;
  RouteGraph graph;
  std::string error;
  RouteSummary summary;
  ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error, &summary)) << error;
  EXPECT_EQ(summary.parts, 3);
  EXPECT_EQ(summary.partsKept, 1);
  ASSERT_FALSE(graph.nodes.empty());
  for (const RouteNode& node : graph.nodes) {
    int x = 0, y = 0;
    testing::worldToCell(*map, node.x, node.y, x, y);
    ASSERT_TRUE(eroded.at(x, y)) << node.id;
    EXPECT_EQ(eroded.part[static_cast<std::size_t>(y * eroded.width + x)], largest) << node.id;
  }
  // With every part, the other two are there too.
  settings.keepAllParts = true;
  ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error, &summary)) << error;
  std::vector<int> nodesIn(3, 0);
  for (const RouteNode& node : graph.nodes) {
    int x = 0, y = 0;
    testing::worldToCell(*map, node.x, node.y, x, y);
    ASSERT_TRUE(eroded.at(x, y)) << node.id;
    const int part = eroded.part[static_cast<std::size_t>(y * eroded.width + x)];
    ++nodesIn[static_cast<std::size_t>(part)];
  }
  for (int part = 0; part < 3; ++part)
    EXPECT_GT(nodesIn[static_cast<std::size_t>(part)], 0) << part;
}

TEST(RouteMaker, EveryEdgePassesTheCheckOnRealMapsAndBuildings) {
  for (NamedMap& entry : testMaps()) {
    ASSERT_NE(entry.map, nullptr);
    for (const double clearance : {0.2, 0.3, 0.5}) {
      RouteSettings settings;
      settings.clearance = clearance;
      RouteGraph graph;
      std::string error;
      ASSERT_TRUE(makeRouteGraph(*entry.map, settings, graph, error))
          << entry.name << " " << clearance << ": " << error;
      EXPECT_FALSE(graph.edges.empty()) << entry.name << " " << clearance;
      std::vector<RouteProblem> problems;
      ASSERT_TRUE(checkRouteGraph(*entry.map, graph, {clearance, true, nullptr}, problems, error));
      for (const RouteProblem& problem : problems)
        ADD_FAILURE() << entry.name << " " << clearance << ": " << problem.text;
      // Each edge's metadata: its length and a clearance no less than asked.
      std::map<std::uint32_t, const RouteNode*> byId;
      for (const RouteNode& node : graph.nodes) byId[node.id] = &node;
      for (const RouteEdge& edge : graph.edges) {
        const RouteNode& a = *byId.at(edge.start);
        const RouteNode& b = *byId.at(edge.end);
        EXPECT_NEAR(edge.metadata["length"].get<double>(), std::hypot(a.x - b.x, a.y - b.y), 6e-4);
        EXPECT_GE(edge.metadata["clearance"].get<double>(), clearance - 1e-3);
      }
    }
  }
}

// A straight corridor is one link (two edges), however long; with a spacing, links that long.
TEST(RouteMaker, CorridorWithoutJunctionsIsOneEdge) {
  auto map = boxMap(304, 14);  // 302 x 12 free cells, 30.2 m x 1.2 m
  // Bumps on the walls, as a laser map has them.
  for (int x = 10; x < 300; x += 37) map->set(1.0, x, 1);
  for (int x = 25; x < 300; x += 41) map->set(1.0, x, 12);
  RouteSettings settings;
  settings.clearance = 0.3;
  RouteGraph graph;
  std::string error;
  ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error)) << error;
  EXPECT_EQ(graph.nodes.size(), 2u);
  ASSERT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.edges[0].start, graph.edges[1].end);
  EXPECT_EQ(graph.edges[0].end, graph.edges[1].start);
  for (const RouteNode& node : graph.nodes) EXPECT_NEAR(node.y, 0.7, 0.15);  // the middle
  EXPECT_GT(graph.edges[0].metadata["length"].get<double>(), 25.0);

  settings.spacing = 5.0;
  ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error)) << error;
  EXPECT_GE(graph.nodes.size(), 6u);
  EXPECT_LE(graph.nodes.size(), 8u);
  for (const RouteEdge& edge : graph.edges)
    EXPECT_LE(edge.metadata["length"].get<double>(), 5.0 + 1e-9);
}

// An L-shaped corridor: a node at each end and one at the corner, nothing else.
TEST(RouteMaker, CornerGetsOneNode) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  fillRect(*map, 0, 0, 120, 120, 1.0);
  fillRect(*map, 1, 1, 12, 119, 0.0);
  fillRect(*map, 1, 1, 119, 12, 0.0);
  RouteSettings settings;
  settings.clearance = 0.3;
  RouteGraph graph;
  std::string error;
  ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error)) << error;
  EXPECT_EQ(graph.nodes.size(), 3u);
  EXPECT_EQ(graph.edges.size(), 4u);
}

// Nodes stand in the map's world: origin, cell size and yaw of the frame.
TEST(RouteMaker, NodesStandInTheMapsWorld) {
  auto map = boxMap(204, 14);
  MapFrame frame = map->frame();
  frame.resolution = 0.05;
  frame.originX = 10.0;
  frame.originY = -4.0;
  frame.yaw = M_PI / 2;
  map->setFrame(frame);
  RouteSettings settings;
  settings.clearance = 0.15;
  RouteGraph graph;
  std::string error;
  ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error)) << error;
  ASSERT_EQ(graph.nodes.size(), 2u);
  // The corridor's middle row is 7 (centre 7.5 cells = 0.375 m across the map's x axis, which
  // the yaw turns to point along the world's y); the map's y axis points to the world's -x.
  for (const RouteNode& node : graph.nodes) {
    EXPECT_NEAR(node.x, 10.0 - 0.375, 0.05);
    EXPECT_GE(node.y, -4.0);
    EXPECT_LE(node.y, -4.0 + 204 * 0.05);
  }
}

// The speed mask: the lowest limit the straight edge crosses, in percent or m/s.
TEST(RouteMaker, SpeedLimitIsTheLowestTheEdgeCrosses) {
  auto map = boxMap(104, 14);
  GridMap speed(100, 1, 0.0);
  fillRect(speed, 30, 0, 35, 13, 0.40);
  fillRect(speed, 60, 0, 62, 13, 0.25);
  for (const bool percent : {true, false}) {
    RouteSettings settings;
    settings.clearance = 0.3;
    settings.speedMask = &speed;
    settings.speed = {percent, percent ? 0.0 : 0.1, percent ? 1.0 : 0.01};
    RouteGraph graph;
    std::string error;
    ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error)) << error;
    ASSERT_EQ(graph.edges.size(), 2u);
    const char* key = percent ? "speed_limit" : "abs_speed_limit";
    EXPECT_FALSE(graph.edges[0].metadata.contains(percent ? "abs_speed_limit" : "speed_limit"));
    EXPECT_NEAR(graph.edges[0].metadata[key].get<double>(), percent ? 25.0 : 0.35, 1e-9);
  }
}

TEST(RouteMaker, RefusesWhatCannotBeARoute) {
  auto map = boxMap(20, 6);
  RouteSettings settings;
  RouteGraph graph;
  std::string error;
  settings.clearance = 0.5;
  EXPECT_FALSE(makeRouteGraph(*map, settings, graph, error));
  EXPECT_NE(error.find("no free space is wide enough"), std::string::npos) << error;
  settings.clearance = -1.0;
  EXPECT_FALSE(makeRouteGraph(*map, settings, graph, error));
  settings.clearance = NAN;
  EXPECT_FALSE(makeRouteGraph(*map, settings, graph, error));
  GridMap empty(100, 1, 0.5);
  settings.clearance = 0.3;
  EXPECT_FALSE(makeRouteGraph(empty, settings, graph, error));
}

}  // namespace
}  // namespace vintrel

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "voronoi/LineWalk.h"
#include "voronoi/SightSweep.h"
#include "voronoi/TraceMap.h"
#include "voronoi/VoronoiFixtures.h"

namespace vintrel {
namespace {

using testing::blankMap;
using testing::building;
using testing::cropOf;

// The sight test as the pair loop takes it: the walk from the first site to the second is clear
// when no visited cell other than the two sites blocks sight.
bool inSight(const TraceMap& map, TraceMap::Site a, TraceMap::Site b) {
  bool clear = true;
  walkLine(a.x, a.y, b.x, b.y, false, [&](int x, int y) {
    const bool end = (x == a.x && y == a.y) || (x == b.x && y == b.y);
    if (!end && map.valueAt(x, y) >= map.settings().freeThreshold) clear = false;
    return clear;
  });
  return clear;
}

// Every later site in sight of a site must be among those the sweep reports for it.
void expectSweepHoldsEverySiteInSight(const GridMap& grid, bool unknownIsObstacle = false) {
  VoronoiSettings settings;
  settings.unknownIsObstacle = unknownIsObstacle;
  TraceMap map;
  ASSERT_TRUE(map.copy(grid, settings));
  map.prepare();
  SightSweep sweep(map);
  const auto& sites = map.sites();
  ASSERT_GT(sites.size(), 10u);
  std::vector<char> reported(sites.size());
  std::vector<int> later;
  int pairsInSight = 0;
  for (int i = 0; i < static_cast<int>(sites.size()); ++i) {
    later.clear();
    sweep.laterSitesInSight(i, later);
    std::fill(reported.begin(), reported.end(), 0);
    for (const int j : later) {
      ASSERT_GT(j, i);
      reported[static_cast<std::size_t>(j)] = 1;
    }
    for (int j = i + 1; j < static_cast<int>(sites.size()); ++j) {
      if (!inSight(map, sites[static_cast<std::size_t>(i)], sites[static_cast<std::size_t>(j)]))
        continue;
      ++pairsInSight;
      EXPECT_TRUE(reported[static_cast<std::size_t>(j)])
          << "site " << sites[static_cast<std::size_t>(j)].x << ","
          << sites[static_cast<std::size_t>(j)].y << " in sight of "
          << sites[static_cast<std::size_t>(i)].x << "," << sites[static_cast<std::size_t>(i)].y;
    }
  }
  EXPECT_GT(pairsInSight, 0);
}

TEST(SightSweep, ReportsEveryLaterSiteInSight) {
  GridMap willow = blankMap();
  ASSERT_TRUE(testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml", willow));
  GridMap maze = blankMap();
  ASSERT_TRUE(testing::loadRealMap("movingai/maze512-1-0.map", maze));
  // Random cells, with unknown cells and coordinates on both sides of zero, where the walk's
  // truncations towards zero differ from rounding down.
  GridMap random = blankMap();
  std::mt19937 pick(17);
  for (int y = -20; y < 20; ++y)
    for (int x = -25; x < 25; ++x) {
      const int p = static_cast<int>(pick() % 100);
      random.set(p < 10 ? 1.0 : p < 13 ? 0.5 : 0.0, x, y);
    }
  GridMap freeAround(100, 1, 0.0);  // beyond its cells the map reads free
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) freeAround.set(pick() % 7 == 0 ? 1.0 : 0.0, x, y);
  const int wx = willow.extent(DIR_WEST), wy = willow.extent(DIR_SOUTH);
  const GridMap buildings[] = {building(90, 45, 6, 3, 0, 0), building(90, 45, 6, 3, -41, -37),
                               building(70, 35, 5, 2, 3000, -2000)};
  const GridMap windows[] = {cropOf(willow, wx + 150, wy + 150, 90, 90),
                             cropOf(willow, wx + 300, wy + 120, 90, 90),
                             cropOf(maze, 100, 100, 60, 60)};
  struct Case {
    const char* name;
    const GridMap* map;
    bool unknownIsObstacle;
  };
  const Case cases[] = {
      {"building", &buildings[0], false},
      {"building across zero", &buildings[1], false},
      {"building far out", &buildings[2], false},
      {"random", &random, false},
      {"random, unknown is an obstacle", &random, true},
      {"free beyond the map", &freeAround, false},
      {"willow", &windows[0], false},
      {"willow, unknown is an obstacle", &windows[1], true},
      {"maze", &windows[2], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSweepHoldsEverySiteInSight(*c.map, c.unknownIsObstacle);
  }
}

}  // namespace
}  // namespace vintrel

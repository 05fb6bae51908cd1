#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <list>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "PlanningMaps.h"
#include "ReferenceGrowth.h"
#include "grid/Directions.h"
#include "planning/GoalPlanner.h"
#include "planning/LineSampling.h"

namespace vintrel {
namespace {

using testing::freeMap;
using testing::loadRealMap;
using testing::mapFromRows;

// The goal planner's search written literally: an open list kept ascending by f in a linked list,
// searched linearly for a node of the same cell, a new node placed before the first node whose f
// is greater or equal, and the first node taken. The fast planner must find the very same paths.
// The cells it closed are left in `closedCells` where given.
bool literalSearch(const GridMap& grown, SearchNode start, SearchNode goal, int cellSize,
                   std::vector<SearchNode>& path, std::set<std::pair<int, int>>* closedCells = nullptr) {
  struct Node {
    int x, y;
    double f, g;
    int parent;  // index into all
  };
  std::vector<Node> all;
  std::list<int> open;
  std::set<std::pair<int, int>> ownClosed;
  std::set<std::pair<int, int>>& closed = closedCells != nullptr ? *closedCells : ownClosed;
  closed.clear();
  const auto distance = [&](int x, int y) {
    const double dx = x - goal.x, dy = y - goal.y;
    return std::sqrt(dx * dx + dy * dy);
  };
  const double total = distance(start.x, start.y);
  if (start == goal) return false;
  const bool goalUnknown = grown.get(goal.x, goal.y) == 0.5;
  const double startValue = grown.get(start.x, start.y);
  if (startValue > 0.5 || (startValue == 0.5 && !goalUnknown)) return false;
  const auto insert = [&](int node) {
    for (auto it = open.begin(); it != open.end(); ++it) {
      const Node& existing = all[*it];
      if (existing.x == all[node].x && existing.y == all[node].y) {
        if (existing.f <= all[node].f) return;
        open.erase(it);
        break;
      }
    }
    auto at = open.begin();
    while (at != open.end() && all[*at].f < all[node].f) ++at;
    open.insert(at, node);
  };
  all.push_back({start.x, start.y, goalPlannerCost(total, startValue, 0, total), 0, -1});
  open.push_back(0);
  static const int offsets[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  int goalNode = -1;
  while (goalNode < 0) {
    if (open.empty()) return false;
    int current = open.front();
    open.pop_front();
    while (closed.count({all[current].x, all[current].y})) {
      if (open.empty()) return false;
      current = open.front();
      open.pop_front();
    }
    closed.insert({all[current].x, all[current].y});
    for (const auto& o : offsets) {
      const int x = all[current].x + o[0], y = all[current].y + o[1];
      const double g = all[current].g + cellSize;
      if (x == goal.x && y == goal.y) {
        all.push_back({x, y, 0, g, current});
        goalNode = int(all.size()) - 1;
        break;
      }
      const double v = grown.get(x, y);
      if (!(v == 0.5 && goalUnknown) && v >= 0.5) continue;
      const double f = goalPlannerCost(distance(x, y), v, g, total);
      if (closed.count({x, y})) continue;
      all.push_back({x, y, f, g, current});
      insert(int(all.size()) - 1);
    }
    if (goalNode < 0 && open.empty()) return false;
  }
  path.clear();
  for (int n = goalNode; n >= 0; n = all[n].parent) path.insert(path.begin(), {all[n].x, all[n].y});
  return true;
}

// The three straightening passes written literally over a frameless grown map of 100-unit cells:
// every line walked from its first sample to the first of 0.5 or above (or to its end), with the
// grown map read cell by cell. The planner reads lines otherwise (codes, and a probe of the cell
// where the last line met a wall); its corners must be these.
double literalLineBelowHalf(const GridMap& grown, SearchNode a, SearchNode b) {
  double largest = 0.0;
  sampleLine(a.x, a.y, b.x, b.y, 100, CellRounding::Truncate, [&](int x, int y) {
    const double v = grown.get(x, y);
    if (v > largest) largest = v;
    return v < 0.5;
  });
  return largest;
}

std::vector<SearchNode> literalSmooth(const GridMap& grown, const std::vector<SearchNode>& path, int lookahead) {
  using Iter = std::list<SearchNode>::iterator;
  std::list<SearchNode> nodes(path.begin(), path.end());
  if (nodes.size() < 2) return path;
  const SearchNode goal = path.back();
  const auto line = [&](SearchNode a, SearchNode b) { return literalLineBelowHalf(grown, a, b); };
  const auto farthest = [&](Iter cur, Iter from) {
    Iter best = nodes.end();
    double bestMax = 1.0;
    int misses = 1;
    if (lookahead <= 1) return best;
    for (Iter cand = from; cand != nodes.end() && !(*cand == goal);) {
      const double c = line(*cur, *cand);
      if (c < 0.5) {
        if (c <= bestMax) {
          bestMax = c;
          best = cand;
        }
        misses = 1;
      } else {
        ++misses;
      }
      ++cand;
      if (misses >= lookahead) break;
    }
    return best;
  };
  // Runs between a node and the farthest node it sees become straight cells.
  Iter cur = nodes.begin();
  Iter mark = std::next(cur);
  while (!(*cur == goal)) {
    const Iter best = farthest(cur, std::next(mark));
    if (best != nodes.end()) {
      nodes.erase(std::next(cur), best);
      const std::vector<SearchNode> cells = GoalPlanner::lineCells(*cur, *best);
      cur = nodes.insert(best, cells.begin(), cells.end());
      mark = best;
    } else {
      if (mark == cur) ++mark;
      ++cur;
    }
  }
  // From each corner, on to the farthest node it sees.
  std::vector<SearchNode> corners{nodes.front()};
  cur = nodes.begin();
  while (!(*cur == goal)) {
    const Iter best = farthest(cur, std::next(cur));
    if (best != nodes.end()) {
      corners.push_back(*best);
      cur = best;
      continue;
    }
    ++cur;
    for (int i = 0; i < 20; ++i) {
      const Iter after = std::next(cur);
      if (after == nodes.end() || !(line(*cur, *after) < 0.5)) break;
      cur = after;
    }
    corners.push_back(*cur);
  }
  // Every corner that its two neighbours see past is dropped.
  std::list<SearchNode> thinned(corners.begin(), corners.end());
  for (Iter p = thinned.begin(); p != thinned.end();) {
    const Iter second = std::next(p);
    if (second == thinned.end()) break;
    const Iter third = std::next(second);
    if (third == thinned.end()) break;
    if (line(*p, *third) < 0.5) {
      thinned.erase(second);
    } else {
      ++p;
    }
  }
  return std::vector<SearchNode>(thinned.begin(), thinned.end());
}

std::vector<SearchNode> freeCells(const GridMap& grown, int west, int south, int east, int north) {
  std::vector<SearchNode> cells;
  for (int x = west; x <= east; ++x)
    for (int y = south; y <= north; ++y)
      if (grown.get(x, y) < 0.5) cells.push_back({x, y});
  return cells;
}

// Random pairs over a map: the fast search and the literal one agree on every path found and on
// every failure, and so do the corners after straightening.
void expectSameAsLiteral(const GridMap& map, int keepOff, int west, int south, int east, int north,
                         int pairs, unsigned seed, int lookahead = 200) {
  GoalPlanner planner(lookahead);
  planner.setKeepOff(keepOff);
  ASSERT_TRUE(planner.setMap(&map, 100));
  const GridMap& grown = *planner.grownMap();
  const std::vector<SearchNode> cells = freeCells(grown, west, south, east, north);
  ASSERT_GT(cells.size(), 10u);
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, cells.size() - 1);
  int found = 0;
  for (int i = 0; i < pairs; ++i) {
    const SearchNode a = cells[pick(random)], b = cells[pick(random)];
    std::vector<SearchNode> fast, literal;
    const bool fastOk = planner.searchCells(a, b, fast);
    const bool literalOk = literalSearch(grown, a, b, 100, literal);
    ASSERT_EQ(fastOk, literalOk) << "pair " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    if (!fastOk) continue;
    ++found;
    ASSERT_EQ(fast, literal) << "pair " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    ASSERT_TRUE(planner.plan(a.x * 100, a.y * 100, b.x * 100, b.y * 100));
    std::vector<SearchNode> corners = literalSmooth(grown, literal, lookahead);
    ASSERT_EQ(planner.smoothPath(literal), corners);
    ASSERT_EQ(int(corners.size()), planner.getCount());
    for (int k = 0; k < planner.getCount(); ++k) {
      EXPECT_EQ(planner.nodeAt(k)->x, corners[k].x * 100);
      EXPECT_EQ(planner.nodeAt(k)->y, corners[k].y * 100);
    }
  }
  EXPECT_GT(found, pairs / 3);
}

TEST(GoalPlannerOrder, MatchesLiteralOpenListOnRandomObstacleMaps) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution wall(0.22);
    auto map = freeMap(36, 30);
    for (int x = 0; x < 36; ++x)
      for (int y = 0; y < 30; ++y)
        if (wall(random)) map->set(1.0, x, y);
    // Small keep-off: 0 leaves the obstacles as they are.
    expectSameAsLiteral(*map, 0, 0, 0, 35, 29, 40, seed);
  }
}

// Short lookaheads end the scans early, after a few lines that meet walls; NaN cells end a line's
// walk without blocking it (the walk stops there with the values met before), so over them the
// planner reads every line from its start. Paths found over the walls are straightened over the
// walls alone and over the walls with NaN cells.
TEST(GoalPlannerOrder, StraighteningMatchesTheLiteralPassesOverWallsNaNCellsAndShortLookaheads) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> cell(0.0, 1.0);
    auto walls = freeMap(60, 50);
    auto speckled = freeMap(60, 50);
    for (int x = 0; x < 60; ++x)
      for (int y = 0; y < 50; ++y) {
        const double r = cell(random);
        // Wall segments rather than speckles: lines meet them over many candidates.
        const bool wall = (x % 12 == 6 && y % 10 < 7) || (y % 15 == 7 && x % 9 < 6);
        const double value = wall ? 1.0 : r < 0.05 ? 0.3 : r < 0.08 ? 0.5 : 0.0;
        walls->set(value, x, y);
        speckled->set(!wall && r > 0.96 ? std::nan("") : value, x, y);
      }
    for (const int lookahead : {200, 5, 2}) {
      SCOPED_TRACE(lookahead);
      expectSameAsLiteral(*walls, 0, 0, 0, 59, 49, 25, seed, lookahead);
      GoalPlanner overWalls(lookahead), overNaN(lookahead);
      overWalls.setKeepOff(0);
      overNaN.setKeepOff(0);
      ASSERT_TRUE(overWalls.setMap(walls.get(), 100));
      ASSERT_TRUE(overNaN.setMap(speckled.get(), 100));
      const std::vector<SearchNode> cells = freeCells(*overWalls.grownMap(), 0, 0, 59, 49);
      std::uniform_int_distribution<std::size_t> pick(0, cells.size() - 1);
      int straightened = 0;
      for (int i = 0; i < 25; ++i) {
        std::vector<SearchNode> path;
        if (!overWalls.searchCells(cells[pick(random)], cells[pick(random)], path)) continue;
        ++straightened;
        ASSERT_EQ(overNaN.smoothPath(path), literalSmooth(*overNaN.grownMap(), path, lookahead));
      }
      EXPECT_GT(straightened, 10);
    }
  }
}

TEST(GoalPlannerOrder, MatchesLiteralOpenListOnGrownRoomsWithLowValues) {
  auto map = mapFromRows({
      "..........................",
      "..####.........lll........",
      "..#..#.........lll...###..",
      "..#..#..............#.....",
      "......######........#.....",
      "...........#.....?..#.....",
      "...ll......#........#.....",
      "...........#..............",
      "..........................",
  });
  expectSameAsLiteral(*map, 0, 0, 0, 25, 8, 60, 7);
}

TEST(GoalPlannerOrder, MatchesLiteralOpenListOnRealMapCrops) {
  auto maze = loadRealMap("movingai/maze512-1-0.map");
  auto game = loadRealMap("movingai/brc202d.map");
  ASSERT_TRUE(maze && game);
  expectSameAsLiteral(*maze, 0, 100, 100, 140, 140, 14, 11);
  expectSameAsLiteral(*game, 0, 200, 200, 250, 240, 14, 12);
}

// Random rooms with unknown patches and low values, grown by the window's keep-offs: the planner's
// grown map is the first growth's cell for cell, and the searches and corners on it are the
// literal open list's.
TEST(GoalPlannerOrder, GrownRandomMapsMatchTheFirstGrowthAndTheLiteralSearch) {
  for (const int keepOff : {100, 220, 300}) {
    const unsigned seed = 40u + unsigned(keepOff);
    std::mt19937 random(seed);
    std::discrete_distribution<int> kind({92, 3, 5});
    const double values[] = {0.0, 0.5, 0.3};
    auto map = freeMap(48, 40);
    for (int x = 0; x < 48; ++x)
      for (int y = 0; y < 40; ++y) map->set(values[kind(random)], x, y);
    // A few obstacles of two values, some of them on the map's edge.
    std::uniform_int_distribution<int> column(0, 47), row(0, 39);
    for (int i = 0; i < 8; ++i) map->set(i % 3 == 0 ? 0.6 : 1.0, column(random), row(random));
    map->set(1.0, 47, 20);
    map->set(1.0, 10, 0);
    GoalPlanner planner(200);
    planner.setKeepOff(keepOff);
    ASSERT_TRUE(planner.setMap(map.get(), 100));
    GridMap oracle(50, 1, map->defaultValue());
    oracle.copyFrom(*map);
    ASSERT_TRUE(testing::referenceGrowObstacles(oracle, keepOff + keepOff / 10, 0.51, 1.0, 100.0));
    const GridMap& grown = *planner.grownMap();
    for (int dir : {DIR_WEST, DIR_EAST, DIR_SOUTH, DIR_NORTH}) ASSERT_EQ(grown.bound(dir), oracle.bound(dir));
    for (int x = grown.bound(DIR_WEST); x <= grown.bound(DIR_EAST); ++x)
      for (int y = grown.bound(DIR_SOUTH); y <= grown.bound(DIR_NORTH); ++y)
        ASSERT_EQ(grown.get(x, y), oracle.get(x, y)) << keepOff << ": " << x << "," << y;
    expectSameAsLiteral(*map, keepOff, 0, 0, 47, 39, 30, seed);
  }
}

// Goals on unknown cells (the search then enters unknown cells), far more distinct free values
// than the planner codes (the rest read from the map), and cells of a few path units, whose step
// costs less than the fall of the distance or occupancy terms (costs fall below the last taken and
// the open list turns into a heap): every search is the literal one's, and so are the corners.
TEST(GoalPlannerOrder, UnknownGoalsManyValuesAndFineCellsMatchTheLiteralSearch) {
  for (const int cellSize : {1, 7, 100}) {
    const unsigned seed = 90u + unsigned(cellSize);
    std::mt19937 random(seed);
    std::discrete_distribution<int> kind({70, 10, 10, 10});
    std::uniform_real_distribution<double> low(0.0005, 0.4999);
    auto map = freeMap(40, 32);
    for (int x = 0; x < 40; ++x) {
      for (int y = 0; y < 32; ++y) {
        const int k = kind(random);
        map->set(k == 0 ? 0.0 : k == 1 ? 0.5 : k == 2 ? 1.0 : low(random), x, y);
      }
    }
    GoalPlanner planner(200);
    planner.setKeepOff(0);
    ASSERT_TRUE(planner.setMap(map.get(), cellSize));
    const GridMap& grown = *planner.grownMap();
    std::vector<SearchNode> starts, goals;
    for (int x = 0; x < 40; ++x) {
      for (int y = 0; y < 32; ++y) {
        const double v = grown.get(x, y);
        if (v <= 0.5) goals.push_back({x, y});
        if (v < 0.5) starts.push_back({x, y});
      }
    }
    std::uniform_int_distribution<std::size_t> pickStart(0, starts.size() - 1), pickGoal(0, goals.size() - 1);
    int found = 0, unknownGoals = 0;
    for (int i = 0; i < 60; ++i) {
      const SearchNode a = starts[pickStart(random)], b = goals[pickGoal(random)];
      std::vector<SearchNode> fast, literal;
      const bool fastOk = planner.searchCells(a, b, fast);
      const bool literalOk = literalSearch(grown, a, b, cellSize, literal);
      ASSERT_EQ(fastOk, literalOk) << cellSize << ": " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
      if (!fastOk) continue;
      ++found;
      ASSERT_EQ(fast, literal) << cellSize << ": " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
      // A plan (Create Path, Load Goals) takes free goals only.
      if (grown.get(b.x, b.y) == 0.5) {
        ++unknownGoals;
        EXPECT_FALSE(planner.plan(a.x * cellSize, a.y * cellSize, b.x * cellSize, b.y * cellSize));
        continue;
      }
      ASSERT_TRUE(planner.plan(a.x * cellSize, a.y * cellSize, b.x * cellSize, b.y * cellSize));
      const std::vector<SearchNode> corners = planner.smoothPath(literal);
      ASSERT_EQ(int(corners.size()), planner.getCount());
      for (int k = 0; k < planner.getCount(); ++k)
        EXPECT_EQ(*planner.nodeAt(k), (SearchNode{corners[k].x * cellSize, corners[k].y * cellSize}));
    }
    EXPECT_GT(found, 20) << cellSize;
    EXPECT_GT(unknownGoals, 0) << cellSize;
  }
}

// While the steps outweigh the rest of the cost the search is taken level by level, and node by
// node from the level beside the goal on, or from the first level whose costs spread too far
// (fine cells): either way it closes the literal open list's cells, no more and no fewer, and
// finds its path. Pairs next to each other and a walled-in start are among the pairs.
TEST(GoalPlannerOrder, ClosesTheLiteralSearchsCellsWhetherTakenByLevelsOrNodeByNode) {
  constexpr int kWidth = 44, kHeight = 36;
  for (const int cellSize : {100, 20, 7, 1}) {
    std::mt19937 random(300u + unsigned(cellSize));
    std::discrete_distribution<int> kind({76, 6, 12, 6});
    auto map = freeMap(kWidth, kHeight);
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y) map->set(std::array{0.0, 0.5, 1.0, 0.3}[kind(random)], x, y);
    // Walls all round (beyond the map's cells the literal search would go on into the unknown
    // default towards an unknown goal, where the planner keeps to the map), and a free cell walled
    // in.
    for (int x = 0; x < kWidth; ++x) map->set(1.0, x, 0), map->set(1.0, x, kHeight - 1);
    for (int y = 0; y < kHeight; ++y) map->set(1.0, 0, y), map->set(1.0, kWidth - 1, y);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) map->set(dx == 0 && dy == 0 ? 0.0 : 1.0, 20 + dx, 20 + dy);
    GoalPlanner planner(200);
    planner.setKeepOff(0);
    ASSERT_TRUE(planner.setMap(map.get(), cellSize));
    const GridMap& grown = *planner.grownMap();
    std::vector<SearchNode> starts, goals;
    for (int x = 0; x < kWidth; ++x) {
      for (int y = 0; y < kHeight; ++y) {
        if (grown.get(x, y) <= 0.5) goals.push_back({x, y});
        if (grown.get(x, y) < 0.5) starts.push_back({x, y});
      }
    }
    std::uniform_int_distribution<std::size_t> pickStart(0, starts.size() - 1), pickGoal(0, goals.size() - 1);
    std::int64_t byLevels = 0, expanded = 0;
    int found = 0;
    for (int i = 0; i < 40; ++i) {
      const SearchNode a = i == 0 ? SearchNode{20, 20} : starts[pickStart(random)];
      SearchNode b = goals[pickGoal(random)];
      if (i % 10 == 1 && grown.get(a.x + 1, a.y) <= 0.5) b = SearchNode{a.x + 1, a.y};
      std::vector<SearchNode> fast, literal;
      std::set<std::pair<int, int>> closed;
      const bool fastOk = planner.searchCells(a, b, fast);
      ASSERT_EQ(fastOk, literalSearch(grown, a, b, cellSize, literal, &closed)) << cellSize << ": pair " << i;
      if (fastOk) {
        ++found;
        ASSERT_EQ(fast, literal) << cellSize << ": pair " << i;
      }
      ASSERT_EQ(planner.expandedCells(), std::int64_t(closed.size())) << cellSize << ": pair " << i;
      for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y)
          ASSERT_EQ(planner.visitedMark(x, y) == planner.searchNumber(), closed.count({x, y}) == 1)
              << cellSize << ": pair " << i << " at " << x << "," << y;
      byLevels += planner.levelExpandedCells();
      expanded += planner.expandedCells();
    }
    EXPECT_GT(found, 15) << cellSize;
    // Fine cells' steps weigh too little for levels; coarse cells take most of each search so.
    // Fine cells' steps weigh too little for levels; on coarser ones the spread of a level's costs
    // outgrows the step sooner or later.
    if (cellSize == 1) {
      EXPECT_EQ(byLevels, 0);
    } else if (cellSize == 7) {
      EXPECT_TRUE(byLevels > 0 && byLevels < expanded / 4) << byLevels << " of " << expanded;
    } else {
      EXPECT_GT(byLevels, expanded * 9 / 10) << cellSize;
    }
  }
}

TEST(GoalPlanner, StraightRunOnOpenFloorLeavesStartAndGoal) {
  auto map = freeMap(40, 20);
  GoalPlanner planner(200);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  ASSERT_TRUE(planner.plan(300, 500, 3100, 1200));
  ASSERT_EQ(planner.getCount(), 2);
  EXPECT_EQ(planner.nodeAt(0)->x, 300);
  EXPECT_EQ(planner.nodeAt(0)->y, 500);
  EXPECT_EQ(planner.nodeAt(1)->x, 3100);
  EXPECT_EQ(planner.nodeAt(1)->y, 1200);
  EXPECT_EQ(planner.nodeAt(2), nullptr);
  EXPECT_EQ(planner.nodeAt(-1), nullptr);
}

TEST(GoalPlanner, RefusesGoalOrStartThatIsNotFree) {
  auto map = mapFromRows({
      "..........",
      "....#.....",
      "..........",
      ".......?..",
      "..........",
  });
  GoalPlanner planner(200);
  planner.setKeepOff(0);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  EXPECT_FALSE(planner.plan(0, 0, 400, 300));  // goal on the obstacle
  EXPECT_FALSE(planner.plan(0, 0, 700, 100));  // goal unknown
  EXPECT_FALSE(planner.plan(400, 300, 0, 0));  // start on the obstacle
  EXPECT_EQ(planner.getCount(), 0);
  EXPECT_TRUE(planner.plan(0, 0, 900, 400));
}

TEST(GoalPlanner, StartAndGoalInOneCellFail) {
  auto map = freeMap(6, 6);
  GoalPlanner planner(200);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  EXPECT_FALSE(planner.plan(200, 200, 250, 230));
  EXPECT_EQ(planner.getCount(), 0);
}

TEST(GoalPlanner, WalledOffGoalFails) {
  auto map = mapFromRows({
      "..........",
      "......###.",
      "......#.#.",
      "......###.",
      "..........",
  });
  GoalPlanner planner(200);
  planner.setKeepOff(0);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  EXPECT_FALSE(planner.plan(0, 0, 700, 200));
}

TEST(GoalPlanner, NoMapNoPlan) {
  GoalPlanner planner(200);
  EXPECT_FALSE(planner.setMap(nullptr, 100));
  EXPECT_FALSE(planner.plan(0, 0, 100, 100));
}

TEST(GoalPlanner, GrowsObstaclesButNotUnknownCells) {
  auto map = freeMap(30, 10);
  map->set(1.0, 5, 5);
  map->set(0.5, 20, 5);
  GoalPlanner planner(200);
  planner.setKeepOff(200);  // grown by 220: cells up to three away along an axis
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  const GridMap& grown = *planner.grownMap();
  EXPECT_EQ(grown.get(8, 5), 1.0);
  EXPECT_EQ(grown.get(9, 5), 0.0);
  EXPECT_EQ(grown.get(21, 5), 0.0);
  EXPECT_EQ(grown.get(20, 5), 0.5);
}

TEST(GoalPlanner, PathKeepsOffObstaclesOnARealMap) {
  auto map = loadRealMap("ros/willow-2010-02-18-0.10.yaml");
  ASSERT_TRUE(map);
  GoalPlanner planner(200);
  planner.setKeepOff(100);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  const GridMap& grown = *planner.grownMap();
  const auto cells = freeCells(grown, map->extent(DIR_WEST), map->extent(DIR_SOUTH),
                               map->extent(DIR_EAST), map->extent(DIR_NORTH));
  std::mt19937 random(3);
  std::uniform_int_distribution<std::size_t> pick(0, cells.size() - 1);
  int planned = 0;
  for (int i = 0; i < 12; ++i) {
    const SearchNode a = cells[pick(random)], b = cells[pick(random)];
    if (!planner.plan(a.x * 100, a.y * 100, b.x * 100, b.y * 100)) continue;
    ++planned;
    ASSERT_GE(planner.getCount(), 2);
    EXPECT_EQ(*planner.nodeAt(0), (SearchNode{a.x * 100, a.y * 100}));
    EXPECT_EQ(*planner.nodeAt(planner.getCount() - 1), (SearchNode{b.x * 100, b.y * 100}));
    for (int k = 0; k + 1 < planner.getCount(); ++k) {
      const SearchNode p{planner.nodeAt(k)->x / 100, planner.nodeAt(k)->y / 100};
      const SearchNode q{planner.nodeAt(k + 1)->x / 100, planner.nodeAt(k + 1)->y / 100};
      EXPECT_LT(planner.lineMax(p, q), 0.5) << "segment " << k << " crosses a grown obstacle";
    }
  }
  EXPECT_GT(planned, 3);
}

TEST(GoalPlanner, LookaheadOneKeepsCornersOnTheSearchedCells) {
  auto map = mapFromRows({
      "....................",
      "....................",
      "......#######.......",
      "............#.......",
      "............#.......",
      "....................",
  });
  GoalPlanner planner(1);
  planner.setKeepOff(0);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  std::vector<SearchNode> searched;
  ASSERT_TRUE(planner.searchCells({0, 0}, {19, 5}, searched));
  ASSERT_TRUE(planner.plan(0, 0, 1900, 500));
  ASSERT_GE(planner.getCount(), 2);
  // Without scans no straight cells are put in: every corner is a searched cell, in path order.
  std::size_t at = 0;
  for (int k = 0; k < planner.getCount(); ++k) {
    const SearchNode corner{planner.nodeAt(k)->x / 100, planner.nodeAt(k)->y / 100};
    while (at < searched.size() && !(searched[at] == corner)) ++at;
    ASSERT_LT(at, searched.size()) << "corner " << k << " is not on the searched path";
  }
  EXPECT_EQ(*planner.nodeAt(planner.getCount() - 1), (SearchNode{1900, 500}));
}

TEST(GoalPlanner, ThousandAndFirstSearchClearsVisitedAndCountsFromOne) {
  auto map = freeMap(8, 8);
  GoalPlanner planner(200);
  ASSERT_TRUE(planner.setMap(map.get(), 100));
  // The far corner is closed by searches towards (7, 7) only when it is expanded; make search
  // 1000 expand cell (0, 0) (the start) and then check it is forgotten by search 1001.
  for (int i = 0; i < 999; ++i) ASSERT_TRUE(planner.plan(700, 700, 600, 600));
  ASSERT_TRUE(planner.plan(0, 0, 100, 100));
  EXPECT_EQ(planner.searchNumber(), 1000);
  EXPECT_EQ(planner.visitedMark(0, 0), 1000);
  ASSERT_TRUE(planner.plan(700, 700, 600, 600));
  EXPECT_EQ(planner.searchNumber(), 1);
  EXPECT_EQ(planner.visitedMark(0, 0), 0);
  EXPECT_EQ(planner.visitedMark(7, 7), 1);
}

TEST(GoalPlanner, LineCellsRunFromFirstToSecondCell) {
  const auto forward = GoalPlanner::lineCells({0, 0}, {3, 1});
  const auto backward = GoalPlanner::lineCells({3, 1}, {0, 0});
  ASSERT_EQ(forward.size(), 4u);
  ASSERT_EQ(backward.size(), 4u);
  EXPECT_EQ(forward.front(), (SearchNode{0, 0}));
  EXPECT_EQ(forward.back(), (SearchNode{3, 1}));
  EXPECT_EQ(backward.front(), (SearchNode{3, 1}));
  EXPECT_EQ(backward.back(), (SearchNode{0, 0}));
}

}  // namespace
}  // namespace vintrel

namespace vintrel {
namespace {

// On a framed map a goal at -850 mm (units) is in cell -9, the cell that holds it (it was used as
// -800: cell -8); a frameless map keeps truncation.
TEST(GoalPlannerCells, FramedMapsTakeTheCellThatHoldsThePoint) {
  for (const bool framed : {false, true}) {
    GridMap map(10, 1, 0.5);
    for (int x = -20; x <= 20; ++x)
      for (int y = -3; y <= 3; ++y) map.set(0.0, x, y);
    MapFrame frame;
    if (framed) frame.originX = 0.25;  // any frame but the plain one
    map.setFrame(frame);
    GoalPlanner planner(4);
    planner.setKeepOff(1);
    ASSERT_TRUE(planner.setMap(&map, 100));
    ASSERT_TRUE(planner.plan(50, 50, -850, 50));
    ASSERT_GT(planner.getCount(), 0);
    const SearchNode* last = planner.nodeAt(planner.getCount() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->x / 100, framed ? -9 : -8) << framed;
  }
}

// Search state of more than a huge page (fresh from the system, taken as zeroed, never filled):
// the searches match the literal one, and so do they after the same planner takes a second map of
// the same bounds (the first map's open and closed cells must not carry over).
TEST(GoalPlannerOrder, LargeStateAndANewMapOfTheSameBoundsMatchTheLiteralSearch) {
  constexpr int kWidth = 620, kHeight = 480;  // about 2.4 MB of state with the border
  GoalPlanner planner(200);
  planner.setKeepOff(0);
  for (const unsigned seed : {7u, 8u}) {
    std::mt19937 random(seed);
    std::discrete_distribution<int> kind({80, 6, 8, 6});
    auto map = freeMap(kWidth, kHeight);
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y) {
        const int k = kind(random);
        map->set(k == 0 ? 0.0 : k == 1 ? 0.5 : k == 2 ? 1.0 : 0.25, x, y);
      }
    ASSERT_TRUE(planner.setMap(map.get(), 100));
    const GridMap& grown = *planner.grownMap();
    const std::vector<SearchNode> cells = freeCells(grown, 0, 0, kWidth - 1, kHeight - 1);
    std::uniform_int_distribution<std::size_t> pick(0, cells.size() - 1);
    int found = 0;
    for (int i = 0; i < 6; ++i) {
      // Goals a few tens of cells away keep the literal search's linear open list short.
      const SearchNode a = cells[pick(random)];
      std::vector<SearchNode> near;
      for (const SearchNode& c : cells)
        if (std::abs(c.x - a.x) <= 30 && std::abs(c.y - a.y) <= 30 && !(c == a)) near.push_back(c);
      ASSERT_FALSE(near.empty());
      const SearchNode b = near[std::uniform_int_distribution<std::size_t>(0, near.size() - 1)(random)];
      std::vector<SearchNode> fast, literal;
      const bool fastOk = planner.searchCells(a, b, fast);
      ASSERT_EQ(fastOk, literalSearch(grown, a, b, 100, literal)) << seed << ": pair " << i;
      if (!fastOk) continue;
      ++found;
      ASSERT_EQ(fast, literal) << seed << ": pair " << i;
    }
    EXPECT_GE(found, 3) << seed;
  }
}

}  // namespace
}  // namespace vintrel

namespace vintrel {
namespace {

// Open depths kept beside the cells (from every depth down to none), and the marks of earlier
// searches under a later one: every search is the literal one's, and after it every cell reads
// either the new search's number (closed by it) or its mark from before; the cells it left open
// around the ones it closed, marked by earlier searches, read their old marks again.
TEST(GoalPlannerOrder, DeepDepthsAndEarlierMarksUnderLaterSearchesMatchTheLiteralSearch) {
  constexpr int kWidth = 40, kHeight = 32;
  std::mt19937 random(123);
  std::discrete_distribution<int> kind({78, 14, 8});
  auto map = freeMap(kWidth, kHeight);
  for (int x = 0; x < kWidth; ++x)
    for (int y = 0; y < kHeight; ++y) map->set(std::array{0.0, 1.0, 0.25}[kind(random)], x, y);
  for (const std::uint32_t deepFrom : {std::uint32_t{0xffffffff}, 0u, 3u, 17u}) {
    GoalPlanner planner(200);
    planner.setKeepOff(0);
    planner.setDeepDepthFrom(deepFrom);
    ASSERT_TRUE(planner.setMap(map.get(), 100));
    const GridMap& grown = *planner.grownMap();
    const std::vector<SearchNode> cells = freeCells(grown, 0, 0, kWidth - 1, kHeight - 1);
    std::uniform_int_distribution<std::size_t> pick(0, cells.size() - 1);
    int found = 0, oldMarksAround = 0;
    for (int i = 0; i < 25; ++i) {
      const SearchNode a = cells[pick(random)], b = cells[pick(random)];
      std::vector<std::vector<int>> before(kWidth, std::vector<int>(kHeight));
      for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y) before[x][y] = planner.visitedMark(x, y);
      std::vector<SearchNode> fast, literal;
      const bool fastOk = planner.searchCells(a, b, fast);
      ASSERT_EQ(fastOk, literalSearch(grown, a, b, 100, literal)) << deepFrom << ": pair " << i;
      if (fastOk) {
        ++found;
        ASSERT_EQ(fast, literal) << deepFrom << ": pair " << i;
      }
      const int number = planner.searchNumber();
      const auto closedNow = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight && planner.visitedMark(x, y) == number;
      };
      for (int x = 0; x < kWidth; ++x) {
        for (int y = 0; y < kHeight; ++y) {
          const int mark = planner.visitedMark(x, y);
          ASSERT_TRUE(mark == number || mark == before[x][y]) << deepFrom << ": " << x << "," << y;
          if (mark == number || before[x][y] == 0 || !(grown.get(x, y) < 0.5) || SearchNode{x, y} == b) continue;
          bool besideClosed = false;
          for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) besideClosed = besideClosed || closedNow(x + dx, y + dy);
          oldMarksAround += besideClosed;
        }
      }
    }
    EXPECT_GT(found, 10) << deepFrom;
    EXPECT_GT(oldMarksAround, 20) << deepFrom;
  }
}

}  // namespace
}  // namespace vintrel

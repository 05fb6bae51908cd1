// Goal planner against a textbook A* (binary heap, octile distance) on the same grown maps and
// the same far-apart pairs, measured in the same run in processor time of the thread. A plan is
// search plus straightening; the per-cell ratio compares the searches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"
#include "planning/GoalPlanner.h"

namespace vintrel {
namespace {

// The plain A* a path-finding course would write: open set in a binary heap with lazy deletion,
// g-scores and closed marks in flat arrays over the map's allocated cells.
class TextbookAStar {
 public:
  explicit TextbookAStar(const GridMap& map)
      : map_(map),
        west_(map.bound(DIR_WEST)),
        south_(map.bound(DIR_SOUTH)),
        width_(map.bound(DIR_EAST) - west_ + 1),
        height_(map.bound(DIR_NORTH) - south_ + 1),
        g_(std::size_t(width_) * height_),
        closed_(std::size_t(width_) * height_) {}

  // True when a path exists; expanded receives the cells taken from the open set.
  bool search(SearchNode start, SearchNode goal, std::int64_t& expanded) {
    ++stamp_;
    expanded = 0;
    struct Entry {
      double f;
      int x, y;
      bool operator>(const Entry& o) const { return f > o.f; }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const auto index = [&](int x, int y) { return std::size_t(y - south_) * width_ + std::size_t(x - west_); };
    const auto heuristic = [&](int x, int y) {
      const double dx = std::abs(x - goal.x), dy = std::abs(y - goal.y);
      return std::max(dx, dy) + (std::sqrt(2.0) - 1.0) * std::min(dx, dy);
    };
    const auto gOf = [&](std::size_t i) { return g_[i].stamp == stamp_ ? g_[i].g : INFINITY; };
    g_[index(start.x, start.y)] = {0.0, stamp_};
    open.push({heuristic(start.x, start.y), start.x, start.y});
    static const int offsets[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    while (!open.empty()) {
      const Entry e = open.top();
      open.pop();
      const std::size_t i = index(e.x, e.y);
      if (closed_[i] == stamp_) continue;
      closed_[i] = stamp_;
      ++expanded;
      if (e.x == goal.x && e.y == goal.y) return true;
      const double g = g_[i].g;
      for (const auto& o : offsets) {
        const int x = e.x + o[0], y = e.y + o[1];
        if (x < west_ || y < south_ || x >= west_ + width_ || y >= south_ + height_) continue;
        if (!(map_.get(x, y) < 0.5)) continue;
        const std::size_t j = index(x, y);
        if (closed_[j] == stamp_) continue;
        const double ng = g + (o[0] != 0 && o[1] != 0 ? std::sqrt(2.0) : 1.0);
        if (ng < gOf(j)) {
          g_[j] = {ng, stamp_};
          open.push({ng + heuristic(x, y), x, y});
        }
      }
    }
    return false;
  }

 private:
  struct Score {
    double g = 0.0;
    std::uint32_t stamp = 0;
  };
  const GridMap& map_;
  int west_, south_, width_, height_;
  std::vector<Score> g_;
  std::vector<std::uint32_t> closed_;
  std::uint32_t stamp_ = 0;
};

struct Scenario {
  std::string file;
  int keepOff;
};

std::unique_ptr<GridMap> loadMap(const std::string& name) {
  const std::string path = std::string(VINTREL_DATA_DIR) + "/" + name;
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  std::string error, warning;
  const bool ok = name.ends_with(".map") ? readMovingAi(path, *map, error) : readRosMap(path, *map, error, warning);
  if (!ok) return nullptr;
  return map;
}

// Processor time of this thread: the figures stay comparable on a busy machine.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void planPairs(benchmark::State& state, const Scenario& scenario) {
  auto map = loadMap(scenario.file);
  if (!map) {
    state.SkipWithError(("cannot read " + scenario.file + " under " VINTREL_DATA_DIR).c_str());
    return;
  }
  GoalPlanner planner(200);
  planner.setKeepOff(scenario.keepOff);
  planner.setMap(map.get(), 100);
  const GridMap& grown = *planner.grownMap();
  TextbookAStar astar(grown);

  // Far-apart pairs that both planners connect: at least half the map's diagonal apart.
  std::vector<SearchNode> free;
  for (int x = map->extent(DIR_WEST); x <= map->extent(DIR_EAST); ++x)
    for (int y = map->extent(DIR_SOUTH); y <= map->extent(DIR_NORTH); ++y)
      if (grown.get(x, y) < 0.5) free.push_back({x, y});
  const double diagonal = std::hypot(map->extent(DIR_EAST) - map->extent(DIR_WEST), map->extent(DIR_NORTH) - map->extent(DIR_SOUTH));
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::size_t> pick(0, free.size() - 1);
  std::vector<std::pair<SearchNode, SearchNode>> pairs;
  for (int tries = 0; pairs.size() < 12 && tries < 400; ++tries) {
    const SearchNode a = free[pick(random)], b = free[pick(random)];
    if (std::hypot(a.x - b.x, a.y - b.y) < diagonal / 2) continue;
    std::int64_t ignored = 0;
    if (astar.search(a, b, ignored)) pairs.push_back({a, b});
  }

  std::vector<double> planMs, astarMs;
  std::int64_t goalCells = 0, astarCells = 0;
  double searchSeconds = 0, astarSeconds = 0;
  for (auto _ : state) {
    for (const auto& [a, b] : pairs) {
      std::vector<SearchNode> cells;
      const double t0 = threadSeconds();
      const bool searched = planner.searchCells(a, b, cells);
      const double t1 = threadSeconds();
      const bool planned = planner.plan(a.x * 100, a.y * 100, b.x * 100, b.y * 100);
      const double t2 = threadSeconds();
      benchmark::DoNotOptimize(searched && planned);
      std::int64_t expanded = 0;
      astar.search(a, b, expanded);
      const double t3 = threadSeconds();
      searchSeconds += t1 - t0;
      planMs.push_back((t2 - t1) * 1e3);
      astarMs.push_back((t3 - t2) * 1e3);
      astarSeconds += t3 - t2;
      goalCells += planner.expandedCells();
      astarCells += expanded;
    }
  }
  const double goalRate = goalCells / searchSeconds, astarRate = astarCells / astarSeconds;
  state.counters["pairs"] = double(pairs.size());
  state.counters["plan_ms_median"] = median(planMs);
  state.counters["plan_ms_max"] = *std::max_element(planMs.begin(), planMs.end());
  state.counters["search_Mcells_per_s"] = goalRate / 1e6;
  state.counters["astar_ms_median"] = median(astarMs);
  state.counters["astar_Mcells_per_s"] = astarRate / 1e6;
  // Search time per expanded cell over that of the textbook A*.
  state.counters["per_cell_ratio"] = astarRate / goalRate;
  // Its inverse: how many times the textbook A*'s rate the search expands cells.
  state.counters["times_astar"] = goalRate / astarRate;
}

const Scenario kScenarios[] = {
    {"movingai/brc202d.map", 0},
    {"movingai/maze512-1-0.map", 0},
    {"movingai/random512-10-0.map", 0},
    {"ros/willow-2010-02-18-0.10.yaml", 100},
};

void registerAll() {
  for (const Scenario& s : kScenarios) {
    const std::string name = "GoalPlannerVsAStar/" + std::filesystem::path(s.file).stem().string();
    benchmark::RegisterBenchmark(name.c_str(), [s](benchmark::State& state) { planPairs(state, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
}

const bool registered = (registerAll(), true);

}  // namespace
}  // namespace vintrel

BENCHMARK_MAIN();

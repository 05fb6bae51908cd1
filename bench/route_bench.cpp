// How long a route graph takes: Willow, and the building of rooms and corridors at 1000, 2000 and
// 4000 cells a side (time should grow with the cells), one thread. The distance transform alone
// is measured beside it, as the baseline the rest of the work is compared with.
//   build/route_bench --benchmark_filter=Route
// For whole-command timing and memory (/usr/bin/time -v vintrel-cli route ...), --write-rooms SIZE
// PATH writes the building as a compact map file.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "RoomsBuilding.h"
#include "grid/GridMap.h"
#include "interop/RosMap.h"
#include "route/ClearanceMap.h"
#include "route/RouteMaker.h"

namespace vintrel {
namespace {

const GridMap& willow() {
  static std::unique_ptr<GridMap> map;
  if (!map) {
    map = std::make_unique<GridMap>(100, 1, 0.5);
    std::string error, warning;
    if (!readRosMap(std::string(VINTREL_DATA_DIR) + "/ros/willow-2010-02-18-0.10.yaml", *map,
                    error, warning))
      map.reset();
  }
  return *map;
}

const GridMap& building(int size) {
  static std::map<int, std::unique_ptr<GridMap>> maps;
  auto& slot = maps[size];
  if (!slot) slot = roomsAndCorridors(size);
  return *slot;
}

void makeGraph(benchmark::State& state, const GridMap& map, double clearance) {
  RouteSettings settings;
  settings.clearance = clearance;
  std::size_t edges = 0;
  for (auto _ : state) {
    RouteGraph graph;
    std::string error;
    if (!makeRouteGraph(map, settings, graph, error)) state.SkipWithError(error.c_str());
    edges = graph.edges.size();
    benchmark::DoNotOptimize(graph);
  }
  const double cells = static_cast<double>(map.extent(DIR_EAST) - map.extent(DIR_WEST) + 1) *
                       (map.extent(DIR_NORTH) - map.extent(DIR_SOUTH) + 1);
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["ns_per_cell"] =
      benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

void RouteWillow(benchmark::State& state) { makeGraph(state, willow(), 0.3); }
BENCHMARK(RouteWillow)->Unit(benchmark::kMillisecond);

// The building's corridors are 0.8 m and its doors 0.6 m wide: 0.2 m lets a robot through both.
void RouteBuilding(benchmark::State& state) {
  makeGraph(state, building(static_cast<int>(state.range(0))), 0.2);
}
BENCHMARK(RouteBuilding)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The exact distance transform alone, the linear part every graph starts with.
void TransformBuilding(benchmark::State& state) {
  const GridMap& map = building(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ClearanceMap clearance;
    benchmark::DoNotOptimize(clearance.build(map, {}));
  }
}
BENCHMARK(TransformBuilding)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vintrel

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-rooms")
    return vintrel::writeRooms(std::atoi(argv[2]), argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Time of the Voronoi calculation: the plain oracle against the fast one on one and two threads,
// on the same crops in the same run; then the fast one on a 200 x 200 crop and the whole Willow map.
// Each measures calculate on a graph made once, as the window recalculates the graph it holds:
// making a graph (nine tiles of the default) is not part of the calculation.
//
// Shared machines change speed from one second to the next, so the two ratios are also measured
// directly: BM_OneCoreGain alternates the plain and the fast calculation and BM_TwoCoreGain
// alternates one and two threads, calculation by calculation, and each reports the ratio of the
// summed times as its "gain" counter.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/voronoi/LiteralVoronoi.h"
#include "RoomsBuilding.h"
#include "grid/GridMap.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"
#include "voronoi/VoronoiGraph.h"
#include "voronoi/VoronoiTracer.h"

namespace vintrel {
namespace {

const std::string kWillow = "ros/willow-2010-02-18-0.10.yaml";

// A whole shared map, read once.
const GridMap& sharedMap(const std::string& relative) {
  static std::map<std::string, std::unique_ptr<GridMap>> maps;
  auto& slot = maps[relative];
  if (!slot) {
    slot = std::make_unique<GridMap>(100, 1, 0.5);
    const std::string path = std::string(VINTREL_DATA_DIR) + "/" + relative;
    std::string error, warning;
    const bool ros = relative.ends_with(".yaml");
    if (!(ros ? readRosMap(path, *slot, error, warning) : readMovingAi(path, *slot, error))) {
      std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error.c_str());
      std::exit(1);
    }
  }
  return *slot;
}

// The cells of a window of a map moved to start at (0, 0), the window's extent kept whole.
std::unique_ptr<GridMap> crop(const GridMap& source, int x0, int y0, int size) {
  auto map = std::make_unique<GridMap>(100, 1, source.defaultValue());
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double v = source.get(x0 + x, y0 + y);
      map->set(v == map->defaultValue() ? 0.25 : v, x, y);
      if (v == map->defaultValue()) map->set(v, x, y);
    }
  return map;
}

struct CropCase {
  const char* name;
  std::string file;
  int x0, y0, size;
};

const CropCase kCrops[] = {
    {"willow48", kWillow, 396, 192, 48},
    {"random48", "movingai/random512-10-0.map", 200, 200, 48},
    {"brc48", "movingai/brc202d.map", 200, 200, 48},
    {"willow96", kWillow, 372, 180, 96},
};

const GridMap& cropMap(int index) {
  static std::map<int, std::unique_ptr<GridMap>> crops;
  auto& slot = crops[index];
  if (!slot) {
    const CropCase& c = kCrops[index];
    slot = crop(sharedMap(c.file), c.x0, c.y0, c.size);
  }
  return *slot;
}

constexpr double kClearance = 1.0;  // the application's keep-off of 100 mm

// Willow repeated n x n times, each copy beside the last (the copies' cells as they are).
std::unique_ptr<GridMap> tiledWillow(int n) {
  const GridMap& whole = sharedMap(kWillow);
  const int w = whole.extent(DIR_EAST) - whole.extent(DIR_WEST) + 1;
  const int h = whole.extent(DIR_NORTH) - whole.extent(DIR_SOUTH) + 1;
  auto map = std::make_unique<GridMap>(100, 1, whole.defaultValue());
  std::vector<double> row(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    whole.getRow(row.data(), w, whole.extent(DIR_WEST), whole.extent(DIR_SOUTH) + y);
    for (int ty = 0; ty < n; ++ty)
      for (int tx = 0; tx < n; ++tx)
        for (int x = 0; x < w; ++x) {
          const double v = row[static_cast<std::size_t>(x)];
          map->set(0.25, tx * w + x, ty * h + y);  // so that the extent is every copy's
          map->set(v, tx * w + x, ty * h + y);
        }
  }
  return map;
}

// The whole maps of the scaling measurements: 0 Willow, 1 Willow 2 x 2, 2 Willow 4 x 4,
// 3 the 4000 x 4000 building.
const char* const kWholeNames[] = {"willow", "willow2x2", "willow4x4", "rooms4000"};
const GridMap& wholeMap(int index) {
  static std::map<int, std::unique_ptr<GridMap>> maps;
  auto& slot = maps[index];
  if (!slot) slot = index == 3 ? roomsAndCorridors(4000) : tiledWillow(index == 0 ? 1 : 2 * index);
  return *slot;
}

// One calculation of a whole map, per iteration: range(0) the map, range(1) the threads,
// range(2) 1 for unknown cells as obstacles, range(3) 1 for the every-pair calculation.
void BM_Whole(benchmark::State& state) {
  const GridMap& map = wholeMap(static_cast<int>(state.range(0)));
  VoronoiTracer::Settings settings{0.5, kClearance, 0.5, 0.5};
  settings.unknownIsObstacle = state.range(2) != 0;
  settings.everyPair = state.range(3) != 0;
  state.SetLabel(std::string(kWholeNames[state.range(0)]) +
                 (settings.unknownIsObstacle ? " unknown-is-obstacle" : "") +
                 (settings.everyPair ? " every pair" : ""));
  VoronoiRunControl control;
  control.threads = static_cast<int>(state.range(1));
  VoronoiGraph graph;
  for (auto _ : state) {
    VoronoiTracer tracer(map, settings);
    benchmark::DoNotOptimize(graph.run(tracer, control));
  }
}

void BM_Literal(benchmark::State& state) {
  const GridMap& map = cropMap(static_cast<int>(state.range(0)));
  state.SetLabel(kCrops[state.range(0)].name);
  LiteralVoronoiGraph graph;
  for (auto _ : state) {
    benchmark::DoNotOptimize(graph.calculate(&map, 0.5, kClearance, -1.0, -1.0));
  }
}

void BM_Fast(benchmark::State& state) {
  const GridMap& map = cropMap(static_cast<int>(state.range(0)));
  state.SetLabel(kCrops[state.range(0)].name);
  VoronoiRunControl control;
  control.threads = static_cast<int>(state.range(1));
  VoronoiGraph graph;
  for (auto _ : state) {
    benchmark::DoNotOptimize(graph.calculate(&map, 0.5, kClearance, -1.0, -1.0, control));
  }
}

void BM_FastWillow(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const GridMap& whole = sharedMap(kWillow);
  std::unique_ptr<GridMap> cropped;
  if (size > 0) cropped = crop(whole, 183, 204, size);
  const GridMap& map = size > 0 ? *cropped : whole;
  state.SetLabel(size > 0 ? "willow200" : "willow whole");
  VoronoiRunControl control;
  control.threads = static_cast<int>(state.range(1));
  // One calculation first, untimed: the process-wide table of bisector turns is then as warm
  // for the one-thread run as for the two-thread run that follows it.
  VoronoiGraph graph;
  graph.calculate(&map, 0.5, kClearance, -1.0, -1.0, control);
  for (auto _ : state) {
    benchmark::DoNotOptimize(graph.calculate(&map, 0.5, kClearance, -1.0, -1.0, control));
  }
}

double secondsOf(const std::function<void()>& calculation) {
  const auto start = std::chrono::steady_clock::now();
  calculation();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One plain calculation, then as many fast ones as take about as long, per iteration.
void BM_OneCoreGain(benchmark::State& state) {
  const GridMap& map = cropMap(static_cast<int>(state.range(0)));
  state.SetLabel(kCrops[state.range(0)].name);
  LiteralVoronoiGraph plain;
  VoronoiGraph fast;
  VoronoiRunControl control;
  control.threads = 1;
  fast.calculate(&map, 0.5, kClearance, -1.0, -1.0, control);
  double plainSeconds = 0.0, fastSeconds = 0.0;
  std::int64_t plainRuns = 0, fastRuns = 0;
  for (auto _ : state) {
    plainSeconds += secondsOf([&] { plain.calculate(&map, 0.5, kClearance, -1.0, -1.0); });
    ++plainRuns;
    for (int k = 0; k < 10; ++k) {
      fastSeconds += secondsOf([&] { fast.calculate(&map, 0.5, kClearance, -1.0, -1.0, control); });
      ++fastRuns;
    }
  }
  state.counters["gain"] = (plainSeconds / plainRuns) / (fastSeconds / fastRuns);
}

// One calculation on one thread, then one on two, per iteration.
void BM_TwoCoreGain(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const GridMap& whole = sharedMap(kWillow);
  std::unique_ptr<GridMap> cropped;
  if (size > 0) cropped = crop(whole, 183, 204, size);
  const GridMap* map = size > 0 ? cropped.get() : &whole;
  if (size < 0) map = &cropMap(-size - 1);
  state.SetLabel(size > 0 ? "willow" + std::to_string(size)
                          : size == 0 ? "willow whole" : kCrops[-size - 1].name);
  VoronoiGraph graph;
  VoronoiRunControl one, two;
  one.threads = 1;
  two.threads = 2;
  graph.calculate(map, 0.5, kClearance, -1.0, -1.0, two);
  double oneSeconds = 0.0, twoSeconds = 0.0;
  for (auto _ : state) {
    oneSeconds += secondsOf([&] { graph.calculate(map, 0.5, kClearance, -1.0, -1.0, one); });
    twoSeconds += secondsOf([&] { graph.calculate(map, 0.5, kClearance, -1.0, -1.0, two); });
  }
  state.counters["gain"] = oneSeconds / twoSeconds;
}

BENCHMARK(BM_Literal)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Fast)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_FastWillow)
    ->ArgsProduct({{200, 0}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_OneCoreGain)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The four crops (as -1 .. -4), the 200 x 200 crop and the whole map.
BENCHMARK(BM_TwoCoreGain)
    ->Arg(-1)->Arg(-2)->Arg(-3)->Arg(-4)->Arg(200)->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The whole maps, new calculation, one and two threads; Willow with and without unknown cells
// as obstacles. The every-pair runs are for BM_Whole filters given by hand (they take minutes).
// The 4000 x 4000 building (map 3) is left out of the run: its million sites take a quarter of an
// hour on one thread, most of it in walks of whole bisectors across the map for the pairs that
// draw; --write-maps writes it (and --write-rooms smaller ones) for whole-command timing.
BENCHMARK(BM_Whole)
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {0, 1}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

// Writes the whole maps as compact map files into a folder, for whole-command timing.
int writeWholeMaps(const std::string& folder) {
  for (int k = 0; k < 4; ++k) {
    const std::string path = folder + "/" + kWholeNames[k] + ".map";
    if (!wholeMap(k).saveCompact(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace vintrel

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-maps") return vintrel::writeWholeMaps(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--write-rooms")
    return vintrel::writeRooms(std::atoi(argv[2]), argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

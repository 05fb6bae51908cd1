// Speed of the outside map formats on real maps: the Willow office from its ROS .yaml + .pgm and
// a grid benchmark map, each against the same map in the compact format (the baseline), and the
// writers of ROS maps and pictures against the compact writer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "grid/GridMap.h"
#include "interop/ImageFiles.h"
#include "interop/MapImage.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

// The inputs all sit under VINTREL_DATA_DIR; when one is absent its load fails and the benchmark
// skips with an error instead of timing nothing.
const std::string kWillowYaml =
    std::string(VINTREL_DATA_DIR) + "/ros/willow-2010-02-18-0.10.yaml";
const std::string kWillowPgm = std::string(VINTREL_DATA_DIR) + "/ros/willow-2010-02-18-0.10.pgm";
const std::string kBenchmarkGrid = std::string(VINTREL_DATA_DIR) + "/movingai/brc202d.map";

// Every output goes to the system temp folder under one prefix, so a writer overwrites the same
// file on each iteration.
std::string scratch(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("vintrel-interop-bench-" + name)).string();
}

// Error and warning texts are dropped; only success counts. The signature fits the loader pointer
// that compactCopy takes.
bool loadWillow(GridMap& map) {
  std::string error;
  std::string warning;
  return readRosMap(kWillowYaml, map, error, warning);
}

// The same map as a compact file, written once.
const std::string& compactCopy(const std::string& name, bool (*load)(GridMap&)) {
  // One cached path per map for the whole process: slot 0 for "willow", slot 1 for any other name.
  // An empty path means not yet written, or failed.
  static std::string paths[2];
  std::string& path = paths[name == "willow" ? 0 : 1];
  if (path.empty()) {
    GridMap map(100, 1, 0.5);
    // The path is set only when both the load and the save succeed. After a failure it stays
    // empty, so callers skip, and the next call tries again.
    if (load(map) && map.saveCompact(scratch(name + ".map"))) path = scratch(name + ".map");
  }
  return path;
}

// Error text is dropped, as in loadWillow.
bool loadGrid(GridMap& map) {
  std::string error;
  return readMovingAi(kBenchmarkGrid, map, error);
}

void BM_WillowFromRosYaml(benchmark::State& state) {
  for (auto _ : state) {
    GridMap map(100, 1, 0.5);
    if (!loadWillow(map)) {
      state.SkipWithError("the Willow map is missing from VINTREL_DATA_DIR");
      return;
    }
    // Reading one cell keeps the load from being optimised away.
    benchmark::DoNotOptimize(map.get(100, 100));
  }
}
BENCHMARK(BM_WillowFromRosYaml)->Unit(benchmark::kMillisecond);

void BM_WillowImageDecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    RgbaImage image;
    std::string error;
    // Only the .pgm is decoded into pixels, with no YAML and no conversion to cells. Compared with
    // BM_WillowFromRosYaml, this shows what decoding alone costs.
    if (!readRgbaImage(kWillowPgm, 1 << 30, image, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_WillowImageDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_WillowFromCompactBaseline(benchmark::State& state) {
  // The compact copy is made on first use, outside the timed loop.
  const std::string& path = compactCopy("willow", &loadWillow);
  if (path.empty()) {
    state.SkipWithError("the Willow map is missing from VINTREL_DATA_DIR");
    return;
  }
  for (auto _ : state) {
    GridMap map(100, 1, 0.5);
    benchmark::DoNotOptimize(map.loadCompact(path));
  }
}
BENCHMARK(BM_WillowFromCompactBaseline)->Unit(benchmark::kMillisecond);

void BM_BenchmarkGridFromAscii(benchmark::State& state) {
  for (auto _ : state) {
    GridMap map(100, 1, 0.5);
    if (!loadGrid(map)) {
      state.SkipWithError("brc202d.map is missing from VINTREL_DATA_DIR");
      return;
    }
    benchmark::DoNotOptimize(map.get(100, 100));
  }
}
BENCHMARK(BM_BenchmarkGridFromAscii)->Unit(benchmark::kMillisecond);

void BM_BenchmarkGridFromCompactBaseline(benchmark::State& state) {
  const std::string& path = compactCopy("brc202d", &loadGrid);
  if (path.empty()) {
    state.SkipWithError("brc202d.map is missing from VINTREL_DATA_DIR");
    return;
  }
  for (auto _ : state) {
    GridMap map(100, 1, 0.5);
    benchmark::DoNotOptimize(map.loadCompact(path));
  }
}
BENCHMARK(BM_BenchmarkGridFromCompactBaseline)->Unit(benchmark::kMillisecond);

// Writers, on the loaded Willow map.
template <typename Write>
void writeWillow(benchmark::State& state, Write write) {
  // The map is loaded once, before the loop, so only the write is timed.
  GridMap map(100, 1, 0.5);
  if (!loadWillow(map)) {
    state.SkipWithError("the Willow map is missing from VINTREL_DATA_DIR");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(write(map));
}

void BM_WillowToRosYaml(benchmark::State& state) {
  writeWillow(state, [](const GridMap& map) {
    std::string error;
    return writeRosMap(scratch("out.yaml"), map, RosWriteMode::Trinary, error);
  });
}
BENCHMARK(BM_WillowToRosYaml)->Unit(benchmark::kMillisecond);

void BM_WillowToPicture(benchmark::State& state) {
  writeWillow(state, [](const GridMap& map) {
    std::string error;
    return writeMapImage(scratch("out.png"), map, error);
  });
}
BENCHMARK(BM_WillowToPicture)->Unit(benchmark::kMillisecond);

void BM_WillowToCompactBaseline(benchmark::State& state) {
  // The compact writer on the same map is the baseline for the two writers above.
  writeWillow(state, [](const GridMap& map) { return map.saveCompact(scratch("out.map")); });
}
BENCHMARK(BM_WillowToCompactBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vintrel

BENCHMARK_MAIN();

// Map model speed: compact file load and save, row scans, obstacle growth and flood fill.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "grid/GridMap.h"
#include "grid/MapEditing.h"
#include "grid/MapHistory.h"

namespace vintrel {
namespace {

constexpr int kBigSide = 4000;

// A map with the look of a real one: free space, walls and unknown patches.
void fillLikeARealMap(GridMap& map, int side) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(0.0, 1.0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double v = 0.0;
      if (x % 97 == 0 || y % 89 == 0) v = 1.0;
      else if ((x / 300 + y / 300) % 5 == 0) v = 0.5;
      else if (noise(random) < 0.02) v = noise(random);
      map.set(v, x, y);
    }
}

std::string bigMapPath() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "vintrel-bench-4000.map").string();
    GridMap map;
    fillLikeARealMap(map, kBigSide);
    map.saveCompact(file);
    return file;
  }();
  return path;
}

long readProcStatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

// Peak memory of one load, measured in a child process so that memory freed earlier in this
// process does not hide it: the peak resident size added by the load over the grid's cell storage.
double loadPeakOverStorage(const std::string& path) {
  int channel[2];
  if (pipe(channel) != 0) return -1.0;
  const pid_t child = fork();
  if (child == 0) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the peak mark to the current size
    const long before = readProcStatusKb("VmRSS:");
    GridMap map;
    map.loadCompact(path);
    const long peak = readProcStatusKb("VmHWM:");
    const double storageKb = static_cast<double>(map.allocatedCells()) * sizeof(double) / 1024.0;
    const double ratio = static_cast<double>(peak - before) / storageKb;
    if (write(channel[1], &ratio, sizeof ratio) != sizeof ratio) _exit(1);
    _exit(0);
  }
  double ratio = -1.0;
  if (read(channel[0], &ratio, sizeof ratio) != sizeof ratio) ratio = -1.0;
  waitpid(child, nullptr, 0);
  close(channel[0]);
  close(channel[1]);
  return ratio;
}

void BM_CompactLoad(benchmark::State& state) {
  const std::string path = bigMapPath();
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  for (auto _ : state) {
    GridMap map;
    benchmark::DoNotOptimize(map.loadCompact(path));
  }
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  state.counters["peak/storage"] = loadPeakOverStorage(path);
}
BENCHMARK(BM_CompactLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: the same file read one token at a time through formatted stream extraction.
void BM_CompactLoadStreamBaseline(benchmark::State& state) {
  const std::string path = bigMapPath();
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  for (auto _ : state) {
    std::ifstream in(path);
    int north = 0, south = 0, east = 0, west = 0, layer = 0, tile = 0;
    in >> north >> south >> east >> west >> layer >> tile;
    GridMap map;
    double value = 0.0;
    for (int y = north; y >= south; --y)
      for (int x = west; x <= east; ++x)
        if (in >> value) map.set(value, x, y);
    benchmark::DoNotOptimize(map.extent(DIR_EAST));
  }
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompactLoadStreamBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompactSave(benchmark::State& state) {
  GridMap map;
  map.loadCompact(bigMapPath());
  const std::string out = (std::filesystem::temp_directory_path() / "vintrel-bench-save.map").string();
  for (auto _ : state) benchmark::DoNotOptimize(map.saveCompact(out));
  const auto bytes = static_cast<double>(std::filesystem::file_size(out));
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  std::filesystem::remove(out);
}
BENCHMARK(BM_CompactSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RowScanGet(benchmark::State& state) {
  GridMap map;
  fillLikeARealMap(map, kBigSide);
  for (auto _ : state) {
    double sum = 0.0;
    for (int y = kBigSide - 1; y >= 0; --y)
      for (int x = 0; x < kBigSide; ++x) sum += map.get(x, y);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["Mcells/s"] = benchmark::Counter(
      1e-6 * kBigSide * kBigSide * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RowScanGet)->Unit(benchmark::kMillisecond);

// The undo history on a 4000 x 4000 free map: a fill of the whole map recorded as one step, then
// undone; bytes_per_step is what the step holds, against the map's own 8 bytes per cell.
void BM_UndoWholeMapFill(benchmark::State& state) {
  constexpr int kSide = 4000;
  GridMap map(100, 1, 0.5);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) map.set(0.0, x, y);
  double recordMs = 0.0;
  double fillAloneMs = 0.0;
  double bytes = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // Baseline in the same run: the same fill with no history listening, then filled back.
    const auto plain = std::chrono::steady_clock::now();
    floodFill(map, 10, 10, 1.0, 0.0);
    fillAloneMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plain).count();
    floodFill(map, 10, 10, 0.0, 0.0);
    MapHistory history(std::size_t{4} << 30);
    const auto start = std::chrono::steady_clock::now();
    history.begin(map);
    floodFill(map, 10, 10, 1.0, 0.0);
    history.commit();
    recordMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    bytes = double(history.bytes());
    state.ResumeTiming();
    history.undo(map);
  }
  state.counters["fill_and_record_ms"] = recordMs;
  state.counters["fill_alone_ms"] = fillAloneMs;
  state.counters["bytes_per_step"] = bytes;
  state.counters["bytes_per_changed_cell"] = bytes / (double(kSide) * kSide);
}
BENCHMARK(BM_UndoWholeMapFill)->Unit(benchmark::kMillisecond)->Iterations(2);

// One step of each kind on a 1000 x 1000 free map, from the history's own byte count: a point,
// a line across the map, a 100 x 100 box, a fill of the whole map, an average with a map that
// differs everywhere, and a change of the frame (Map Info).
void BM_UndoStepSizes(benchmark::State& state) {
  constexpr int kSide = 1000;
  GridMap map(100, 1, 0.5);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) map.set(0.0, x, y);
  GridMap other(100, 1, 0.5);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) other.set(1.0, x, y);
  // The bytes one step costs: the edit recorded alone in a fresh history, then undone.
  const auto stepBytes = [&map](const auto& edit) {
    MapHistory history;
    history.begin(map);
    edit();
    history.commit();
    const auto bytes = double(history.bytes());
    history.undo(map);
    return bytes;
  };
  for (auto _ : state) {
    state.counters["point_bytes"] = stepBytes([&] { map.set(1.0, 5, 5); });
    state.counters["line_1000_cells_bytes"] = stepBytes([&] { map.drawLine(0, 0, 99900, 99900, 1.0, 100); });
    state.counters["box_100x100_bytes"] = stepBytes([&] {
      for (int y = 100; y < 200; ++y)
        for (int x = 100; x < 200; ++x) map.set(1.0, x, y);
    });
    state.counters["fill_1000x1000_bytes"] = stepBytes([&] { floodFill(map, 10, 10, 1.0, 0.0); });
    state.counters["average_1000x1000_bytes"] = stepBytes([&] { map.averageInto(other, 1); });
    MapHistory history;
    MapFrame frame = map.frame();
    frame.originX = 12.5;
    frame.resolution = 0.05;
    history.changeFrame(map, frame);
    state.counters["map_info_bytes"] = double(history.bytes());
    history.undo(map);
  }
}
BENCHMARK(BM_UndoStepSizes)->Iterations(1);

void BM_GrowObstacles2000(benchmark::State& state) {
  GridMap source;
  fillLikeARealMap(source, 2000);
  for (auto _ : state) {
    state.PauseTiming();
    GridMap map;
    map.copyFrom(source);
    state.ResumeTiming();
    benchmark::DoNotOptimize(map.growObstacles(110, 0.51, 1.0, 100));
  }
}
BENCHMARK(BM_GrowObstacles2000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FloodFillFreeSpace2000(benchmark::State& state) {
  GridMap source;
  for (int y = 0; y < 2000; ++y)
    for (int x = 0; x < 2000; ++x) source.set(0.0, x, y);
  for (auto _ : state) {
    state.PauseTiming();
    GridMap map;
    map.copyFrom(source);
    state.ResumeTiming();
    benchmark::DoNotOptimize(floodFill(map, 1000, 1000, 0.2, 0.0));
  }
}
BENCHMARK(BM_FloodFillFreeSpace2000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace vintrel

BENCHMARK_MAIN();

// Robot runs: reading .run files into the flat run storage, set against the same records written
// into a grid of one-cell tiles (the baseline, measured in the same run); drawing 25 whole runs;
// and animation frames, whose heap must not grow. Memory is the heap's growth (mallinfo2) while
// the run is built, per record and per byte of file text.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "grid/Directions.h"
#include "grid/Grid3D.h"
#include "runs/RobotRun.h"
#include "runs/RunFile.h"
#include "app/modes/RunMode.h"

namespace vintrel {
namespace {

constexpr int kAreaWidth = 869;
constexpr int kAreaHeight = 727;

// Bytes of the heap in use, large blocks (which malloc maps on their own) included.
long long heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// A wandering robot: count records of "x y heading" in millimetres, about 20 bytes each.
std::string runText(int count, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 20.0);
  std::string text;
  text.reserve(static_cast<size_t>(count) * 22);
  double x = 25000, y = 25000, heading = 0;
  char line[64];
  for (int t = 0; t < count; ++t) {
    heading += noise(random) * 0.5;
    x += 50 * std::cos(heading * 0.0174533);
    y += 50 * std::sin(heading * 0.0174533);
    std::snprintf(line, sizeof line, "%.0f %.0f %.1f\n", x + noise(random), y + noise(random), heading);
    text += line;
  }
  return text;
}

void BM_ReadRunFlat(benchmark::State& state) {
  const std::string text = runText(static_cast<int>(state.range(0)));
  long long grown = 0;
  for (auto _ : state) {
    std::istringstream in(text);
    const long long before = heapInUse();
    RobotRun run;
    RunBounds bounds{};
    benchmark::DoNotOptimize(readRunFile(in, run, bounds));
    run.shrinkToFit();
    grown = heapInUse() - before;
  }
  state.counters["heap_bytes_per_record"] = double(grown) / double(state.range(0));
  state.counters["heap_bytes_per_file_byte"] = double(grown) / double(text.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRunFlat)->Arg(5'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The baseline: the same records written into a grid of one-cell tiles grown three at a time,
// which allocates a tile per cell and rebuilds its tile table on every new column.
void BM_ReadRunTilePerCell(benchmark::State& state) {
  const std::string text = runText(static_cast<int>(state.range(0)));
  long long grown = 0;
  for (auto _ : state) {
    std::istringstream in(text);
    RobotRun parsed;
    RunBounds bounds{};
    readRunFile(in, parsed, bounds);
    const long long before = heapInUse();
    IntGrid grid(1, 3, 0, 1);
    for (int t = 0; t < parsed.recordCount(); ++t)
      for (int row = 0; row < RobotRun::kRows; ++row) grid.set(parsed.get(t, row), t, row);
    grown = heapInUse() - before;
  }
  state.counters["heap_bytes_per_record"] = double(grown) / double(state.range(0));
  state.counters["heap_bytes_per_file_byte"] = double(grown) / double(text.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRunTilePerCell)->Arg(5'000)->Unit(benchmark::kMillisecond);

// 25 runs in an application state of the window's size, fitted to the runs' box.
struct RunScene {
  AppState app;
  Canvas canvas{kAreaWidth, kAreaHeight};

  explicit RunScene(int records) {
    createColourResources(app);
    app.view.setSize(kAreaWidth, kAreaHeight);
    for (int r = 0; r < MAX_ROBOT_RUNS; ++r) {
      auto run = std::make_unique<RobotRun>();
      std::istringstream in(runText(records, unsigned(r + 1)));
      readRunFile(in, *run, app.runs.runBounds);
      app.runs.robotRuns[size_t(r)] = std::move(run);
    }
    app.runs.runCount = MAX_ROBOT_RUNS;
    app.runs.longestRun = records;
    app.view.setBound(DIR_NORTH, app.runs.runBounds[1]);
    app.view.setBound(DIR_SOUTH, app.runs.runBounds[3]);
    app.view.setBound(DIR_EAST, app.runs.runBounds[0]);
    app.view.setBound(DIR_WEST, app.runs.runBounds[2]);
  }
};

void BM_ShowFinal25Runs(benchmark::State& state) {
  RunScene scene(static_cast<int>(state.range(0)));
  scene.app.runs.shownFrom = 0;
  scene.app.runs.shownTo = scene.app.runs.longestRun;
  for (auto _ : state) drawRuns(scene.app, scene.canvas);
  state.SetItemsProcessed(state.iterations() * state.range(0) * MAX_ROBOT_RUNS);
}
BENCHMARK(BM_ShowFinal25Runs)->Arg(10'000)->Unit(benchmark::kMillisecond);

// One frame per iteration of a replay with a tail of 50; the heap must not grow over the frames.
void BM_AnimationFrames25Runs(benchmark::State& state) {
  RunScene scene(static_cast<int>(state.range(0)));
  scene.app.runs.runAnimating = true;
  scene.app.runs.tailLength = 50;
  scene.app.runs.shownTo = 0;
  const long long before = heapInUse();
  for (auto _ : state) {
    if (scene.app.runs.shownTo >= scene.app.runs.longestRun) scene.app.runs.shownTo = 0;
    scene.app.runs.shownTo.fetch_add(1);
    drawRunsAnimated(scene.app, scene.canvas);
  }
  state.counters["heap_growth_bytes"] = double(heapInUse() - before);
  scene.app.runs.runAnimating = false;
}
BENCHMARK(BM_AnimationFrames25Runs)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vintrel

BENCHMARK_MAIN();

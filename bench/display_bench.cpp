// Painting speed of the map area: a full paint of a large map fitted to the window, the partial
// repaint after one point edit, and the Willow Garage office map at its natural fit. Each paint
// is set against a baseline measured in the same run: reading every cell of the same range once
// with the grid's get(), the cost of a paint that walks the tiles cell by cell.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/modes/MapMode.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

// The map area of a new 1024 x 768 window.
constexpr int kAreaWidth = 869;
constexpr int kAreaHeight = 727;

// A map of the given size with a pattern of free, occupied and unknown cells.
std::unique_ptr<GridMap> patternMap(int cols, int rows) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  for (int x = 0; x < cols; ++x)
    for (int y = 0; y < rows; ++y) map->set(((x / 7 + y / 5) % 3) * 0.5, x, y);
  map->set(0.0, 0, 0);
  map->set(0.0, cols - 1, rows - 1);
  return map;
}

// An application state showing the map in a map area of the window's size.
struct Scene {
  AppState state;
  Canvas canvas{kAreaWidth, kAreaHeight};

  explicit Scene(std::unique_ptr<GridMap> map) {
    createColourResources(state);
    state.map = std::move(map);
    state.view.setSize(kAreaWidth, kAreaHeight);
    state.view.setMap(state.map.get());
    state.mapLoaded = true;
  }

  // Cells of the map's extent inside the window: what a paint has to visit.
  long long cellsVisited() const {
    const GridMap& map = *state.map;
    const long long cols = std::min(map.extent(DIR_EAST), state.view.getBound(DIR_EAST)) -
                           std::max(map.extent(DIR_WEST), state.view.getBound(DIR_WEST)) + 1;
    const long long rows = std::min(map.extent(DIR_NORTH), state.view.getBound(DIR_NORTH)) -
                           std::max(map.extent(DIR_SOUTH), state.view.getBound(DIR_SOUTH)) + 1;
    return cols * rows;
  }
};

// Reads every cell of the window once with get(), row by row as a cell-by-cell paint would.
double readWindowCellByCell(const Scene& scene) {
  const Viewport& view = scene.state.view;
  const GridMap& map = *scene.state.map;
  double sum = 0.0;
  for (int y = view.getBound(DIR_SOUTH); y <= view.getBound(DIR_NORTH); ++y)
    for (int x = view.getBound(DIR_WEST); x <= view.getBound(DIR_EAST); ++x) sum += map.get(x, y);
  return sum;
}

void reportPerCell(benchmark::State& bench, long long cells) {
  bench.counters["cells"] = static_cast<double>(cells);
  bench.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

Scene& largeScene() {
  static Scene scene(patternMap(4000, 4000));
  return scene;
}

void BM_FullPaintLargeFitted(benchmark::State& bench) {
  Scene& scene = largeScene();
  for (auto _ : bench) {
    paintMapArea(scene.state, scene.canvas);
    benchmark::DoNotOptimize(scene.canvas.data());
  }
  reportPerCell(bench, scene.cellsVisited());
  bench.counters["cells_per_pixel"] = scene.state.view.cellsPerPixel();
}
BENCHMARK(BM_FullPaintLargeFitted)->Unit(benchmark::kMillisecond);

void BM_BaselineGetLargeFitted(benchmark::State& bench) {
  Scene& scene = largeScene();
  for (auto _ : bench) benchmark::DoNotOptimize(readWindowCellByCell(scene));
  reportPerCell(bench, scene.cellsVisited());
}
BENCHMARK(BM_BaselineGetLargeFitted)->Unit(benchmark::kMillisecond);

void BM_PartialRepaintAfterPointEdit(benchmark::State& bench) {
  Scene& scene = largeScene();
  Viewport& view = scene.state.view;
  // A window of scale 8 in the middle of the map.
  view.setBound(DIR_WEST, 2000);
  view.setBound(DIR_EAST, 2000 + kAreaWidth / 8 - 1);
  view.setBound(DIR_SOUTH, 2000);
  view.setBound(DIR_NORTH, 2000 + kAreaHeight / 8 - 1);
  if (view.scale() != 8) bench.SkipWithError("the window is not at scale 8");
  paintMapArea(scene.state, scene.canvas);
  double value = 0.0;
  for (auto _ : bench) {
    // What the point tool does for one press, then the paint that follows.
    value = value == 0.0 ? 1.0 : 0.0;
    view.setAtPixel(404, 300, value);
    Rect cell;
    int x = 0, y = 0;
    view.cellAtPixel(404, 300, x, y);
    view.cellRect(x, y, cell.left, cell.top, cell.right, cell.bottom);
    scene.state.path.dirtyRect = cell;
    scene.state.path.partialRepaint = true;
    scene.canvas.setClip(cell);
    paintMapArea(scene.state, scene.canvas);
    scene.canvas.clearClip();
  }
  bench.SetLabel("scale " + std::to_string(view.scale()));
  scene.state.view.fitToMap();
}
BENCHMARK(BM_PartialRepaintAfterPointEdit)->Unit(benchmark::kMicrosecond);

void BM_FullPaintAtScaleEight(benchmark::State& bench) {
  Scene& scene = largeScene();
  Viewport& view = scene.state.view;
  view.setBound(DIR_WEST, 2000);
  view.setBound(DIR_EAST, 2000 + kAreaWidth / 8 - 1);
  view.setBound(DIR_SOUTH, 2000);
  view.setBound(DIR_NORTH, 2000 + kAreaHeight / 8 - 1);
  for (auto _ : bench) {
    paintMapArea(scene.state, scene.canvas);
    benchmark::DoNotOptimize(scene.canvas.data());
  }
  reportPerCell(bench, scene.cellsVisited());
  view.fitToMap();
}
BENCHMARK(BM_FullPaintAtScaleEight)->Unit(benchmark::kMicrosecond);

std::unique_ptr<Scene> willowScene() {
  const std::string path = std::string(VINTREL_DATA_DIR) + "/ros/willow-2010-02-18-0.10.yaml";
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  std::string error, warning;
  if (!std::filesystem::exists(path) || !readRosMap(path, *map, error, warning)) {
    std::fprintf(stderr, "display_bench: the Willow map is missing or unreadable (%s): %s\n",
                 path.c_str(), error.c_str());
    std::exit(1);
  }
  return std::make_unique<Scene>(std::move(map));
}

Scene& willow() {
  static std::unique_ptr<Scene> scene = willowScene();
  return *scene;
}

void BM_FullPaintWillowFitted(benchmark::State& bench) {
  Scene& scene = willow();
  for (auto _ : bench) {
    paintMapArea(scene.state, scene.canvas);
    benchmark::DoNotOptimize(scene.canvas.data());
  }
  reportPerCell(bench, scene.cellsVisited());
  bench.SetLabel("scale " + std::to_string(scene.state.view.scale()));
}
BENCHMARK(BM_FullPaintWillowFitted)->Unit(benchmark::kMillisecond);

void BM_BaselineGetWillowFitted(benchmark::State& bench) {
  Scene& scene = willow();
  for (auto _ : bench) benchmark::DoNotOptimize(readWindowCellByCell(scene));
  reportPerCell(bench, scene.cellsVisited());
}
BENCHMARK(BM_BaselineGetWillowFitted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vintrel

BENCHMARK_MAIN();

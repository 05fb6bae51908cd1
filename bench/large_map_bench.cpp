// Large maps: a generated building-sized map (9056 x 9728 cells by default; set
// VINTREL_LARGE_MAP=WIDTHxHEIGHT for another size) loaded and saved in every format, painted at
// several zooms and grown for planning. The baselines, measured in the same run, are the physical
// floors of a load: a plain loop that reads the .pgm and writes every cell once into a flat array
// of doubles, and a read of the .pgm into a flat array of bytes (a grey map takes a byte a cell).
//
//   large_map_bench                      the benchmarks
//   large_map_bench --make-maps FOLDER   writes large.pgm, large.png, large.yaml,
//                                        large-scale.yaml and large.gol (one start and goal,
//                                        corner room to corner room) there (for whole-command
//                                        timing with /usr/bin/time -v vintrel-cli ...) and ends
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/modes/MapMode.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/GridMemory.h"
#include "interop/ImageRows.h"
#include "interop/RosMap.h"
#include "planning/GoalPlanner.h"

namespace vintrel {
namespace {

int gWidth = 9056;
int gHeight = 9728;
std::string gFolder;

// The grey level of a pixel of a building-like map: unknown all round, free rooms inside, walls
// every 400 cells with two doors 57 and 60 cells wide, and speckles of noise. The middle doors
// give the rooms cut by the unknown margin a way out; the obstacle speckles lie on a lattice whose
// nearest points are 31 cells apart. So grown by a keep-off of 300 mm (7 cells of 0.05 m) the
// building stays passable (the first map's corner room was closed but for a diagonal gap, and its
// speckles, 14 cells apart, merged into walls).
std::uint8_t pixelAt(int x, int y) {
  const int margin = 200;
  if (x < margin || y < margin || x >= gWidth - margin || y >= gHeight - margin) return 205;
  const int wx = x % 400, wy = y % 400;
  const auto walled = [](int along) { return along > 60 && (along < 200 || along >= 260); };
  if ((wx < 4 && walled(wy)) || (wy < 4 && walled(wx))) return 0;
  if ((std::int64_t{x} * 7877 + std::int64_t{y} * 104711) % 997 == 0) return 0;
  if ((x * 31 + y * 17) % 1999 == 0) return 205;
  return 254;
}

bool writeMaps(const std::string& folder) {
  std::filesystem::create_directories(folder);
  {
    std::ofstream pgm(folder + "/large.pgm", std::ios::binary);
    pgm << "P5\n" << gWidth << ' ' << gHeight << "\n255\n";
    std::vector<std::uint8_t> row(static_cast<std::size_t>(gWidth));
    for (int y = 0; y < gHeight; ++y) {
      for (int x = 0; x < gWidth; ++x) row[static_cast<std::size_t>(x)] = pixelAt(x, y);
      pgm.write(reinterpret_cast<const char*>(row.data()), gWidth);
    }
    if (!pgm) return false;
  }
  {
    std::ofstream png(folder + "/large.png", std::ios::binary);
    std::string error;
    if (!writePngRows(
            png, gWidth, gHeight, 1,
            [](int y, std::uint8_t* row) {
              for (int x = 0; x < gWidth; ++x) row[x] = pixelAt(x, y);
            },
            error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
  }
  const std::string frame =
      "resolution: 0.05\norigin: [-20.0, -10.0, 0.0]\nnegate: 0\n"
      "occupied_thresh: 0.65\nfree_thresh: 0.196\n";
  std::ofstream(folder + "/large.yaml") << "image: large.pgm\n" << frame;
  std::ofstream(folder + "/large-png.yaml") << "image: large.png\n" << frame;
  std::ofstream(folder + "/large-scale.yaml") << "image: large.pgm\nmode: scale\n" << frame;
  return true;
}

std::string path(const std::string& name) { return gFolder + "/" + name; }

double cells() { return static_cast<double>(gWidth) * gHeight; }

// Resident memory of the process now, from /proc/self/statm.
double residentBytes() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void reportPixels(benchmark::State& state) {
  state.counters["Mpixels_per_s"] =
      benchmark::Counter(cells() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["process_peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The floor: read the file and write every cell once, as a double, into a flat array.
void BM_Baseline_ReadPgmIntoFlatDoubles(benchmark::State& state) {
  double levels[256];
  for (int i = 0; i < 256; ++i) levels[i] = (255 - i) / 255.0;
  std::vector<std::uint8_t> chunk(1 << 20);
  const auto count = static_cast<std::size_t>(cells());
  for (auto _ : state) {
    auto flat = std::make_unique_for_overwrite<double[]>(count);
    std::FILE* file = std::fopen(path("large.pgm").c_str(), "rb");
    if (!file) {
      state.SkipWithError("no large.pgm");
      return;
    }
    char header[64];
    // The header as written by writeMaps: three lines.
    for (int line = 0; line < 3; ++line)
      if (!std::fgets(header, sizeof(header), file)) break;
    std::size_t done = 0;
    while (done < count) {
      const std::size_t got = std::fread(chunk.data(), 1, std::min(chunk.size(), count - done), file);
      if (got == 0) break;
      for (std::size_t i = 0; i < got; ++i) flat[done + i] = levels[chunk[i]];
      done += got;
    }
    std::fclose(file);
    benchmark::DoNotOptimize(flat[count / 2]);
    benchmark::ClobberMemory();
  }
  reportPixels(state);
}
BENCHMARK(BM_Baseline_ReadPgmIntoFlatDoubles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a load into a byte a cell: read the file into a flat array of bytes.
void BM_Baseline_ReadPgmIntoFlatBytes(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(cells());
  for (auto _ : state) {
    auto flat = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    std::FILE* file = std::fopen(path("large.pgm").c_str(), "rb");
    if (!file) {
      state.SkipWithError("no large.pgm");
      return;
    }
    char header[64];
    for (int line = 0; line < 3; ++line)
      if (!std::fgets(header, sizeof(header), file)) break;
    const std::size_t got = std::fread(flat.get(), 1, count, file);
    std::fclose(file);
    benchmark::DoNotOptimize(flat[got / 2]);
    benchmark::ClobberMemory();
  }
  reportPixels(state);
}
BENCHMARK(BM_Baseline_ReadPgmIntoFlatBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A map of the application's shape read from the named file; error says why it was not.
std::unique_ptr<GridMap> readMap(const std::string& name, std::string& error) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  std::string warning;
  if (!readRosMap(path(name), *map, error, warning)) return nullptr;
  return map;
}

void loadInto(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    std::string error;
    const std::unique_ptr<GridMap> read = readMap(name, error);
    if (!read) {
      state.SkipWithError(error.c_str());
      return;
    }
    const GridMap& map = *read;
    benchmark::DoNotOptimize(map.get(gWidth / 2, gHeight / 2));
    state.counters["map_MB"] = static_cast<double>(map.heldBytes()) / 1e6;
  }
  reportPixels(state);
}

void BM_RosLoad_Pgm(benchmark::State& state) { loadInto(state, "large.yaml"); }
BENCHMARK(BM_RosLoad_Pgm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RosLoad_Png(benchmark::State& state) { loadInto(state, "large-png.yaml"); }
BENCHMARK(BM_RosLoad_Png)->Unit(benchmark::kMillisecond)->UseRealTime();

const GridMap& loaded(const std::string& name) {
  static std::map<std::string, std::unique_ptr<GridMap>> maps;
  auto& map = maps[name];
  if (!map) {
    std::string error;
    map = readMap(name, error);
    if (!map) {
      std::fprintf(stderr, "cannot read %s: %s\n", name.c_str(), error.c_str());
      map = std::make_unique<GridMap>(100, 1, 0.5);
    }
  }
  return *map;
}

void saveFrom(benchmark::State& state, const std::string& name, const std::string& out) {
  const GridMap& map = loaded(name);
  for (auto _ : state) {
    std::string error;
    if (!writeRosMap(path(out), map, RosWriteMode::Trinary, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  reportPixels(state);
}

void BM_RosSave_Pgm(benchmark::State& state) { saveFrom(state, "large.yaml", "saved.yaml"); }
BENCHMARK(BM_RosSave_Pgm)->Unit(benchmark::kMillisecond)->UseRealTime();

// A scale-mode map with unknown cells is written as a PNG with alpha.
void BM_RosSave_PngWithAlpha(benchmark::State& state) {
  saveFrom(state, "large-scale.yaml", "saved-scale.yaml");
}
BENCHMARK(BM_RosSave_PngWithAlpha)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Compact_Save(benchmark::State& state) {
  const GridMap& map = loaded("large.yaml");
  for (auto _ : state) {
    if (!map.saveCompact(path("large.map"))) {
      state.SkipWithError("cannot write large.map");
      return;
    }
  }
  reportPixels(state);
}
BENCHMARK(BM_Compact_Save)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Compact_Load(benchmark::State& state) {
  for (auto _ : state) {
    GridMap map(100, 1, 0.5);
    if (!map.loadCompact(path("large.map"))) {
      state.SkipWithError("cannot read large.map");
      return;
    }
    benchmark::DoNotOptimize(map.get(gWidth / 2, gHeight / 2));
  }
  reportPixels(state);
}
BENCHMARK(BM_Compact_Load)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The map area of a new 1024 x 768 window.
constexpr int kAreaWidth = 869;
constexpr int kAreaHeight = 727;

// A full repaint of the map area with a window of state.range(0) cells across the map's middle
// (0: the whole map fitted; wider than the map: zoomed out past it, every cell still read).
void BM_Repaint(benchmark::State& bench) {
  static AppState* state = [] {
    auto* made = new AppState;
    createColourResources(*made);
    std::string error;
    made->map = readMap("large.yaml", error);
    if (!made->map) made->map = std::make_unique<GridMap>(100, 1, 0.5);
    made->view.setSize(kAreaWidth, kAreaHeight);
    made->view.setMap(made->map.get());
    made->mapLoaded = true;
    return made;
  }();
  Canvas canvas(kAreaWidth, kAreaHeight);
  Viewport& view = state->view;
  view.fitToMap();
  const int across = static_cast<int>(bench.range(0));
  if (across > 0) {
    const int midX = (view.getBound(DIR_WEST) + view.getBound(DIR_EAST)) / 2;
    const int midY = (view.getBound(DIR_SOUTH) + view.getBound(DIR_NORTH)) / 2;
    const int down = static_cast<int>(static_cast<std::int64_t>(across) * kAreaHeight / kAreaWidth);
    view.setBound(DIR_WEST, midX - across / 2);
    view.setBound(DIR_EAST, midX - across / 2 + across - 1);
    view.setBound(DIR_SOUTH, midY - down / 2);
    view.setBound(DIR_NORTH, midY - down / 2 + down - 1);
  }
  for (auto _ : bench) {
    paintMapArea(*state, canvas);
    benchmark::DoNotOptimize(canvas.data());
  }
  bench.SetLabel(view.subsampled() ? std::to_string(view.cellsPerPixel()) + " cells a pixel"
                                   : std::to_string(view.scale()) + " pixels a cell");
}
BENCHMARK(BM_Repaint)
    ->Arg(0)
    ->Arg(30000)
    ->Arg(4 * kAreaWidth)
    ->Arg(2 * kAreaWidth)
    ->Arg(kAreaWidth)
    ->Arg(kAreaWidth / 8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Obstacle growth for planning with a keep-off of 300 mm on the 0.05 m cells: the planner's copy
// of the map with grown obstacles and its per-cell search state.
void BM_PlannerGrowth_KeepOff300(benchmark::State& state) {
  const GridMap& map = loaded("large.yaml");
  double gridBytesPerCell = 0.0;
  double residentPerCell = 0.0;
  for (auto _ : state) {
    const std::int64_t before = GridMemory::held();
    const double residentBefore = residentBytes();
    GoalPlanner planner(200);
    planner.setKeepOff(300);
    if (!planner.setMap(&map, 50)) {
      state.SkipWithError("the planner did not take the map");
      return;
    }
    gridBytesPerCell = static_cast<double>(GridMemory::held() - before) / cells();
    residentPerCell = (residentBytes() - residentBefore) / cells();
    benchmark::DoNotOptimize(planner.grownMap());
  }
  // The grown copy's tiles, and everything the planner made (grown copy and per-cell search
  // state), per cell of the map; the map itself takes 8 bytes a cell.
  state.counters["planner_grid_bytes_per_cell"] = gridBytesPerCell;
  state.counters["planner_resident_bytes_per_cell"] = residentPerCell;
  reportPixels(state);
}
BENCHMARK(BM_PlannerGrowth_KeepOff300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Obstacle growth alone on a copy of the whole map (the copy is not timed): the animated
// planner's, whose unknown cells grow too, at 300 and 600 mm, and the goal planner's at 300 mm
// (each keep-off with its tenth, as the planners grow it).
void growCopy(benchmark::State& state, int keepOff, double lowest) {
  const GridMap& map = loaded("large.yaml");
  for (auto _ : state) {
    state.PauseTiming();
    auto grown = std::make_unique<GridMap>(50, 1, map.defaultValue());
    grown->copyFrom(map);
    state.ResumeTiming();
    grown->growObstacles(static_cast<double>(keepOff + keepOff / 10), lowest, 1.0,
                         map.frame().cellMillimetres());
    benchmark::DoNotOptimize(grown->get(gWidth / 2, gHeight / 2));
    state.PauseTiming();
    grown.reset();
    state.ResumeTiming();
  }
  reportPixels(state);
}
void BM_Growth_UnknownGrows_KeepOff300(benchmark::State& state) { growCopy(state, 300, 0.5); }
BENCHMARK(BM_Growth_UnknownGrows_KeepOff300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_Growth_UnknownGrows_KeepOff600(benchmark::State& state) { growCopy(state, 600, 0.5); }
BENCHMARK(BM_Growth_UnknownGrows_KeepOff600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_Growth_GoalPlanner_KeepOff300(benchmark::State& state) { growCopy(state, 300, 0.51); }
BENCHMARK(BM_Growth_GoalPlanner_KeepOff300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A free cell of the generated map near pixel (px, py) (column, row from the top): the first
// whose surroundings within 12 pixels are all free, so that it stays free after the keep-off.
bool freeCellNear(int px, int py, int& cellX, int& cellY) {
  for (int r = 0; r < 200; ++r) {
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        bool clear = true;
        for (int y = py + dy - 12; clear && y <= py + dy + 12; ++y)
          for (int x = px + dx - 12; clear && x <= px + dx + 12; ++x) clear = pixelAt(x, y) == 254;
        if (!clear) continue;
        const GridMap& map = loaded("large.yaml");
        cellX = map.extent(DIR_WEST) + px + dx;
        cellY = map.extent(DIR_NORTH) - (py + dy);
        return true;
      }
    }
  }
  return false;
}

// The corner rooms: the first room inside the unknown margin at the picture's north-west corner
// and the last one at its south-east corner.
bool cornerRooms(int& ax, int& ay, int& bx, int& by) {
  return freeCellNear(300, 300, ax, ay) && freeCellNear(gWidth - 300, gHeight - 300, bx, by);
}

// A plan across the whole map, corner room to corner room, on the goal planner with a keep-off of
// 300 mm (its map grown once, outside the timing): the search and the straightening.
void BM_PlanAcross_CornerRooms(benchmark::State& state) {
  const GridMap& map = loaded("large.yaml");
  GoalPlanner planner(200);
  planner.setKeepOff(300);
  const std::int64_t before = GridMemory::held();
  planner.setMap(&map, 100);
  const double grownBytes = static_cast<double>(GridMemory::held() - before);
  int ax = 0, ay = 0, bx = 0, by = 0;
  if (!cornerRooms(ax, ay, bx, by)) {
    state.SkipWithError("no free corner cells");
    return;
  }
  bool planned = false;
  for (auto _ : state) planned = planner.plan(ax * 100, ay * 100, bx * 100, by * 100);
  if (!planned) {
    state.SkipWithError("no path across the map");
    return;
  }
  state.counters["corners"] = planner.getCount();
  state.counters["expanded_Mcells"] = static_cast<double>(planner.expandedCells()) / 1e6;
  state.counters["grown_map_bytes_per_cell"] = grownBytes / cells();
  state.counters["search_state_bytes_per_cell"] = GoalPlanner::kStateBytesPerCell;
  reportPixels(state);
}
BENCHMARK(BM_PlanAcross_CornerRooms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The goal file of that plan, in the map's world millimetres, for `vintrel-cli plan`.
bool writeCornerGoals(const std::string& folder) {
  int ax = 0, ay = 0, bx = 0, by = 0;
  if (!cornerRooms(ax, ay, bx, by)) return false;
  const MapFrame& frame = loaded("large.yaml").frame();
  double wax = 0, way = 0, wbx = 0, wby = 0;
  frame.unitsToWorld(ax * 100.0, ay * 100.0, wax, way);
  frame.unitsToWorld(bx * 100.0, by * 100.0, wbx, wby);
  std::ofstream goals(folder + "/large.gol");
  goals << std::lround(wax) << ' ' << std::lround(way) << ' ' << std::lround(wbx) << ' '
        << std::lround(wby) << ' ';
  return static_cast<bool>(goals);
}

}  // namespace
}  // namespace vintrel

int main(int argc, char** argv) {
  using namespace vintrel;
  if (const char* size = std::getenv("VINTREL_LARGE_MAP")) {
    int width = 0;
    int height = 0;
    if (std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 400 && height > 400) {
      gWidth = width;
      gHeight = height;
    }
  }
  if (argc == 3 && std::strcmp(argv[1], "--make-maps") == 0) {
    gFolder = argv[2];
    return writeMaps(argv[2]) && writeCornerGoals(argv[2]) ? 0 : 1;
  }
  gFolder = (std::filesystem::temp_directory_path() / "vintrel-large-map-bench").string();
  if (!writeMaps(gFolder)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(gFolder);
  return 0;
}

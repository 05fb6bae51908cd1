// How well and how fast maps of one place are aligned: pairs cut from the shared real maps (two
// windows sharing 30 to 100 % of their area, the second turned by any yaw, read at 0.05 or 0.1 m
// cells, 1 % of its cells flipped, a few obstacles added and removed), and pairs of unrelated
// maps. Prints the success rate, the median error, how often a wrong answer was called
// trustworthy (also blank maps and a corridor of identical rooms), and the time per pair of
// each source. Options: --pairs N (default 100), --seed S, --large
// (also a pair of 4000 x 4000 generated buildings), --source K (only the pairs of source K of
// Willow, brc202d and the generated building: the same pairs as in a whole run), --verbose.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/align/AlignPairs.h"
#include "align/MapAligner.h"
#include "grid/GridMap.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

std::unique_ptr<GridMap> readShared(const std::string& relative) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  const std::string path = std::string(VINTREL_DATA_DIR) + "/" + relative;
  std::string error, warning;
  const bool ros = relative.ends_with(".yaml");
  if (!(ros ? readRosMap(path, *map, error, warning) : readMovingAi(path, *map, error))) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error.c_str());
    std::exit(2);
  }
  return map;
}

// A building of rooms and corridors by recursive division, with doors and some furniture, on
// cells of `resolution`: large maps with structure enough to align.
void makeBuilding(int side, double resolution, std::mt19937& random, GridMap& map) {
  map.clear();
  MapFrame frame;
  frame.resolution = resolution;
  map.setFrame(frame);
  std::vector<double> row(static_cast<std::size_t>(side), 0.0);
  for (int y = 0; y < side; ++y) map.setRow(row.data(), side, 0, y);
  const auto wall = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) map.set(1.0, x, y);
  };
  wall(0, 0, side - 1, 1);
  wall(0, side - 2, side - 1, side - 1);
  wall(0, 0, 1, side - 1);
  wall(side - 2, 0, side - 1, side - 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Room { int x0, y0, x1, y1; };
  std::vector<Room> rooms{{2, 2, side - 3, side - 3}};
  const int smallest = 60;
  while (!rooms.empty()) {
    Room r = rooms.back();
    rooms.pop_back();
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (w < 2 * smallest && h < 2 * smallest) {
      // Furniture: a few blocks along the walls.
      const int count = static_cast<int>(unit(random) * 4);
      for (int k = 0; k < count; ++k) {
        const int bw = 4 + static_cast<int>(unit(random) * 12), bh = 4 + static_cast<int>(unit(random) * 12);
        const int bx = r.x0 + 3 + static_cast<int>(unit(random) * std::max(1, w - bw - 6));
        const int by = r.y0 + 3 + static_cast<int>(unit(random) * std::max(1, h - bh - 6));
        wall(bx, by, bx + bw, by + bh);
      }
      continue;
    }
    const bool vertical = w > h;
    const int span = vertical ? w : h;
    const int at = (vertical ? r.x0 : r.y0) + smallest / 2 + static_cast<int>(unit(random) * (span - smallest));
    const int door = 12 + static_cast<int>(unit(random) * 10);
    if (vertical) {
      const int doorAt = r.y0 + static_cast<int>(unit(random) * std::max(1, h - door));
      wall(at, r.y0, at + 1, doorAt);
      wall(at, doorAt + door, at + 1, r.y1);
      rooms.push_back({r.x0, r.y0, at - 1, r.y1});
      rooms.push_back({at + 2, r.y0, r.x1, r.y1});
    } else {
      const int doorAt = r.x0 + static_cast<int>(unit(random) * std::max(1, w - door));
      wall(r.x0, at, doorAt, at + 1);
      wall(doorAt + door, at, r.x1, at + 1);
      rooms.push_back({r.x0, r.y0, r.x1, at - 1});
      rooms.push_back({r.x0, at + 2, r.x1, r.y1});
    }
  }
}

// A corridor with a row of identical rooms along it (doors and a block of furniture in the same
// place in each): structure repeated every room, so a window of it fits many shifts equally.
void makeCorridor(int rooms, GridMap& map) {
  map.clear();
  const int room = 60, width = rooms * room + 2, height = 100;
  const auto paint = [&](double value, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) map.set(value, x, y);
  };
  paint(0.0, 0, 0, width - 1, height - 1);
  paint(1.0, 0, 0, width - 1, 1);
  paint(1.0, 0, height - 2, width - 1, height - 1);
  paint(1.0, 0, 0, 1, height - 1);
  paint(1.0, width - 2, 0, width - 1, height - 1);
  // The corridor runs along y 0..29; the rooms above it, a door of 12 cells each.
  paint(1.0, 0, 30, width - 1, 31);
  for (int k = 0; k < rooms; ++k) {
    const int x0 = k * room;
    paint(0.0, x0 + 20, 30, x0 + 31, 31);
    paint(1.0, x0, 30, x0 + 1, height - 1);
    paint(1.0, x0 + 40, 70, x0 + 50, 80);
  }
}

struct Tally {
  int pairs = 0, successes = 0, wrong = 0, wrongTrusted = 0, rightUntrusted = 0;
  std::vector<double> cellErrors, degreeErrors, seconds;
};

void runPair(const testing::MapPair& pair, Tally& tally, bool verbose) {
  // Processor time of this thread: the machine is shared, and the search runs on one core.
  const std::clock_t start = std::clock();
  const AlignResult result = alignMaps(pair.reference, pair.moving);
  const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  double metres = 0.0, radians = 0.0;
  testing::poseError(pair.moving, result.pose, pair.truth, metres, radians);
  const double cell = std::max(pair.reference.frame().resolution, pair.moving.frame().resolution);
  const bool success = result.found && metres <= 1.5 * cell && radians <= 0.5 * M_PI / 180.0;
  ++tally.pairs;
  tally.seconds.push_back(seconds);
  if (success) {
    ++tally.successes;
    tally.cellErrors.push_back(metres / cell);
    tally.degreeErrors.push_back(radians * 180.0 / M_PI);
    if (!result.trustworthy) ++tally.rightUntrusted;
  } else {
    ++tally.wrong;
    if (result.trustworthy) ++tally.wrongTrusted;
  }
  if (verbose)
    std::printf("  %s err %.3f m %.3f deg  score %.3f second %.3f overlap %.2f %s %.2f s\n",
                success ? "ok   " : "WRONG", metres, radians * 180.0 / M_PI, result.score,
                result.secondScore, result.overlap,
                result.trustworthy ? "trusted" : ("untrusted: " + result.reason).c_str(), seconds);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* what, const Tally& t) {
  std::printf("%s: %d pairs, success %.1f %%, median error %.3f cell %.3f deg, wrong answers %d "
              "(called trustworthy: %d), right answers called untrustworthy: %d, time per pair "
              "median %.3f s max %.3f s\n",
              what, t.pairs, 100.0 * t.successes / std::max(1, t.pairs), median(t.cellErrors),
              median(t.degreeErrors), t.wrong, t.wrongTrusted, t.rightUntrusted, median(t.seconds),
              t.seconds.empty() ? 0.0 : *std::max_element(t.seconds.begin(), t.seconds.end()));
}

}  // namespace
}  // namespace vintrel

int main(int argc, char** argv) {
  using namespace vintrel;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int pairs = 100;
  unsigned seed = 1;
  bool large = false, verbose = false;
  int only = -1;  // the pairs of one source only (the same pairs as in a whole run)
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--pairs") && k + 1 < argc) pairs = std::atoi(argv[++k]);
    else if (!std::strcmp(argv[k], "--seed") && k + 1 < argc) seed = static_cast<unsigned>(std::atoi(argv[++k]));
    else if (!std::strcmp(argv[k], "--large")) large = true;
    else if (!std::strcmp(argv[k], "--verbose")) verbose = true;
    else if (!std::strcmp(argv[k], "--source") && k + 1 < argc) only = std::atoi(argv[++k]);
  }
  std::vector<std::string> names{"ros/willow-2010-02-18-0.10.yaml", "movingai/brc202d.map"};
  std::vector<std::unique_ptr<GridMap>> sources;
  for (const auto& name : names) sources.push_back(readShared(name));
  std::mt19937 random(seed);
  // A generated building of the same size as Willow; the random-obstacle and maze maps of the
  // shared set have no shape at the coarse levels (every coarse cell holds an obstacle).
  names.push_back("generated building 600 x 600");
  sources.push_back(std::make_unique<GridMap>(100, 1, 0.5));
  makeBuilding(600, 0.1, random, *sources.back());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Tally aligned, low, unrelated, blank, repeated;
  std::vector<Tally> bySource(sources.size());
  for (int k = 0; k < pairs; ++k) {
    const std::size_t which = static_cast<std::size_t>(k) % sources.size();
    const double overlap = 0.3 + 0.7 * unit(random);
    const double yaw = (unit(random) * 2.0 - 1.0) * M_PI;
    const int resolutions = static_cast<int>(unit(random) * 3);
    const double refRes = resolutions == 2 ? 0.05 : 0.1;
    const double movRes = resolutions == 1 ? 0.05 : 0.1;
    testing::MapPair pair = testing::makePair(*sources[which], 0.55, overlap, yaw, refRes, movRes, random);
    testing::spoil(pair.moving, 0.01, 3, 2, movRes == 0.05 ? 10 : 5, random);
    if (only >= 0 && static_cast<std::size_t>(only) != which) continue;
    if (verbose) std::printf("%s overlap %.2f yaw %.1f res %.2f/%.2f\n", names[which].c_str(), overlap, yaw * 180 / M_PI, refRes, movRes);
    runPair(pair, overlap >= 0.4 ? aligned : low, verbose);
    const Tally& last = overlap >= 0.4 ? aligned : low;
    bySource[which].seconds.push_back(last.seconds.back());
  }
  // Unrelated maps: windows of two different sources.
  for (int k = 0; k < pairs / 5; ++k) {
    const std::size_t a = static_cast<std::size_t>(k) % sources.size(), b = (a + 1) % sources.size();
    testing::MapPair one = testing::makePair(*sources[a], 0.55, 1.0, 0.0, 0.1, 0.1, random);
    testing::MapPair two = testing::makePair(*sources[b], 0.55, 1.0, unit(random) * 6.28, 0.1, 0.1, random);
    const std::clock_t start = std::clock();
    const AlignResult result = alignMaps(one.reference, two.moving);
    unrelated.seconds.push_back(double(std::clock() - start) / CLOCKS_PER_SEC);
    ++unrelated.pairs;
    ++unrelated.wrong;
    if (result.trustworthy) ++unrelated.wrongTrusted;
    if (verbose) std::printf("unrelated: score %.3f second %.3f overlap %.2f %s\n", result.score, result.secondScore, result.overlap, result.reason.c_str());
  }
  // Blank maps (free cells, 1 % of them flipped) against each source: nothing to align to.
  for (int k = 0; k < pairs / 10; ++k) {
    const std::size_t which = static_cast<std::size_t>(k) % sources.size();
    GridMap empty;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) empty.set(0.0, x, y);
    testing::spoil(empty, 0.01, 0, 0, 1, random);
    const std::clock_t start = std::clock();
    const AlignResult result = alignMaps(*sources[which], empty);
    blank.seconds.push_back(double(std::clock() - start) / CLOCKS_PER_SEC);
    ++blank.pairs;
    ++blank.wrong;
    if (result.trustworthy) ++blank.wrongTrusted;
    if (verbose) std::printf("blank: score %.3f second %.3f overlap %.2f %s\n", result.score, result.secondScore, result.overlap, result.reason.c_str());
  }
  // Windows of a corridor of identical rooms: a confident pose is wrong unless it is the true one.
  GridMap corridor;
  makeCorridor(12, corridor);
  for (int k = 0; k < pairs / 5; ++k) {
    testing::MapPair pair = testing::makePair(corridor, 0.5, 0.6 + 0.4 * unit(random),
                                              (unit(random) * 2.0 - 1.0) * M_PI, 0.1, 0.1, random);
    testing::spoil(pair.moving, 0.01, 2, 1, 5, random);
    runPair(pair, repeated, verbose);
  }
  report("overlap >= 40 %", aligned);
  report("overlap 30-40 %", low);
  report("unrelated maps", unrelated);
  report("blank maps", blank);
  report("corridor of identical rooms", repeated);
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const std::vector<double>& t = bySource[k].seconds;
    std::printf("time per pair, %s: median %.3f s max %.3f s (%zu pairs)\n", names[k].c_str(),
                median(t), t.empty() ? 0.0 : *std::max_element(t.begin(), t.end()), t.size());
  }
  const int wrongs = aligned.wrong + low.wrong + unrelated.wrong + blank.wrong + repeated.wrong;
  const int trusted = aligned.wrongTrusted + low.wrongTrusted + unrelated.wrongTrusted +
                      blank.wrongTrusted + repeated.wrongTrusted;
  std::printf("wrong answers flagged untrustworthy: %d of %d (%.1f %%)\n", wrongs - trusted, wrongs,
              100.0 * (wrongs - trusted) / std::max(1, wrongs));
  if (large) {
    GridMap building;
    makeBuilding(4000, 0.05, random, building);
    Tally big;
    for (int k = 0; k < 3; ++k) {
      testing::MapPair pair = testing::makePair(building, 0.9, 0.8, unit(random) * 6.28, 0.05, 0.05, random);
      // Whole 4000 x 4000 maps: the windows are most of the building, padded to the full size.
      testing::spoil(pair.moving, 0.01, 3, 2, 10, random);
      std::printf("large pair: %d x %d against %d x %d cells\n",
                  mapBox(pair.moving).east - mapBox(pair.moving).west + 1,
                  mapBox(pair.moving).north - mapBox(pair.moving).south + 1,
                  mapBox(pair.reference).east - mapBox(pair.reference).west + 1,
                  mapBox(pair.reference).north - mapBox(pair.reference).south + 1);
      runPair(pair, big, true);
    }
    report("4000 x 4000 buildings", big);
  }
  return 0;
}

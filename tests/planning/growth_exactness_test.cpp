#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PlanningMaps.h"
#include "ReferenceGrowth.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel {
namespace {

using testing::referenceGrowObstacles;

// Cell for cell, bounds, extent and tiles made: the grown map and the oracle's are the same map.
void expectSameMaps(const GridMap& grown, const GridMap& oracle, const std::string& what) {
  for (int dir : {DIR_WEST, DIR_EAST, DIR_SOUTH, DIR_NORTH}) {
    ASSERT_EQ(grown.bound(dir), oracle.bound(dir)) << what << " bound " << dir;
    ASSERT_EQ(grown.extent(dir), oracle.extent(dir)) << what << " extent " << dir;
  }
  ASSERT_EQ(grown.tilesMade(), oracle.tilesMade()) << what;
  const int west = oracle.bound(DIR_WEST), east = oracle.bound(DIR_EAST);
  std::vector<double> a(static_cast<std::size_t>(east - west + 1)), b(a.size());
  for (int y = oracle.bound(DIR_SOUTH); y <= oracle.bound(DIR_NORTH); ++y) {
    grown.getRow(a.data(), int(a.size()), west, y);
    oracle.getRow(b.data(), int(b.size()), west, y);
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i], b[i]) << what << " cell " << west + int(i) << "," << y;
  }
}

struct RandomMap {
  int tileSize;
  double defaultValue;
  int west, south, width, height;
  double density;  // share of cells written
  bool manyValues;  // obstacle values from a continuum (more than a byte of ranks)
};

std::unique_ptr<GridMap> makeRandomMap(const RandomMap& shape, unsigned seed) {
  std::mt19937 random(seed);
  static const double kValues[] = {0.0, 0.0, 0.0, 0.1, 0.3, 0.49, 0.5, 0.5, 0.51, 0.6, 0.8, 1.0, 1.0};
  auto map = std::make_unique<GridMap>(shape.tileSize, 1, shape.defaultValue);
  std::bernoulli_distribution written(shape.density);
  std::uniform_int_distribution<int> pick(0, int(std::size(kValues)) - 1);
  std::uniform_real_distribution<double> anyValue(0.0, 1.0);
  for (int x = shape.west; x < shape.west + shape.width; ++x)
    for (int y = shape.south; y < shape.south + shape.height; ++y)
      if (written(random)) map->set(shape.manyValues ? anyValue(random) : kValues[pick(random)], x, y);
  return map;
}

// Random maps (both defaults, tiles of several sizes, both sides of the origin, sparse and dense,
// few and many distinct obstacle values), keep-offs and obstacle ranges: the row-run growth gives
// the oracle's map every time, obstacles at the bounds' edges growing the bounds included.
TEST(GrowthExactness, RandomMapsKeepOffsAndRangesMatchTheOracle) {
  const RandomMap shapes[] = {
      {100, 0.5, 0, 0, 40, 30, 0.9, false},     {50, 0.5, -37, -12, 61, 45, 0.6, false},
      {7, 0.0, -5, 3, 33, 29, 0.3, false},      {100, 0.0, 90, -110, 25, 40, 0.8, false},
      {16, 0.5, -20, -20, 41, 41, 0.05, false}, {50, 0.5, 0, 0, 70, 60, 0.7, true},
      {10, 0.0, -3, -3, 1, 1, 1.0, false},      {25, 0.5, 10, 10, 3, 80, 0.9, false},
  };
  struct Range {
    double lowest, highest;
  };
  const Range ranges[] = {{0.5, 1.0}, {0.51, 1.0}, {0.3, 0.8}, {0.0, 1.0}};
  const double cellLengths[] = {100.0, 50.0, 25.4, 1.0};
  std::mt19937 random(31);
  std::uniform_int_distribution<int> keepOffMm(1, 700);
  int cases = 0;
  for (const RandomMap& shape : shapes) {
    for (const Range& range : ranges) {
      for (const double cellLength : cellLengths) {
        // Two maps made alike (a copy would have tighter bounds than a map grown as it was written).
        const unsigned seed = random();
        auto map = makeRandomMap(shape, seed);
        auto oracle = makeRandomMap(shape, seed);
        const double distance =
            cellLength == 1.0 ? double(keepOffMm(random) % 9 + 1) : double(keepOffMm(random));
        const bool expected = referenceGrowObstacles(*oracle, distance, range.lowest, range.highest, cellLength);
        ASSERT_EQ(map->growObstacles(distance, range.lowest, range.highest, cellLength), expected);
        expectSameMaps(*map, *oracle,
                       "map " + std::to_string(cases) + " distance " + std::to_string(distance) +
                           " cell " + std::to_string(cellLength) + " lowest " + std::to_string(range.lowest));
        ++cases;
      }
    }
  }
}

// The planners' own growths on a real map crop: the keep-offs of the window (with their tenth) at
// 100 mm cells, unknown cells as obstacles and not.
TEST(GrowthExactness, RealMapKeepOffsMatchTheOracle) {
  auto real = testing::loadRealMap("movingai/maze512-1-0.map");
  if (!real) GTEST_SKIP() << "real maps not present";
  for (const int keepOff : {100, 300, 600}) {
    for (const double lowest : {0.5, 0.51}) {
      GridMap grown(50, 1, real->defaultValue());
      grown.copyFrom(*real);
      GridMap oracle(50, 1, real->defaultValue());
      oracle.copyFrom(*real);
      const double distance = keepOff + keepOff / 10;
      ASSERT_TRUE(grown.growObstacles(distance, lowest, 1.0, 100.0));
      ASSERT_TRUE(referenceGrowObstacles(oracle, distance, lowest, 1.0, 100.0));
      expectSameMaps(grown, oracle, "keep-off " + std::to_string(keepOff));
    }
  }
}

}  // namespace
}  // namespace vintrel

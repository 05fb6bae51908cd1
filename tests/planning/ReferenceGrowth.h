/*
 * Grows the values in [lowest, highest] so that each cell within the distance of one is raised to
 * at least its value. Reads come from an untouched copy, so grown values never spread again.
 * Returns false and changes nothing when the distance is non-positive, NaN or infinite, or when
 * the cell length is non-positive. It also returns false when the cell count reaches the grid's
 * limit, or when the unknown value is in range and canWalk refuses the map's bound box.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel::testing {

// Obstacle growth as it was written first, kept as the oracle of the row-run growth: every
// obstacle of a copy writes its whole neighbourhood cell by cell through the grid's lookups.
inline bool referenceGrowObstacles(GridMap& map, double distance, double lowest, double highest,
                                   double cellLength) {
  // The negated comparisons make NaN fail as well.
  if (!(distance > 0.0) || !(cellLength > 0.0) || !std::isfinite(distance)) return false;
  const double cells = std::floor(distance / cellLength);
  if (!(cells < GridMap::kLongestGrowthCells)) return false;
  const double unknown = map.defaultValue();
  if (lowest <= unknown && unknown <= highest &&
      !map.canWalk(CellBox{map.bound(DIR_WEST), map.bound(DIR_EAST), map.bound(DIR_SOUTH),
                           map.bound(DIR_NORTH)}))
    return false;
  GridMap original(map.tileSize(), 1, map.defaultValue());
  original.copyFrom(map);
  // For example, distance 220 with 100-unit cells gives cells 2 and reach 3.
  const int reach = static_cast<int>(cells) + 1;
  std::vector<std::pair<int, int>> offsets;
  for (int dx = -reach; dx <= reach; ++dx) {
    for (int dy = -reach; dy <= reach; ++dy) {
      // Gaps are edge-to-edge distances. At 220, offset (3, 1) has gap 200 and is kept, while (3,
      // 3) has gap 283 and is dropped.
      const double gapX = dx == 0 ? 0.0 : (std::abs(dx) - 1) * cellLength;
      const double gapY = dy == 0 ? 0.0 : (std::abs(dy) - 1) * cellLength;
      if (std::sqrt(gapX * gapX + gapY * gapY) <= distance) offsets.emplace_back(dx, dy);
    }
  }
  const auto fits = [](std::int64_t v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  };
  const auto spread = [&](int x, int y, double a) {
    if (!(lowest <= a && a <= highest)) return;
    for (const auto& [dx, dy] : offsets) {
      const std::int64_t k = std::int64_t{x} + dx;
      const std::int64_t l = std::int64_t{y} + dy;
      // Skips neighbours whose coordinates would overflow int.
      if (!fits(k) || !fits(l)) continue;
      if (map.get(static_cast<int>(k), static_cast<int>(l)) < a)
        map.set(a, static_cast<int>(k), static_cast<int>(l));
    }
  };
  // Unknown cells spread too, so every cell in the bounds is visited, not only the stored tiles.
  if (lowest <= unknown && unknown <= highest) {
    const int west = original.bound(DIR_WEST), east = original.bound(DIR_EAST);
    const int south = original.bound(DIR_SOUTH), north = original.bound(DIR_NORTH);
    for (int x = west; x <= east; ++x)
      for (int y = north; y >= south; --y) spread(x, y, original.get(x, y));
    return true;
  }
  const int size = original.tileSize();
  original.forEachTile([&](const GridTile<double>& tile) {
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < size; ++j) spread(tile.originX() + i, tile.originY() + j, tile.get(i, j, 0));
  });
  return true;
}

}  // namespace vintrel::testing

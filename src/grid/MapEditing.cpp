/*
 * Flood-fills from a seed cell with an explicit stack rather than recursion, reading the region
 * from one map and writing into another, which may be the same map.
 */
#include "grid/MapEditing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace vintrel {

FillRect floodFill(GridMap& map, int x, int y, double value, double tolerance) {
  return floodFillOver(map, map, x, y, value, tolerance);
}

FillRect floodFillOver(const GridMap& map, GridMap& target, int x, int y, double value, double tolerance) {
  // Nothing is written, and the rect holds only the seed, when the extent is too large to walk.
  if (!map.canWalkExtent()) return FillRect{x, y, x, y};
  const double seed = map.get(x, y);
  const double low = seed - tolerance;
  const double high = seed + tolerance;
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  // Marks cells already queued so each neighbour is pushed at most once; its default 0.0 means not
  // yet queued.
  GridMap marks(50, 1, 0.0);

  FillRect rect{x, y, x, y};
  std::vector<std::pair<int, int>> stack{{x, y}};
  static constexpr int kOffsets[8][2] = {{-1, 1}, {0, 1},   {1, 1},  {-1, 0},
                                         {1, 0},  {-1, -1}, {0, -1}, {1, -1}};
  while (!stack.empty()) {
    const auto [cx, cy] = stack.back();
    stack.pop_back();
    target.set(value, cx, cy);
    rect.minX = std::min(rect.minX, cx);
    rect.maxX = std::max(rect.maxX, cx);
    rect.minY = std::min(rect.minY, cy);
    rect.maxY = std::max(rect.maxY, cy);
    for (const auto& offset : kOffsets) {
      const std::int64_t nx64 = std::int64_t{cx} + offset[0];
      // 64-bit sums keep the neighbours of cells at the int limits from overflowing before the
      // extent test.
      const std::int64_t ny64 = std::int64_t{cy} + offset[1];
      if (nx64 < west || nx64 > east || ny64 < south || ny64 > north) continue;
      const int nx = static_cast<int>(nx64);
      const int ny = static_cast<int>(ny64);
      if (marks.get(nx, ny) != 0.0) continue;
      const double v = map.get(nx, ny);
      // The band is inclusive: seed 0.5 and tolerance 0.1 accept about 0.4 to 0.6, and a NaN value
      // fails both comparisons and is not filled.
      if (!(low <= v && v <= high)) continue;
      marks.set(1.0, nx, ny);
      stack.emplace_back(nx, ny);
    }
  }
  return rect;
}

}  // namespace vintrel

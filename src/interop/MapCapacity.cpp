#include "interop/MapCapacity.h"

#include <algorithm>
#include <limits>

namespace vintrel {

namespace {

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

}  // namespace

bool clearedMapCanHold(const GridMap& map, std::int64_t west, std::int64_t south,
                       std::int64_t width, std::int64_t height) {
  const std::int64_t lowest = std::numeric_limits<int>::min();
  const std::int64_t highest = std::numeric_limits<int>::max();
  if (width < 1 || height < 1 || west < lowest || south < lowest ||
      west + width - 1 > highest || south + height - 1 > highest)
    return false;
  const std::int64_t tile = map.tileSize();
  const std::int64_t budget = map.cellBudget();
  const std::int64_t cols = floorDivide(std::max(west + width - 1, tile - 1), tile) -
                            floorDivide(std::min<std::int64_t>(west, 0), tile) + 1;
  const std::int64_t rows = floorDivide(std::max(south + height - 1, tile - 1), tile) -
                            floorDivide(std::min<std::int64_t>(south, 0), tile) + 1;
  if (cols > budget || rows > budget || cols * rows > budget) return false;
  return map.mayHoldTiles(cols, rows);
}

}  // namespace vintrel

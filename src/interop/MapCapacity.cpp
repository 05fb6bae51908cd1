/*
 * Checks whether a box of cells fits a map before a reader clears or fills it. clearedMapCanHold
 * checks that the box lies inside the int coordinate range, counts the whole tiles a cleared map
 * would span, and tests that count against the cell budget and mayHoldTiles. memoryCanHold
 * multiplies the box's own tile count by an estimated per-tile size, compares it with what
 * GridMemory leaves free, and explains a refusal in megabytes. Both count tiles with floorDivide,
 * so a negative coordinate lands on the tile below zero.
 */
#include "interop/MapCapacity.h"

#include <algorithm>
#include <limits>

#include "grid/GridMemory.h"

namespace vintrel {

namespace {

// For a positive b, rounds toward negative infinity instead of truncating: floorDivide(-1, 64) is
// -1, while -1 / 64 is 0.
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
  // The span is stretched to take in tile 0, since a cleared map grows from its root tile. With
  // tile 64, west -10 and width 20, the last cell is 9, max(9, 63) gives tile 0, min(-10, 0) gives
  // tile -1, so cols = 0 - (-1) + 1 = 2.
  const std::int64_t cols = floorDivide(std::max(west + width - 1, tile - 1), tile) -
                            floorDivide(std::min<std::int64_t>(west, 0), tile) + 1;
  const std::int64_t rows = floorDivide(std::max(south + height - 1, tile - 1), tile) -
                            floorDivide(std::min<std::int64_t>(south, 0), tile) + 1;
  if (cols > budget || rows > budget || cols * rows > budget) return false;
  return map.mayHoldTiles(cols, rows);
}

bool memoryCanHold(const GridMap& map, std::int64_t west, std::int64_t south, std::int64_t width,
                   std::int64_t height, std::string& error) {
  const std::int64_t tile = map.tileSize();
  // Unlike clearedMapCanHold, only the box's own tiles count here, not the span back to tile 0.
  const std::int64_t cols = floorDivide(west + width - 1, tile) - floorDivide(west, tile) + 1;
  const std::int64_t rows = floorDivide(south + height - 1, tile) - floorDivide(south, tile) + 1;
  // The tiles' cells and a little for their objects and table entries.
  const std::int64_t perTile = tile * tile * static_cast<std::int64_t>(sizeof(double)) + 128;
  const std::int64_t free = GridMemory::limit() - GridMemory::held();
  // Dividing free by perTile avoids multiplying the tile count by perTile. A negative free always
  // refuses, and a box with no tiles needs nothing.
  if (cols <= 0 || rows <= 0 || (cols <= free / perTile && cols * rows <= free / perTile)) return true;
  const auto megabytes = [](double bytes) { return std::to_string(static_cast<long long>(bytes / 1048576.0)); };
  // The message is computed in doubles, so a huge request still prints. When more is held than the
  // limit allows, free shows as 0 MB.
  error = "the map needs " + megabytes(static_cast<double>(cols) * static_cast<double>(rows) * perTile) +
          " MB of memory, more than the " + megabytes(static_cast<double>(free < 0 ? 0 : free)) +
          " MB free for maps";
  return false;
}

}  // namespace vintrel

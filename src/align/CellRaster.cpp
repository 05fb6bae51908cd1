/*
 * Reads a map's cell values into a dense grid of classes, which may be coarsened. read
 * floor-divides the box by the factor to get the coarse origin and size, then walks the box one
 * map row at a time through getRow. Each coarse cell keeps the strongest class seen, where
 * Occupied beats Free and Free beats Unknown. When minOccupied is above 1, occupied cells count as
 * free until that many have been seen in one coarse cell.
 */
#include "align/CellRaster.h"

#include <algorithm>

namespace vintrel {

namespace {

// Floor division for negative cell indices.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // Plain division truncates toward zero, so this steps down once: -7 / 4 gives q = -1 with
  // remainder -3, which becomes -2.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// This relies on the enum order Unknown < Free < Occupied.
CellClass stronger(CellClass a, CellClass b) { return a > b ? a : b; }

}  // namespace

CellClass classOfValue(double value) {
  // 0.65 counts as occupied and 0.35 as free; 0.5, a map's unwritten value, stays unknown.
  if (value >= 0.65) return CellClass::Occupied;
  if (value <= 0.35) return CellClass::Free;
  return CellClass::Unknown;
}

CellBox mapBox(const GridMap& map) {
  if (map.isEmpty()) return CellBox{0, -1, 0, -1};
  return CellBox{map.extent(DIR_WEST), map.extent(DIR_EAST), map.extent(DIR_SOUTH),
                 map.extent(DIR_NORTH)};
}

bool CellRaster::read(const GridMap& map, const CellBox& box, int factor, std::int64_t maxCells,
                      int minOccupied) {
  *this = CellRaster();
  if (factor < 1 || box.east < box.west || box.north < box.south) return false;
  const std::int64_t x0 = floorDiv(box.west, factor);
  const std::int64_t y0 = floorDiv(box.south, factor);
  // With west -5, east 6 and factor 4, x0 = -2 and w = 1 - (-2) + 1 = 4, so the raster covers map
  // cells -8..7.
  const std::int64_t w = floorDiv(box.east, factor) - x0 + 1;
  const std::int64_t h = floorDiv(box.north, factor) - y0 + 1;
  // Dividing maxCells by w checks w * h against the limit without forming the product, which could
  // overflow.
  if (w <= 0 || h <= 0 || w > maxCells || h > maxCells / w) return false;
  x0_ = static_cast<int>(x0);
  y0_ = static_cast<int>(y0);
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  factor_ = factor;
  // Every cell starts Unknown, so a coarse cell that covers no known map cell stays unknown.
  cells_.assign(static_cast<std::size_t>(w * h), CellClass::Unknown);
  const std::int64_t rowLength = std::int64_t{box.east} - box.west + 1;
  std::vector<double> row(static_cast<std::size_t>(rowLength));
  // Occupied cells counted per coarse cell of the current coarse row.
  std::vector<int> occupied(minOccupied > 1 ? static_cast<std::size_t>(w) : 0);
  for (std::int64_t y = box.south; y <= box.north; ++y) {
    map.getRow(row.data(), static_cast<int>(rowLength), box.west, static_cast<int>(y));
    const std::int64_t coarseRow = floorDiv(y, factor) - y0;
    CellClass* out = cells_.data() + static_cast<std::size_t>(coarseRow) * width_;
    std::int64_t x = box.west;
    for (std::int64_t k = 0; k < rowLength; ++k, ++x) {
      CellClass kind = classOfValue(row[static_cast<std::size_t>(k)]);
      if (kind == CellClass::Unknown) continue;
      const std::int64_t i = factor == 1 ? x - x0 : floorDiv(x, factor) - x0;
      // The count runs over every map row of the current coarse row. With minOccupied 3, the first
      // two occupied cells of a coarse cell count as free, which still marks it known, and the
      // third makes it occupied.
      if (kind == CellClass::Occupied && minOccupied > 1 &&
          ++occupied[static_cast<std::size_t>(i)] < minOccupied)
        kind = CellClass::Free;
      out[i] = stronger(out[i], kind);
    }
    // With factor 4, y = 3 ends coarse row 0 because floorDiv(4, 4) = 1; resetting here lets each
    // coarse row count its own cells.
    const bool lastOfCoarseRow = y == box.north || floorDiv(y + 1, factor) - y0 != coarseRow;
    if (lastOfCoarseRow && minOccupied > 1) std::fill(occupied.begin(), occupied.end(), 0);
  }
  return true;
}

std::int64_t CellRaster::count(CellClass kind) const {
  return std::count(cells_.begin(), cells_.end(), kind);
}

}  // namespace vintrel

#pragma once

#include <cstdint>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// What a cell says about its place, the alignment's and the differences' reading of a value.
enum class CellClass : std::uint8_t { Unknown = 0, Free = 1, Occupied = 2 };

// The class of a cell value: occupied from 0.65, free up to 0.35, unknown between (0.5 is a map's
// unwritten cell).
CellClass classOfValue(double value);

// A map's cells read as classes into a dense rectangle, possibly coarsened by a whole factor: a
// coarse cell is occupied when at least minOccupied of the cells it covers are (1: walls one cell
// thick survive; more: lone noisy cells do not), else free when any cell it covers is known, else
// unknown. Cell (i, j) of the raster covers the map's cells [(x0 + i) * factor,
// (x0 + i + 1) * factor) along x, the same along y.
class CellRaster {
 public:
  CellRaster() = default;

  // Reads the map's cells of the box (inclusive, in the map's cells) at the factor. False, with the
  // raster empty, when the factor is below 1 or the coarse box holds more than maxCells cells.
  bool read(const GridMap& map, const CellBox& box, int factor, std::int64_t maxCells,
            int minOccupied = 1);

  int x0() const { return x0_; }
  int y0() const { return y0_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int factor() const { return factor_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  CellClass at(int i, int j) const {
    return cells_[static_cast<std::size_t>(j) * width_ + i];
  }
  // Unknown outside the raster; i, j in raster cells.
  CellClass atOrUnknown(int i, int j) const {
    if (i < 0 || j < 0 || i >= width_ || j >= height_) return CellClass::Unknown;
    return at(i, j);
  }
  // An occupied cell beside a free one: the outline of an obstacle, where its shape shows (the
  // inside of a solid block says nothing about where the block is).
  bool isOutline(int i, int j) const {
    return at(i, j) == CellClass::Occupied &&
           (atOrUnknown(i - 1, j) == CellClass::Free || atOrUnknown(i + 1, j) == CellClass::Free ||
            atOrUnknown(i, j - 1) == CellClass::Free || atOrUnknown(i, j + 1) == CellClass::Free);
  }
  const std::vector<CellClass>& cells() const { return cells_; }
  std::int64_t count(CellClass kind) const;

 private:
  int x0_ = 0;
  int y0_ = 0;
  int width_ = 0;
  int height_ = 0;
  int factor_ = 1;
  std::vector<CellClass> cells_;
};

// The box of cells a map's files would write: its extent; an empty box (east < west) for an empty
// map.
CellBox mapBox(const GridMap& map);

}  // namespace vintrel

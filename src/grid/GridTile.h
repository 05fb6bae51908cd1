#pragma once

#include <memory>
#include <cstddef>

namespace vintrel {

// A dense square block of a grid: every cell of every layer is stored, columns contiguous in y.
// The cells live in memory the grid owns (its tile arena) and outlive the tile object.
template <typename Cell>
class GridTile {
 public:
  static constexpr bool kDense = true;

  // Cells needed by a tile of that shape: the storage the grid hands to the constructor.
  static std::size_t cellCount(int size, int layers) {
    return static_cast<std::size_t>(layers) * static_cast<std::size_t>(size) *
           static_cast<std::size_t>(size);
  }

  // Fills the storage (cellCount(size, layers) cells) with the default value.
  GridTile(int originX, int originY, int size, int layers, Cell defaultValue, Cell* storage)
      : originX_(originX), originY_(originY), size_(size), layers_(layers), cells_(storage) {
    std::uninitialized_fill_n(cells_, cellCount(size, layers), defaultValue);
  }
  GridTile(const GridTile&) = delete;
  GridTile& operator=(const GridTile&) = delete;

  int originX() const { return originX_; }
  int originY() const { return originY_; }

  // Reads the cell at offset (i, j) inside the tile; no check, as callers located the tile.
  Cell get(int i, int j, int layer) const { return cells_[index(i, j, layer)]; }

  // Writes the cell at offset (i, j); false when the offset or the layer lies outside the tile.
  bool set(Cell value, int i, int j, int layer) {
    if (i < 0 || j < 0 || i >= size_ || j >= size_ || layer < 0 || layer >= layers_) return false;
    cells_[index(i, j, layer)] = value;
    return true;
  }

  // Writes a cell the grid has located in this tile (no checks).
  void store(Cell value, int i, int j, int layer) { cells_[index(i, j, layer)] = value; }

  // The cells (i, 0) .. (i, size - 1) of one layer, contiguous.
  const Cell* column(int i, int layer) const { return &cells_[index(i, 0, layer)]; }
  // The step from one column's cells to the next column's, in the same layer.
  std::ptrdiff_t columnStride() const { return size_; }

 private:
  std::size_t index(int i, int j, int layer) const {
    return (static_cast<std::size_t>(layer) * size_ + static_cast<std::size_t>(i)) * size_ +
           static_cast<std::size_t>(j);
  }

  int originX_;
  int originY_;
  int size_;
  int layers_;
  Cell* cells_;
};

}  // namespace vintrel

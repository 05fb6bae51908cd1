#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vintrel {

// A dense square block of a grid: every cell of every layer is stored, columns contiguous in y.
// A tile is wide (a Cell per cell) or narrow (a byte per cell, the index of the cell's value in
// its grid's table of values): maps hold few distinct values, and a byte a cell lets a campus map
// open on a laptop. The grid widens a narrow tile the first time a value it cannot index is
// written there. The cells live in memory the grid owns (its tile arena) and outlive the tile.
template <typename Cell>
class GridTile {
 public:
  static constexpr bool kDense = true;

  // Cells needed by a tile of that shape: the storage the grid hands to the constructor.
  static std::size_t cellCount(int size, int layers) {
    return static_cast<std::size_t>(layers) * static_cast<std::size_t>(size) *
           static_cast<std::size_t>(size);
  }

  // A wide tile: fills the storage (cellCount(size, layers) cells) with the default value.
  GridTile(int originX, int originY, int size, int layers, Cell defaultValue, Cell* storage)
      : originX_(originX), originY_(originY), size_(size), layers_(layers), cells_(storage) {
    std::uninitialized_fill_n(cells_, cellCount(size, layers), defaultValue);
  }
  // A narrow tile: fills the codes (cellCount(size, layers) bytes) with the default's code; a
  // cell's value is table[code], the table outliving the tile.
  GridTile(int originX, int originY, int size, int layers, std::uint8_t defaultCode,
           std::uint8_t* codes, const Cell* table)
      : originX_(originX), originY_(originY), size_(size), layers_(layers), codes_(codes),
        table_(table) {
    std::uninitialized_fill_n(codes_, cellCount(size, layers), defaultCode);
  }
  GridTile(const GridTile&) = delete;
  GridTile& operator=(const GridTile&) = delete;

  int originX() const { return originX_; }
  int originY() const { return originY_; }
  bool narrow() const { return cells_ == nullptr; }

  // Reads the cell at offset (i, j) inside the tile; no check, as callers located the tile.
  Cell get(int i, int j, int layer) const {
    const std::size_t k = index(i, j, layer);
    return cells_ ? cells_[k] : table_[codes_[k]];
  }

  // Writes the cell at offset (i, j) of a wide tile; false when the offset or the layer lies
  // outside the tile, or the tile is narrow (its grid writes codes).
  bool set(Cell value, int i, int j, int layer) {
    if (i < 0 || j < 0 || i >= size_ || j >= size_ || layer < 0 || layer >= layers_ || narrow())
      return false;
    cells_[index(i, j, layer)] = value;
    return true;
  }

  // Writes a cell the grid has located in this tile (no checks): a value in a wide tile, a code
  // of the table in a narrow one.
  void store(Cell value, int i, int j, int layer) { cells_[index(i, j, layer)] = value; }
  void storeCode(std::uint8_t code, int i, int j, int layer) { codes_[index(i, j, layer)] = code; }

  // Reads count cells eastwards from (i, j) into out, deciding the tile's kind once.
  void getRow(Cell* out, int i, int count, int j, int layer) const {
    const std::size_t k = index(i, j, layer);
    const auto step = static_cast<std::size_t>(size_);
    if (cells_) {
      for (int n = 0; n < count; ++n) out[n] = cells_[k + n * step];
    } else {
      for (int n = 0; n < count; ++n) out[n] = table_[codes_[k + n * step]];
    }
  }

  // The values of one layer, column after column (columnStride() apart), into out: what a narrow
  // tile hands to readers that want runs of cells in memory.
  void decodeLayer(Cell* out, int layer) const {
    const std::size_t first = index(0, 0, layer);
    const std::size_t count = static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_);
    if (cells_) {
      std::copy_n(cells_ + first, count, out);
    } else {
      for (std::size_t k = 0; k < count; ++k) out[k] = table_[codes_[first + k]];
    }
  }
  // The cells (i, j) .. (i, size - 1) of one layer decoded into out[j] ..
  void decodeColumn(Cell* out, int i, int j, int layer) const {
    const std::size_t first = index(i, 0, layer);
    if (cells_) {
      std::copy(cells_ + first + j, cells_ + first + size_, out + j);
    } else {
      for (int k = j; k < size_; ++k) out[k] = table_[codes_[first + static_cast<std::size_t>(k)]];
    }
  }

  // Wide tiles: the cells (i, 0) .. (i, size - 1) of one layer, contiguous.
  const Cell* column(int i, int layer) const { return &cells_[index(i, 0, layer)]; }
  // The step from one column's cells to the next column's, in the same layer.
  std::ptrdiff_t columnStride() const { return size_; }

  // Narrow tiles: the codes, in the cells' order, and the table they index.
  std::uint8_t* codes() { return codes_; }
  const std::uint8_t* codes() const { return codes_; }
  const Cell* table() const { return table_; }
  std::size_t offset(int i, int j, int layer) const { return index(i, j, layer); }

  // Makes a narrow tile wide: storage (cellCount cells) receives every value. The codes' memory
  // stays with the arena, which frees everything at once.
  void widen(Cell* storage) {
    const std::size_t count = cellCount(size_, layers_);
    for (std::size_t k = 0; k < count; ++k) std::construct_at(storage + k, table_[codes_[k]]);
    cells_ = storage;
    codes_ = nullptr;
  }

 private:
  std::size_t index(int i, int j, int layer) const {
    return (static_cast<std::size_t>(layer) * size_ + static_cast<std::size_t>(i)) * size_ +
           static_cast<std::size_t>(j);
  }

  int originX_;
  int originY_;
  int size_;
  int layers_;
  Cell* cells_ = nullptr;          // wide tiles
  std::uint8_t* codes_ = nullptr;  // narrow tiles
  const Cell* table_ = nullptr;
};

}  // namespace vintrel

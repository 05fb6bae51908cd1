#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridTile.h"
#include "grid/QuadTile.h"
#include "grid/TileArena.h"

namespace vintrel {

// A growable grid over the signed integer plane with a fixed number of layers per cell; every cell
// never written reads the default value. Storage is a full rectangle of square tiles that starts
// around the origin and grows by whole rows or columns of tiles when a cell outside is written.
template <typename Cell, template <typename> class Tile>
class Grid3D {
 public:
  using CellType = Cell;
  using TileType = Tile<Cell>;

  // Writes that would make the grid hold more cells than this are refused: a hostile file or a
  // stray coordinate never exhausts memory. A 20000 x 20000 map fits with room to spare.
  static constexpr std::int64_t kDefaultCellBudget = 600'000'000;

  Grid3D(int tileSize, int growth, Cell defaultValue, int layers)
      : tileSize_(tileSize < 1 ? 1 : tileSize),
        layers_(layers < 1 ? 1 : layers),
        default_(defaultValue) {
    reset();
    if (growth > 0) grow(growth, 0);
  }
  virtual ~Grid3D() = default;

  Grid3D(const Grid3D&) = delete;
  Grid3D& operator=(const Grid3D&) = delete;
  Grid3D(Grid3D&&) noexcept = default;
  Grid3D& operator=(Grid3D&&) noexcept = default;

  // The cell's value, or the default where nothing was written. Never allocates.
  Cell get(int x, int y, int layer = 0) const {
    if (layer < 0 || layer >= layers_) {
      status_ = 0;
      return default_;
    }
    const TileType* tile = locate(x, y);
    if (!tile) {
      status_ = -1;
      return default_;
    }
    status_ = 0;
    return tile->get(x - tile->originX(), y - tile->originY(), layer);
  }

  // Writes a cell, growing the grid as needed. False for a layer outside the grid, or when the
  // growth needed would pass the cell budget; nothing changes then.
  bool set(Cell value, int x, int y, int layer = 0) {
    if (layer < 0 || layer >= layers_) return false;
    TileType* tile = locate(x, y);
    while (!tile) {
      const int side = sideBeyond(x, y);
      status_ = side;
      if (!grow(tilesNeeded(side, x, y), side)) return false;
      tile = locate(x, y);
    }
    tile->store(value, x - tile->originX(), y - tile->originY(), layer);
    if (!(value == default_)) widenExtent(x, y);
    status_ = 0;
    return true;
  }

  // Writes count values eastwards from (x, y) on one layer: the same as count calls of set in that
  // order, with the tile looked up once per tile rather than once per cell (the file reader's path).
  bool setRow(const Cell* values, int count, int x, int y, int layer = 0) {
    if (layer < 0 || layer >= layers_) return false;
    if (count <= 0) return true;
    if (std::int64_t{x} + count - 1 > std::int64_t{INT32_MAX}) return false;
    int done = 0;
    while (done < count) {
      const int cx = x + done;
      TileType* tile = locate(cx, y);
      if (!tile) {  // grows exactly as a single write there would
        if (!set(values[done], cx, y, layer)) return false;
        ++done;
        continue;
      }
      const int i0 = cx - tile->originX();
      const int j = y - tile->originY();
      const int n = std::min(count - done, tileSize_ - i0);
      int firstSet = -1;
      int lastSet = -1;
      for (int k = 0; k < n; ++k) {
        const Cell value = values[done + k];
        tile->store(value, i0 + k, j, layer);
        if (!(value == default_)) {
          if (firstSet < 0) firstSet = k;
          lastSet = k;
        }
      }
      if (firstSet >= 0) {
        widenExtent(cx + firstSet, y);
        widenExtent(cx + lastSet, y);
      }
      done += n;
    }
    status_ = 0;
    return true;
  }

  // Reads count cells eastwards from (x, y) on one layer into out: the same as count calls of get,
  // with the tile looked up once per tile (the file writer's path). x + count - 1 must fit an int.
  void getRow(Cell* out, int count, int x, int y, int layer = 0) const {
    int done = 0;
    while (done < count) {
      const int cx = x + done;
      const TileType* tile = (layer < 0 || layer >= layers_) ? nullptr : locate(cx, y);
      if (!tile) {
        out[done++] = get(cx, y, layer);
        continue;
      }
      const int i0 = cx - tile->originX();
      const int j = y - tile->originY();
      const int n = std::min(count - done, tileSize_ - i0);
      for (int k = 0; k < n; ++k) out[done + k] = tile->get(i0 + k, j, layer);
      done += n;
    }
  }

  // Allocated bounds, inclusive; layer codes give the layer range; -1 for any other code.
  int bound(int dir) const {
    switch (dir) {
      case DIR_EAST: return tileMinX_ + tileCols_ * tileSize_ - 1;
      case DIR_WEST: return tileMinX_;
      case DIR_NORTH: return tileMinY_ + tileRows_ * tileSize_ - 1;
      case DIR_SOUTH: return tileMinY_;
      case DIR_TOP_LAYER: return layers_ - 1;
      case DIR_BOTTOM_LAYER: return 0;
      default: return -1;
    }
  }

  // The box of cells ever written with a value other than the default; -1 for other codes.
  int extent(int dir) const {
    switch (dir) {
      case DIR_EAST: return extentEast_;
      case DIR_WEST: return extentWest_;
      case DIR_NORTH: return extentNorth_;
      case DIR_SOUTH: return extentSouth_;
      default: return -1;
    }
  }

  // Frees every tile and starts again with a single root tile at the origin. The extents keep
  // their values until the next write of a value other than the default re-establishes them.
  void clear() { reset(); }

  // Adds count rows (north, south) or columns (east, west) of tiles on one side; direction 0 adds
  // count on every side, north, south, east, west. False, with nothing added, past the budget.
  bool grow(int count, int dir) {
    if (count <= 0) return true;
    if (dir == 0) {
      return grow(count, DIR_NORTH) && grow(count, DIR_SOUTH) && grow(count, DIR_EAST) &&
             grow(count, DIR_WEST);
    }
    const bool vertical = dir == DIR_NORTH || dir == DIR_SOUTH;
    if (!vertical && dir != DIR_EAST && dir != DIR_WEST) return false;
    const std::int64_t cols = tileCols_ + (vertical ? 0 : std::int64_t{count});
    const std::int64_t rows = tileRows_ + (vertical ? std::int64_t{count} : 0);
    if (!fitsBudget(cols, rows)) return false;
    const std::int64_t newMinX = tileMinX_ - (dir == DIR_WEST ? std::int64_t{count} * tileSize_ : 0);
    const std::int64_t newMinY = tileMinY_ - (dir == DIR_SOUTH ? std::int64_t{count} * tileSize_ : 0);
    if (!coordinatesFit(newMinX, newMinY, cols, rows)) return false;
    rebuild(static_cast<int>(newMinX), static_cast<int>(newMinY), static_cast<int>(cols),
            static_cast<int>(rows));
    return true;
  }

  // Makes this grid a copy of the source's cells (this grid's own default is kept).
  void copyFrom(const Grid3D& source) {
    if (&source == this) return;
    if (source.layers_ != layers_) layers_ = source.layers_;
    clear();
    for (int y = source.bound(DIR_NORTH); y >= source.bound(DIR_SOUTH); --y) {
      for (int x = source.bound(DIR_WEST); x <= source.bound(DIR_EAST); ++x) {
        for (int layer = 0; layer < layers_; ++layer) {
          const Cell value = source.get(x, y, layer);
          if (!(value == default_)) set(value, x, y, layer);
        }
      }
    }
  }

  bool isEmpty() const { return empty_; }
  Cell defaultValue() const { return default_; }
  int tileSize() const { return tileSize_; }
  int layers() const { return layers_; }
  int status() const { return status_; }

  std::int64_t cellBudget() const { return cellBudget_; }
  void setCellBudget(std::int64_t budget) { cellBudget_ = budget; }
  // Cells held by the allocated tiles (all layers).
  std::int64_t allocatedCells() const {
    return std::int64_t{tileCols_} * tileRows_ * tileSize_ * tileSize_ * layers_;
  }

  // Dense grids: the cells (x, y), (x, y + 1), ... up to the top of that cell's tile, contiguous;
  // count receives how many. nullptr where no tile is allocated. For fast scans.
  const Cell* denseColumn(int x, int y, int layer, int& count) const
    requires(TileType::kDense)
  {
    const TileType* tile = locate(x, y);
    if (!tile || layer < 0 || layer >= layers_) {
      count = 0;
      return nullptr;
    }
    const int j = y - tile->originY();
    count = tileSize_ - j;
    return tile->column(x - tile->originX(), layer) + j;
  }

  // Compact text files (dense 64-bit float grids only).
  bool saveCompact(const std::string& path) const
    requires(std::is_same_v<Cell, double> && TileType::kDense)
  {
    return saveCompactGrid(*this, path);
  }
  bool loadCompact(const std::string& path)
    requires(std::is_same_v<Cell, double> && TileType::kDense)
  {
    return loadCompactGrid(*this, path);
  }

  // Changes the value that unwritten cells read (tiles already made keep what they hold).
  void setDefaultValue(Cell value) { default_ = value; }

  // For the compact reader: a new tile size and layer count, extents reset, then cleared.
  // False, with nothing changed, when one tile of that shape would pass the budget.
  bool resetShape(int tileSize, int layers) {
    if (tileSize < 1 || layers < 1) return false;
    if (std::int64_t{tileSize} * tileSize * layers > cellBudget_ / 4) return false;
    tileSize_ = tileSize;
    layers_ = layers;
    extentEast_ = extentWest_ = extentNorth_ = extentSouth_ = 0;
    reset();
    return true;
  }


 private:
  TileType* locate(int x, int y) const {
    if (cursor_ && x >= cursor_->originX() && y >= cursor_->originY() &&
        x - cursor_->originX() < tileSize_ && y - cursor_->originY() < tileSize_)
      return cursor_;
    const std::int64_t dx = std::int64_t{x} - tileMinX_;
    const std::int64_t dy = std::int64_t{y} - tileMinY_;
    if (dx < 0 || dy < 0) return nullptr;
    const std::int64_t col = dx / tileSize_;
    const std::int64_t row = dy / tileSize_;
    if (col >= tileCols_ || row >= tileRows_) return nullptr;
    cursor_ = tiles_[static_cast<std::size_t>(row * tileCols_ + col)].get();
    return cursor_;
  }

  // The side a lookup reports for a cell outside the tiles: rows are resolved before columns.
  int sideBeyond(int x, int y) const {
    if (y > bound(DIR_NORTH)) return DIR_NORTH;
    if (y < bound(DIR_SOUTH)) return DIR_SOUTH;
    if (x > bound(DIR_EAST)) return DIR_EAST;
    return DIR_WEST;
  }

  // Rows or columns to add: the distance from the outermost tile's origin in whole tiles, at least 1.
  int tilesNeeded(int side, int x, int y) const {
    std::int64_t origin = 0;
    std::int64_t c = 0;
    switch (side) {
      case DIR_NORTH: origin = tileMinY_ + std::int64_t{tileRows_ - 1} * tileSize_; c = y; break;
      case DIR_SOUTH: origin = tileMinY_; c = y; break;
      case DIR_EAST: origin = tileMinX_ + std::int64_t{tileCols_ - 1} * tileSize_; c = x; break;
      default: origin = tileMinX_; c = x; break;
    }
    const std::int64_t distance = c > origin ? c - origin : origin - c;
    const std::int64_t n = distance / tileSize_;
    if (n < 1) return 1;
    return n > (1 << 30) ? (1 << 30) : static_cast<int>(n);
  }

  bool fitsBudget(std::int64_t cols, std::int64_t rows) const {
    const std::int64_t perTile = std::int64_t{tileSize_} * tileSize_ * layers_;
    if (cols > cellBudget_ || rows > cellBudget_) return false;
    if (cols * rows > cellBudget_) return false;  // also bounds the tile table itself
    return cols * rows * perTile <= cellBudget_;
  }

  bool coordinatesFit(std::int64_t minX, std::int64_t minY, std::int64_t cols,
                      std::int64_t rows) const {
    const std::int64_t lo = INT32_MIN;
    const std::int64_t hi = INT32_MAX;
    return minX >= lo && minY >= lo && minX + cols * tileSize_ - 1 <= hi &&
           minY + rows * tileSize_ - 1 <= hi;
  }

  // Re-seats the tile table over a larger rectangle, keeping existing tiles and making new ones.
  void rebuild(int newMinX, int newMinY, int cols, int rows) {
    std::vector<std::unique_ptr<TileType>> table(static_cast<std::size_t>(cols) * rows);
    const int colShift = (tileMinX_ - newMinX) / tileSize_;
    const int rowShift = (tileMinY_ - newMinY) / tileSize_;
    for (int r = 0; r < tileRows_; ++r)
      for (int c = 0; c < tileCols_; ++c)
        table[static_cast<std::size_t>(r + rowShift) * cols + (c + colShift)] =
            std::move(tiles_[static_cast<std::size_t>(r) * tileCols_ + c]);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        auto& slot = table[static_cast<std::size_t>(r) * cols + c];
        if (!slot) slot = makeTile(newMinX + c * tileSize_, newMinY + r * tileSize_);
      }
    tiles_ = std::move(table);
    tileMinX_ = newMinX;
    tileMinY_ = newMinY;
    tileCols_ = cols;
    tileRows_ = rows;
    cursor_ = nullptr;
  }

  std::unique_ptr<TileType> makeTile(int originX, int originY) {
    if constexpr (TileType::kDense) {
      const std::size_t cells = TileType::cellCount(tileSize_, layers_);
      auto* storage = static_cast<Cell*>(arena_.allocate(cells * sizeof(Cell)));
      return std::make_unique<TileType>(originX, originY, tileSize_, layers_, default_, storage);
    } else {
      return std::make_unique<TileType>(originX, originY, tileSize_, layers_, default_);
    }
  }

  void reset() {
    tiles_.clear();
    arena_.release();
    tiles_.push_back(makeTile(0, 0));
    tileMinX_ = tileMinY_ = 0;
    tileCols_ = tileRows_ = 1;
    cursor_ = nullptr;
    empty_ = true;
    status_ = 0;
  }

  void widenExtent(int x, int y) {
    if (empty_) {
      extentEast_ = extentWest_ = x;
      extentNorth_ = extentSouth_ = y;
      empty_ = false;
      return;
    }
    if (x > extentEast_) extentEast_ = x;
    if (x < extentWest_) extentWest_ = x;
    if (y > extentNorth_) extentNorth_ = y;
    if (y < extentSouth_) extentSouth_ = y;
  }

  int tileSize_;
  int layers_;
  Cell default_;
  TileArena arena_;  // the cells of dense tiles
  std::vector<std::unique_ptr<TileType>> tiles_;  // row-major, south row first
  int tileMinX_ = 0;
  int tileMinY_ = 0;
  int tileCols_ = 1;
  int tileRows_ = 1;
  mutable TileType* cursor_ = nullptr;  // the tile of the last lookup: a cache
  mutable int status_ = 0;
  int extentEast_ = 0;
  int extentWest_ = 0;
  int extentNorth_ = 0;
  int extentSouth_ = 0;
  bool empty_ = true;
  std::int64_t cellBudget_ = kDefaultCellBudget;
};

using FloatGrid = Grid3D<double, GridTile>;
using IntGrid = Grid3D<std::int32_t, GridTile>;
using FloatQuadGrid = Grid3D<double, QuadTile>;
using IntQuadGrid = Grid3D<std::int32_t, QuadTile>;

// The compact file format (CompactFile.cpp).
bool saveCompactGrid(const FloatGrid& grid, const std::string& path);
bool loadCompactGrid(FloatGrid& grid, const std::string& path);

}  // namespace vintrel

#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridMemory.h"
#include "grid/GridTile.h"
#include "grid/QuadTile.h"
#include "grid/ReadStop.h"
#include "grid/TileArena.h"
#include "grid/ValueTable.h"

namespace vintrel {

// A growable grid over the signed integer plane with a fixed number of layers per cell; every cell
// never written reads the default value. The grid spans a rectangle of square tiles that starts
// around the origin and grows by whole rows or columns of tiles when a cell outside is written.
// Apart from the root tile at the origin, a tile's memory is taken when a cell in it is first
// written: a tile never written reads the default and costs at most its entry in the tile table,
// whose entries come in blocks of kBlockSide x kBlockSide tiles made on first use and found by
// their position, so growth costs time and memory for what it makes, not for the distance.
//
// Dense tiles start narrow, a byte a cell indexing the grid's table of up to 256 values, and
// turn wide on the first write of a value the table cannot take; once one had to, the table is
// full and new tiles start wide (grids computed cell by cell, distances or costs, hold many
// values and pay for one narrow tile at most). Either kind reads back every value bit for bit.
//
// The budget: growth is refused, with nothing changed, when the tiles spanned would take more than
// cellBudget() * sizeof(Cell) bytes were every one of them made (their objects, cells and share of
// the table), so that making a tile inside the bounds never passes it. Every grid
// of the process also charges what it takes to GridMemory, whose limit fails as running out of
// memory does (std::bad_alloc).
template <typename Cell, template <typename> class Tile>
class Grid3D {
 public:
  using CellType = Cell;
  using TileType = Tile<Cell>;

  // Writes that would make the grid hold more than this many cells' worth of memory are refused:
  // a hostile file or a stray coordinate never exhausts memory. 1.2 billion cells of 8 bytes are
  // 9.6 GB: a 27000 x 24000 campus map (648 million cells) fits with room for an origin far from
  // its corner, and a machine of 16 GB still holds the largest map the budget lets in. What the
  // machine cannot hold is refused by GridMemory's limit (its memory) as well.
  static constexpr std::int64_t kDefaultCellBudget = 1'200'000'000;
  // The largest tile a file may ask for (all layers), 8 MB of cells. A header alone makes the root
  // tile and a few bytes more make another, so this bounds what a tiny file takes; the maps and
  // graphs this program writes use tiles of 100 x 100 cells at most (up to 10 layers of 100 x 100
  // for the Voronoi graph's grid), ten times less.
  static constexpr std::int64_t kLargestTileCells = 1'048'576;

  Grid3D(int tileSize, int growth, Cell defaultValue, int layers)
      : tileSize_(tileSize < 1 ? 1 : tileSize),
        layers_(layers < 1 ? 1 : layers),
        default_(defaultValue) {
    reset();
    if (growth > 0) grow(growth, 0);
  }
  virtual ~Grid3D() { releaseAll(); }

  Grid3D(const Grid3D&) = delete;
  Grid3D& operator=(const Grid3D&) = delete;
  Grid3D(Grid3D&& other) noexcept
      : tileSize_(other.tileSize_),
        layers_(other.layers_),
        default_(other.default_),
        arena_(std::move(other.arena_)),
        blocks_(std::move(other.blocks_)),
        defaultColumn_(std::move(other.defaultColumn_)),
        table_(std::move(other.table_)) {
    takeScalars(other);
  }
  Grid3D& operator=(Grid3D&& other) noexcept {
    if (this != &other) {
      releaseAll();
      tileSize_ = other.tileSize_;
      layers_ = other.layers_;
      default_ = other.default_;
      arena_ = std::move(other.arena_);
      blocks_ = std::move(other.blocks_);
      defaultColumn_ = std::move(other.defaultColumn_);
      table_ = std::move(other.table_);
      levelCodes_.reset();
      ++tableGeneration_;
      takeScalars(other);
    }
    return *this;
  }

  // The cell's value, or the default where nothing was written. Never allocates.
  Cell get(int x, int y, int layer = 0) const {
    if (layer < 0 || layer >= layers_) {
      status_ = 0;
      return default_;
    }
    if (!inBounds(x, y)) {
      status_ = -1;
      return default_;
    }
    status_ = 0;
    const TileType* tile = locate(x, y);
    if (!tile) return default_;
    return tile->get(x - tile->originX(), y - tile->originY(), layer);
  }

  // Writes a cell, growing the grid as needed. False for a layer outside the grid, or when the
  // growth needed would pass the budget; nothing changes then. Throws std::bad_alloc when memory
  // runs out; no cell changes then (the bounds may have grown).
  bool set(Cell value, int x, int y, int layer = 0) {
    if (layer < 0 || layer >= layers_) return false;
    TileType* tile = tileAt(x, y);
    if (!tile) return false;
    ++writes_;
    store(tile, value, x - tile->originX(), y - tile->originY(), layer);
    if (!(value == default_)) widenExtent(x, y);
    status_ = 0;
    return true;
  }

  // Writes count values eastwards from (x, y) on one layer: the same as count calls of set in that
  // order, with the tile looked up once per tile rather than once per cell (the file reader's path).
  bool setRow(const Cell* values, int count, int x, int y, int layer = 0) {
    return putRun(
        count, x, y, layer, [values](int k) { return values[k]; },
        [&](TileType* tile, int from, int i0, int j, int n) {
          for (int k = 0; k < n; ++k) store(tile, values[from + k], i0 + k, j, layer);
        });
  }

  // Reads count cells eastwards from (x, y) on one layer into out: the same as count calls of get,
  // with the tile looked up once per tile (the file writer's path). x + count - 1 must fit an int.
  // Unlike get, it leaves the lookup caches alone: a save on a worker thread reads rows while the
  // window's thread paints the same map.
  void getRow(Cell* out, int count, int x, int y, int layer = 0) const {
    int done = 0;
    while (done < count) {
      const int cx = x + done;
      if (layer < 0 || layer >= layers_ || !inBounds(cx, y)) {
        out[done++] = default_;
        continue;
      }
      const TileType* tile = findTile(cx, y);
      const int i0 = static_cast<int>(std::int64_t{cx} - tileOrigin(cx));
      const int n = std::min(count - done, tileSize_ - i0);
      if (!tile) {
        std::fill_n(out + done, n, default_);
      } else {
        const int j = y - tile->originY();
        if constexpr (TileType::kDense) {
          tile->getRow(out + done, i0, n, j, layer);
        } else {
          for (int k = 0; k < n; ++k) out[done + k] = tile->get(i0 + k, j, layer);
        }
      }
      done += n;
    }
  }

  // Reads rows rows of count cells, row r eastwards from (x, yTop - r) on one layer, each cell's
  // value through byteOf into out + r * outStride: byteOf of what getRow reads, but a narrow
  // tile's cells take the byte of their code, byteOf called once a code of the table rather than
  // once a cell (an image writer's rows). A band inside the bounds and within one row of tiles is
  // read a tile at a time, in the order the tile holds its cells. byteOf must give one byte for
  // one value; x + count - 1 must fit an int. Leaves the lookup caches alone, as getRow does.
  template <typename ByteOf>
  void getRowsBytes(std::uint8_t* out, std::size_t outStride, int count, int rows, int x,
                    int yTop, int layer, ByteOf byteOf) const {
    if (count <= 0 || rows <= 0) return;
    const std::int64_t yLow = std::int64_t{yTop} - rows + 1;
    const std::int64_t east = std::int64_t{x} + count - 1;
    if constexpr (TileType::kDense) {
      if (layer >= 0 && layer < layers_ && yLow >= std::int64_t{INT32_MIN} &&
          east <= std::int64_t{INT32_MAX} && inBounds(x, yTop) &&
          inBounds(static_cast<int>(east), static_cast<int>(yLow)) &&
          tileOrigin(yTop) == tileOrigin(static_cast<int>(yLow))) {
        readBandBytes(out, outStride, count, rows, x, yTop, layer, byteOf);
        return;
      }
    }
    std::vector<Cell> cells(static_cast<std::size_t>(count));
    for (int r = 0; r < rows && std::int64_t{yTop} - r >= std::int64_t{INT32_MIN}; ++r) {
      getRow(cells.data(), count, x, yTop - r, layer);
      std::uint8_t* line = out + static_cast<std::size_t>(r) * outStride;
      for (int k = 0; k < count; ++k) line[k] = byteOf(cells[static_cast<std::size_t>(k)]);
    }
  }

  // Writes count cells eastwards from (x, y) on one layer, cell k taking levels[pixels[k]]: a row
  // of an 8-bit image through its table of 256 values (levels holds 256). The same as setRow of
  // those values, but narrow tiles take the pixels' codes straight, without a search per cell.
  bool setRowLevels(const std::uint8_t* pixels, const Cell* levels, int count, int x, int y,
                    int layer = 0) {
    if (layer < 0 || layer >= layers_) return false;
    LevelCodes* codes = levelCodes(levels);
    return putRun(
        count, x, y, layer, [pixels, levels](int k) { return levels[pixels[k]]; },
        [&](TileType* tile, int from, int i0, int j, int n) {
          const std::uint8_t* run = pixels + from;
          int k = 0;
          if constexpr (kNarrowTiles) {
            if (tile->narrow() && codes) {
              std::uint8_t* out = tile->codes() + tile->offset(i0, j, layer);
              const auto step = static_cast<std::size_t>(tileSize_);
              for (; k < n; ++k) {
                std::uint16_t code = codes->codes[run[k]];
                if (code > 0xff) {
                  code = resolveLevel(*codes, run[k]);
                  if (code > 0xff) break;
                }
                out[static_cast<std::size_t>(k) * step] = static_cast<std::uint8_t>(code);
              }
            }
          }
          for (; k < n; ++k) store(tile, levels[run[k]], i0 + k, j, layer);
        });
  }

  // Writes rows rows of count cells through the levels as setRowLevels does, row r eastwards from
  // (x, yTop - r) and read from pixels + r * rowStride: the same as setRowLevels of each row in
  // turn. A band of an image's rows that lies inside the bounds and within one row of tiles is
  // written a tile at a time, each tile's codes filled in the order it holds them, where a row at
  // a time would step across every tile of the row.
  bool setRowsLevels(const std::uint8_t* pixels, std::size_t rowStride, const Cell* levels,
                     int count, int rows, int x, int yTop, int layer = 0) {
    if (layer < 0 || layer >= layers_) return false;
    if (rows <= 0) return true;
    if (std::int64_t{yTop} - rows + 1 < std::int64_t{INT32_MIN}) return false;
    if constexpr (kNarrowTiles) {
      if (fillBand(pixels, rowStride, levels, count, rows, x, yTop, layer)) return true;
    }
    for (int r = 0; r < rows; ++r)
      if (!setRowLevels(pixels + static_cast<std::size_t>(r) * rowStride, levels, count, x,
                        yTop - r, layer))
        return false;
    return true;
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

  // Makes the box (inclusive) the extent, whatever was written: a map that owns its bounds (the
  // size its file declares, the size before an edit that undo gives back). The grid grows to hold
  // the box, making no tile; false, with nothing changed, when that passes the budget or the box
  // is inverted. Cells outside a smaller box keep their values but fall outside the extent.
  bool setExtent(int west, int south, int east, int north) {
    if (west > east || south > north) return false;
    const int corners[2][2] = {{west, south}, {east, north}};
    const int oldMinX = tileMinX_, oldMinY = tileMinY_, oldCols = tileCols_, oldRows = tileRows_;
    for (const auto& corner : corners) {
      while (!inBounds(corner[0], corner[1])) {
        const int side = sideBeyond(corner[0], corner[1]);
        if (!grow(tilesNeeded(side, corner[0], corner[1]), side)) {
          tileMinX_ = oldMinX;
          tileMinY_ = oldMinY;
          tileCols_ = oldCols;
          tileRows_ = oldRows;
          return false;
        }
      }
    }
    extentWest_ = west;
    extentSouth_ = south;
    extentEast_ = east;
    extentNorth_ = north;
    empty_ = false;
    return true;
  }
  // Makes the extent empty again, as after clear (undo of the first edit of a blank map).
  void forgetExtent() {
    extentEast_ = extentWest_ = extentNorth_ = extentSouth_ = 0;
    empty_ = true;
  }

  // Frees every tile and starts again with a single root tile at the origin. The extents keep
  // their values until the next write of a value other than the default re-establishes them.
  void clear() { reset(); }

  // Adds count rows (north, south) or columns (east, west) of tiles on one side; direction 0 adds
  // count on every side, north, south, east, west. False, with nothing added, past the budget.
  // Takes time and memory for the table entries it may need, never for the tiles it spans.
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
    tileMinX_ = static_cast<int>(newMinX);
    tileMinY_ = static_cast<int>(newMinY);
    tileCols_ = static_cast<int>(cols);
    tileRows_ = static_cast<int>(rows);
    return true;
  }

  // Makes this grid a copy of the source's cells (this grid's own default is kept): every source
  // cell that differs from that default is written, as set would, the others are left unwritten.
  // Only the source's tiles that were written are visited.
  void copyFrom(const Grid3D& source) {
    if (&source == this) return;
    if (source.layers_ != layers_) layers_ = source.layers_;
    clear();
    if constexpr (kNarrowTiles) {
      // Narrow tiles whose side is a whole number of this grid's: each of this grid's tiles
      // within one gets its codes translated, a code looked up once for all cells of its value.
      if (copyNarrowTiles(source)) {
        status_ = 0;
        return;
      }
    }
    if constexpr (TileType::kDense) {
      if (source.tileSize_ == tileSize_) {
        std::vector<Cell> column(static_cast<std::size_t>(tileSize_));
        source.forEachTile([&](const TileType& tile) { copyTile(tile, column); });
        status_ = 0;
        return;
      }
    }
    // Tiles of another shape: each row's runs of cells that differ from the default.
    std::vector<Cell> row(static_cast<std::size_t>(source.tileSize_));
    source.forEachTile([&](const TileType& tile) { copyTileByRows(tile, source.tileSize_, row); });
  }

  // A source tile of any shape, each row's runs of cells that differ from the default written.
  void copyTileByRows(const TileType& tile, int side, std::vector<Cell>& row) {
    for (int layer = 0; layer < layers_; ++layer)
      for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) row[static_cast<std::size_t>(i)] = tile.get(i, j, layer);
        for (int i = 0; i < side;) {
          if (row[static_cast<std::size_t>(i)] == default_) {
            ++i;
            continue;
          }
          int end = i + 1;
          while (end < side && !(row[static_cast<std::size_t>(end)] == default_)) ++end;
          setRow(row.data() + i, end - i, tile.originX() + i, tile.originY() + j, layer);
          i = end;
        }
      }
  }

  // Calls visit(tile) for every tile that holds memory, in no particular order.
  template <typename Visit>
  void forEachTile(Visit&& visit) const {
    for (const auto& entry : blocks_)
      for (const auto& tile : entry.second->tiles)
        if (tile) visit(*tile);
  }

  bool isEmpty() const { return empty_; }
  Cell defaultValue() const { return default_; }
  int tileSize() const { return tileSize_; }
  int layers() const { return layers_; }
  int status() const { return status_; }

  std::int64_t cellBudget() const { return cellBudget_; }
  void setCellBudget(std::int64_t budget) { cellBudget_ = budget; }
  // The budget in bytes: cellBudget() cells' worth.
  std::int64_t byteBudget() const {
    return cellBudget_ > INT64_MAX / std::int64_t{sizeof(Cell)} ? INT64_MAX
                                                                : cellBudget_ * std::int64_t{sizeof(Cell)};
  }
  // Cells held by the tiles made (all layers).
  std::int64_t allocatedCells() const {
    return tilesMade_ * tileSize_ * tileSize_ * layers_;
  }
  // Cells within the allocated bounds (all layers), whether their tiles were made or not.
  std::int64_t spannedCells() const {
    return std::int64_t{tileCols_} * tileRows_ * tileSize_ * tileSize_ * layers_;
  }
  // Bytes the grid holds: its tiles, their cells and the tile table.
  std::int64_t heldBytes() const { return tileBytes_ + tableBytes_; }
  // Tiles that hold memory.
  std::int64_t tilesMade() const { return tilesMade_; }
  // Whether a grid of this shape may span cols x rows tiles (readers ask before they clear a map).
  bool mayHoldTiles(std::int64_t cols, std::int64_t rows) const { return fitsBudget(cols, rows); }

  // Whether walking (and writing) every cell of a box of that many cells stays within the budget:
  // work that visits every cell of a box asks this before it starts.
  bool canWalk(std::int64_t width, std::int64_t height) const {
    if (width <= 0 || height <= 0) return true;
    return width <= cellBudget_ && height <= cellBudget_ / width;
  }

  // Dense grids: the cells (x, y), (x, y + 1), ... up to the top of that cell's tile, contiguous;
  // count receives how many. A tile never written gives a column of default values; nullptr
  // outside the allocated bounds. For fast scans.
  const Cell* denseColumn(int x, int y, int layer, int& count) const
    requires(TileType::kDense)
  {
    if (layer < 0 || layer >= layers_ || !inBounds(x, y)) {
      count = 0;
      return nullptr;
    }
    const int j = static_cast<int>(std::int64_t{y} - tileOrigin(y));
    count = tileSize_ - j;
    const TileType* tile = locate(x, y);
    if (!tile) return defaultColumn_.data() + j;
    if (tile->narrow()) {
      scratch_.resize(static_cast<std::size_t>(tileSize_));
      tile->decodeColumn(scratch_.data(), x - tile->originX(), j, layer);
      return scratch_.data() + j;
    }
    return tile->column(x - tile->originX(), layer) + j;
  }

  // A reader's own memory of the tile it read last, for threads that read the same grid at the
  // same time (the grid's own lookup cache serves one thread).
  struct ReadCursor {
    const TileType* tile = nullptr;
    std::int64_t col = 0;
    std::int64_t row = 0;
    bool valid = false;
    // A narrow tile's layer decoded, for the runs handed out: which tile, layer and write.
    std::vector<Cell> decoded;
    const TileType* decodedTile = nullptr;
    int decodedLayer = -1;
    std::uint64_t decodedWrites = 0;
  };

  // get through the reader's own cursor: leaves the grid's caches and status alone, so it is safe
  // while other threads read the grid too (see CellReader).
  Cell get(int x, int y, int layer, ReadCursor& cursor) const {
    if (layer < 0 || layer >= layers_ || !inBounds(x, y)) return default_;
    seek(cursor, x, y);
    if (!cursor.tile) return default_;
    return cursor.tile->get(static_cast<int>(std::int64_t{x} - cursor.col * tileSize_),
                            static_cast<int>(std::int64_t{y} - cursor.row * tileSize_), layer);
  }

  // denseColumn through the reader's own cursor: safe while other threads read the grid too.
  const Cell* denseColumn(int x, int y, int layer, int& count, ReadCursor& cursor) const
    requires(TileType::kDense)
  {
    if (layer < 0 || layer >= layers_ || !inBounds(x, y)) {
      count = 0;
      return nullptr;
    }
    seek(cursor, x, y);
    const int j = static_cast<int>(std::int64_t{y} - cursor.row * tileSize_);
    count = tileSize_ - j;
    if (!cursor.tile) return defaultColumn_.data() + j;
    const int i = static_cast<int>(std::int64_t{x} - cursor.col * tileSize_);
    if (cursor.tile->narrow()) return decodedLayer(cursor, layer) + std::ptrdiff_t{i} * tileSize_ + j;
    return cursor.tile->column(i, layer) + j;
  }

  // denseColumn for the columns x, x + 1, ... of the same tile at once: columns receives how many
  // there are (up to the tile's east side) and stride the step from one column's cells to the
  // next one's (0 in a tile never written, whose columns all read the one default column).
  const Cell* denseColumns(int x, int y, int layer, int& count, int& columns,
                           std::ptrdiff_t& stride, ReadCursor& cursor) const
    requires(TileType::kDense)
  {
    const Cell* cells = denseColumn(x, y, layer, count, cursor);
    if (!cells) {
      columns = 0;
      stride = 0;
      return nullptr;
    }
    // The bounds are whole tiles, so the tile's columns east of x are all inside them.
    columns = static_cast<int>(tileSize_ - (std::int64_t{x} - cursor.col * tileSize_));
    stride = cursor.tile ? cursor.tile->columnStride() : 0;
    return cells;
  }

  // denseColumns for readers that can take a narrow tile's codes as they are: the codes of the
  // tile holding (x, y) from that cell on, in the same shape (count, columns, stride), and the
  // grid's table they index (256 values; codes not yet given read 0). nullptr where that tile is
  // wide or was never made, or (x, y) lies outside the bounds: denseColumns gives the cells then.
  const std::uint8_t* denseCodes(int x, int y, int layer, int& count, int& columns,
                                 std::ptrdiff_t& stride, const Cell*& table,
                                 ReadCursor& cursor) const
    requires(TileType::kDense)
  {
    if (layer < 0 || layer >= layers_ || !inBounds(x, y)) return nullptr;
    seek(cursor, x, y);
    if (!cursor.tile || !cursor.tile->narrow()) return nullptr;
    const int i = static_cast<int>(std::int64_t{x} - cursor.col * tileSize_);
    const int j = static_cast<int>(std::int64_t{y} - cursor.row * tileSize_);
    count = tileSize_ - j;
    columns = tileSize_ - i;
    stride = cursor.tile->columnStride();
    table = cursor.tile->table();
    return cursor.tile->codes() + cursor.tile->offset(i, j, layer);
  }

  // Compact text files (dense 64-bit float grids only).
  bool saveCompact(const std::string& path) const
    requires(std::is_same_v<Cell, double> && TileType::kDense)
  {
    return saveCompactGrid(*this, path);
  }
  bool saveCompact(const std::string& path, std::string& error) const
    requires(std::is_same_v<Cell, double> && TileType::kDense)
  {
    return saveCompactGrid(*this, path, error);
  }
  bool loadCompact(const std::string& path)
    requires(std::is_same_v<Cell, double> && TileType::kDense)
  {
    return loadCompactGrid(*this, path);
  }
  // The same, telling how the reading ended (a file that ends early still loads).
  bool loadCompact(const std::string& path, ReadStop& stop)
    requires(std::is_same_v<Cell, double> && TileType::kDense)
  {
    return loadCompactGrid(*this, path, stop);
  }

  // Changes the value that unwritten cells read (tiles already made keep what they hold).
  void setDefaultValue(Cell value) {
    default_ = value;
    std::fill(defaultColumn_.begin(), defaultColumn_.end(), default_);
  }

  // For the compact reader: a new tile size and layer count, extents reset, then cleared.
  // False, with nothing changed, when one tile of that shape would pass a quarter of the budget
  // or kLargestTileCells (the root tile is made at once, so a header alone can ask for it).
  bool resetShape(int tileSize, int layers) {
    if (tileSize < 1 || layers < 1 || tileSize > kLargestTileCells || layers > kLargestTileCells)
      return false;
    // Each factor is at most 2^20 here, so the side's square cannot overflow; the layers divide.
    const std::int64_t sideCells = std::int64_t{tileSize} * tileSize;
    if (sideCells > kLargestTileCells / layers || sideCells * layers > cellBudget_ / 4) return false;
    tileSize_ = tileSize;
    layers_ = layers;
    extentEast_ = extentWest_ = extentNorth_ = extentSouth_ = 0;
    reset();
    return true;
  }

  // Tiles per side of a block of the tile table.
  static constexpr int kBlockSide = 8;

 private:
  static constexpr bool kNarrowTiles = TileType::kDense && ValueTable<Cell>::kServes;
  static constexpr std::uint16_t kUnresolved = 0x100;  // a level not yet looked up in the table
  static constexpr std::uint16_t kNoCode = 0xffff;     // a level the full table cannot take

  // The codes of one table of 256 levels in this grid's value table (setRowLevels).
  struct LevelCodes {
    std::array<Cell, 256> levels{};
    std::array<std::uint16_t, 256> codes{};
    std::uint64_t generation = 0;
  };

  // The codes for these levels, kept while the levels and the table stay the same; nullptr for
  // a grid without narrow tiles.
  LevelCodes* levelCodes(const Cell* levels) {
    if constexpr (!kNarrowTiles) {
      return nullptr;
    } else {
      if (!table_) return nullptr;
      if (levelCodes_ && levelCodes_->generation == tableGeneration_ &&
          std::memcmp(levelCodes_->levels.data(), levels, sizeof(Cell) * 256) == 0)
        return levelCodes_.get();
      if (!levelCodes_) levelCodes_ = std::make_unique<LevelCodes>();
      std::copy_n(levels, 256, levelCodes_->levels.begin());
      levelCodes_->codes.fill(kUnresolved);
      levelCodes_->generation = tableGeneration_;
      return levelCodes_.get();
    }
  }
  // Gives a level its code when first met, so the table holds only the levels an image uses.
  std::uint16_t resolveLevel(LevelCodes& codes, std::uint8_t level) {
    std::uint16_t& code = codes.codes[level];
    if (code == kUnresolved) {
      const int found = table_->codeOf(codes.levels[level]);
      code = found < 0 ? kNoCode : static_cast<std::uint16_t>(found);
    }
    return code;
  }

  // The row writers' walk: count cells eastwards from (x, y), cell k holding valueAt(k). Cells
  // outside the bounds are set one by one, growing the grid as a single write would; inside them
  // writeRun(tile, k, i, j, n) writes the cells k .. k + n - 1 at (i, j) .. (i + n - 1, j) of
  // one tile, and the extent takes the first and last that differ from the default.
  template <typename ValueAt, typename WriteRun>
  bool putRun(int count, int x, int y, int layer, ValueAt valueAt, WriteRun writeRun) {
    if (layer < 0 || layer >= layers_) return false;
    if (count <= 0) return true;
    if (std::int64_t{x} + count - 1 > std::int64_t{INT32_MAX}) return false;
    int done = 0;
    while (done < count) {
      const int cx = x + done;
      if (!inBounds(cx, y)) {
        if (!set(valueAt(done), cx, y, layer)) return false;
        ++done;
        continue;
      }
      TileType* tile = tileFor(cx, y);
      ++writes_;
      const int i0 = cx - tile->originX();
      const int n = std::min(count - done, tileSize_ - i0);
      writeRun(tile, done, i0, y - tile->originY(), n);
      int first = 0;
      while (first < n && valueAt(done + first) == default_) ++first;
      if (first < n) {
        int last = n - 1;
        while (valueAt(done + last) == default_) --last;
        widenExtent(cx + first, y);
        widenExtent(cx + last, y);
      }
      done += n;
    }
    status_ = 0;
    return true;
  }

  // getRowsBytes' band inside the bounds and within one row of tiles, a tile at a time.
  template <typename ByteOf>
  void readBandBytes(std::uint8_t* out, std::size_t outStride, int count, int rows, int x,
                     int yTop, int layer, ByteOf byteOf) const {
    std::array<std::uint8_t, 256> byCode{};
    const Cell* byCodeTable = nullptr;  // the table byCode was made from
    const std::uint8_t defaultByte = byteOf(default_);
    const auto step = static_cast<std::size_t>(tileSize_);
    for (int done = 0; done < count;) {
      const int cx = x + done;
      const TileType* tile = findTile(cx, yTop);
      const int i0 = static_cast<int>(std::int64_t{cx} - tileOrigin(cx));
      const int n = std::min(count - done, tileSize_ - i0);
      std::uint8_t* to = out + done;
      if (!tile) {
        for (int r = 0; r < rows; ++r)
          std::fill_n(to + static_cast<std::size_t>(r) * outStride, n, defaultByte);
      } else if (tile->narrow()) {
        if (tile->table() != byCodeTable) {
          byCodeTable = tile->table();
          for (std::size_t code = 0; code < byCode.size(); ++code)
            byCode[code] = byteOf(byCodeTable[code]);
        }
        const std::uint8_t* codes = tile->codes() + tile->offset(i0, yTop - tile->originY(), layer);
        for (int r = 0; r < rows; ++r) {
          std::uint8_t* line = to + static_cast<std::size_t>(r) * outStride;
          const std::uint8_t* from = codes - r;
          for (int k = 0; k < n; ++k) line[k] = byCode[from[static_cast<std::size_t>(k) * step]];
        }
      } else {
        const int jTop = yTop - tile->originY();
        for (int r = 0; r < rows; ++r) {
          std::uint8_t* line = to + static_cast<std::size_t>(r) * outStride;
          for (int k = 0; k < n; ++k) line[k] = byteOf(tile->get(i0 + k, jTop - r, layer));
        }
      }
      done += n;
    }
  }

  // Points the reader's cursor at the tile holding (x, y), looked up only when the cell lies in
  // another tile than the last; the caller checked the bounds.
  void seek(ReadCursor& cursor, int x, int y) const {
    const std::int64_t col = floorDivide(x, tileSize_);
    const std::int64_t row = floorDivide(y, tileSize_);
    if (cursor.valid && cursor.col == col && cursor.row == row) return;
    cursor.tile = findTile(x, y);
    cursor.col = col;
    cursor.row = row;
    cursor.valid = true;
  }

  // setRowsLevels' band written a tile at a time; false, with nothing written, when the band does
  // not lie inside the bounds and within one row of tiles (the caller writes it row by row then).
  bool fillBand(const std::uint8_t* pixels, std::size_t rowStride, const Cell* levels, int count,
                int rows, int x, int yTop, int layer) {
    if (count <= 0) return false;
    const std::int64_t east = std::int64_t{x} + count - 1;
    const std::int64_t yLow = std::int64_t{yTop} - rows + 1;
    if (east > std::int64_t{INT32_MAX} || !inBounds(x, yTop) ||
        !inBounds(static_cast<int>(east), static_cast<int>(yLow)) ||
        tileOrigin(yTop) != tileOrigin(static_cast<int>(yLow)))
      return false;
    LevelCodes* codes = levelCodes(levels);
    if (!codes) return false;
    for (int done = 0; done < count;) {
      const int cx = x + done;
      TileType* tile = tileFor(cx, yTop);
      ++writes_;
      const int i0 = cx - tile->originX();
      const int n = std::min(count - done, tileSize_ - i0);
      const int jTop = yTop - tile->originY();
      const std::uint8_t* band = pixels + done;
      if (!(tile->narrow() && fillNarrowRun(*tile, *codes, band, rowStride, rows, i0, n, jTop, layer))) {
        for (int r = 0; r < rows; ++r) {
          const std::uint8_t* run = band + static_cast<std::size_t>(r) * rowStride;
          for (int k = 0; k < n; ++k) store(tile, levels[run[k]], i0 + k, jTop - r, layer);
        }
      }
      done += n;
    }
    // Each row's first and last cell that differ from the default widen the extent, as the rows
    // written one by one would; a band inside the extent leaves it as it is.
    if (empty_ || x < extentWest_ || east > extentEast_ || yLow < extentSouth_ ||
        yTop > extentNorth_) {
      for (int r = 0; r < rows; ++r) {
        const std::uint8_t* run = pixels + static_cast<std::size_t>(r) * rowStride;
        int first = 0;
        while (first < count && levels[run[first]] == default_) ++first;
        if (first == count) continue;
        int last = count - 1;
        while (levels[run[last]] == default_) --last;
        widenExtent(x + first, yTop - r);
        widenExtent(x + last, yTop - r);
      }
    }
    status_ = 0;
    return true;
  }

  // The codes of a band's n columns from i0 of a narrow tile, its rows from jTop down. Levels met
  // for the first time take their codes and the run is filled again; false, the run's codes left
  // undefined, when one of them can have none (the caller then stores the run's values, which
  // widens the tile).
  bool fillNarrowRun(TileType& tile, LevelCodes& codes, const std::uint8_t* band,
                     std::size_t rowStride, int rows, int i0, int n, int jTop, int layer) {
    std::uint8_t* base = tile.codes() + tile.offset(i0, 0, layer);
    const auto step = static_cast<std::size_t>(tileSize_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::uint16_t* table = codes.codes.data();
      // Every code OR-ed, in two chains that do not wait on each other: above 0xff when a level
      // had none.
      std::uint16_t unresolved = 0;
      std::uint16_t unresolvedOdd = 0;
      for (int r = 0; r < rows; ++r) {
        const std::uint8_t* run = band + static_cast<std::size_t>(r) * rowStride;
        std::uint8_t* out = base + (jTop - r);
        int k = 0;
        for (; k + 2 <= n; k += 2) {
          const std::uint16_t even = table[run[k]];
          const std::uint16_t odd = table[run[k + 1]];
          unresolved |= even;
          unresolvedOdd |= odd;
          out[static_cast<std::size_t>(k) * step] = static_cast<std::uint8_t>(even);
          out[static_cast<std::size_t>(k + 1) * step] = static_cast<std::uint8_t>(odd);
        }
        if (k < n) {
          const std::uint16_t code = table[run[k]];
          unresolved |= code;
          out[static_cast<std::size_t>(k) * step] = static_cast<std::uint8_t>(code);
        }
      }
      if ((unresolved | unresolvedOdd) <= 0xff) return true;
      for (int r = 0; r < rows; ++r) {
        const std::uint8_t* run = band + static_cast<std::size_t>(r) * rowStride;
        for (int k = 0; k < n; ++k)
          if (resolveLevel(codes, run[k]) > 0xff) return false;
      }
    }
    return false;  // not reached: every level of the run had its code on the second pass
  }

  // copyFrom for a source tile of this grid's shape: its cells column by column into the tile at
  // the same place, made (and the grid grown) only when one of them differs from the default.
  // The same cells, extent and bounds as a set of each such cell, without a lookup per cell.
  void copyTile(const TileType& from, std::vector<Cell>& column)
    requires(TileType::kDense)
  {
    TileType* to = nullptr;
    int west = tileSize_, east = -1, south = tileSize_, north = -1;
    for (int layer = 0; layer < layers_; ++layer) {
      for (int i = 0; i < tileSize_; ++i) {
        from.decodeColumn(column.data(), i, 0, layer);
        for (int j = 0; j < tileSize_; ++j) {
          const Cell value = column[static_cast<std::size_t>(j)];
          if (value == default_) continue;
          if (!to) {
            to = tileAt(from.originX(), from.originY());
            if (!to) return;  // past the budget: as each set there would, the tile stays unwritten
            ++writes_;
          }
          store(to, value, i, j, layer);
          west = std::min(west, i);
          east = std::max(east, i);
          south = std::min(south, j);
          north = std::max(north, j);
        }
      }
    }
    if (!to) return;
    widenExtent(from.originX() + west, from.originY() + south);
    widenExtent(from.originX() + east, from.originY() + north);
  }

  // copyFrom's way for narrow source tiles whose side is a multiple of this grid's: false, with
  // nothing written, where it does not apply. The same cells, extent and bounds as writing each
  // cell; the tiles are made in another order, which only a grid that could pass its budget
  // would see (such a source is copied cell by cell).
  bool copyNarrowTiles(const Grid3D& source)
    requires(kNarrowTiles)
  {
    if (!source.table_ || !table_ || widened_ || source.tileSize_ % tileSize_ != 0) return false;
    const std::int64_t west = std::min(source.bound(DIR_WEST), bound(DIR_WEST));
    const std::int64_t east = std::max(source.bound(DIR_EAST), bound(DIR_EAST));
    const std::int64_t south = std::min(source.bound(DIR_SOUTH), bound(DIR_SOUTH));
    const std::int64_t north = std::max(source.bound(DIR_NORTH), bound(DIR_NORTH));
    if (!fitsBudget((east - west + 1) / tileSize_, (north - south + 1) / tileSize_)) return false;
    CodeTranslation translation;
    std::vector<Cell> row(static_cast<std::size_t>(source.tileSize_));
    source.forEachTile([&](const TileType& tile) {
      if (!tile.narrow()) {
        copyTileByRows(tile, source.tileSize_, row);
        return;
      }
      for (int i0 = 0; i0 < source.tileSize_; i0 += tileSize_)
        for (int j0 = 0; j0 < source.tileSize_; j0 += tileSize_) copyNarrowBlock(tile, i0, j0, translation);
    });
    return true;
  }

  // A source code's code here, kUnseen before its first cell, kDefaultCell for the default.
  struct CodeTranslation {
    static constexpr int kUnseen = -2;
    static constexpr int kDefaultCell = -1;
    std::array<int, 256> codes;
    CodeTranslation() { codes.fill(kUnseen); }
  };

  // Copies a column's cells from j on while their codes are known here or the default's, skipping
  // the default's; the first cell whose code is yet unseen (or n) is returned, the lowest and
  // highest cells written kept in low and high.
  static int copyKnownCodes(const std::uint8_t* __restrict column, std::uint8_t* __restrict into,
                            const int* __restrict codes, int j, int n, int& low, int& high) {
    int lowest = low, highest = high;
    for (; j < n; ++j) {
      const int mine = codes[column[j]];
      if (mine < 0) {
        if (mine == CodeTranslation::kDefaultCell) continue;
        break;
      }
      into[j] = static_cast<std::uint8_t>(mine);
      lowest = std::min(lowest, j);
      highest = j;
    }
    low = lowest;
    high = highest;
    return j;
  }

  // The cells of a narrow source tile from (i0, j0) over one of this grid's tiles into that tile,
  // made (and the grid grown) only when one of them differs from the default.
  void copyNarrowBlock(const TileType& from, int i0, int j0, CodeTranslation& translation)
    requires(kNarrowTiles)
  {
    TileType* to = nullptr;
    int west = tileSize_, east = -1, south = tileSize_, north = -1;
    const std::uint8_t* codes = from.codes();
    for (int layer = 0; layer < layers_; ++layer) {
      for (int i = 0; i < tileSize_; ++i) {
        const std::uint8_t* column = codes + from.offset(i0 + i, j0, layer);
        std::uint8_t* into = to && to->narrow() ? to->codes() + to->offset(i, 0, layer) : nullptr;
        // The column's lowest and highest cells that differ from the default.
        int low = tileSize_, high = -1;
        for (int j = 0; j < tileSize_; ++j) {
          if (into) [[likely]] {
            j = copyKnownCodes(column, into, translation.codes.data(), j, tileSize_, low, high);
            if (j == tileSize_) break;
          }
          int& mine = translation.codes[column[j]];
          if (mine == CodeTranslation::kDefaultCell) continue;
          if (mine >= 0 && into) {
            into[j] = static_cast<std::uint8_t>(mine);
          } else {
            const Cell value = from.table()[column[j]];
            if (mine == CodeTranslation::kUnseen && value == default_) {
              mine = CodeTranslation::kDefaultCell;
              continue;
            }
            if (!to) {
              to = tileAt(from.originX() + i0, from.originY() + j0);
              if (!to) return;  // past the budget: as each set there would, the tile stays unwritten
              ++writes_;
            }
            if (mine == CodeTranslation::kUnseen) {
              const int given = table_->codeOf(value);
              if (given >= 0) mine = given;
            }
            if (mine >= 0 && to->narrow())
              to->codes()[to->offset(i, j, layer)] = static_cast<std::uint8_t>(mine);
            else
              store(to, value, i, j, layer);  // the codes ran out: as a set would
            into = to->narrow() ? to->codes() + to->offset(i, 0, layer) : nullptr;
          }
          low = std::min(low, j);
          high = j;
        }
        if (high >= 0) {
          west = std::min(west, i);
          east = std::max(east, i);
          south = std::min(south, low);
          north = std::max(north, high);
        }
      }
    }
    if (!to) return;
    widenExtent(to->originX() + west, to->originY() + south);
    widenExtent(to->originX() + east, to->originY() + north);
  }

  // The tile holding (x, y), the grid grown and the tile made as a write there would; nullptr
  // when the growth would pass the budget.
  TileType* tileAt(int x, int y) {
    while (!inBounds(x, y)) {
      const int side = sideBeyond(x, y);
      status_ = side;
      if (!grow(tilesNeeded(side, x, y), side)) return nullptr;
    }
    return tileFor(x, y);
  }

  // A narrow tile's layer decoded into the cursor (once per tile, layer and write).
  const Cell* decodedLayer(ReadCursor& cursor, int layer) const {
    if (cursor.decodedTile != cursor.tile || cursor.decodedLayer != layer ||
        cursor.decodedWrites != writes_) {
      cursor.decoded.resize(static_cast<std::size_t>(tileSize_) * static_cast<std::size_t>(tileSize_));
      cursor.tile->decodeLayer(cursor.decoded.data(), layer);
      cursor.decodedTile = cursor.tile;
      cursor.decodedLayer = layer;
      cursor.decodedWrites = writes_;
    }
    return cursor.decoded.data();
  }

  struct Block {
    std::array<TileType*, static_cast<std::size_t>(kBlockSide) * kBlockSide> tiles{};  // in arena_
  };
  // A block and its entry in the table (the hash node and its share of the buckets).
  static constexpr std::int64_t kBlockBytes = sizeof(Block) + 64;

  static std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
  }
  // Tile origins are multiples of the tile size: the root tile sits at (0, 0).
  std::int64_t tileOrigin(int c) const { return floorDivide(c, tileSize_) * tileSize_; }

  bool inBounds(int x, int y) const {
    return x >= tileMinX_ && y >= tileMinY_ &&
           std::int64_t{x} - tileMinX_ < std::int64_t{tileCols_} * tileSize_ &&
           std::int64_t{y} - tileMinY_ < std::int64_t{tileRows_} * tileSize_;
  }

  static std::uint64_t blockKey(std::int64_t blockCol, std::int64_t blockRow) {
    return (static_cast<std::uint64_t>(blockRow) << 32) ^
           (static_cast<std::uint64_t>(blockCol) & 0xffffffffu);
  }

  // The slot of the tile holding (x, y) in the table, or nullptr where its block was never made.
  TileType** slot(int x, int y) const {
    const std::int64_t col = floorDivide(x, tileSize_);
    const std::int64_t row = floorDivide(y, tileSize_);
    const std::int64_t blockCol = floorDivide(col, kBlockSide);
    const std::int64_t blockRow = floorDivide(row, kBlockSide);
    if (!blockCursor_ || blockCol != cursorCol_ || blockRow != cursorRow_) {
      const auto found = blocks_.find(blockKey(blockCol, blockRow));
      if (found == blocks_.end()) return nullptr;
      blockCursor_ = found->second.get();
      cursorCol_ = blockCol;
      cursorRow_ = blockRow;
    }
    const std::int64_t i = col - blockCol * kBlockSide;
    const std::int64_t j = row - blockRow * kBlockSide;
    return &blockCursor_->tiles[static_cast<std::size_t>(j * kBlockSide + i)];
  }

  // The tile holding (x, y) when it was made, found without the caches; the caller checked the
  // bounds.
  const TileType* findTile(int x, int y) const {
    const std::int64_t col = floorDivide(x, tileSize_);
    const std::int64_t row = floorDivide(y, tileSize_);
    const std::int64_t blockCol = floorDivide(col, kBlockSide);
    const std::int64_t blockRow = floorDivide(row, kBlockSide);
    const auto found = blocks_.find(blockKey(blockCol, blockRow));
    if (found == blocks_.end()) return nullptr;
    const std::int64_t i = col - blockCol * kBlockSide;
    const std::int64_t j = row - blockRow * kBlockSide;
    return found->second->tiles[static_cast<std::size_t>(j * kBlockSide + i)];
  }

  // The tile holding (x, y) when it was made; the caller checked the bounds.
  TileType* locate(int x, int y) const {
    if (cursor_ && x >= cursor_->originX() && y >= cursor_->originY() &&
        x - cursor_->originX() < tileSize_ && y - cursor_->originY() < tileSize_)
      return cursor_;
    TileType** found = slot(x, y);
    if (!found || !*found) return nullptr;
    cursor_ = *found;
    return cursor_;
  }

  // The tile holding (x, y), made when first needed; nullptr past the budget. The caller checked
  // the bounds.
  TileType* tileFor(int x, int y) {
    if (TileType* tile = locate(x, y)) return tile;
    TileType** place = slot(x, y);
    const std::int64_t blockCost = place ? 0 : kBlockBytes;
    if (!place) {
      const std::int64_t blockCol = floorDivide(floorDivide(x, tileSize_), kBlockSide);
      const std::int64_t blockRow = floorDivide(floorDivide(y, tileSize_), kBlockSide);
      GridMemory::charge(blockCost);
      try {
        blocks_.emplace(blockKey(blockCol, blockRow), std::make_unique<Block>());
      } catch (...) {
        GridMemory::release(blockCost);
        throw;
      }
      tableBytes_ += blockCost;
      blockCursor_ = nullptr;
      place = slot(x, y);
    }
    const auto originX = static_cast<int>(tileOrigin(x));
    const auto originY = static_cast<int>(tileOrigin(y));
    *place = makeTile(originX, originY);
    tileBytes_ += tileBytes(**place);
    ++tilesMade_;
    cursor_ = *place;
    return cursor_;
  }

  void store(TileType* tile, Cell value, int i, int j, int layer) {
    if constexpr (TileType::kDense) {
      if constexpr (kNarrowTiles) {
        if (tile->narrow()) {
          const int code = table_->codeOf(value);
          if (code >= 0) {
            tile->storeCode(static_cast<std::uint8_t>(code), i, j, layer);
            return;
          }
          widen(tile);
        }
      }
      tile->store(value, i, j, layer);
    } else {
      const auto before = static_cast<std::int64_t>(tile->nodeBytes());
      tile->store(value, i, j, layer);
      const auto added = static_cast<std::int64_t>(tile->nodeBytes()) - before;
      if (added > 0) {
        tileBytes_ += added;
        nodeBytes_ += added;
        GridMemory::charge(added);  // the nodes exist: a failure leaves them counted here
      }
    }
  }

  // Bytes a new tile takes: its object and, for dense tiles, its cells (a byte each if narrow).
  std::int64_t tileBytes(const TileType& tile) const {
    std::int64_t bytes = sizeof(TileType);
    if constexpr (TileType::kDense)
      bytes += static_cast<std::int64_t>(TileType::cellCount(tileSize_, layers_) *
                                         (tile.narrow() ? 1 : sizeof(Cell)));
    return bytes;
  }

  // Makes a narrow tile wide: its cells take fresh memory from the arena (which may throw
  // std::bad_alloc, the tile unchanged); its codes stay there until the grid is cleared.
  void widen(TileType* tile) {
    const std::size_t cells = TileType::cellCount(tileSize_, layers_);
    auto* storage = static_cast<Cell*>(arena_.allocate(cells * sizeof(Cell)));
    tile->widen(storage);
    tileBytes_ += static_cast<std::int64_t>(cells * sizeof(Cell));
    widened_ = true;
  }
  // What the budget counts for every tile spanned: its object, its cells (a quadtree tile's at
  // most as many as a dense one's) and its share of the table.
  std::int64_t spanBytesPerTile() const {
    return static_cast<std::int64_t>(sizeof(TileType)) +
           static_cast<std::int64_t>(static_cast<std::size_t>(tileSize_) * tileSize_ * layers_ *
                                     sizeof(Cell)) +
           kBlockBytes / (kBlockSide * kBlockSide) + 1;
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

  // Whether spanning cols x rows tiles stays within the budget were every one of them made: making
  // a tile inside the bounds then never passes it.
  bool fitsBudget(std::int64_t cols, std::int64_t rows) const {
    const std::int64_t perTile = spanBytesPerTile();
    const std::int64_t tiles = byteBudget() / perTile;
    if (cols > tiles || rows > tiles) return false;
    return cols * rows <= tiles;
  }

  bool coordinatesFit(std::int64_t minX, std::int64_t minY, std::int64_t cols,
                      std::int64_t rows) const {
    const std::int64_t lo = INT32_MIN;
    const std::int64_t hi = INT32_MAX;
    return minX >= lo && minY >= lo && minX + cols * tileSize_ - 1 <= hi &&
           minY + rows * tileSize_ - 1 <= hi;
  }

  // A tile object and its cells, both from the arena (the arena charges GridMemory).
  // A narrow tile is made only while no tile had to widen for want of codes: the table is full
  // then, and new tiles would soon widen too.
  TileType* makeTile(int originX, int originY) {
    auto* object = static_cast<TileType*>(arena_.allocate(sizeof(TileType)));
    if constexpr (kNarrowTiles) {
      if (!widened_ && table_) {
        const int code = table_->codeOf(default_);
        if (code >= 0) {
          auto* codes = static_cast<std::uint8_t*>(
              arena_.allocate(TileType::cellCount(tileSize_, layers_)));
          return std::construct_at(object, originX, originY, tileSize_, layers_,
                                   static_cast<std::uint8_t>(code), codes, table_->values());
        }
      }
    }
    if constexpr (TileType::kDense) {
      const std::size_t cells = TileType::cellCount(tileSize_, layers_);
      auto* storage = static_cast<Cell*>(arena_.allocate(cells * sizeof(Cell)));
      return std::construct_at(object, originX, originY, tileSize_, layers_, default_, storage);
    } else {
      return std::construct_at(object, originX, originY, tileSize_, layers_, default_);
    }
  }

  // Gives back every tile and table entry; the grid then spans nothing.
  void releaseAll() noexcept {
    if constexpr (!std::is_trivially_destructible_v<TileType>)
      for (const auto& entry : blocks_)
        for (TileType* tile : entry.second->tiles)
          if (tile) std::destroy_at(tile);
    blocks_.clear();
    arena_.release();
    GridMemory::release(nodeBytes_ + tableBytes_);
    tileBytes_ = tableBytes_ = nodeBytes_ = tilesMade_ = 0;
    cursor_ = nullptr;
    blockCursor_ = nullptr;
  }

  void reset() {
    releaseAll();
    tileMinX_ = tileMinY_ = 0;
    tileCols_ = tileRows_ = 1;
    defaultColumn_.assign(static_cast<std::size_t>(tileSize_), default_);
    if constexpr (kNarrowTiles) table_ = std::make_unique<ValueTable<Cell>>();
    ++tableGeneration_;
    ++writes_;
    widened_ = false;
    tileFor(0, 0);  // the root tile, as a new grid has
    empty_ = true;
    status_ = 0;
  }

  void takeScalars(Grid3D& other) noexcept {
    tileMinX_ = other.tileMinX_;
    tileMinY_ = other.tileMinY_;
    tileCols_ = other.tileCols_;
    tileRows_ = other.tileRows_;
    cursor_ = other.cursor_;
    blockCursor_ = other.blockCursor_;
    cursorCol_ = other.cursorCol_;
    cursorRow_ = other.cursorRow_;
    status_ = other.status_;
    extentEast_ = other.extentEast_;
    extentWest_ = other.extentWest_;
    extentNorth_ = other.extentNorth_;
    extentSouth_ = other.extentSouth_;
    empty_ = other.empty_;
    cellBudget_ = other.cellBudget_;
    tileBytes_ = other.tileBytes_;
    tableBytes_ = other.tableBytes_;
    nodeBytes_ = other.nodeBytes_;
    tilesMade_ = other.tilesMade_;
    writes_ = other.writes_ + 1;
    widened_ = other.widened_;
    other.blocks_.clear();
    other.tileBytes_ = other.tableBytes_ = other.nodeBytes_ = other.tilesMade_ = 0;
    other.cursor_ = nullptr;
    other.blockCursor_ = nullptr;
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
  // The table: blocks of kBlockSide x kBlockSide tiles by their block column and row (a tile's
  // column is floor(x / tile size), its block's column floor(column / kBlockSide)).
  std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks_;
  std::vector<Cell> defaultColumn_;  // a tile's height of default values, for denseColumn
  std::unique_ptr<ValueTable<Cell>> table_;  // the values of narrow tiles (their storage is stable)
  std::unique_ptr<LevelCodes> levelCodes_;   // setRowLevels' last levels
  std::uint64_t tableGeneration_ = 0;        // a new table each clear
  std::uint64_t writes_ = 0;                 // counts writes: decoded runs stay valid until one
  bool widened_ = false;                     // a narrow tile had to widen: the table is full
  mutable std::vector<Cell> scratch_;        // a narrow tile's column decoded, for denseColumn
  int tileMinX_ = 0;
  int tileMinY_ = 0;
  int tileCols_ = 1;
  int tileRows_ = 1;
  mutable TileType* cursor_ = nullptr;  // the tile of the last lookup: a cache
  mutable Block* blockCursor_ = nullptr;  // the block of the last lookup, at these indices
  mutable std::int64_t cursorCol_ = 0;
  mutable std::int64_t cursorRow_ = 0;
  mutable int status_ = 0;
  int extentEast_ = 0;
  int extentWest_ = 0;
  int extentNorth_ = 0;
  int extentSouth_ = 0;
  bool empty_ = true;
  std::int64_t cellBudget_ = kDefaultCellBudget;
  std::int64_t tileBytes_ = 0;   // tiles made: objects, cells and quadtree nodes
  std::int64_t tableBytes_ = 0;  // blocks made, with their entries in the table
  std::int64_t nodeBytes_ = 0;   // quadtree nodes (part of tileBytes_)
  std::int64_t tilesMade_ = 0;
};

using FloatGrid = Grid3D<double, GridTile>;
using IntGrid = Grid3D<std::int32_t, GridTile>;
using FloatQuadGrid = Grid3D<double, QuadTile>;
using IntQuadGrid = Grid3D<std::int32_t, QuadTile>;

// The compact file format (CompactFile.cpp).
bool saveCompactGrid(const FloatGrid& grid, const std::string& path);
bool saveCompactGrid(const FloatGrid& grid, const std::string& path, std::string& error);

bool loadCompactGrid(FloatGrid& grid, const std::string& path);
bool loadCompactGrid(FloatGrid& grid, const std::string& path, ReadStop& stop);

}  // namespace vintrel

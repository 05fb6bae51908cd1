#pragma once

#include <cstdint>
#include <optional>

#include "grid/Grid3D.h"
#include "grid/MapHistory.h"
#include "grid/MapFrame.h"

namespace vintrel {

struct CellBox;

// An occupancy-grid map: one layer of values from 0.0 (free) to 1.0 (occupied); unwritten cells
// read the default, 0.5 (unknown) for every map the application makes.
class GridMap : public FloatGrid {
 public:
  explicit GridMap(int tileSize = 100, int growth = 1, double defaultValue = 0.5)
      : FloatGrid(tileSize, growth, defaultValue, 1) {}
  ~GridMap() override = default;
  GridMap(GridMap&&) noexcept = default;
  GridMap& operator=(GridMap&&) noexcept = default;

  // get (x, y) is the grid's own, on layer 0. set (value, x, y) is too, but first tells the
  // recorder, while one listens (the undo history of an edit), the value the cell held.
  bool set(double value, int x, int y) {
    if (recorder_ != nullptr) [[unlikely]]
      recorder_->beforeChange(x, y, get(x, y));
    return FloatGrid::set(value, x, y);
  }
  // Writes count values eastwards from (x, y), as count calls of set in that order would.
  bool setRun(const double* values, int count, int x, int y) {
    if (recorder_ == nullptr) return FloatGrid::setRow(values, count, x, y);
    for (int i = 0; i < count; ++i)
      if (!set(values[i], x + i, y)) return false;
    return true;
  }
  void setRecorder(CellChangeRecorder* recorder) { recorder_ = recorder; }

  // Takes the source's cells, tiles and budget (a reader fills a new map and hands it over only
  // once the whole file was read); the frame and the undo recorder stay.
  void takeCells(GridMap&& source) { FloatGrid::operator=(std::move(source)); }

  // Becomes a copy of the source, its default value and frame included.
  void copyFrom(const GridMap& source);

  // Where the map stands in the world; the plain frame until a reader or New Map sets another.
  const MapFrame& frame() const { return frame_; }
  void setFrame(const MapFrame& frame) { frame_ = frame; }

  // Raises every cell within distance of an obstacle (a cell whose value lies in lowest..highest)
  // to that obstacle's value; gaps are measured between the cells' near edges, cellLength apart.
  // False, with nothing changed, for a distance <= 0 or a cell length <= 0, or when unknown cells
  // count as obstacles and the allocated bounds hold more cells than the budget.
  bool growObstacles(int distance, double lowest, double highest, int cellLength);
  // The same with lengths that need not be whole (a keep-off in millimetres on 0.025 m cells);
  // false as well when the distance reaches more than kLongestGrowthCells cells.
  bool growObstacles(double distance, double lowest, double highest, double cellLength);
  static constexpr int kLongestGrowthCells = 2048;

  // Gives a just-cleared map the extent of a new map of height x width millimetres in squares of
  // squareMm, centred on cell (0, 0), without writing any value but the default.
  void makeBlank(int heightMm, int widthMm, int squareMm);

  // Work over every cell of a box (comparisons, averaging, fills, saves) asks this first: whether
  // the box holds no more cells than the budget. canWalkExtent asks it of the map's extent.
  using FloatGrid::canWalk;
  bool canWalk(const CellBox& box) const;
  bool canWalkExtent() const;

  // Pearson correlation over the union of both extents, truncated to four decimals; empty when it
  // is undefined (one map holds the same value everywhere there) or the union fails canWalk.
  std::optional<double> correlate(const GridMap& other) const;

  // Sum of squared differences over the union of both extents: every cell unless unknown in both,
  // or, with occupiedOnly, the cells occupied in at least one map. Sums below 1e-5 give 0.0.
  double match(const GridMap& other, bool occupiedOnly) const;

  // Replaces every cell of the union of both extents by (this * k + other) / (k + 1). False, with
  // nothing changed, when the union fails canWalk.
  bool averageInto(const GridMap& other, int k);

  // Writes value into the cells along the segment between two points given in units of which a
  // cell holds step (the line tool passes cell * 100 and a step of 100). False when step < 1.
  bool drawLine(int x1, int y1, int x2, int y2, double value, int step);

 private:
  CellChangeRecorder* recorder_ = nullptr;
  MapFrame frame_;
};

// The union rectangle of two maps' extents, inclusive.
struct CellBox {
  int west = 0;
  int east = 0;
  int south = 0;
  int north = 0;
};
CellBox unionOfExtents(const GridMap& a, const GridMap& b);
// The smallest box holding both; a box whose east lies west of its west holds nothing.
CellBox unionBox(CellBox a, const CellBox& b);
// The number of cells in a box (0 for an empty one), without overflow for any int bounds.
std::int64_t cellCount(const CellBox& box);

}  // namespace vintrel

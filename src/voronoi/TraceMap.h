#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/Grid3D.h"
#include "voronoi/VoronoiSettings.h"

namespace vintrel {

// The flat copies of one map's extent that the pair tracing reads.
class TraceMap {
  // The flat copies of one map's extent that the Voronoi pair tracing reads: the map's values with
  // a border, the sites indexed by row and by column and, per cell, what a bisector walk
  // through it gathers. Made once per calculation; read-only, and so shared by all threads, while
  // the pairs are traced.
 public:
  struct Site {
    int x;
    int y;
  };
  // Per extent cell, the cells a bisector walk through it gathers, by flat index: the cell itself
  // when it is an obstacle to the graph (value >= threshold); else, when it is below the scan
  // threshold, its nearest cells at or above that threshold to the west, east, south and north,
  // in that order; noCell_ for none.
  struct WalkCell {
    std::uint32_t gathers[4];
  };
  struct CellPoint {
    int x;
    int y;
  };

  // Extents larger than this many cells are refused rather than copied.
  static constexpr std::int64_t kMaxCells = 50'000'000;

  // Copies what the calculation needs of the map (its extent's cells, default and allocated
  // bounds). False when the extent is too large.
  bool copy(const FloatGrid& map, const VoronoiSettings& settings);
  // The sites and their index, nearest obstacles and least gap, from the copy.
  void prepare();

  const VoronoiSettings& settings() const { return settings_; }
  const std::vector<Site>& sites() const { return sites_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Pairs the pair loop would test without the sight sweep (outer sites that are not skipped,
  // each with every later site).
  std::int64_t pairsToTrace() const;
  // Any cell: what the map reads there.
  double valueAt(int x, int y) const;

 private:
  friend class PairTracer;
  friend class SightSweep;

  void findSites();
  void indexSites();
  void buildNearestObstacles();
  void computeDiagonal();

  // Index of an extent cell in the flat arrays.
  std::size_t cellIndex(int x, int y) const {
    return static_cast<std::size_t>(y - south_) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x - west_);
  }
  // The coordinates of an extent cell from its flat index. Worked out rather than looked up: the
  // cells a walk gathers lie all over the map, and a division costs less than a cache miss.
  CellPoint pointOf(std::uint32_t index) const {
    const auto width = static_cast<std::uint32_t>(width_);
    return {west_ + static_cast<int>(index % width), south_ + static_cast<int>(index / width)};
  }
  double valueInside(int x, int y) const { return paddedValue(x, y); }
  // Cells of the extent and its one-cell border.
  double paddedValue(int x, int y) const {
    return padded_[static_cast<std::size_t>(y - south_ + 1) * static_cast<std::size_t>(width_ + 2) +
                   static_cast<std::size_t>(x - west_ + 1)];
  }
  bool blocksAt(int x, int y) const {
    if (x < west_ || x > east_ || y < south_ || y > north_)
      return valueAt(x, y) >= settings_.freeThreshold;
    return blocks_[cellIndex(x, y)] != 0;
  }


  VoronoiSettings settings_;
  double mapDefault_ = 0.5;
  int boundWest_ = 0, boundEast_ = 0, boundSouth_ = 0, boundNorth_ = 0;
  int west_ = 0, east_ = 0, south_ = 0, north_ = 0;
  int width_ = 0, height_ = 0;
  // Map values over the extent with a border of one cell on every side (what the map reads there).
  std::vector<double> padded_;
  // 1 where a cell blocks sight (value >= freeThreshold), over the extent.
  std::vector<std::uint8_t> blocks_;
  std::vector<WalkCell> walkCells_;
  std::uint32_t noCell_ = 0;  // one past the last cell
  std::vector<Site> sites_;
  // Sites by row, north to south: row north_ - y holds sites_[rowStart_[r] .. rowStart_[r + 1]);
  // and by column: column x - west_ holds byColumn_[columnStart_[c] .. columnStart_[c + 1]),
  // indices of sites south to north.
  std::vector<std::uint32_t> rowStart_;
  std::vector<int> byColumn_;
  std::vector<std::uint32_t> columnStart_;
  // Whether the sight sweep may choose the pairs to test (see SightSweep): the extent's
  // coordinates are small enough for its margins.
  bool sweepUsable_ = false;
  double diagonal_ = 0.0;
  // Pairs of sites whose squared distance is below this give no edge.
  std::int64_t minGapSquared_ = 0;
};

}  // namespace vintrel

#pragma once

#include <cstdint>
#include <optional>
#include <cstddef>
#include <vector>

#include "grid/Grid3D.h"
#include "voronoi/ZeroedPages.h"
#include "voronoi/VoronoiRunControl.h"

namespace vintrel {

// One Voronoi calculation over flat copies of the map's extent: finds the sites, the nearest
// obstacle of every free cell in the four axis directions, and traces the bisector of every pair
// of sites on all threads. Edges are merged and drawn in pair order on the calling thread, so the
// graph is the same whatever the thread timing.
class VoronoiTracer {
 public:
  struct Settings {
    double threshold = 0.5;
    double clearance = 0.5;
    double freeThreshold = 0.5;
    double scanThreshold = 0.5;
    // Cells holding exactly 0.5 (unknown), inside the map and beyond it, count as full obstacles
    // (1.0): they become sites, block sight and cut bisectors, as the walls do.
    bool unknownIsObstacle = false;
  };

  // Extents larger than this many cells are refused rather than copied.
  static constexpr std::int64_t kMaxCells = 50'000'000;

  // Copies what the calculation needs of the map (its extent's cells, default and allocated
  // bounds) at once, so that trace may run on another thread while the map stays in use.
  VoronoiTracer(const FloatGrid& map, const Settings& settings);
  ~VoronoiTracer();
  VoronoiTracer(const VoronoiTracer&) = delete;
  VoronoiTracer& operator=(const VoronoiTracer&) = delete;

  // Draws the graph's edges (value 0.5) into graph, which the caller has cleared. False when the
  // map was too large to copy or when the cancel flag stopped the work.
  bool trace(FloatGrid& graph, const VoronoiRunControl& control);

  // False when the map's extent was too large to copy.
  bool mapCopied() const { return mapCopied_; }

  bool cancelled() const { return cancelled_; }
  const Settings& settings() const { return settings_; }

 private:
  struct Site {
    int x;
    int y;
  };
  struct Edge {
    double x1, y1, x2, y2;
  };
  // What one outer site produced: its clipped edges in pair order and the candidate count of its
  // last pair that reached the bisector walk (for the progress line).
  struct SiteResult {
    bool skipped = false;
    std::optional<int> lastCount;
    std::vector<Edge> edges;
  };
  class DirectionKeys;
  class Worker;
  class Merger;

  bool copyMap(const FloatGrid& map);
  void findSites();
  void buildNearestObstacles();
  void computeDiagonal();
  // Pairs the pair loop will test (outer sites that are not skipped, each with every later site).
  std::int64_t pairsToTrace() const;
  // Below this many pairs an automatic thread count is one: starting threads would cost more.
  static constexpr std::int64_t kFewestPairsForThreads = 20'000;
  // Threads claim sites in runs of at most kLongestRun, and at least kRunsPerThread runs each.
  static constexpr int kLongestRun = 16;
  static constexpr int kRunsPerThread = 64;

  // Index of an extent cell in the flat arrays.
  std::size_t cellIndex(int x, int y) const {
    return static_cast<std::size_t>(y - south_) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x - west_);
  }
  double valueInside(int x, int y) const { return paddedValue(x, y); }
  // Cells of the extent and its one-cell border.
  double paddedValue(int x, int y) const {
    return padded_[static_cast<std::size_t>(y - south_ + 1) * static_cast<std::size_t>(width_ + 2) +
                   static_cast<std::size_t>(x - west_ + 1)];
  }
  // Any cell: what the map reads there.
  double valueAt(int x, int y) const;
  bool blocksAt(int x, int y) const {
    if (x < west_ || x > east_ || y < south_ || y > north_)
      return valueAt(x, y) >= settings_.freeThreshold;
    return blocks_[cellIndex(x, y)] != 0;
  }

  Settings settings_;
  double mapDefault_ = 0.5;
  int boundWest_ = 0, boundEast_ = 0, boundSouth_ = 0, boundNorth_ = 0;
  bool mapCopied_ = false;
  int west_ = 0, east_ = 0, south_ = 0, north_ = 0;
  int width_ = 0, height_ = 0;
  // Map values over the extent with a border of one cell on every side (what the map reads there).
  std::vector<double> padded_;
  // 1 where a cell blocks sight (value >= freeThreshold), over the extent.
  std::vector<std::uint8_t> blocks_;
  // Per extent cell, the cells a bisector walk through it gathers, by flat index: the cell itself
  // when it is an obstacle to the graph (value >= threshold); else, when it is below the scan
  // threshold, its nearest cells at or above that threshold to the west, east, south and north,
  // in that order; noCell_ for none.
  struct WalkCell {
    std::uint32_t gathers[4];
  };
  std::vector<WalkCell> walkCells_;
  std::uint32_t noCell_ = 0;  // one past the last cell
  struct CellPoint {
    int x;
    int y;
  };
  std::vector<CellPoint> points_;  // each extent cell's coordinates, by flat index
  std::vector<Site> sites_;
  double diagonal_ = 0.0;
  // Pairs of sites whose squared distance is below this give no edge.
  std::int64_t minGapSquared_ = 0;
  bool cancelled_ = false;
};

}  // namespace vintrel

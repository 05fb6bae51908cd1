#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// Which cells of a map a route may not enter.
struct ObstacleRules {
  // Unknown cells (exactly 0.5, or not a number) stop a robot unless the user says otherwise.
  bool unknownIsObstacle = true;
  // A keepout mask in the map's cells (value code / 100): its no-go cells (code 100) are walls.
  const GridMap* keepout = nullptr;
};

// The nearest obstacle of a segment: its distance between centres, in cells, and that cell.
struct SegmentObstacle {
  double distance = 0.0;
  int x = 0;
  int y = 0;
  bool crosses = false;   // the segment passes through the obstacle cell itself
  double crossX = 0.0;    // where it first enters an obstacle cell (local cell coordinates)
  double crossY = 0.0;
  double nearX = 0.0;     // the point of the segment nearest that obstacle
  double nearY = 0.0;
};

// The obstacles of a map's extent and the exact Euclidean distance of every cell centre to the
// nearest obstacle centre, with that obstacle (the feature). Everything beyond the extent is an
// obstacle. Cells are local: (0, 0) is the extent's south-west cell, whose centre is the point
// (0, 0); a continuous point (px, py) lies in the cell (round(px), round(py)).
class ClearanceMap {
 public:
  // False, with the map left empty, for an empty map or one whose extent the budget refuses.
  bool build(const GridMap& map, const ObstacleRules& rules);
  // The same with the one-line message the graph maker and the check give for it.
  bool build(const GridMap& map, const ObstacleRules& rules, std::string& error);

  int width() const { return width_; }
  int height() const { return height_; }
  int west() const { return west_; }
  int south() const { return south_; }
  std::int64_t cells() const { return std::int64_t{width_} * height_; }

  bool inside(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  bool blocked(std::int64_t x, std::int64_t y) const {
    return !inside(x, y) || blocked_[index(x, y)] != 0;
  }
  // Squared distance between the centre of a cell of the extent and the nearest obstacle centre.
  std::int64_t distanceSquared(int x, int y) const { return distanceSq_[index(x, y)]; }
  std::int64_t distanceSquaredAt(std::size_t i) const { return distanceSq_[i]; }
  const std::int32_t* distanceData() const { return distanceSq_.data(); }
  // The nearest obstacle of a cell of the extent (it may lie one cell beyond the extent).
  void feature(int x, int y, int& fx, int& fy) const;
  // The same for a row of cells at once, in doubles (the medial axis compares their spread).
  void featureRow(int y, double* fx, double* fy) const;

  // The obstacle nearest the segment between two continuous points, exactly: its centre is the
  // nearest of all obstacle centres to any point of the segment. crosses tells whether the
  // segment enters an obstacle cell at all. With a reach, only obstacles within it of the segment
  // are looked at (distance is infinite when none is): enough to tell whether a clearance holds.
  SegmentObstacle nearestObstacle(double ax, double ay, double bx, double by,
                                  double reach = std::numeric_limits<double>::infinity()) const;

  // Gives back the feature array's memory for other work (the graph maker's labels).
  std::vector<std::int32_t>& scratch() { return feature_; }

  std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y * width_ + x);
  }

 private:
  void columnPass();
  void rowPass();

  int width_ = 0;
  int height_ = 0;
  int west_ = 0;
  int south_ = 0;
  std::vector<std::uint8_t> blocked_;
  std::vector<std::int32_t> distanceSq_;
  // The feature packed as (fy + 1) * (width + 2) + (fx + 1): the virtual walls around the extent
  // sit at -1 and width / height.
  std::vector<std::int32_t> feature_;
};

}  // namespace vintrel

#pragma once

#include <cstdint>
#include <functional>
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

// Receives, while the transform runs, the nearest obstacle (the feature) of every cell of a row
// whose distances are final: featureX[x], featureY[x] for the cell (x, y). Rows come in order from
// y = 0. The features are handed on rather than kept: they would cost 4 bytes a cell.
using FeatureRowSink =
    std::function<void(int y, const std::int32_t* featureX, const std::int32_t* featureY)>;

// The obstacles of a map's extent and the exact Euclidean distance of every cell centre to the
// nearest obstacle centre. Everything beyond the extent is an obstacle. Cells are local: (0, 0) is
// the extent's south-west cell, whose centre is the point (0, 0); a continuous point (px, py) lies
// in the cell (round(px), round(py)). It keeps 4 bytes a cell: a cell is an obstacle exactly when
// its distance is 0.
class ClearanceMap {
 public:
  // False, with the map left empty, for an empty map or one whose extent the budget refuses.
  bool build(const GridMap& map, const ObstacleRules& rules, const FeatureRowSink& rows = {});
  // The same with the one-line message the graph maker and the check give for it.
  bool build(const GridMap& map, const ObstacleRules& rules, std::string& error,
             const FeatureRowSink& rows = {});

  int width() const { return width_; }
  int height() const { return height_; }
  int west() const { return west_; }
  int south() const { return south_; }
  std::int64_t cells() const { return std::int64_t{width_} * height_; }

  bool inside(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  bool blocked(std::int64_t x, std::int64_t y) const {
    return !inside(x, y) || distanceSq_[index(x, y)] == 0;
  }
  // Squared distance between the centre of a cell of the extent and the nearest obstacle centre.
  std::int64_t distanceSquared(int x, int y) const { return distanceSq_[index(x, y)]; }
  std::int64_t distanceSquaredAt(std::size_t i) const { return distanceSq_[i]; }
  const std::int32_t* distanceData() const { return distanceSq_.data(); }

  // The obstacle nearest the segment between two continuous points, exactly: its centre is the
  // nearest of all obstacle centres to any point of the segment. crosses tells whether the
  // segment enters an obstacle cell at all. With a reach, only obstacles within it of the segment
  // are looked at (distance is infinite when none is): enough to tell whether a clearance holds.
  SegmentObstacle nearestObstacle(double ax, double ay, double bx, double by,
                                  double reach = std::numeric_limits<double>::infinity()) const;

  std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y * width_ + x);
  }

 private:
  void columnPass(const GridMap& map, const ObstacleRules& rules);
  void rowPass(const FeatureRowSink& rows);

  int width_ = 0;
  int height_ = 0;
  int west_ = 0;
  int south_ = 0;
  // Between the passes a cell holds the signed step to its column's nearest obstacle row; after
  // them, the squared distance.
  std::vector<std::int32_t> distanceSq_;
};

}  // namespace vintrel

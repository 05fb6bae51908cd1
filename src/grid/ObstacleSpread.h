#pragma once

#include <utility>
#include <vector>

namespace vintrel {

class GridMap;

// Obstacle growth row by row: every cell takes the largest obstacle value whose cell lies within
// the neighbourhood (row offset dy holds the run -widths[|dy|] .. widths[|dy|]), if that is above
// its own value. The neighbourhood's rows are handled as runs: each source row gets a table of
// running maxima over power-of-two spans, so a run of any width is two lookups a cell, and the
// work is linear in the cells for a given neighbourhood. Obstacle values are ranked to bytes
// when the map holds few distinct ones (every map the application makes), else handled as
// doubles. Obstacles are the cells of the map's allocated bounds with lowest <= value <= highest.
class ObstacleSpread {
 public:
  ObstacleSpread(std::vector<int> widths, double lowest, double highest)
      : widths_(std::move(widths)), lowest_(lowest), highest_(highest) {}

  // Grows the obstacles of the map in place; cells are written only where they rise, so the
  // bounds and extent grow as writes of those cells one by one would make them.
  void apply(GridMap& map) const;

 private:
  // The cells that can be obstacles, inclusive.
  struct Bounds {
    int west, east, south, north;
    long long width() const { return static_cast<long long>(east) - west + 1; }
  };

  template <typename Rank>
  void spreadRows(GridMap& map, const std::vector<double>& ranked, const Bounds& sources) const;
  // Every obstacle writes its neighbourhood cell by cell: for neighbourhoods too wide for the row
  // tables' memory.
  void spreadEachObstacle(GridMap& map) const;
  bool isObstacle(double v) const { return lowest_ <= v && v <= highest_; }

  std::vector<int> widths_;
  double lowest_;
  double highest_;
};

}  // namespace vintrel

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// A point of a planned path: a cell while searching, path units in the result.
struct SearchNode {
  int x = 0;
  int y = 0;
};

// One-shot planner for Create Path and Load Goals: search, then three straightening passes.
class GoalPlanner {
 public:
  explicit GoalPlanner(int lookahead);
  ~GoalPlanner();
  GoalPlanner(const GoalPlanner&) = delete;
  GoalPlanner& operator=(const GoalPlanner&) = delete;

  void setKeepOff(int millimetres) { keepOff_ = millimetres; }
  // Copies the map and grows its obstacles; false (and no map) without a map.
  bool setMap(const GridMap* map, int cellSize);
  // Plans from (sx, sy) to (gx, gy), path units; on success the corners are in the result.
  bool plan(int sx, int sy, int gx, int gy);
  int getCount() const { return static_cast<int>(result_.size()); }
  // The i-th corner in path units, or none past the end.
  const SearchNode* nodeAt(int i) const;

  // Number of the last search; raised by every search and restarted at 1 after 1000.
  int searchNumber() const { return searchNumber_; }
  // Cells expanded by the last search.
  std::int64_t expandedCells() const { return expanded_; }
  const GridMap* grownMap() const { return grown_.get(); }
  const GridMap& visited() const { return *visited_; }

  // Largest grown-map value sampled on the line between two cells (no early exit).
  double lineMax(SearchNode a, SearchNode b) const;
  // The sampled cells of the line between two cells, from a to b.
  std::vector<SearchNode> lineCells(SearchNode a, SearchNode b) const;

 private:
  struct Searcher;

  bool search(SearchNode start, SearchNode goal, std::vector<SearchNode>& path);
  std::vector<SearchNode> straighten(std::vector<SearchNode> path, SearchNode goal) const;

  std::unique_ptr<GridMap> grown_;
  std::unique_ptr<GridMap> visited_;
  int cellSize_ = 100;
  int lookahead_;
  int keepOff_ = 220;
  int searchNumber_ = 0;
  std::int64_t expanded_ = 0;
  std::vector<SearchNode> result_;
};

}  // namespace vintrel

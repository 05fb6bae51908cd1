#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "grid/GridMap.h"
#include "planning/LineSampling.h"

namespace vintrel {

// A point of a planned path: a cell while searching, path units in the result.
struct SearchNode {
  int x = 0;
  int y = 0;
  bool operator==(const SearchNode&) const = default;
};

// Cost of a search node: distance to the goal as a share of the whole, occupancy and distance
// travelled (g in path units).
double goalPlannerCost(double h, double value, double g, double total);

// One-shot planner for Create Path and Load Goals: search, then three straightening passes.
class GoalPlanner {
 public:
  static constexpr int SEARCHES_PER_CLEAR = 1000;

  explicit GoalPlanner(int lookahead);
  ~GoalPlanner();
  GoalPlanner(const GoalPlanner&) = delete;
  GoalPlanner& operator=(const GoalPlanner&) = delete;

  void setKeepOff(int millimetres) { keepOff_ = millimetres; }
  int keepOff() const { return keepOff_; }
  // Copies the map and grows its obstacles; false (and no map) without a map.
  bool setMap(const GridMap* map, int cellSize);
  // Plans from (sx, sy) to (gx, gy), path units; on success the corners are in the result.
  bool plan(int sx, int sy, int gx, int gy);
  int getCount() const { return static_cast<int>(result_.size()); }
  // The i-th corner in path units, or none past the end.
  const SearchNode* nodeAt(int i) const;

  // The search alone, between two cells: the cells from start to goal, or false.
  bool searchCells(SearchNode start, SearchNode goal, std::vector<SearchNode>& path);
  // The three straightening passes over a found path of cells; the corners, in cells.
  std::vector<SearchNode> smoothPath(const std::vector<SearchNode>& path) const;

  // Number of the last search; raised by every search and restarted at 1 after 1000.
  int searchNumber() const { return searchNumber_; }
  // Cells expanded by the last search.
  std::int64_t expandedCells() const { return expanded_; }
  const GridMap* grownMap() const { return grown_.get(); }
  const GridMap& visited() const { return *visited_; }

  // Largest grown-map value sampled on the line between two cells (no early exit).
  double lineMax(SearchNode a, SearchNode b) const;
  // The sampled cells of the line between two cells, from a to b.
  static std::vector<SearchNode> lineCells(SearchNode a, SearchNode b);

 private:
  struct Node {
    int x;
    int y;
    double f;
    double g;
    int parent;
    bool open;
  };
  struct HeapEntry {
    double f;
    std::uint32_t order;
    int node;
  };

  // Sizes the per-cell state to the grown map's bounds (kept when they did not change).
  void layOutCellState();
  // Ready for a new search: a fresh stamp.
  void prepareCellState();
  std::int64_t cellIndex(int x, int y) const;
  // The grown map's value, read from the flat copy when there is one.
  double valueAt(int x, int y) const;
  // The line's largest value while every sample is below 0.5; otherwise the first sample that
  // is not (the smoothing passes only ever compare values below 0.5).
  double lineMaxBelowHalf(SearchNode a, SearchNode b) const;

  // The search: its checks before it starts (a new search number, the goal's unknown flag), the
  // open list kept as a heap of nodes, and the expansion of one node; expand returns the goal's
  // node once a child reaches it, else -1.
  bool canSearch(SearchNode start, SearchNode goal, bool& goalUnknown);
  static bool heapLess(const HeapEntry& a, const HeapEntry& b);
  void pushOpen(int node, std::int64_t cell);
  void insertOpen(int x, int y, double f, double g, int parent, std::int64_t cell);
  int takeFirst();
  int takeFirstUnclosed();
  int expand(int current, SearchNode goal, bool goalUnknown, double total);

  // The smoothing passes over the found path's cells.
  using NodeIter = std::list<SearchNode>::iterator;
  NodeIter farthestSeen(std::list<SearchNode>& nodes, NodeIter cur, NodeIter from, SearchNode goal) const;
  void straightenRuns(std::list<SearchNode>& nodes, SearchNode goal) const;
  std::vector<SearchNode> cornersOf(std::list<SearchNode>& nodes, SearchNode goal) const;
  std::vector<SearchNode> thinCorners(const std::vector<SearchNode>& corners) const;

  std::unique_ptr<GridMap> grown_;
  std::unique_ptr<GridMap> visited_;
  int cellSize_ = 100;
  // A point of a framed map belongs to the cell that contains it; a frameless map's files rely
  // on truncation toward zero.
  CellRounding rounding_ = CellRounding::Truncate;
  int lookahead_;
  int keepOff_ = 220;
  int searchNumber_ = 0;
  std::int64_t expanded_ = 0;
  std::vector<SearchNode> result_;

  // Per-cell search state over the grown map's allocated bounds, stamped by search so that a new
  // search never clears it.
  int west_ = 0, south_ = 0, width_ = 0, height_ = 0;
  std::uint32_t stamp_ = 0;
  std::vector<double> values_;  // the grown map's cells over those bounds, for fast reads
  std::vector<std::uint32_t> closedStamp_;
  std::vector<std::uint32_t> openStamp_;
  std::vector<int> openNode_;
  std::vector<Node> nodes_;
  std::vector<HeapEntry> heap_;
  std::uint32_t pushOrder_ = 0;  // ties in f go to the node pushed first
  int openCount_ = 0;
};

}  // namespace vintrel

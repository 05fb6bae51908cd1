#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "grid/GridMap.h"
#include "planning/LineSampling.h"
#include "planning/OpenQueue.h"
#include "planning/PageArray.h"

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
  // The search number that closed the cell (the last search to expand it since the marks were
  // last cleared), 0 for none.
  int visitedMark(int x, int y) const;
  // Cells expanded by the last search, and of those the cells expanded level by level.
  std::int64_t expandedCells() const { return expanded_; }
  std::int64_t levelExpandedCells() const { return levelExpanded_; }
  const GridMap* grownMap() const { return grown_.get(); }
  // Bytes of search state the planner keeps for each cell of the grown map's bounds (the grown
  // map itself apart).
  static constexpr int kStateBytesPerCell = 4;
  // Open depths from this one on are kept beside the cells' words rather than in them: by default
  // the first depth the words cannot hold; lower only in tests, where it sends every deeper node
  // that way.
  static constexpr std::uint32_t kDeepDepthLimit = (1u << 20) - 1;
  void setDeepDepthFrom(std::uint32_t depth);

  // Largest grown-map value sampled on the line between two cells (no early exit).
  double lineMax(SearchNode a, SearchNode b) const;
  // The sampled cells of the line between two cells, from a to b.
  static std::vector<SearchNode> lineCells(SearchNode a, SearchNode b);

 private:
  // Lays out the per-cell state over the grown map's bounds and codes its values.
  void layOutCellState();
  // Index of a cell in the per-cell state (bounds plus a one-cell border), -1 beyond them.
  std::int64_t cellIndex(int x, int y) const;
  // A sampled cell of 0.5 or above that the last line met, for the next line to read first.
  struct LineProbe {
    bool held = false;
    SearchNode cell;
  };
  // The line's largest value while every sample is below 0.5; otherwise a value of 0.5 or above
  // (the smoothing passes only ever compare values below 0.5). With a probe, the line's sample in
  // the probe's row or column (of the line's longer axis) is read first, and a cell of 0.5 or
  // above that ends the walk is kept in it.
  double lineMaxBelowHalf(SearchNode a, SearchNode b, LineProbe* probe = nullptr) const;
  // A sampled cell's value, 1.0 for any blocked one.
  [[gnu::always_inline]] inline double sampledValue(int x, int y) const;

  // The search: its checks before it starts (a new search number, the goal's unknown flag), the
  // open list, and the expansion of one node; expand returns true once a child reaches the goal.
  bool canSearch(SearchNode start, SearchNode goal, bool& goalUnknown);
  bool takeFirstUnclosed(OpenNode& node);
  template <bool kWholeLevel, typename Push>
  bool expand(const OpenNode& node, std::int64_t goalCell, bool goalUnknown, double total, Push&& push);
  // The search level by level, from the start node, for as long as it may be taken so (below):
  // true when no node is left (the search failed), false with the open nodes handed to the open
  // list.
  bool searchLevels(const OpenNode& first, std::int64_t goalCell, bool goalUnknown, double total);
  // Whether the open list would take every node of the level, at `depth`, before any of its
  // children, and the level may be expanded without a look at the open list (no child reaches
  // the goal, every child's depth fits its word).
  bool levelTakenWhole(std::uint32_t depth, std::int64_t goalCell, double total) const;
  // Forgets the open marks of the nodes left in the open list and puts back the marks they
  // overwrote, so the next search starts clean.
  void forgetOpen();
  // The steps from the start of an open cell's node, from its word.
  [[gnu::always_inline]] inline std::uint32_t openDepth(std::uint32_t cell, std::uint32_t word) const;
  // Opens a cell: its node's steps and the direction it was reached in.
  [[gnu::always_inline]] inline void open(std::uint32_t cell, std::uint32_t depth, int from);
  [[gnu::noinline]] void keepDeep(std::uint32_t cell, std::uint32_t depth);
  [[gnu::noinline]] void keepReopenedStillOpen();

  // The smoothing passes over the found path's cells.
  using NodeIter = std::list<SearchNode>::iterator;
  NodeIter farthestSeen(std::list<SearchNode>& nodes, NodeIter cur, NodeIter from, SearchNode goal) const;
  void straightenRuns(std::list<SearchNode>& nodes, SearchNode goal) const;
  std::vector<SearchNode> cornersOf(std::list<SearchNode>& nodes, SearchNode goal) const;
  std::vector<SearchNode> thinCorners(const std::vector<SearchNode>& corners) const;

  std::unique_ptr<GridMap> grown_;
  int cellSize_ = 100;
  // A point of a framed map belongs to the cell that contains it; a frameless map's files rely
  // on truncation toward zero.
  CellRounding rounding_ = CellRounding::Truncate;
  int lookahead_;
  int keepOff_ = 220;
  int searchNumber_ = 0;
  std::int64_t expanded_ = 0;
  std::int64_t levelExpanded_ = 0;
  std::vector<SearchNode> result_;

  // Per-cell state over the grown map's allocated bounds and a border of one cell (which codes
  // as blocked, so that a neighbour needs no bounds test), one word of four bytes a cell, so that
  // a neighbour's state is one read and the search's fresh memory is small:
  // - the low byte, the code: 0 blocked (above 0.5), 1 unknown (0.5), 2 .. 254 the free values of
  //   palette_ (below 0.5), 255 any other value (read from the grown map); written by the layout;
  // - above it, what the searches left in the cell, one of three:
  //   - zero: no search closed it since the marks were last cleared, and it is not open;
  //   - a mark: the search number that closed the cell (10 bits; cleared every 1000 searches) and
  //     the direction its parent lies in (3 bits); top bit clear;
  //   - open in the running search: top bit set, the direction its open node was reached in (bits
  //     28 to 30; its latest node is the only one that is not stale, so the queue's nodes need not
  //     carry it) and the node's steps from the start (20 bits; from deepFrom_ on, kept in deep_,
  //     which only searches more than a million steps deep need).
  //   Opening a cell overwrites a mark of an earlier search; the word is kept in reopened_ while
  //   the cell is open and put back for the cells still open when the search ends.
  int west_ = 0, south_ = 0, width_ = 0, height_ = 0;
  std::int64_t stride_ = 0;  // width_ + 2
  double strideReciprocal_ = 0.5;
  PageArray<std::uint32_t> cells_;
  std::uint32_t deepFrom_ = kDeepDepthLimit;
  std::unordered_map<std::uint32_t, std::uint32_t> deep_;
  struct ReopenedMark {
    std::uint32_t cell;
    std::uint32_t word;
  };
  std::vector<ReopenedMark> reopened_;
  // reopened_ is cut back to the cells still open whenever it reaches this length.
  static constexpr std::size_t kReopenedLimit = 256;
  std::size_t reopenedLimit_ = kReopenedLimit;
  // Whether the grown map holds no NaN cell (and no NaN default): lines may then be probed, and
  // searches taken level by level (every cost is then a number).
  bool noNaN_ = true;
  std::vector<double> palette_;      // value of each code
  std::vector<double> occupancy_;    // occupancy term of each code's value
  OpenQueue open_;
  std::int64_t openCount_ = 0;
  // The level being expanded and its children, each in the open list's run order (highest cost
  // first, equal costs in insertion order; taken from the end).
  std::vector<OpenNode> level_, nextLevel_;
  std::int64_t neighbour_[8] = {};  // index step to each neighbour
  SearchNode goal_{};
  // The goal's column and row in the per-cell state, and the lowest code a search may enter
  // (unknown cells only when the goal is unknown).
  std::int64_t goalColumn_ = 0, goalRow_ = 0;
  std::uint8_t lowestOpenCode_ = 2;
};

}  // namespace vintrel

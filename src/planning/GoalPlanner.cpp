#include "planning/GoalPlanner.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <list>

#include "grid/Directions.h"
#include "planning/LineSampling.h"
#include "planning/PlanningMap.h"

namespace vintrel {

namespace {

// Maps up to this many allocated cells get a flat copy of their grown values.
constexpr std::size_t kMostFlatCells = 64u << 20;

constexpr int kOffsets[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};

double cellDistance(int ax, int ay, int bx, int by) {
  const double dx = double(ax) - double(bx);
  const double dy = double(ay) - double(by);
  return std::sqrt(dx * dx + dy * dy);
}

// The open list's order: lowest f first, and among equal f the node inserted last.
bool takenLater(double fa, std::uint32_t oa, double fb, std::uint32_t ob) {
  return fa > fb || (fa == fb && oa < ob);
}

}  // namespace

double goalPlannerCost(double h, double value, double g, double total) {
  const double v = value < 0.001 ? 0.0 : value;
  // Start and goal in one cell: the distance share is taken as 0 (the search fails anyway).
  const double share = total == 0.0 ? 0.0 : h / total;
  const double o = v / 0.5;
  const double f = 0.8 * share + 0.2 * (o * o * o) + 0.08 * g;
  return f < 0.00001 ? 0.0 : f;
}

GoalPlanner::GoalPlanner(int lookahead)
    : visited_(std::make_unique<GridMap>(100, 1, 0.0)), lookahead_(lookahead) {}

GoalPlanner::~GoalPlanner() = default;

bool GoalPlanner::setMap(const GridMap* map, int cellSize) {
  if (!copyGrownMap(grown_, map, cellSize, keepOff_, 0.51)) return false;
  cellSize_ = cellSize;
  rounding_ = map->frame().isPlain() ? CellRounding::Truncate : CellRounding::Floor;
  // The per-cell search state is laid out now, so that the first plan does not pay for it; the
  // closed marks are given room over the same cells (writing the default changes no value).
  width_ = height_ = 0;
  layOutCellState();
  visited_->set(0.0, grown_->bound(DIR_WEST), grown_->bound(DIR_SOUTH));
  visited_->set(0.0, grown_->bound(DIR_EAST), grown_->bound(DIR_NORTH));
  return true;
}

const SearchNode* GoalPlanner::nodeAt(int i) const {
  if (i < 0 || i >= getCount()) return nullptr;
  return &result_[static_cast<std::size_t>(i)];
}

bool GoalPlanner::plan(int sx, int sy, int gx, int gy) {
  if (!grown_) return false;
  const auto cellOf = [this](int units) {
    const int cell = units / cellSize_;
    return rounding_ == CellRounding::Floor && units % cellSize_ != 0 && units < 0 ? cell - 1 : cell;
  };
  const SearchNode start{cellOf(sx), cellOf(sy)};
  const SearchNode goal{cellOf(gx), cellOf(gy)};
  result_.clear();
  if (!(grown_->get(goal.x, goal.y) < 0.5) || !(grown_->get(start.x, start.y) < 0.5)) return false;
  std::vector<SearchNode> path;
  if (!searchCells(start, goal, path)) return false;
  std::vector<SearchNode> corners = path.size() > 1 ? smoothPath(path) : path;
  for (SearchNode& corner : corners) {
    const std::int64_t x = std::int64_t{corner.x} * cellSize_;
    const std::int64_t y = std::int64_t{corner.y} * cellSize_;
    // Cells whose path units leave the int range cannot be reported.
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max() ||
        y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max())
      return false;
    corner = SearchNode{static_cast<int>(x), static_cast<int>(y)};
  }
  result_ = std::move(corners);
  return true;
}

void GoalPlanner::layOutCellState() {
  const int west = grown_->bound(DIR_WEST), east = grown_->bound(DIR_EAST);
  const int south = grown_->bound(DIR_SOUTH), north = grown_->bound(DIR_NORTH);
  const int width = east - west + 1, height = north - south + 1;
  if (width != width_ || height != height_ || west != west_ || south != south_) {
    west_ = west;
    south_ = south;
    width_ = width;
    height_ = height;
    const std::size_t cells = std::size_t(width) * std::size_t(height);
    values_.clear();
    // A flat copy of the grown cells speeds up reading; very large maps read the grid itself.
    if (cells <= kMostFlatCells) {
      values_.resize(cells);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          values_[std::size_t(y) * std::size_t(width) + std::size_t(x)] = grown_->get(west + x, south + y);
    }
    closedStamp_.assign(cells, 0);
    openStamp_.assign(cells, 0);
    openNode_.assign(cells, -1);
    stamp_ = 0;
  }
}

void GoalPlanner::prepareCellState() {
  layOutCellState();
  if (stamp_ == std::numeric_limits<std::uint32_t>::max()) {
    std::fill(closedStamp_.begin(), closedStamp_.end(), 0);
    std::fill(openStamp_.begin(), openStamp_.end(), 0);
    stamp_ = 0;
  }
  ++stamp_;
}

double GoalPlanner::valueAt(int x, int y) const {
  if (values_.empty()) return grown_->get(x, y);
  const std::int64_t i = cellIndex(x, y);
  return i < 0 ? grown_->defaultValue() : values_[std::size_t(i)];
}

std::int64_t GoalPlanner::cellIndex(int x, int y) const {
  const std::int64_t dx = std::int64_t{x} - west_;
  const std::int64_t dy = std::int64_t{y} - south_;
  if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) return -1;
  return dy * width_ + dx;
}

bool GoalPlanner::canSearch(SearchNode start, SearchNode goal, bool& goalUnknown) {
  expanded_ = 0;
  if (!grown_) return false;
  if (++searchNumber_ > SEARCHES_PER_CLEAR) {
    visited_->clear();
    searchNumber_ = 1;
  }
  prepareCellState();
  // A path from a cell to itself would only step out and back: there is none to plan.
  if (start == goal) return false;
  goalUnknown = grown_->get(goal.x, goal.y) == 0.5;
  const double startValue = grown_->get(start.x, start.y);
  if (startValue > 0.5 || (startValue == 0.5 && !goalUnknown)) return false;
  // The search keeps to the grown map's allocated cells: beyond them every cell reads the
  // default, and a free default would make the plane endless.
  return cellIndex(start.x, start.y) >= 0;
}

bool GoalPlanner::heapLess(const HeapEntry& a, const HeapEntry& b) {
  return takenLater(a.f, a.order, b.f, b.order);
}

void GoalPlanner::pushOpen(int node, std::int64_t cell) {
  nodes_[node].open = true;
  openStamp_[cell] = stamp_;
  openNode_[cell] = node;
  ++openCount_;
  heap_.push_back(HeapEntry{nodes_[node].f, ++pushOrder_, node});
  std::push_heap(heap_.begin(), heap_.end(), heapLess);
}

// Same cell already open: the lower f stays (the older node on a tie), so a node is only made for
// a child that goes into the open list.
void GoalPlanner::insertOpen(int x, int y, double f, double g, int parent, std::int64_t cell) {
  if (openStamp_[cell] == stamp_ && openNode_[cell] >= 0) {
    Node& existing = nodes_[openNode_[cell]];
    if (existing.f <= f) return;
    existing.open = false;
    --openCount_;
  }
  nodes_.push_back(Node{x, y, f, g, parent, false});
  pushOpen(static_cast<int>(nodes_.size()) - 1, cell);
}

int GoalPlanner::takeFirst() {
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), heapLess);
    const int node = heap_.back().node;
    heap_.pop_back();
    if (!nodes_[node].open) continue;
    nodes_[node].open = false;
    --openCount_;
    openNode_[cellIndex(nodes_[node].x, nodes_[node].y)] = -1;
    return node;
  }
  return -1;
}

int GoalPlanner::takeFirstUnclosed() {
  int current = takeFirst();
  while (current >= 0 && closedStamp_[cellIndex(nodes_[current].x, nodes_[current].y)] == stamp_)
    current = takeFirst();
  return current;
}

int GoalPlanner::expand(int current, SearchNode goal, bool goalUnknown, double total) {
  const int cx = nodes_[current].x, cy = nodes_[current].y;
  closedStamp_[cellIndex(cx, cy)] = stamp_;
  visited_->set(double(searchNumber_), cx, cy);
  ++expanded_;
  const double childG = nodes_[current].g + cellSize_;
  for (const auto& offset : kOffsets) {
    const int x = cx + offset[0], y = cy + offset[1];
    if (x == goal.x && y == goal.y) {
      nodes_.push_back(Node{x, y, 0.0, childG, current, false});
      return static_cast<int>(nodes_.size()) - 1;
    }
    const double value = valueAt(x, y);
    if (!(value == 0.5 && goalUnknown) && value >= 0.5) continue;
    const std::int64_t cell = cellIndex(x, y);
    if (cell < 0) continue;
    if (closedStamp_[cell] == stamp_) continue;
    const double f = goalPlannerCost(cellDistance(x, y, goal.x, goal.y), value, childG, total);
    insertOpen(x, y, f, childG, current, cell);
  }
  return -1;
}

bool GoalPlanner::searchCells(SearchNode start, SearchNode goal, std::vector<SearchNode>& path) {
  path.clear();
  bool goalUnknown = false;
  if (!canSearch(start, goal, goalUnknown)) return false;
  const double total = cellDistance(start.x, start.y, goal.x, goal.y);
  const double startValue = grown_->get(start.x, start.y);

  nodes_.clear();
  heap_.clear();
  pushOrder_ = 0;
  openCount_ = 0;
  nodes_.push_back(Node{start.x, start.y,
                        goalPlannerCost(total, startValue, 0.0, total), 0.0, -1, false});
  pushOpen(0, cellIndex(start.x, start.y));
  int goalNode = -1;
  while (goalNode < 0) {
    const int current = takeFirstUnclosed();
    if (current < 0) return false;
    goalNode = expand(current, goal, goalUnknown, total);
    if (goalNode < 0 && openCount_ == 0) return false;
  }
  for (int node = goalNode; node >= 0; node = nodes_[node].parent)
    path.push_back(SearchNode{nodes_[node].x, nodes_[node].y});
  std::reverse(path.begin(), path.end());
  return true;
}

double GoalPlanner::lineMax(SearchNode a, SearchNode b) const {
  double largest = 0.0;
  sampleLine(a.x, a.y, b.x, b.y, cellSize_, rounding_, [&](int x, int y) {
    const double v = grown_->get(x, y);
    if (v > largest) largest = v;
    return true;
  });
  return largest;
}

double GoalPlanner::lineMaxBelowHalf(SearchNode a, SearchNode b) const {
  double largest = 0.0;
  sampleLine(a.x, a.y, b.x, b.y, cellSize_, rounding_, [&](int x, int y) {
    const double v = valueAt(x, y);
    if (v > largest) largest = v;
    return v < 0.5;
  });
  return largest;
}

std::vector<SearchNode> GoalPlanner::lineCells(SearchNode a, SearchNode b) {
  std::vector<SearchNode> cells;
  const bool swapped = sampleLine(a.x, a.y, b.x, b.y, 100, CellRounding::Truncate, [&](int x, int y) {
    cells.push_back(SearchNode{x, y});
    return true;
  });
  if (swapped) std::reverse(cells.begin(), cells.end());
  return cells;
}

// The candidate after `from` that the straight line from `cur` reaches best, within lookahead
// consecutive blocked candidates; the goal is never a candidate.
GoalPlanner::NodeIter GoalPlanner::farthestSeen(std::list<SearchNode>& nodes, NodeIter cur,
                                                NodeIter from, SearchNode goal) const {
  NodeIter best = nodes.end();
  double bestMax = 1.0;
  int misses = 1;
  if (lookahead_ <= 1) return best;
  for (NodeIter cand = from; cand != nodes.end() && !(*cand == goal);) {
    const double c = lineMaxBelowHalf(*cur, *cand);
    if (c < 0.5) {
      if (c <= bestMax) {
        bestMax = c;
        best = cand;
      }
      misses = 1;
    } else {
      ++misses;
    }
    ++cand;
    if (misses >= lookahead_) break;
  }
  return best;
}

// Pass 1: runs between a node and the farthest node it sees become straight cells.
void GoalPlanner::straightenRuns(std::list<SearchNode>& nodes, SearchNode goal) const {
  NodeIter cur = nodes.begin();
  NodeIter mark = std::next(cur);
  while (!(*cur == goal)) {
    const NodeIter best = farthestSeen(nodes, cur, std::next(mark), goal);
    if (best != nodes.end()) {
      nodes.erase(std::next(cur), best);
      const std::vector<SearchNode> line = lineCells(*cur, *best);
      cur = nodes.insert(best, line.begin(), line.end());
      mark = best;
    } else {
      // The scan never looks back past the node being straightened.
      if (mark == cur) ++mark;
      ++cur;
    }
  }
}

// Pass 2: from each corner, on to the farthest node it sees.
std::vector<SearchNode> GoalPlanner::cornersOf(std::list<SearchNode>& nodes, SearchNode goal) const {
  std::vector<SearchNode> corners{nodes.front()};
  NodeIter cur = nodes.begin();
  while (!(*cur == goal)) {
    const NodeIter best = farthestSeen(nodes, cur, std::next(cur), goal);
    if (best != nodes.end()) {
      corners.push_back(*best);
      cur = best;
      continue;
    }
    ++cur;
    for (int i = 0; i < 20; ++i) {
      const NodeIter after = std::next(cur);
      if (after == nodes.end() || !(lineMaxBelowHalf(*cur, *after) < 0.5)) break;
      cur = after;
    }
    corners.push_back(*cur);
  }
  return corners;
}

// Pass 3: drop every corner that its two neighbours see past.
std::vector<SearchNode> GoalPlanner::thinCorners(const std::vector<SearchNode>& corners) const {
  std::list<SearchNode> thinned(corners.begin(), corners.end());
  for (NodeIter p = thinned.begin(); p != thinned.end();) {
    const NodeIter second = std::next(p);
    if (second == thinned.end()) break;
    const NodeIter third = std::next(second);
    if (third == thinned.end()) break;
    if (lineMaxBelowHalf(*p, *third) < 0.5) {
      thinned.erase(second);
    } else {
      ++p;
    }
  }
  return std::vector<SearchNode>(thinned.begin(), thinned.end());
}

std::vector<SearchNode> GoalPlanner::smoothPath(const std::vector<SearchNode>& path) const {
  std::list<SearchNode> nodes(path.begin(), path.end());
  if (nodes.size() < 2) return path;
  const SearchNode goal = path.back();
  straightenRuns(nodes, goal);
  return thinCorners(cornersOf(nodes, goal));
}

}  // namespace vintrel

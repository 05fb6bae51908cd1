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

constexpr int kOffsets[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};

double cellDistance(int ax, int ay, int bx, int by) {
  const double dx = double(ax) - double(bx);
  const double dy = double(ay) - double(by);
  return std::sqrt(dx * dx + dy * dy);
}

// The cost's occupancy term, and the cost from its three terms (the same sums in the same order
// whether a term was kept for a cell's code or worked out on the spot).
double occupancyTerm(double value) {
  const double v = value < 0.001 ? 0.0 : value;
  const double o = v / 0.5;
  return 0.2 * (o * o * o);
}

double costFromTerms(double share, double occupancy, double g) {
  const double f = 0.8 * share + occupancy + 0.08 * g;
  return f < 0.00001 ? 0.0 : f;
}

constexpr std::uint32_t kNotOpen = 0xffffffffu;
constexpr std::uint8_t kBlocked = 0;
constexpr std::uint8_t kUnknown = 1;
constexpr std::uint8_t kReadMap = 255;
// Pops between fetching a node's neighbourhood and expanding it: about a memory latency's worth.
constexpr std::size_t kPrefetchAhead = 8;
// A cell's word: its code in the low byte, above it what the searches left (zero for nothing).
constexpr std::uint32_t kCodeMask = 0xffu;
constexpr int kStatusShift = 8;
// A mark: the search number (10 bits: up to 1000) and the parent's direction above it.
constexpr int kMarkBits = 10;
constexpr std::uint32_t kNumberMask = (1u << kMarkBits) - 1;
constexpr int kParentShift = kStatusShift + kMarkBits;
// Open: the flag, the direction its node was reached in (3 bits) and the depth field (20 bits).
constexpr std::uint32_t kOpenFlag = 0x80000000u;
constexpr int kFromShift = 28;
constexpr std::uint32_t kDepthField = (1u << (kFromShift - kStatusShift)) - 1;
static_assert(kParentShift + 3 <= 32 && kDepthField == GoalPlanner::kDeepDepthLimit);

}  // namespace

double goalPlannerCost(double h, double value, double g, double total) {
  // Start and goal in one cell: the distance share is taken as 0 (the search fails anyway).
  return costFromTerms(total == 0.0 ? 0.0 : h / total, occupancyTerm(value), g);
}

GoalPlanner::GoalPlanner(int lookahead) : lookahead_(lookahead) {}

void GoalPlanner::setDeepDepthFrom(std::uint32_t depth) { deepFrom_ = std::min(depth, kDeepDepthLimit); }

GoalPlanner::~GoalPlanner() = default;

bool GoalPlanner::setMap(const GridMap* map, int cellSize) {
  if (!copyGrownMap(grown_, map, cellSize, keepOff_, 0.51)) return false;
  cellSize_ = cellSize;
  rounding_ = map->frame().isPlain() ? CellRounding::Truncate : CellRounding::Floor;
  // The per-cell search state is laid out now, so that the first plan does not pay for it.
  layOutCellState();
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
  west_ = grown_->bound(DIR_WEST);
  south_ = grown_->bound(DIR_SOUTH);
  width_ = grown_->bound(DIR_EAST) - west_ + 1;
  height_ = grown_->bound(DIR_NORTH) - south_ + 1;
  stride_ = std::int64_t{width_} + 2;
  const std::int64_t bordered = stride_ * (std::int64_t{height_} + 2);
  // Cells are numbered in 32 bits; bounds beyond that (past any cell budget) get no search.
  if (bordered >= std::int64_t{kNotOpen}) {
    width_ = height_ = 0;
    stride_ = 2;
  }
  const auto cells = static_cast<std::size_t>(stride_ * (std::int64_t{height_} + 2));
  static_assert(sizeof(std::uint32_t) == kStateBytesPerCell);
  // Every starting value is zero bytes (blocked; unmarked and not open), so fresh pages from the
  // system need no first pass of their own: the layout writes the codes of the free cells only.
  static_assert(kBlocked == 0);
  cells_.assignZeroed(cells);
  deep_.clear();
  reopened_.clear();
  reopenedLimit_ = kReopenedLimit;
  open_.clear();
  palette_.assign(2, 0.5);
  occupancy_.assign(2, occupancyTerm(0.5));
  for (int k = 0; k < 8; ++k) neighbour_[k] = kOffsets[k][0] + kOffsets[k][1] * stride_;
  strideReciprocal_ = 1.0 / double(stride_);

  // Free values get codes of their own, as long as there are few; the rest is read from the map.
  // A value keeps the code it was first given (which values get one, when there are more than the
  // codes, changes only what is read from the map, not what is found).
  double lastValue = 0.5;
  std::uint8_t lastCode = kUnknown;
  noNaN_ = !std::isnan(grown_->defaultValue());
  const auto codeOf = [&](double v) {
    if (v == lastValue) return lastCode;
    std::uint8_t code = kReadMap;
    if (std::isnan(v)) noNaN_ = false;
    if (v > 0.5) {
      code = kBlocked;
    } else if (v == 0.5) {
      code = kUnknown;
    } else if (v < 0.5) {
      const auto at = std::find(palette_.begin() + 2, palette_.end(), v);
      if (at != palette_.end()) {
        code = static_cast<std::uint8_t>(at - palette_.begin());
      } else if (palette_.size() < kReadMap) {
        code = static_cast<std::uint8_t>(palette_.size());
        palette_.push_back(v);
        occupancy_.push_back(occupancyTerm(v));
      }
    }
    lastValue = v;
    lastCode = code;
    return code;
  };
  // A band of rows within one row of tiles at a time: the grown map hands out a narrow tile's
  // cells as the codes of its table's values, without a value for each cell.
  const std::int64_t tileSide = grown_->tileSize();
  std::vector<std::uint8_t> band(static_cast<std::size_t>(width_) * static_cast<std::size_t>(tileSide));
  for (std::int64_t top = std::int64_t{south_} + height_ - 1; top >= south_;) {
    const std::int64_t tileLow = top - ((top % tileSide) + tileSide) % tileSide;
    const int rows = static_cast<int>(top - std::max<std::int64_t>(tileLow, south_) + 1);
    grown_->getRowsBytes(band.data(), static_cast<std::size_t>(width_), width_, rows, west_,
                         static_cast<int>(top), 0, codeOf);
    // The width held apart: a store through the words could otherwise be the member's.
    const auto width = static_cast<std::size_t>(width_);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* from = band.data() + static_cast<std::size_t>(r) * width;
      std::uint32_t* to = cells_.data() + (top - r - south_ + 1) * stride_ + 1;
      for (std::size_t x = 0; x < width; ++x) to[x] = from[x];
    }
    top -= rows;
  }
}

std::int64_t GoalPlanner::cellIndex(int x, int y) const {
  const std::int64_t dx = std::int64_t{x} - west_;
  const std::int64_t dy = std::int64_t{y} - south_;
  if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) return -1;
  return (dy + 1) * stride_ + dx + 1;
}

int GoalPlanner::visitedMark(int x, int y) const {
  const std::int64_t i = cellIndex(x, y);
  if (i < 0) return 0;
  const std::uint32_t word = cells_[static_cast<std::size_t>(i)];
  return word & kOpenFlag ? 0 : static_cast<int>((word >> kStatusShift) & kNumberMask);
}

std::uint32_t GoalPlanner::openDepth(std::uint32_t cell, std::uint32_t word) const {
  const std::uint32_t field = (word >> kStatusShift) & kDepthField;
  if (field >= deepFrom_) [[unlikely]]
    return deep_.find(cell)->second;
  return field;
}

void GoalPlanner::open(std::uint32_t cell, std::uint32_t depth, int from) {
  std::uint32_t& word = cells_[cell];
  if (!(word & kOpenFlag) && (word >> kStatusShift) != 0) [[unlikely]]
    reopened_.push_back(ReopenedMark{cell, word});
  std::uint32_t field = depth;
  if (depth >= deepFrom_) [[unlikely]] {
    keepDeep(cell, depth);
    field = deepFrom_;
  }
  word = (word & kCodeMask) | kOpenFlag | static_cast<std::uint32_t>(from) << kFromShift | field << kStatusShift;
  if (reopened_.size() >= reopenedLimit_) [[unlikely]]
    keepReopenedStillOpen();
}

void GoalPlanner::keepDeep(std::uint32_t cell, std::uint32_t depth) { deep_[cell] = depth; }

// A cell that is no longer open was closed by this search and keeps its new mark: its old one is
// dropped, so that the kept marks stay within twice the open cells (a search over a map that
// earlier searches closed reopens nearly every cell).
void GoalPlanner::keepReopenedStillOpen() {
  std::erase_if(reopened_, [&](const ReopenedMark& reopened) { return !(cells_[reopened.cell] & kOpenFlag); });
  reopenedLimit_ = std::max(2 * reopened_.size(), kReopenedLimit);
}

bool GoalPlanner::canSearch(SearchNode start, SearchNode goal, bool& goalUnknown) {
  expanded_ = 0;
  levelExpanded_ = 0;
  if (!grown_) return false;
  if (++searchNumber_ > SEARCHES_PER_CLEAR) {
    // No cell is open between searches: every word is a code and a mark.
    for (std::uint32_t& word : cells_) word &= kCodeMask;
    searchNumber_ = 1;
  }
  // A path from a cell to itself would only step out and back: there is none to plan.
  if (start == goal) return false;
  goalUnknown = grown_->get(goal.x, goal.y) == 0.5;
  const double startValue = grown_->get(start.x, start.y);
  if (startValue > 0.5 || (startValue == 0.5 && !goalUnknown)) return false;
  // The search keeps to the grown map's allocated cells: beyond them every cell reads the
  // default, and a free default would make the plane endless.
  return cellIndex(start.x, start.y) >= 0;
}

// The first open node whose cell is not closed; nodes replaced by a cheaper one of their cell
// (their depth is no longer the cell's open depth) are passed over.
bool GoalPlanner::takeFirstUnclosed(OpenNode& node) {
  while (!open_.empty()) {
    node = open_.pop();
    // The search waits on memory: the state of the cells around a node that comes a few pops
    // later is fetched now, a line for each of its three rows (a node's neighbours in a row
    // nearly always share its line; a second fetch for each row cost more than it saved).
    if (const OpenNode* later = open_.upcoming(kPrefetchAhead)) {
      const std::uint32_t* around = cells_.data() + later->cell;
      for (const std::int64_t row : {-stride_, std::int64_t{0}, stride_}) __builtin_prefetch(around + row, 1);
    }
    // Closed cells, and cells whose open node is a later one, pass their nodes over. An open cell
    // is never closed by this search: closing overwrites its word.
    const std::uint32_t word = cells_[node.cell];
    if (!(word & kOpenFlag) || openDepth(node.cell, word) != node.depth) continue;
    --openCount_;
    return true;
  }
  return false;
}

template <bool kWholeLevel, typename Push>
bool GoalPlanner::expand(const OpenNode& node, std::int64_t goalCell, bool goalUnknown, double total, Push&& push) {
  const std::uint32_t cell = node.cell;
  std::uint32_t* const cells = cells_.data();
  // Closed: the direction its open node was reached in becomes its parent's.
  const std::uint32_t closing = cells[cell];
  cells[cell] = (closing & kCodeMask) | static_cast<std::uint32_t>(searchNumber_) << kStatusShift |
                ((closing >> kFromShift) & 7u) << kParentShift;
  ++expanded_;
  // The cell's column and row from its index; a product with the stride's reciprocal is off by
  // at most one, put right by the checks (cheaper than a division on every expansion).
  const auto stride = static_cast<std::uint64_t>(stride_);
  auto row = static_cast<std::uint64_t>(double(cell) * strideReciprocal_);
  if (row * stride > cell) --row;
  else if ((row + 1) * stride <= cell) ++row;
  const auto column = static_cast<std::int64_t>(cell - row * stride);
  // Distances to the goal along each axis, exact in doubles (as the cost's own sum has them).
  const double dx = double(column - goalColumn_);
  const double dy = double(static_cast<std::int64_t>(row) - goalRow_);
  const std::uint32_t depth = node.depth + 1;
  const double childG = double(depth) * double(cellSize_);
  const std::uint8_t lowestCode = lowestOpenCode_;
  const auto number = static_cast<std::uint32_t>(searchNumber_);
  for (int k = 0; k < 8; ++k) {
    const std::int64_t child = std::int64_t{cell} + neighbour_[k];
    // A node of a level taken whole is never beside the goal.
    if (!kWholeLevel && child == goalCell) [[unlikely]]
      return true;
    // Blocked (and unknown unless the goal is), closed by this search, or open no deeper: a cell's
    // costs differ only by the steps taken and never fall as those rise, so an open node no
    // deeper stays without a look at the costs (in a level taken whole every open node is of the
    // level or its children, none deeper).
    const std::uint32_t word = cells[child];
    const auto code = static_cast<std::uint8_t>(word & kCodeMask);
    if (code < lowestCode) continue;
    std::uint32_t openNow = kNotOpen;
    if (kWholeLevel && (word & kOpenFlag)) {
      continue;
    } else if (word & kOpenFlag) {
      openNow = openDepth(static_cast<std::uint32_t>(child), word);
      if (openNow <= depth) continue;
    } else if (((word >> kStatusShift) & kNumberMask) == number) {
      continue;
    }
    double occupancy = 0.0;
    if (code == kReadMap) [[unlikely]] {
      const int x = static_cast<int>(column - 1 + kOffsets[k][0]) + west_;
      const int y = static_cast<int>(static_cast<std::int64_t>(row) - 1 + kOffsets[k][1]) + south_;
      const double value = grown_->get(x, y);
      if (!(value == 0.5 && goalUnknown) && value >= 0.5) continue;
      occupancy = occupancyTerm(value);
    } else {
      occupancy = occupancy_[code];
    }
    const double ox = dx + kOffsets[k][0], oy = dy + kOffsets[k][1];
    const double share = std::sqrt(ox * ox + oy * oy) / total;
    const double f = costFromTerms(share, occupancy, childG);
    // Same cell already open, deeper: the lower f stays (the older node on a tie).
    if (openNow != kNotOpen) {
      if (costFromTerms(share, occupancy, double(openNow) * double(cellSize_)) <= f) continue;
      --openCount_;
    }
    open(static_cast<std::uint32_t>(child), depth, k);
    ++openCount_;
    push(OpenNode{f, static_cast<std::uint32_t>(child), depth});
  }
  return false;
}

void GoalPlanner::forgetOpen() {
  open_.forEach([&](const OpenNode& node) {
    std::uint32_t& word = cells_[node.cell];
    if (word & kOpenFlag) word &= kCodeMask;
  });
  // A cell closed by this search keeps its new mark; one still open gets its old one back.
  for (const ReopenedMark& reopened : reopened_)
    if ((cells_[reopened.cell] >> kStatusShift) == 0) cells_[reopened.cell] = reopened.word;
  reopened_.clear();
  reopenedLimit_ = kReopenedLimit;
  deep_.clear();
  open_.clear();
  openCount_ = 0;
}

bool GoalPlanner::levelTakenWhole(std::uint32_t depth, std::int64_t goalCell, double total) const {
  if (depth + 1 >= deepFrom_) return false;
  // A node beside the goal ends the search: the level is then expanded node by node, so that the
  // search stops where the open list's order has it stop.
  if (goalCell >= 0) {
    for (const std::int64_t step : neighbour_) {
      const std::int64_t beside = goalCell + step;
      if (beside >= 0 && beside < static_cast<std::int64_t>(cells_.size()) &&
          (cells_[static_cast<std::size_t>(beside)] & kOpenFlag))
        return false;
    }
  }
  // A node's cost is 0.8 times its share of the distance (which falls by at most 1.5 / total from
  // a node to its child), its occupancy term (0 to 0.2 for any cell a search enters) and 0.08 times
  // its steps in path units. So every child of the level costs at least the level's lowest cost,
  // plus a step's 0.08 * cell size, less 0.2 and 1.2 / total; if that is above the level's highest
  // cost (with room for rounding), the open list takes the level whole, lowest cost first, before
  // any child, and the level's nodes are never reopened.
  const double lowest = level_.back().f;
  const double highest = level_.front().f;
  const double step = 0.08 * double(cellSize_);
  return lowest + step - 0.2 - 1.2 / total > highest + 1e-9 * (1.0 + highest);
}

bool GoalPlanner::searchLevels(const OpenNode& first, std::int64_t goalCell, bool goalUnknown, double total) {
  // While the steps outweigh the rest of the cost, the open list takes the search level by level:
  // all nodes of one depth, lowest cost first, then their children. Each level is then expanded
  // from a sorted array, its children gathered in the order the open list would have been given
  // them, and no node is ever passed over.
  level_.assign(1, first);
  std::uint32_t depth = 0;
  const auto push = [this](const OpenNode& node) { nextLevel_.push_back(node); };
  while (!level_.empty() && levelTakenWhole(depth, goalCell, total)) {
    nextLevel_.clear();
    const OpenNode* nodes = level_.data();
    for (std::size_t i = level_.size(); i-- > 0;) {
      if (i >= kPrefetchAhead) {
        const std::uint32_t* around = cells_.data() + nodes[i - kPrefetchAhead].cell;
        __builtin_prefetch(around - stride_, 1);
        __builtin_prefetch(around, 1);
        __builtin_prefetch(around + stride_, 1);
      }
      expand<true>(nodes[i], goalCell, goalUnknown, total, push);
    }
    levelExpanded_ += static_cast<std::int64_t>(level_.size());
    open_.sortRun(nextLevel_);
    level_.swap(nextLevel_);
    ++depth;
  }
  if (level_.empty()) {
    openCount_ = 0;
    return true;
  }
  // Handed to the open list in the order they were given to the level, which it keeps among equal
  // costs.
  for (const OpenNode& node : level_) open_.push(node);
  openCount_ = static_cast<std::int64_t>(level_.size());
  level_.clear();
  return false;
}

bool GoalPlanner::searchCells(SearchNode start, SearchNode goal, std::vector<SearchNode>& path) {
  path.clear();
  bool goalUnknown = false;
  if (!canSearch(start, goal, goalUnknown)) return false;
  const double total = cellDistance(start.x, start.y, goal.x, goal.y);
  const double startValue = grown_->get(start.x, start.y);
  goal_ = goal;
  // The goal is met as a neighbour of an expanded cell, so within the bounds or their border.
  std::int64_t goalCell = -1;
  {
    const std::int64_t dx = std::int64_t{goal.x} - west_ + 1;
    const std::int64_t dy = std::int64_t{goal.y} - south_ + 1;
    if (dx >= 0 && dy >= 0 && dx < stride_ && dy < std::int64_t{height_} + 2) goalCell = dy * stride_ + dx;
  }

  goalColumn_ = std::int64_t{goal.x} - west_ + 1;
  goalRow_ = std::int64_t{goal.y} - south_ + 1;
  lowestOpenCode_ = goalUnknown ? kUnknown : static_cast<std::uint8_t>(kUnknown + 1);
  open_.clear();
  openCount_ = 0;
  const auto startCell = static_cast<std::uint32_t>(cellIndex(start.x, start.y));
  open(startCell, 0, 0);
  ++openCount_;
  const OpenNode first{goalPlannerCost(total, startValue, 0.0, total), startCell, 0};
  OpenNode current{};
  bool found = false;
  // A level search never reaches the goal: it hands over before the level beside it.
  bool ended = false;
  if (noNaN_)
    ended = searchLevels(first, goalCell, goalUnknown, total);
  else
    open_.push(first);
  const auto push = [this](const OpenNode& node) { open_.push(node); };
  while (!ended && !found) {
    if (!takeFirstUnclosed(current)) break;
    found = expand<false>(current, goalCell, goalUnknown, total, push);
    if (!found && openCount_ == 0) break;
  }
  forgetOpen();
  if (!found) return false;
  // From the goal back to the start through the directions each closed cell was reached in.
  path.push_back(goal);
  std::int64_t cell = current.cell;
  for (std::int64_t guard = 0; guard <= expanded_; ++guard) {
    const int x = static_cast<int>(cell % stride_) - 1 + west_;
    const int y = static_cast<int>(cell / stride_) - 1 + south_;
    path.push_back(SearchNode{x, y});
    if (x == start.x && y == start.y) break;
    cell -= neighbour_[(cells_[static_cast<std::size_t>(cell)] >> kParentShift) & 7u];
  }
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

inline double GoalPlanner::sampledValue(int x, int y) const {
  // The cell's code tells its value, or that it is blocked, without a lookup in the grown map.
  const auto dx = static_cast<std::uint64_t>(std::int64_t{x} - west_);
  const auto dy = static_cast<std::uint64_t>(std::int64_t{y} - south_);
  if (dx < static_cast<std::uint64_t>(width_) && dy < static_cast<std::uint64_t>(height_)) {
    const auto code = static_cast<std::uint8_t>(cells_[(dy + 1) * static_cast<std::uint64_t>(stride_) + dx + 1]);
    if (code == kBlocked) return 1.0;
    return code == kReadMap ? grown_->get(x, y) : palette_[code];
  }
  return grown_->get(x, y);
}

double GoalPlanner::lineMaxBelowHalf(SearchNode a, SearchNode b, LineProbe* probe) const {
  const LineWalk line(a.x, a.y, b.x, b.y, cellSize_, rounding_);
  // Lines to neighbouring cells of a path mostly meet a wall where the last one did: the sample
  // in that row or column is read first, and if it is 0.5 or above the walk would stop there or
  // sooner, with a value of 0.5 or above (on a map without NaN cells, where the walk stops only
  // at such a value).
  if (probe != nullptr && probe->held && noNaN_) {
    int x = 0, y = 0;
    if (line.sampleAt(line.steep() ? probe->cell.y : probe->cell.x, x, y)) {
      const double v = sampledValue(x, y);
      if (v >= 0.5) return v;
    }
  }
  double largest = 0.0;
  line.walk([&](int x, int y) {
    // The walk ends at the first value of 0.5 or above: the callers only ask whether the line
    // stays below 0.5.
    const double v = sampledValue(x, y);
    if (v > largest) largest = v;
    if (v < 0.5) return true;
    if (probe != nullptr && v >= 0.5) *probe = LineProbe{true, SearchNode{x, y}};
    return false;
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
  LineProbe probe;
  for (NodeIter cand = from; cand != nodes.end() && !(*cand == goal);) {
    const double c = lineMaxBelowHalf(*cur, *cand, &probe);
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

/*
 * Runs a best-first grid search one step per call, then smooths the found path step by step, for
 * animated display. begin converts start and goal to cells and seeds the open list. Each step
 * closes the cheapest (or a random) open cell and costs its eight neighbours into per-cell record
 * layers. Once a neighbour is the goal, readBackPath follows the parent records back to the start.
 * smoothStep then replaces runs of cells with straight clear lines, and finalPass thins them into
 * result_. Every cell reached is published through addPoint with its cost, or with a marker value,
 * for display.
 */
#include "planning/PathPlanner.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "planning/LineSampling.h"

namespace vintrel {

namespace {

// The eight neighbours in a fixed order. This order decides which equal-cost neighbour is inserted
// first.
constexpr int kOffsets[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};

double cellDistance(int ax, int ay, int bx, int by) {
  const double dx = double(ax) - double(bx);
  const double dy = double(ay) - double(by);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// The -1.0 matches the value searchStep reads as "no cost recorded yet" in the HAS_COST layer. The
// random state is seeded from the clock unless seedRandom is called.
PathPlanner::PathPlanner()
    : records_(std::make_unique<FloatQuadGrid>(8, 1, -1.0, 6)),
      randomState_(static_cast<std::uint32_t>(
          std::chrono::steady_clock::now().time_since_epoch().count())) {}

PathPlanner::~PathPlanner() = default;

// Linear congruential step. The result takes bits 16 to 30, so it lies in 0..32767.
int PathPlanner::nextRandom() {
  randomState_ = randomState_ * 214013u + 2531011u;
  return static_cast<int>((randomState_ >> 16) & 0x7fff);
}

void PathPlanner::setWeights(double distance, double occupancy, double travelled) {
  const bool givenD = distance >= 0, givenO = occupancy >= 0, givenT = travelled >= 0;
  // Weights not given keep their current value in the sum. For example, (2, 1, 1) sums to 4 and
  // gives 0.5, 0.25, 0.25. Only the given weights are divided.
  const double sum = (givenD ? distance : w1_) + (givenO ? occupancy : w2_) + (givenT ? travelled : w3_);
  // Weights adding up to nothing cannot be normalised: the previous ones stay.
  if (!(sum > 0.0) || !std::isfinite(sum)) return;
  if (givenD) w1_ = distance / sum;
  if (givenO) w2_ = occupancy / sum;
  if (givenT) w3_ = travelled / sum;
}

void PathPlanner::setRandomness(int randomPercent, int directedPercent) {
  // An out-of-range random percent ignores the whole call. An out-of-range directed percent leaves
  // only that one unchanged.
  if (randomPercent < 0 || randomPercent > 100) return;
  randomPercent_ = randomPercent;
  if (directedPercent >= 0 && directedPercent <= 100) directedPercent_ = directedPercent;
}

double PathPlanner::pathCost(double h, double v, double g, double total) const {
  const double occupancy = v < 0.001 ? 0.0 : v;
  // The distance term is relative to the straight start–goal distance, so it is 1 at the start.
  const double distance = total == 0.0 ? 0.0 : h / total;
  // Occupancy is scaled so that 0.5 gives 1, and then cubed. For example, 0.25 contributes 0.125
  // times w2.
  const double o = occupancy / 0.5;
  const double cost = w1_ * distance + w2_ * o * o * o + w3_ * g;
  return cost < 0.00001 ? 0.0 : cost;
}

bool PathPlanner::nextPoint(int& x, int& y, double& value) {
  if (!PlannerBase::nextPoint(x, y, value)) return false;
  // Path, anchor and -3.0 markers pass through unchanged.
  if (value == -1.0 || value == -2.0 || value == -3.0) return true;
  const double range = maxCost_ - minCost_;
  // Costs are normalised to 0..1 between the lowest and highest cost seen in the run. If all costs
  // are equal, the result is 0.
  value = range == 0.0 ? 0.0 : (value - minCost_) / range;
  return true;
}

bool PathPlanner::setMap(const GridMap* map, int cellSize) {
  if (map == nullptr || cellSize < 1) {
    map_.reset();
    return false;
  }
  // The grown map is created once and refilled from the user's map on every call.
  if (!map_) map_ = std::make_unique<GridMap>(50, 1, map->defaultValue());
  map_->copyFrom(*map);
  // The keep-off is in millimetres of the world: obstacles grow by cells of the map's own size.
  if (keepOff_ != 0)
    map_->growObstacles(static_cast<double>(keepOff_ + keepOff_ / 10), 0.5, 1.0,
                          map->frame().cellMillimetres());
  cellSize_ = cellSize;
  return true;
}

bool PathPlanner::begin(int sx, int sy, int gx, int gy) {
  if (!map_) return false;
  // Path units become cells by integer division, which truncates toward zero.
  startX_ = sx / cellSize_;
  startY_ = sy / cellSize_;
  goalX_ = gx / cellSize_;
  goalY_ = gy / cellSize_;
  const double startValue = map_->get(startX_, startY_);
  const double goalValue = map_->get(goalX_, goalY_);
  if (startValue > 0.5 || goalValue > 0.5) {
    failed_ = true;
    return false;
  }
  open_.clear();
  directed_.clear();
  // Closed marks store the run number, so raising it reopens every cell without clearing the
  // records.
  ++runNumber_;
  searchDone_ = false;
  found_ = false;
  // An unknown goal lets the search pass through cells of exactly 0.5.
  goalUnknown_ = goalValue == 0.5;
  total_ = cellDistance(startX_, startY_, goalX_, goalY_);
  result_.clear();
  const double cost = pathCost(total_, startValue, 0, total_);
  // An unknown start with a known goal returns false without setting failed_.
  if (startValue == 0.5 && !goalUnknown_) {
    failed_ = false;
    return false;
  }
  minCost_ = maxCost_ = cost;
  open_.insert(ValuedPoint{startX_, startY_, cost});
  // The start is its own parent, with no distance travelled, so readBackPath stops there.
  records_->set(startX_, startX_, startY_, PARENT_X);
  records_->set(startY_, startX_, startY_, PARENT_Y);
  records_->set(0.0, startX_, startY_, TRAVELLED);
  failed_ = false;
  return true;
}

const PointList<CellPoint>* PathPlanner::result() const {
  return result_.empty() ? nullptr : &result_;
}

bool PathPlanner::isClosed(int x, int y) const {
  return records_->get(x, y, CLOSED) == double(runNumber_);
}

// Open entries of cells closed in the meantime are discarded here rather than when the cell is
// closed.
bool PathPlanner::takeFromOpenHead(int& x, int& y) {
  ValuedPoint point;
  while (open_.popFront(point)) {
    if (!isClosed(point.x, point.y)) {
      x = point.x;
      y = point.y;
      return true;
    }
  }
  return false;
}

bool PathPlanner::chooseCell(int& x, int& y) {
  randomStep_ = false;
  // A draw in 0..99 that is at most the percent succeeds, so 10 percent succeeds on 11 of 100
  // draws.
  if (randomPercent_ > 0 && nextRandom() % 100 <= randomPercent_) {
    bool chosen = false;
    // A directed pick takes the cheapest cell found during earlier random steps.
    if (nextRandom() % 100 <= directedPercent_ && !directed_.empty()) {
      randomStep_ = true;
      ValuedPoint point;
      while (directed_.popFront(point)) {
        if (!isClosed(point.x, point.y)) {
          x = point.x;
          y = point.y;
          chosen = true;
          break;
        }
      }
    }
    if (!chosen && !open_.empty()) {
      const int n = open_.getCount();
      // i ranges from -1 to n-2. At -1 no random pick is made, and the tail is never picked.
      const int i = nextRandom() % n - 1;
      if (i >= 0) {
        const auto* node = open_.head();
        for (int k = 0; k < i && node->next; ++k) node = node->next;
        const ValuedPoint point = node->payload;
        // The entry is found by its own value, which is its key in the ascending open list.
        if (auto* located = open_.find(point.x, point.y, point.value)) open_.remove(located);
        x = point.x;
        y = point.y;
        chosen = true;
        randomStep_ = true;
      }
    }
    // A random pick that is closed already gives way to the head of open.
    if (chosen && !isClosed(x, y)) return true;
  }
  return takeFromOpenHead(x, y);
}

bool PathPlanner::searchStep() {
  int x = 0, y = 0;
  if (!chooseCell(x, y)) return false;
  ++closedCells_;
  // The cell is closed before its neighbours are costed, so a neighbour cannot lead back to it.
  records_->set(double(runNumber_), x, y, CLOSED);
  const double gp = records_->get(x, y, TRAVELLED);
  const double hp = cellDistance(x, y, goalX_, goalY_);
  for (const auto& offset : kOffsets) {
    const int nx = x + offset[0];
    const int ny = y + offset[1];
    // A goal next to the closed cell ends the search at once. The goal gets the closed cell as its
    // parent.
    if (nx == goalX_ && ny == goalY_) {
      found_ = true;
      records_->set(double(x), nx, ny, PARENT_X);
      records_->set(double(y), nx, ny, PARENT_Y);
      return false;
    }
    const double v = map_->get(nx, ny);
    // Passable cells are those below 0.5, or exactly 0.5 when the goal is unknown.
    if (!(v < 0.5 || (v == 0.5 && goalUnknown_))) continue;
    const double h = cellDistance(nx, ny, goalX_, goalY_);
    // Travelled only rises on a move that takes the neighbour farther from the goal than the
    // current cell.
    const double g = hp < h ? gp + 1 : gp;
    const double c = pathCost(h, v, g, total_);
    if (isClosed(nx, ny)) continue;
    const bool costedBefore = records_->get(nx, ny, HAS_COST) != -1.0;
    double old = 0.0;
    if (costedBefore) {
      old = records_->get(nx, ny, BEST_COST);
      // An earlier cost that is as low or lower wins, and the neighbour is left as it is.
      if (old <= c) continue;
    }
    records_->set(c, nx, ny, BEST_COST);
    if (!costedBefore) records_->set(1.0, nx, ny, HAS_COST);
    if (c < minCost_) minCost_ = c;
    if (c > maxCost_) maxCost_ = c;
    if (costedBefore) {
      // The older open entry is located by its old cost, since find searches by key.
      if (auto* previous = open_.find(nx, ny, old)) open_.remove(previous);
    }
    open_.insert(ValuedPoint{nx, ny, c});
    // Neighbours reached in a random step feed the directed list for later directed picks.
    if (randomStep_ && directedPercent_ != 0) directed_.insert(ValuedPoint{nx, ny, c});
    addPoint(nx, ny, c);
    records_->set(double(x), nx, ny, PARENT_X);
    records_->set(double(y), nx, ny, PARENT_Y);
    records_->set(g, nx, ny, TRAVELLED);
  }
  return true;
}

void PathPlanner::readBackPath() {
  pathCells_.clear();
  // Prepending while walking back from the goal leaves the cells ordered from start to goal.
  pathCells_.setMode(PREPEND);
  pathCells_.insert(CellPoint{goalX_, goalY_});
  addPoint(goalX_, goalY_, PATH_MARK);
  int x = goalX_, y = goalY_;
  // Parents always lead to cells closed earlier, so the walk ends at the start; the bound is a guard.
  for (std::int64_t guard = 0; guard <= closedCells_ + 1; ++guard) {
    if (x == startX_ && y == startY_) break;
    const int px = static_cast<int>(records_->get(x, y, PARENT_X));
    const int py = static_cast<int>(records_->get(x, y, PARENT_Y));
    addPoint(px, py, PATH_MARK);
    pathCells_.insert(CellPoint{px, py});
    x = px;
    y = py;
  }
}

// Returns true while more steps are needed. Returns false when the search fails, when the path is
// complete without smoothing, or when smoothing ends.
bool PathPlanner::step() {
  if (failed_) return false;
  if (searchDone_) {
    // A finished run without smoothing keeps returning true.
    if (!smoothing_) return true;
    const bool more = smoothStep();
    if (!more) finalPass();
    return more;
  }
  const bool searching = searchStep();
  // An exhausted open list without reaching the goal is a failure.
  if (!searching && !found_) {
    failed_ = true;
    return false;
  }
  if (!found_) return true;

  searchDone_ = true;
  result_.clear();
  readBackPath();
  resetIterator();
  CellPoint cell;
  if (!smoothing_) {
    while (pathCells_.popFront(cell)) result_.insert(cell);
    return false;
  }
  // A path of two cells or fewer has nothing between its ends to smooth.
  if (pathCells_.getCount() <= 2) {
    while (pathCells_.popFront(cell)) result_.insert(cell);
    return false;
  }
  smoothCells_.clear();
  while (pathCells_.popFront(cell)) smoothCells_.push_back(cell);
  anchor_ = 0;
  // Smoothing starts with the first cell as anchor and the last as candidate. Candidates may not
  // fall to index 2, which is the initial floor.
  candidate_ = static_cast<int>(smoothCells_.size()) - 1;
  floor_ = 2;
  result_.insert(smoothCells_[0]);
  return true;
}

double PathPlanner::lineMax(CellPoint a, CellPoint b, double threshold) const {
  double largest = 0.0;
  bool blocked = false;
  // Sampled at the planner's cell size. The first value above the threshold stops the walk.
  sampleLine(a.x, a.y, b.x, b.y, cellSize_, CellRounding::Floor, [&](int x, int y) {
    const double v = map_->get(x, y);
    if (v > threshold) {
      blocked = true;
      return false;
    }
    if (v > largest) largest = v;
    return true;
  });
  return blocked ? 1.0 : largest;
}

std::vector<CellPoint> PathPlanner::lineCells(CellPoint a, CellPoint b) {
  std::vector<CellPoint> cells;
  const bool swapped = sampleLine(a.x, a.y, b.x, b.y, 100, CellRounding::Floor, [&](int x, int y) {
    cells.push_back(CellPoint{x, y});
    return true;
  });
  // sampleLine reports when it walked from b to a. Reversing restores the a-to-b order.
  if (swapped) std::reverse(cells.begin(), cells.end());
  return cells;
}

bool PathPlanner::smoothStep() {
  auto& cells = smoothCells_;
  int n = static_cast<int>(cells.size());
  // When the anchor has reached the last candidate, there is nothing left to smooth.
  if (candidate_ <= anchor_) return false;
  while (true) {
    // Candidates are tried from the end backwards until the line from the anchor is clear.
    if (lineMax(cells[anchor_], cells[candidate_], 0.49999) < 0.5) break;
    --candidate_;
    // When no candidate above the floor is reachable, the anchor moves on one cell and the path is
    // left as it is.
    if (candidate_ == floor_) {
      addPoint(cells[anchor_].x, cells[anchor_].y, ANCHOR_MARK);
      ++anchor_;
      candidate_ = n - 1;
      return true;
    }
    if (candidate_ <= anchor_) return false;
  }
  // The line is clear: its cells replace the run between anchor and candidate.
  floor_ = candidate_;
  const std::vector<CellPoint> line = lineCells(cells[anchor_], cells[candidate_]);
  const int run = candidate_ - anchor_ + 1;
  const int count = static_cast<int>(line.size());
  // When the line has no more cells than the run, it overwrites the run in place and the surplus
  // is erased. Otherwise the run is replaced outright.
  if (count <= run) {
    std::copy(line.begin(), line.end(), cells.begin() + anchor_);
    cells.erase(cells.begin() + anchor_ + count, cells.begin() + anchor_ + run);
  } else {
    cells.erase(cells.begin() + anchor_, cells.begin() + anchor_ + run);
    cells.insert(cells.begin() + anchor_, line.begin(), line.end());
  }
  n = static_cast<int>(cells.size());
  addPoint(cells[anchor_].x, cells[anchor_].y, ANCHOR_MARK);
  ++anchor_;
  candidate_ = n - 1;
  // When the reach is the last cell, the remaining cells are marked as anchors and smoothing ends.
  if (floor_ == n - 1) {
    for (int i = anchor_; i < n; ++i) addPoint(cells[i].x, cells[i].y, ANCHOR_MARK);
    anchor_ = n;
    return false;
  }
  return true;
}

// Greedy thinning. From cell k, the farthest cell at least two ahead with a clear line is
// appended, or the next cell when there is none. result_ already holds the first cell. For five
// cells with 0 to 4 clear, only cell 4 is added.
void PathPlanner::finalPass() {
  const auto& cells = smoothCells_;
  const int n = static_cast<int>(cells.size());
  int k = 0;
  while (k < n - 1) {
    int reach = -1;
    for (int m = n - 1; m >= k + 2; --m) {
      if (lineMax(cells[k], cells[m], 0.49999) < 0.5) {
        reach = m;
        break;
      }
    }
    k = reach >= 0 ? reach : k + 1;
    result_.insert(cells[k]);
  }
}

}  // namespace vintrel

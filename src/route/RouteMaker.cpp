#include "route/RouteMaker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "route/ClearanceMap.h"
#include "route/MedialAxis.h"

namespace vintrel {
namespace {

// A branch of the axis between two nodes: the chain of cells from one node's cell to the other's,
// each an 8-neighbour of the next.
struct Branch {
  int a = 0;
  int b = 0;
  std::vector<std::int32_t> cells;
  bool alive = true;
};

struct AxisNode {
  std::int32_t cell = 0;
  bool alive = true;
};

// The skeleton turned into nodes and branches, then simplified the way a person would draw it.
// Cells are flat indices of the clearance map; the medial axis's flags mark visited cells, node
// cells and the cells a count of parts has reached, so only node cells are ever looked up in a
// table.
class AxisGraph {
 public:
  AxisGraph(const ClearanceMap& clearance, MedialAxis& axis)
      : clearance_(clearance), axis_(axis), width_(clearance.width()) {}

  void trace();
  void simplify(double minBranchCells, double mergeCells);
  // Keeps the nodes (and branches) of the largest part of the eroded free space; returns the
  // number of parts and fills partsKept.
  int keepLargestPart(bool keepAll, int& partsKept);

  std::vector<AxisNode>& nodes() { return nodes_; }
  std::vector<Branch>& branches() { return branches_; }
  void release() {
    nodes_ = {};
    branches_ = {};
    clusters_ = {};
    clusterOf_ = {};
  }

 private:
  int cx(std::int32_t i) const { return static_cast<int>(i % width_); }
  int cy(std::int32_t i) const { return static_cast<int>(i / width_); }
  double distanceAt(std::int32_t i) const {
    return std::sqrt(
        static_cast<double>(clearance_.distanceSquaredAt(static_cast<std::size_t>(i))));
  }
  std::int32_t neighbour(std::int32_t i, int k) const {
    return static_cast<std::int32_t>(i + axis_.offset(k));
  }
  bool isNodeCell(std::int32_t i) const {
    return axis_.has(static_cast<std::size_t>(i), MedialAxis::NodeCell);
  }
  // The node of a node cell, or -1 while it is in none.
  int clusterOf(std::int32_t i) const {
    const auto found = clusterOf_.find(i);
    return found == clusterOf_.end() ? -1 : found->second;
  }
  void addClusters(const std::vector<std::int32_t>& cells);
  void walkAll(std::size_t fromNode);
  double length(const std::vector<std::int32_t>& cells) const;
  std::vector<std::int32_t> clusterPath(const std::vector<std::int32_t>& cluster,
                                        std::int32_t from, std::int32_t to) const;
  void walkFrom(int node, std::int32_t start, std::int32_t first);
  std::vector<int> degrees() const;
  bool pruneStubs(double minBranchCells);
  bool joinPassingNodes();
  bool mergeCloseJunctions(double mergeCells);
  bool leadsIntoRoom(const Branch& branch, int deadEnd) const;

  const ClearanceMap& clearance_;
  MedialAxis& axis_;
  int width_;
  std::unordered_map<std::int32_t, int> clusterOf_;  // node cells -> cluster (node) index
  std::vector<AxisNode> nodes_;
  std::vector<Branch> branches_;
  std::vector<std::vector<std::int32_t>> clusters_;
};

double AxisGraph::length(const std::vector<std::int32_t>& cells) const {
  double total = 0.0;
  for (std::size_t k = 1; k < cells.size(); ++k)
    total += (cx(cells[k]) != cx(cells[k - 1]) && cy(cells[k]) != cy(cells[k - 1])) ? M_SQRT2 : 1.0;
  return total;
}

// The chain of cells inside a node's cluster between two of its cells (clusters are a few cells).
std::vector<std::int32_t> AxisGraph::clusterPath(const std::vector<std::int32_t>& cluster,
                                                 std::int32_t from, std::int32_t to) const {
  // A breadth-first search over the cluster's positions; previous[k] is the position reached
  // before position k (-1: not reached).
  const std::size_t size = cluster.size();
  const auto position = [&](std::int32_t cell) {
    return static_cast<std::size_t>(std::find(cluster.begin(), cluster.end(), cell) -
                                    cluster.begin());
  };
  const std::size_t start = position(from);
  const std::size_t goal = position(to);
  if (start == size || goal == size) return {from};  // not in the cluster: cannot happen
  std::vector<std::ptrdiff_t> previous(size, -1);
  std::vector<std::size_t> queue{start};
  previous[start] = static_cast<std::ptrdiff_t>(start);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t at = queue[head];
    if (at == goal) break;
    const std::int32_t cell = cluster[at];
    for (std::size_t k = 0; k < size; ++k) {
      if (previous[k] >= 0) continue;
      const std::int32_t other = cluster[k];
      if (std::abs(cx(other) - cx(cell)) <= 1 && std::abs(cy(other) - cy(cell)) <= 1) {
        previous[k] = static_cast<std::ptrdiff_t>(at);
        queue.push_back(k);
      }
    }
  }
  if (previous[goal] < 0) return {from};  // a cluster is connected: cannot happen
  std::vector<std::int32_t> path;
  for (std::size_t at = goal; at != start; at = static_cast<std::size_t>(previous[at]))
    path.push_back(cluster[at]);
  path.push_back(from);
  std::reverse(path.begin(), path.end());
  return path;
}

// Follows the axis from a node's cell through first until the next node.
void AxisGraph::walkFrom(int node, std::int32_t start, std::int32_t first) {
  const std::vector<std::int32_t>& home = clusters_[static_cast<std::size_t>(node)];
  Branch branch;
  branch.a = node;
  branch.cells = clusterPath(home, nodes_[static_cast<std::size_t>(node)].cell, start);
  std::int32_t previous = start;
  std::int32_t current = first;
  while (true) {
    branch.cells.push_back(current);
    if (isNodeCell(current)) {
      branch.b = clusterOf(current);
      const std::vector<std::int32_t> tail =
          clusterPath(clusters_[static_cast<std::size_t>(branch.b)], current,
                      nodes_[static_cast<std::size_t>(branch.b)].cell);
      branch.cells.insert(branch.cells.end(), tail.begin() + 1, tail.end());
      break;
    }
    axis_.set(static_cast<std::size_t>(current), MedialAxis::Visited);
    // The next cell: a node cell if one is near (junction), else the unvisited axis neighbour.
    const unsigned around = axis_.neighbourhood(static_cast<std::size_t>(current));
    std::int32_t next = -1;
    for (unsigned bits = around; bits != 0 && next < 0; bits &= bits - 1) {
      const std::int32_t n = neighbour(current, __builtin_ctz(bits));
      if (n != previous && isNodeCell(n)) next = n;
    }
    for (unsigned bits = around; bits != 0 && next < 0; bits &= bits - 1) {
      const std::int32_t n = neighbour(current, __builtin_ctz(bits));
      if (n != previous && !axis_.has(static_cast<std::size_t>(n), MedialAxis::Visited) &&
          !isNodeCell(n))
        next = n;
    }
    if (next < 0) {
      // Back where the walk began (a loop through no other node): close it on the start node.
      branch.b = node;
      const std::vector<std::int32_t> tail =
          clusterPath(home, start, nodes_[static_cast<std::size_t>(node)].cell);
      const bool adjacent = std::abs(cx(current) - cx(start)) <= 1 &&
                            std::abs(cy(current) - cy(start)) <= 1;
      if (!adjacent) return;  // cannot happen on a thinned axis; drop rather than jump
      branch.cells.insert(branch.cells.end(), tail.begin(), tail.end());
      break;
    }
    previous = current;
    current = next;
  }
  branches_.push_back(std::move(branch));
}

// Gathers node cells into clusters (8-connected), one node each, standing on the cluster's cell
// farthest from the obstacles.
void AxisGraph::addClusters(const std::vector<std::int32_t>& cells) {
  for (const std::int32_t cell : cells)
    axis_.set(static_cast<std::size_t>(cell), MedialAxis::NodeCell);
  for (const std::int32_t seed : cells) {
    if (clusterOf(seed) >= 0) continue;
    const int index = static_cast<int>(nodes_.size());
    clusterOf_.emplace(seed, index);
    std::vector<std::int32_t> cluster{seed};
    for (std::size_t k = 0; k < cluster.size(); ++k) {
      const unsigned around = axis_.neighbourhood(static_cast<std::size_t>(cluster[k]));
      for (unsigned bits = around; bits != 0; bits &= bits - 1) {
        const std::int32_t n = neighbour(cluster[k], __builtin_ctz(bits));
        if (!isNodeCell(n) || !clusterOf_.emplace(n, index).second) continue;
        cluster.push_back(n);
      }
    }
    std::int32_t best = cluster.front();
    for (const std::int32_t cell : cluster)
      if (distanceAt(cell) > distanceAt(best)) best = cell;
    nodes_.push_back({best, true});
    clusters_.push_back(std::move(cluster));
  }
}

// Walks every branch that leaves the nodes from fromNode on.
void AxisGraph::walkAll(std::size_t fromNode) {
  for (std::size_t node = fromNode; node < nodes_.size(); ++node) {
    const std::vector<std::int32_t> cluster = clusters_[node];
    for (const std::int32_t cell : cluster) {
      const unsigned around = axis_.neighbourhood(static_cast<std::size_t>(cell));
      for (unsigned bits = around; bits != 0; bits &= bits - 1) {
        const std::int32_t n = neighbour(cell, __builtin_ctz(bits));
        if (isNodeCell(n)) {
          // Two clusters touching: one branch of two cells, made once.
          const int other = clusterOf(n);
          if (other > static_cast<int>(node)) {
            Branch branch;
            branch.a = static_cast<int>(node);
            branch.b = other;
            branch.cells = clusterPath(cluster, nodes_[node].cell, cell);
            const std::vector<std::int32_t> tail =
                clusterPath(clusters_[static_cast<std::size_t>(other)], n,
                            nodes_[static_cast<std::size_t>(other)].cell);
            branch.cells.insert(branch.cells.end(), tail.begin(), tail.end());
            branches_.push_back(std::move(branch));
          }
          continue;
        }
        if (!axis_.has(static_cast<std::size_t>(n), MedialAxis::Visited))
          walkFrom(static_cast<int>(node), cell, n);
      }
    }
  }
}

void AxisGraph::trace() {
  // Node cells: the ends (one neighbour), junctions (three or more) and lone cells.
  const std::size_t count = static_cast<std::size_t>(clearance_.cells());
  std::vector<std::int32_t> nodeCells;
  for (std::size_t i = 0; i < count; ++i)
    if (axis_.has(i, MedialAxis::Skeleton) && __builtin_popcount(axis_.neighbourhood(i)) != 2)
      nodeCells.push_back(static_cast<std::int32_t>(i));
  addClusters(nodeCells);
  walkAll(0);
  // Loops of the axis with no junction on them (around a pillar in a room): a node on each.
  for (std::size_t i = 0; i < count; ++i) {
    if (!axis_.has(i, MedialAxis::Skeleton) || axis_.has(i, MedialAxis::Visited) ||
        axis_.has(i, MedialAxis::NodeCell))
      continue;
    const std::size_t before = nodes_.size();
    addClusters({static_cast<std::int32_t>(i)});
    walkAll(before);
  }
}

std::vector<int> AxisGraph::degrees() const {
  std::vector<int> degree(nodes_.size(), 0);
  for (const Branch& branch : branches_) {
    if (!branch.alive) continue;
    ++degree[static_cast<std::size_t>(branch.a)];
    ++degree[static_cast<std::size_t>(branch.b)];
  }
  return degree;
}

// A dead end in a room: the space widens towards the end after a narrower passage (a door), or
// widens all the way; a stub into a niche or towards a corner only narrows.
bool AxisGraph::leadsIntoRoom(const Branch& branch, int deadEnd) const {
  const std::int32_t endCell = nodes_[static_cast<std::size_t>(deadEnd)].cell;
  double narrowest = std::numeric_limits<double>::infinity();
  for (const std::int32_t cell : branch.cells) narrowest = std::min(narrowest, distanceAt(cell));
  return distanceAt(endCell) > narrowest + 1.0;
}

bool AxisGraph::pruneStubs(double minBranchCells) {
  const std::vector<int> degree = degrees();
  bool changed = false;
  for (Branch& branch : branches_) {
    if (!branch.alive) continue;
    if (branch.a == branch.b) {
      // A small loop that circles no hole worth a route.
      if (length(branch.cells) < minBranchCells) {
        branch.alive = false;
        changed = true;
      }
      continue;
    }
    const int da = degree[static_cast<std::size_t>(branch.a)];
    const int db = degree[static_cast<std::size_t>(branch.b)];
    if ((da == 1) == (db == 1)) continue;  // both dead ends (a part of its own) or neither
    const int deadEnd = da == 1 ? branch.a : branch.b;
    if (length(branch.cells) >= minBranchCells || leadsIntoRoom(branch, deadEnd)) continue;
    branch.alive = false;
    nodes_[static_cast<std::size_t>(deadEnd)].alive = false;
    changed = true;
  }
  return changed;
}

// A node left with two branches is no junction any more: the two become one.
bool AxisGraph::joinPassingNodes() {
  bool changed = false;
  std::vector<std::vector<int>> incident(nodes_.size());
  for (std::size_t k = 0; k < branches_.size(); ++k) {
    if (!branches_[k].alive) continue;
    incident[static_cast<std::size_t>(branches_[k].a)].push_back(static_cast<int>(k));
    incident[static_cast<std::size_t>(branches_[k].b)].push_back(static_cast<int>(k));
  }
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    std::vector<int>& list = incident[node];
    if (!nodes_[node].alive || list.size() != 2 || list[0] == list[1]) continue;
    Branch& first = branches_[static_cast<std::size_t>(list[0])];
    Branch& second = branches_[static_cast<std::size_t>(list[1])];
    if (!first.alive || !second.alive) continue;
    // Orient first to end and second to start at this node.
    const int here = static_cast<int>(node);
    if (first.b != here) {
      std::reverse(first.cells.begin(), first.cells.end());
      std::swap(first.a, first.b);
    }
    if (second.a != here) {
      std::reverse(second.cells.begin(), second.cells.end());
      std::swap(second.a, second.b);
    }
    first.cells.insert(first.cells.end(), second.cells.begin() + 1, second.cells.end());
    first.b = second.b;
    second.alive = false;
    nodes_[node].alive = false;
    // The far node's list now names the first branch in place of the second.
    for (int& k : incident[static_cast<std::size_t>(first.b)])
      if (k == list[1]) k = list[0];
    changed = true;
  }
  return changed;
}

// Junctions nearer each other than the clearance along the axis are one junction.
bool AxisGraph::mergeCloseJunctions(double mergeCells) {
  const std::vector<int> degree = degrees();
  for (std::size_t k = 0; k < branches_.size(); ++k) {
    Branch& shortOne = branches_[k];
    if (!shortOne.alive || shortOne.a == shortOne.b) continue;
    if (degree[static_cast<std::size_t>(shortOne.a)] < 3 ||
        degree[static_cast<std::size_t>(shortOne.b)] < 3 || length(shortOne.cells) >= mergeCells)
      continue;
    // The node farther from the obstacles stays; the path to the other joins its branches.
    const bool keepA = distanceAt(nodes_[static_cast<std::size_t>(shortOne.a)].cell) >=
                       distanceAt(nodes_[static_cast<std::size_t>(shortOne.b)].cell);
    const int keep = keepA ? shortOne.a : shortOne.b;
    const int gone = keepA ? shortOne.b : shortOne.a;
    std::vector<std::int32_t> bridge = shortOne.cells;  // from keep to gone
    if (!keepA) std::reverse(bridge.begin(), bridge.end());
    shortOne.alive = false;
    nodes_[static_cast<std::size_t>(gone)].alive = false;
    for (Branch& other : branches_) {
      if (!other.alive) continue;
      if (other.a == gone) {
        std::vector<std::int32_t> cells = bridge;
        cells.insert(cells.end(), other.cells.begin() + 1, other.cells.end());
        other.cells = std::move(cells);
        other.a = keep;
      }
      if (other.b == gone) {
        other.cells.insert(other.cells.end(), bridge.rbegin() + 1, bridge.rend());
        other.b = keep;
      }
    }
    return true;  // degrees changed: look again
  }
  return false;
}

void AxisGraph::simplify(double minBranchCells, double mergeCells) {
  // Each round removes a branch or a node, so the rounds end.
  for (bool changed = true; changed;) {
    changed = pruneStubs(minBranchCells);
    changed = joinPassingNodes() || changed;
    changed = mergeCloseJunctions(mergeCells) || changed;
  }
}

int AxisGraph::keepLargestPart(bool keepAll, int& partsKept) {
  // Parts of the eroded free space (8-connected), counted by a scanline fill: whole runs of a row
  // at once, and a seed for each run of the rows above and below that touches one (a diagonal
  // step too), so memory is walked in order. The part of each node cell the fill passes is noted.
  const int height = clearance_.height();
  const auto open = [&](std::size_t i) {
    return !axis_.has(i, MedialAxis::Filled) && axis_.has(i, MedialAxis::Eroded);
  };
  std::unordered_map<std::int32_t, std::int32_t> partOf;
  std::vector<long long> area;
  std::vector<std::int32_t> seeds;
  for (const AxisNode& node : nodes_) {
    if (!node.alive || axis_.has(static_cast<std::size_t>(node.cell), MedialAxis::Filled)) continue;
    const std::int32_t part = static_cast<std::int32_t>(area.size());
    long long cells = 0;
    seeds.assign(1, node.cell);
    while (!seeds.empty()) {
      const std::int32_t seed = seeds.back();
      seeds.pop_back();
      if (!open(static_cast<std::size_t>(seed))) continue;
      const int y = cy(seed);
      const std::size_t row = clearance_.index(0, y);
      int left = cx(seed), right = left;
      while (left > 0 && open(row + static_cast<std::size_t>(left - 1))) --left;
      while (right + 1 < width_ && open(row + static_cast<std::size_t>(right + 1))) ++right;
      const std::size_t first = row + static_cast<std::size_t>(left);
      const std::size_t last = row + static_cast<std::size_t>(right);
      for (std::size_t i = first; i <= last; ++i) {
        axis_.set(i, MedialAxis::Filled);
        if (axis_.has(i, MedialAxis::NodeCell)) partOf.emplace(static_cast<std::int32_t>(i), part);
      }
      cells += right - left + 1;
      for (const int ny : {y - 1, y + 1}) {
        if (ny < 0 || ny >= height) continue;
        const std::size_t other = clearance_.index(0, ny);
        bool inRun = false;
        for (int x = std::max(left - 1, 0); x <= std::min(right + 1, width_ - 1); ++x) {
          const bool here = open(other + static_cast<std::size_t>(x));
          if (here && !inRun)
            seeds.push_back(static_cast<std::int32_t>(other + static_cast<std::size_t>(x)));
          inRun = here;
        }
      }
    }
    area.push_back(cells);
  }
  const int parts = static_cast<int>(area.size());
  partsKept = parts;
  if (keepAll || parts <= 1) return parts;
  const std::int32_t largest =
      static_cast<std::int32_t>(std::max_element(area.begin(), area.end()) - area.begin());
  for (AxisNode& node : nodes_)
    if (node.alive) {
      const auto found = partOf.find(node.cell);
      if (found == partOf.end() || found->second != largest) node.alive = false;
    }
  for (Branch& branch : branches_)
    if (branch.alive && !nodes_[static_cast<std::size_t>(branch.a)].alive) branch.alive = false;
  partsKept = 1;
  return parts;
}

// Turns branches into straight edges: each chord stays within the tolerance of the axis and
// keeps the clearance, else it is split where the axis strays farthest.
class ChordSplitter {
 public:
  ChordSplitter(const ClearanceMap& clearance, double clearanceCells, double toleranceCells)
      : clearance_(clearance), clearanceCells_(clearanceCells), tolerance_(toleranceCells) {}

  // Appends the kept cells' indices into cuts (positions in cells, first and last included).
  void split(const std::vector<std::int32_t>& cells, std::size_t from, std::size_t to,
             std::vector<std::size_t>& cuts) const {
    cuts.push_back(from);
    splitInside(cells, from, to, cuts);
  }

  bool chordKeepsClear(double ax, double ay, double bx, double by, double slackCells) const {
    // Obstacles farther than the clearance and a cell cannot break it: the band stays narrow in
    // wide rooms.
    const SegmentObstacle nearest =
        clearance_.nearestObstacle(ax, ay, bx, by, clearanceCells_ + 1.5);
    return !nearest.crosses && nearest.distance - 0.5 + slackCells >= clearanceCells_;
  }

 private:
  double x(std::int32_t cell) const { return static_cast<double>(cell % clearance_.width()); }
  double y(std::int32_t cell) const { return static_cast<double>(cell / clearance_.width()); }

  void splitInside(const std::vector<std::int32_t>& cells, std::size_t from, std::size_t to,
                   std::vector<std::size_t>& cuts) const {
    if (to <= from + 1) {
      cuts.push_back(to);
      return;
    }
    const double ax = x(cells[from]), ay = y(cells[from]);
    const double bx = x(cells[to]), by = y(cells[to]);
    const double dx = bx - ax, dy = by - ay;
    const double lengthSq = dx * dx + dy * dy;
    double worst = -1.0;
    std::size_t at = (from + to) / 2;
    for (std::size_t k = from + 1; k < to; ++k) {
      const double px = x(cells[k]) - ax, py = y(cells[k]) - ay;
      double deviation = 0.0;
      if (lengthSq == 0.0) {
        deviation = std::hypot(px, py);
      } else {
        const double t = std::clamp((px * dx + py * dy) / lengthSq, 0.0, 1.0);
        deviation = std::hypot(px - t * dx, py - t * dy);
      }
      if (deviation > worst) {
        worst = deviation;
        at = k;
      }
    }
    if (lengthSq > 0.0 && worst <= tolerance_ && chordKeepsClear(ax, ay, bx, by, 0.0)) {
      cuts.push_back(to);
      return;
    }
    if (worst <= 0.0) at = (from + to) / 2;
    splitInside(cells, from, at, cuts);
    splitInside(cells, at, to, cuts);
  }

  const ClearanceMap& clearance_;
  double clearanceCells_;
  double tolerance_;
};

double roundTo(double value, double step) { return std::round(value / step) * step; }

}  // namespace

void localToWorld(const GridMap& map, double lx, double ly, double& wx, double& wy) {
  map.frame().unitsToWorld((map.extent(DIR_WEST) + lx + 0.5) * 100.0,
                           (map.extent(DIR_SOUTH) + ly + 0.5) * 100.0, wx, wy);
  wx /= 1000.0;
  wy /= 1000.0;
}

void worldToLocal(const GridMap& map, double wx, double wy, double& lx, double& ly) {
  double ux = 0.0, uy = 0.0;
  map.frame().worldToUnits(wx * 1000.0, wy * 1000.0, ux, uy);
  lx = ux / 100.0 - 0.5 - map.extent(DIR_WEST);
  ly = uy / 100.0 - 0.5 - map.extent(DIR_SOUTH);
}

bool makeRouteGraph(const GridMap& map, const RouteSettings& settings, RouteGraph& graph,
                    std::string& error, RouteSummary* summary) {
  const double resolution = map.frame().resolution;
  const auto finiteNonNegative = [](double v) { return std::isfinite(v) && v >= 0.0; };
  if (!finiteNonNegative(settings.clearance) || !finiteNonNegative(settings.minBranch) ||
      !finiteNonNegative(settings.spacing) || !std::isfinite(settings.tolerance)) {
    error = "the clearance, minimum branch and spacing must be numbers of at least 0 m";
    return false;
  }
  const double clearanceCells = settings.clearance / resolution;
  if (clearanceCells > 10000.0) {
    error = "the clearance is wider than ten thousand cells";
    return false;
  }
  ClearanceMap clearance;
  MedialAxis axis;
  if (!axis.build(map, {settings.unknownIsObstacle, settings.keepout}, clearanceCells, clearance,
                  error))
    return false;
  AxisGraph shape(clearance, axis);
  shape.trace();
  shape.simplify(settings.minBranch / resolution, std::max(clearanceCells, 1.0));
  int partsKept = 0;
  const int parts = shape.keepLargestPart(settings.keepAllParts, partsKept);
  if (summary != nullptr) {
    summary->parts = parts;
    summary->partsKept = partsKept;
  }
  if (parts == 0) {
    error = "no free space is wide enough for a clearance of " + std::to_string(settings.clearance) +
            " m";
    return false;
  }

  const double toleranceCells =
      settings.tolerance >= 0.0 ? settings.tolerance / resolution
                                : std::max(clearanceCells, 2.0);
  ChordSplitter splitter(clearance, clearanceCells, toleranceCells);
  RouteGraph made;
  std::unordered_map<std::int32_t, std::uint32_t> nodeOfCell;
  const auto nodeAt = [&](std::int32_t cell) {
    const auto found = nodeOfCell.find(cell);
    if (found != nodeOfCell.end()) return found->second;
    RouteNode node;
    node.id = static_cast<std::uint32_t>(made.nodes.size());
    localToWorld(map, cell % clearance.width(), cell / clearance.width(), node.x, node.y);
    node.x = roundTo(node.x, 1e-6);
    node.y = roundTo(node.y, 1e-6);
    node.frame = settings.frame;
    made.nodes.push_back(node);
    nodeOfCell.emplace(cell, node.id);
    return node.id;
  };
  for (const AxisNode& node : shape.nodes())
    if (node.alive) nodeAt(node.cell);
  std::set<std::pair<std::int32_t, std::int32_t>> links;
  const double spacingCells = settings.spacing / resolution;
  for (const Branch& branch : shape.branches()) {
    if (!branch.alive) continue;
    const std::vector<std::int32_t>& cells = branch.cells;
    // Spacing first: pieces of equal length along the axis, each then split as its shape needs.
    std::vector<std::size_t> pieces{0};
    if (spacingCells > 0.0) {
      double total = 0.0;
      std::vector<double> along{0.0};
      for (std::size_t k = 1; k < cells.size(); ++k) {
        const int dx = cells[k] % clearance.width() - cells[k - 1] % clearance.width();
        const int dy = cells[k] / clearance.width() - cells[k - 1] / clearance.width();
        total += (dx != 0 && dy != 0) ? M_SQRT2 : 1.0;
        along.push_back(total);
      }
      const double count = std::ceil(total / spacingCells);
      for (std::size_t k = 1; k + 1 < cells.size() && count > 1.0; ++k) {
        const double next = total * static_cast<double>(pieces.size()) / count;
        if (along[k] >= next) pieces.push_back(k);
      }
    }
    pieces.push_back(cells.size() - 1);
    std::vector<std::size_t> cuts;
    for (std::size_t p = 0; p + 1 < pieces.size(); ++p) {
      std::vector<std::size_t> part;
      splitter.split(cells, pieces[p], pieces[p + 1], part);
      if (!cuts.empty()) part.erase(part.begin());
      cuts.insert(cuts.end(), part.begin(), part.end());
    }
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const std::int32_t from = cells[cuts[k]];
      const std::int32_t to = cells[cuts[k + 1]];
      if (from == to) continue;
      links.emplace(std::min(from, to), std::max(from, to));
    }
  }
  // The axis and its branches are done with: their memory goes before the edges' metadata is
  // made, so the two are never held at once.
  shape.release();
  axis.release();
  // Node ids first, then every link both ways.
  for (const auto& [from, to] : links) {
    nodeAt(from);
    nodeAt(to);
  }
  std::uint32_t nextId = static_cast<std::uint32_t>(made.nodes.size());
  for (const auto& [from, to] : links) {
    const double ax = from % clearance.width(), ay = from / clearance.width();
    const double bx = to % clearance.width(), by = to / clearance.width();
    const SegmentObstacle nearest = clearance.nearestObstacle(ax, ay, bx, by);
    nlohmann::json metadata = nlohmann::json::object();
    // Rounded down to the millimetre, so the written clearance never claims more than there is.
    metadata["clearance"] =
        std::floor(std::max(0.0, nearest.distance - 0.5) * resolution * 1000.0) / 1000.0;
    metadata["length"] = roundTo(std::hypot(bx - ax, by - ay) * resolution, 1e-3);
    if (settings.speedMask != nullptr) {
      // The mask's cells along the straight edge, a tenth of a cell apart.
      double lowest = std::numeric_limits<double>::infinity();
      const int steps = static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay) * 10.0));
      for (int s = 0; s <= steps; ++s) {
        const double t = steps > 0 ? static_cast<double>(s) / steps : 0.0;
        const int lx = static_cast<int>(std::lround(ax + t * (bx - ax)));
        const int ly = static_cast<int>(std::lround(ay + t * (by - ay)));
        const long code = std::lround(
            settings.speedMask->get(clearance.west() + lx, clearance.south() + ly) * 100.0);
        if (code >= 1 && code <= 100)
          lowest = std::min(lowest, settings.speed.base + settings.speed.multiplier *
                                                              static_cast<double>(code));
      }
      if (std::isfinite(lowest))
        metadata[settings.speed.percent ? "speed_limit" : "abs_speed_limit"] = lowest;
    }
    for (const auto& [start, end] : {std::pair{from, to}, std::pair{to, from}}) {
      RouteEdge edge;
      edge.id = nextId++;
      edge.start = nodeOfCell.at(start);
      edge.end = nodeOfCell.at(end);
      edge.metadata = metadata;
      made.edges.push_back(std::move(edge));
    }
  }
  graph = std::move(made);
  return true;
}

}  // namespace vintrel

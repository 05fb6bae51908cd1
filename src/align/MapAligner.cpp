#include "align/MapAligner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include "align/CellRaster.h"
#include "align/DistanceField.h"
#include "align/PoseScorer.h"

namespace vintrel {

namespace {

// The coarsest level of the search spans about this many cells across the reference.
constexpr double kCoarseCells = 128.0;
// ... but keeps at least this many across the moving map while the reference stays small enough,
constexpr double kLeastMovingCells = 24.0;
constexpr std::int64_t kMostCoarseCells = 4'000'000;
// ... and starts one level finer while the coarsest keeps less than this share of the moving map's
// free area as free cells away from walls (see Pyramid).
constexpr double kLeastFreeShare = 0.05;
// A level's raster of the reference is kept whole up to this many cells, else read around a pose.
constexpr std::int64_t kWholeLevelCells = 16'000'000;
constexpr std::int64_t kMostLevelCells = 64'000'000;
// Samples of the moving map read at each level beyond the coarsest.
constexpr std::size_t kLevelObstacles = 3000;
constexpr std::size_t kLevelFree = 1500;
// ... and at the coarsest, where the branch and bound reads them for every node it visits.
constexpr std::size_t kCoarseFree = 400;
constexpr std::size_t kCoarseObstacles = 400;
// The coarse search keeps peaks scoring at least this share of the best one. A rival the trust
// rule weighs matches at least 0.8 of the best's obstacles at the maps' cells, and the coarse
// level's wide likelihood brings scores closer together, not further apart.
constexpr double kPeakShare = 0.8;
// The coarse search's angle step, in steps of its level (see alignMaps).
constexpr double kCoarseAngleSteps = 1.5;
constexpr std::size_t kRefineObstacles = 20000;
// What a moving free cell on a reference obstacle costs, against an obstacle on an obstacle.
constexpr double kFreePenalty = 1.0;
// A rival that matches nearly as many obstacles only by laying more of the map over the
// reference, with less than this share of the pose's score, does not fit almost as well: at a
// small overlap every pose that covers more of the map matches more cells by chance.
constexpr double kRivalScoreShare = 0.6;
// Distinct candidates the coarse search keeps, and how many go on past the first finer levels.
constexpr std::size_t kCandidates = 10;
constexpr std::size_t kLateCandidates = 4;
constexpr double kTwoPi = 2.0 * M_PI;
// The largest windows of the branch and bound are 2^kDeepest cells wide (each depth keeps a grid
// of maxima as large as the padded coarse raster).
constexpr int kDeepest = 7;
// Rounds of the local search around a candidate at one level, at most.
constexpr int kMostClimbs = 6;

struct Point {
  float x;
  float y;
};

// One level of the pyramid: cells of `cell` metres (2^k times the coarser map's).
struct Level {
  double cell = 0.0;
  int refFactor = 1;
  int movingFactor = 1;
  double refCell = 0.0;  // refFactor * the reference's resolution
  std::vector<Point> obstacles;
  std::vector<Point> freeCells;
  double angleStep = 0.0;
};

// The reference at one level: its classes, distances and the likelihood of each cell.
struct RefField {
  CellRaster raster;
  DistanceField distances;
  std::vector<float> likelihood;
};

struct Candidate {
  double score = -1e300;
  PlanePose pose;
};

// Every step-th element, at most `most` of them.
template <typename T>
std::vector<T> thinned(const std::vector<T>& all, std::size_t most) {
  if (all.size() <= most) return all;
  std::vector<T> out;
  out.reserve(most);
  const double step = static_cast<double>(all.size()) / static_cast<double>(most);
  for (std::size_t k = 0; k < most; ++k) out.push_back(all[static_cast<std::size_t>(k * step)]);
  return out;
}

// Coarse cells need half a coarse side of occupied cells: a wall crossing one has that many,
// scattered noise rarely does.
int leastOccupied(int factor) { return std::max(1, factor / 2); }

bool buildField(const GridMap& map, const CellBox& box, int factor, RefField& field) {
  if (!field.raster.read(map, box, factor, kMostLevelCells, leastOccupied(factor))) return false;
  field.distances = DistanceField(field.raster);
  const std::size_t cells = field.raster.cells().size();
  field.likelihood.resize(cells);
  for (int j = 0; j < field.raster.height(); ++j)
    for (int i = 0; i < field.raster.width(); ++i) {
      const double d = field.distances.at(i, j);
      field.likelihood[static_cast<std::size_t>(j) * field.raster.width() + i] =
          static_cast<float>(std::exp(-0.5 * d * d));
    }
  return true;
}

// The moving map's obstacle and inner free cell centres at a factor, in its cell-corner metres.
bool readMovingLevel(const GridMap& moving, int factor, Level& level) {
  CellRaster raster;
  if (!raster.read(moving, mapBox(moving), factor, kMostLevelCells, leastOccupied(factor)))
    return false;
  const double side = factor * moving.frame().resolution;
  const auto occupiedAt = [&](int i, int j) {
    return raster.atOrUnknown(i, j) == CellClass::Occupied;
  };
  for (int j = 0; j < raster.height(); ++j)
    for (int i = 0; i < raster.width(); ++i) {
      const Point centre{static_cast<float>((raster.x0() + i + 0.5) * side),
                         static_cast<float>((raster.y0() + j + 0.5) * side)};
      const CellClass kind = raster.at(i, j);
      if (raster.isOutline(i, j)) {
        // A lone obstacle cell at full resolution is more likely noise than a thing.
        bool neighbour = factor > 1;
        for (int dj = -1; dj <= 1 && !neighbour; ++dj)
          for (int di = -1; di <= 1 && !neighbour; ++di)
            neighbour = (di != 0 || dj != 0) && occupiedAt(i + di, j + dj);
        if (neighbour) level.obstacles.push_back(centre);
      } else if (kind == CellClass::Free && raster.atOrUnknown(i - 1, j) == CellClass::Free &&
                 raster.atOrUnknown(i + 1, j) == CellClass::Free &&
                 raster.atOrUnknown(i, j - 1) == CellClass::Free &&
                 raster.atOrUnknown(i, j + 1) == CellClass::Free) {
        level.freeCells.push_back(centre);
      }
    }
  return true;
}

Point centroidOf(const std::vector<Point>& points) {
  double x = 0.0, y = 0.0;
  for (const Point& p : points) {
    x += p.x;
    y += p.y;
  }
  const double n = std::max<std::size_t>(1, points.size());
  return Point{static_cast<float>(x / n), static_cast<float>(y / n)};
}

// The angle that moves the farthest point by about one cell.
double angleStepFor(const std::vector<Point>& points, Point centre, double cell) {
  double farthest = 0.0;
  for (const Point& p : points)
    farthest = std::max(farthest, double(std::hypot(p.x - centre.x, p.y - centre.y)));
  const double radius = std::max(1.0, farthest / cell);
  const double step = std::acos(std::clamp(1.0 - 1.0 / (2.0 * radius * radius), -1.0, 1.0));
  const int count = std::clamp(static_cast<int>(std::ceil(kTwoPi / step)), 8, 8192);
  return kTwoPi / count;
}

double angleBetween(double a, double b) { return std::fabs(std::remainder(a - b, kTwoPi)); }

// Likelihood of the obstacles less the share of free cells on obstacles, at a pose.
double levelScore(const RefField& field, const Level& level, const PlanePose& pose) {
  if (level.obstacles.empty()) return 0.0;
  const CellRaster& raster = field.raster;
  const double c = std::cos(pose.yaw), s = std::sin(pose.yaw);
  const double inv = 1.0 / level.refCell;
  const double ox = pose.x * inv - raster.x0(), oy = pose.y * inv - raster.y0();
  const double w = raster.width(), h = raster.height();
  double sum = 0.0;
  for (const Point& p : level.obstacles) {
    const double x = (c * p.x - s * p.y) * inv + ox;
    const double y = (s * p.x + c * p.y) * inv + oy;
    if (x >= 0.0 && y >= 0.0 && x < w && y < h)
      sum += field.likelihood[static_cast<std::size_t>(y) * raster.width() +
                              static_cast<std::size_t>(x)];
  }
  int conflicts = 0;
  for (const Point& p : level.freeCells) {
    const double x = (c * p.x - s * p.y) * inv + ox;
    const double y = (s * p.x + c * p.y) * inv + oy;
    if (x >= 0.0 && y >= 0.0 && x < w && y < h &&
        raster.at(static_cast<int>(x), static_cast<int>(y)) == CellClass::Occupied)
      ++conflicts;
  }
  const double freeShare =
      level.freeCells.empty() ? 0.0 : double(conflicts) / double(level.freeCells.size());
  return sum / double(level.obstacles.size()) - kFreePenalty * freeShare;
}

// The branch-and-bound search over yaw and shift at the coarsest level (after Hess et al.,
// "Real-Time Loop Closure in 2D LIDAR SLAM", 2016): windows of shifts are bounded by the sum of
// each point's best likelihood within the window, read from grids of maxima over 2^h cells.
class CoarseSearch {
 public:
  CoarseSearch(const RefField& field, const Level& level, const AlignOptions& options)
      : field_(field), level_(level), options_(options) {}

  std::vector<Candidate> run() {
    const CellRaster& raster = field_.raster;
    centre_ = centroidOf(level_.obstacles);
    // Angles: the full circle, or a few steps around the initial yaw.
    const int count = static_cast<int>(std::lround(kTwoPi / level_.angleStep));
    std::vector<double> angles;
    if (options_.initial) {
      for (int k = -8; k <= 8; ++k) angles.push_back(options_.initial->yaw + k * level_.angleStep);
    } else {
      for (int k = 0; k < count; ++k) angles.push_back(k * level_.angleStep);
    }
    angles_ = angles;
    const std::size_t n = level_.obstacles.size();
    const std::size_t nf = level_.freeCells.size();
    offsets_.assign(angles.size() * n * 2, 0);
    freeOffsets_.assign(angles.size() * nf * 2, 0);
    int lowX = INT32_MAX, lowY = INT32_MAX, highX = INT32_MIN, highY = INT32_MIN;
    for (std::size_t a = 0; a < angles.size(); ++a) {
      const double c = std::cos(angles[a]), s = std::sin(angles[a]);
      const auto offsetOf = [&](const Point& p, int& ox, int& oy) {
        const double dx = p.x - centre_.x, dy = p.y - centre_.y;
        ox = static_cast<int>(std::floor((c * dx - s * dy + centre_.x) / level_.refCell)) -
             raster.x0();
        oy = static_cast<int>(std::floor((s * dx + c * dy + centre_.y) / level_.refCell)) -
             raster.y0();
      };
      for (std::size_t k = 0; k < n; ++k) {
        int* o = &offsets_[(a * n + k) * 2];
        offsetOf(level_.obstacles[k], o[0], o[1]);
        lowX = std::min(lowX, o[0]);
        highX = std::max(highX, o[0]);
        lowY = std::min(lowY, o[1]);
        highY = std::max(highY, o[1]);
      }
      for (std::size_t k = 0; k < nf; ++k) {
        int* o = &freeOffsets_[(a * nf + k) * 2];
        offsetOf(level_.freeCells[k], o[0], o[1]);
      }
    }
    // Shifts that put at least one point on the raster, or a window around the initial pose.
    int txLow = -highX, txHigh = raster.width() - 1 - lowX;
    int tyLow = -highY, tyHigh = raster.height() - 1 - lowY;
    if (options_.initial) {
      const PlanePose& p = *options_.initial;
      const double c = std::cos(p.yaw), s = std::sin(p.yaw);
      // The shift t with c - R c + t * cell = the initial pose's shift.
      const int tx = static_cast<int>(std::lround((p.x - centre_.x + c * centre_.x - s * centre_.y) / level_.refCell));
      const int ty = static_cast<int>(std::lround((p.y - centre_.y + s * centre_.x + c * centre_.y) / level_.refCell));
      // Kept within the shifts that reach the raster at all.
      txLow = std::max(txLow, tx - 8);
      txHigh = std::min(txHigh, tx + 8);
      tyLow = std::max(tyLow, ty - 8);
      tyHigh = std::min(tyHigh, ty + 8);
      if (txLow > txHigh || tyLow > tyHigh) return {};
    }
    const int span = std::max(txHigh - txLow + 1, tyHigh - tyLow + 1);
    depth_ = 0;
    while ((1 << depth_) * 4 < span && depth_ < kDeepest) ++depth_;
    // Every point of every node lands inside the padded grids: a bound is then a plain sum of
    // reads at the node's index plus each point's fixed offset, with no test of the raster's edge.
    for (std::size_t k = 0; k < angles.size() * nf; ++k) {
      lowX = std::min(lowX, freeOffsets_[2 * k]);
      highX = std::max(highX, freeOffsets_[2 * k]);
      lowY = std::min(lowY, freeOffsets_[2 * k + 1]);
      highY = std::max(highY, freeOffsets_[2 * k + 1]);
    }
    padX_ = std::max(0, -(lowX + txLow)) + 1;
    padY_ = std::max(0, -(lowY + tyLow)) + 1;
    stride_ = padX_ + std::max(raster.width(), highX + txHigh + (1 << depth_)) + 1;
    rows_ = padY_ + std::max(raster.height(), highY + tyHigh + (1 << depth_)) + 1;
    // The offsets are kept as 32 bits: half the memory the reads stream through. The coarse
    // raster's cap keeps the padded grids far below 2^31 cells; should they not be, no search.
    if (std::int64_t{stride_} * rows_ >= std::int64_t{INT32_MAX}) return {};
    linear_.resize(angles.size() * n);
    for (std::size_t k = 0; k < linear_.size(); ++k)
      linear_[k] = (offsets_[2 * k + 1] + padY_) * stride_ + (offsets_[2 * k] + padX_);
    // The free cells are read in an order that spreads over the whole map from the first ones
    // on, so that a leaf's first conflicts tell early whether it can still beat the threshold.
    std::size_t stride = std::max<std::size_t>(1, nf * 5 / 8);
    while (nf > 1 && std::gcd(stride, nf) != 1) ++stride;
    freeLinear_.resize(angles.size() * nf);
    for (std::size_t a = 0; a < angles.size(); ++a)
      for (std::size_t k = 0; k < nf; ++k) {
        const std::size_t from = a * nf + (k * stride) % nf;
        freeLinear_[a * nf + k] = (freeOffsets_[2 * from + 1] + padY_) * stride_ + (freeOffsets_[2 * from] + padX_);
      }
    buildMaxima();
    std::vector<Node> top;
    const int side = 1 << depth_;
    for (std::size_t a = 0; a < angles.size(); ++a)
      for (int tx = txLow; tx <= txHigh; tx += side)
        for (int ty = tyLow; ty <= tyHigh; ty += side) {
          Node node{static_cast<int>(a), tx, ty, depth_, 0.0};
          node.bound = bound(node);
          top.push_back(node);
        }
    std::sort(top.begin(), top.end(), [](const Node& l, const Node& r) { return l.bound > r.bound; });
    for (std::size_t k = 0; k < top.size(); ++k) {
      if (cancelled()) return {};
      if (options_.progress && k % 64 == 0) options_.progress(0.8 * double(k) / double(top.size()));
      if (top[k].bound <= threshold()) break;
      branch(top[k]);
    }
    std::vector<Candidate> out;
    for (const Leaf& leaf : best_) {
      const double yaw = angles_[static_cast<std::size_t>(leaf.angle)];
      const double c = std::cos(yaw), s = std::sin(yaw);
      Candidate candidate;
      candidate.score = leaf.score;
      candidate.pose.yaw = std::remainder(yaw, kTwoPi);
      candidate.pose.x = centre_.x - (c * centre_.x - s * centre_.y) + leaf.tx * level_.refCell;
      candidate.pose.y = centre_.y - (s * centre_.x + c * centre_.y) + leaf.ty * level_.refCell;
      out.push_back(candidate);
    }
    return out;
  }

 private:
  struct Node {
    int angle;
    int tx;
    int ty;
    int depth;
    double bound;
  };
  struct Leaf {
    double score;
    int angle;
    int tx;
    int ty;
  };

  bool cancelled() const {
    return options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed);
  }

  // maxima_[h] at (i, j) of the padded grid: the largest likelihood (in 255ths, rounded up, so
  // that the grids of a large map stay in the processor's cache) in [i, i + 2^h) x
  // [j, j + 2^h) (0 off the raster); occupied_ marks the raster's occupied cells.
  void buildMaxima() {
    const CellRaster& raster = field_.raster;
    const std::size_t cells = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(rows_);
    maxima_.assign(static_cast<std::size_t>(depth_) + 1, std::vector<std::uint8_t>(cells, 0));
    occupied_.assign(cells, 0);
    for (int j = 0; j < raster.height(); ++j)
      for (int i = 0; i < raster.width(); ++i) {
        const std::size_t at = index(i, j);
        const float likelihood = field_.likelihood[static_cast<std::size_t>(j) * raster.width() + i];
        maxima_[0][at] = static_cast<std::uint8_t>(std::clamp(std::ceil(likelihood * kSteps), 0.0f, kSteps));
        occupied_[at] = raster.at(i, j) == CellClass::Occupied ? 1 : 0;
      }
    for (int h = 1; h <= depth_; ++h) {
      const std::size_t half = std::size_t{1} << (h - 1);
      const std::vector<std::uint8_t>& below = maxima_[static_cast<std::size_t>(h) - 1];
      std::vector<std::uint8_t>& here = maxima_[static_cast<std::size_t>(h)];
      const std::size_t across = half * static_cast<std::size_t>(stride_);
      for (std::size_t at = 0; at < cells; ++at) {
        std::uint8_t m = below[at];
        if (at + half < cells) m = std::max(m, below[at + half]);
        if (at + across < cells) m = std::max(m, below[at + across]);
        if (at + across + half < cells) m = std::max(m, below[at + across + half]);
        here[at] = m;
      }
    }
  }
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(j + padY_) * stride_ + static_cast<std::size_t>(i + padX_);
  }
  std::ptrdiff_t base(const Node& node) const {
    return static_cast<std::ptrdiff_t>(node.ty) * stride_ + node.tx;
  }

  double bound(const Node& node) const {
    const std::uint8_t* grid = maxima_[static_cast<std::size_t>(node.depth)].data() + base(node);
    const std::size_t n = level_.obstacles.size();
    const std::int32_t* o = &linear_[static_cast<std::size_t>(node.angle) * n];
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += grid[o[k]];
    return double(sum) / (double(kSteps) * double(n));
  }

  double leafScore(const Node& node) const {
    const std::size_t nf = level_.freeCells.size();
    if (nf == 0) return node.bound;
    const std::uint8_t* grid = occupied_.data() + base(node);
    const std::int32_t* o = &freeLinear_[static_cast<std::size_t>(node.angle) * nf];
    int conflicts = 0;
    for (std::size_t k = 0; k < nf; ++k) conflicts += grid[o[k]];
    return node.bound - kFreePenalty * double(conflicts) / double(nf);
  }

  // Leaves below the tenth-best peak, or far below the best one, cannot change the answer: a
  // peak scoring under kPeakShare of the best at this level is neither the pose nor a rival of it.
  double threshold() const {
    const double relative = bestScore_ > 0.0 ? kPeakShare * bestScore_ : -1e300;
    if (best_.size() < kCandidates) return relative;
    double low = 1e300;
    for (const Leaf& leaf : best_) low = std::min(low, leaf.score);
    return std::max(low, relative);
  }

  // Keeps the best leaves, one for each peak: a leaf near a kept one replaces it only if better.
  void offer(const Leaf& leaf) {
    bestScore_ = std::max(bestScore_, leaf.score);
    const int angles = static_cast<int>(angles_.size());
    for (Leaf& kept : best_) {
      int da = std::abs(kept.angle - leaf.angle);
      if (!options_.initial) da = std::min(da, angles - da);
      if (da <= 3 && std::abs(kept.tx - leaf.tx) <= 3 && std::abs(kept.ty - leaf.ty) <= 3) {
        if (leaf.score > kept.score) kept = leaf;
        return;
      }
    }
    if (best_.size() < kCandidates) {
      best_.push_back(leaf);
      return;
    }
    auto worst = std::min_element(best_.begin(), best_.end(),
                                  [](const Leaf& l, const Leaf& r) { return l.score < r.score; });
    if (leaf.score > worst->score) *worst = leaf;
  }

  // The free cells of a leaf that land on obstacles, counted until they alone bring a leaf whose
  // obstacles score at most `obstacleBound` down to `floor`; false when they do. Nearly every leaf
  // a window's bound lets through is turned or shifted off the walls somewhere, and its free cells
  // on the reference's walls show it after a few dozen reads, long before its obstacles would.
  bool fewConflicts(const Node& leaf, double obstacleBound, double floor, int& conflicts) const {
    conflicts = 0;
    const std::size_t nf = level_.freeCells.size();
    if (nf == 0) return obstacleBound > floor;
    const double limit = (obstacleBound - floor) * double(nf) / kFreePenalty;
    const std::uint8_t* grid = occupied_.data() + base(leaf);
    const std::int32_t* o = &freeLinear_[static_cast<std::size_t>(leaf.angle) * nf];
    constexpr std::size_t kChunk = 16;
    for (std::size_t k = 0; k < nf; k += kChunk) {
      const std::size_t end = std::min(nf, k + kChunk);
      for (std::size_t q = k; q < end; ++q) conflicts += grid[o[q]];
      if (double(conflicts) >= limit) return false;
    }
    return true;
  }

  // The four leaves of a node one level above them: each is tested on its free cells first.
  void branchLeaves(const Node& node) {
    const std::size_t nf = level_.freeCells.size();
    for (int dx = 0; dx <= 1; ++dx)
      for (int dy = 0; dy <= 1; ++dy) {
        Node leaf{node.angle, node.tx + dx, node.ty + dy, 0, 0.0};
        int conflicts = 0;
        if (!fewConflicts(leaf, node.bound, threshold(), conflicts)) continue;
        leaf.bound = bound(leaf);
        if (leaf.bound <= threshold()) continue;
        const double penalty = nf == 0 ? 0.0 : kFreePenalty * double(conflicts) / double(nf);
        offer(Leaf{leaf.bound - penalty, leaf.angle, leaf.tx, leaf.ty});
      }
  }

  void branch(const Node& node) {
    if (node.depth == 1) {
      branchLeaves(node);
      return;
    }
    if (node.depth == 0) {
      offer(Leaf{leafScore(node), node.angle, node.tx, node.ty});
      return;
    }
    const int half = 1 << (node.depth - 1);
    std::array<Node, 4> children{};
    int k = 0;
    for (int dx = 0; dx <= half; dx += half)
      for (int dy = 0; dy <= half; dy += half) {
        Node child{node.angle, node.tx + dx, node.ty + dy, node.depth - 1, 0.0};
        child.bound = bound(child);
        children[static_cast<std::size_t>(k++)] = child;
      }
    std::sort(children.begin(), children.end(),
              [](const Node& l, const Node& r) { return l.bound > r.bound; });
    for (const Node& child : children) {
      if (child.bound <= threshold()) break;
      branch(child);
    }
  }

  const RefField& field_;
  const Level& level_;
  const AlignOptions& options_;
  Point centre_{0.0f, 0.0f};
  std::vector<double> angles_;
  std::vector<int> offsets_;
  std::vector<int> freeOffsets_;
  std::vector<std::int32_t> linear_;
  std::vector<std::int32_t> freeLinear_;
  int depth_ = 0;
  int padX_ = 0;
  int padY_ = 0;
  int stride_ = 0;
  int rows_ = 0;
  static constexpr float kSteps = 255.0f;
  std::vector<std::vector<std::uint8_t>> maxima_;
  std::vector<std::uint8_t> occupied_;
  std::vector<Leaf> best_;
  double bestScore_ = -1e300;
};

// The search's levels and the reference's fields at each, read whole or around a pose.
class Pyramid {
 public:
  Pyramid(const GridMap& reference, const GridMap& moving) : reference_(reference) {
    const double refRes = reference.frame().resolution;
    const double movRes = moving.frame().resolution;
    const double base = std::max(refRes, movRes);
    const CellBox refBox = mapBox(reference);
    const CellBox movBox = mapBox(moving);
    const double refSpan = std::max(refBox.east - refBox.west + 1.0, refBox.north - refBox.south + 1.0) * refRes;
    const double movSpan = std::max(movBox.east - movBox.west + 1.0, movBox.north - movBox.south + 1.0) * movRes;
    const double refArea = double(cellCount(refBox)) * refRes * refRes;
    int coarsest = 0;
    while (refSpan / (base * std::ldexp(1.0, coarsest)) > kCoarseCells && coarsest < 20) ++coarsest;
    while (coarsest > 0 && movSpan / (base * std::ldexp(1.0, coarsest)) < kLeastMovingCells &&
           refArea / std::pow(base * std::ldexp(1.0, coarsest - 1), 2) <= double(kMostCoarseCells))
      --coarsest;
    int finest = 0;
    // The moving map is read whole at each level: start where that fits.
    while (finest < coarsest &&
           double(cellCount(movBox)) / std::pow(std::ldexp(1.0, finest) * base / movRes, 2) >
               double(kMostLevelCells))
      ++finest;
    for (int k = finest; k <= coarsest; ++k) {
      Level level;
      level.cell = base * std::ldexp(1.0, k);
      level.refFactor = std::max(1, static_cast<int>(std::lround(level.cell / refRes)));
      level.movingFactor = std::max(1, static_cast<int>(std::lround(level.cell / movRes)));
      level.refCell = level.refFactor * refRes;
      if (!readMovingLevel(moving, level.movingFactor, level)) continue;
      level.angleStep = angleStepFor(level.obstacles, centroidOf(level.obstacles), level.refCell);
      levels_.push_back(std::move(level));
    }
    // The map's structure sets how coarse the search may start: where a level's cells are as wide
    // as the rooms, the rooms fill with walls and their free space is gone. The coarsest level
    // kept holds at least a share of the finest one's free area as free cells away from walls.
    const auto freeArea = [](const Level& level) {
      return double(level.freeCells.size()) * level.cell * level.cell;
    };
    while (levels_.size() > 1 && freeArea(levels_.back()) < kLeastFreeShare * freeArea(levels_.front()))
      levels_.pop_back();
    wholes_.resize(levels_.size());
    tried_.assign(levels_.size(), false);
    movingBox_ = movBox;
    movingResolution_ = movRes;
  }

  std::size_t size() const { return levels_.size(); }
  const Level& level(std::size_t k) const { return levels_[k]; }
  Level& level(std::size_t k) { return levels_[k]; }

  // The reference's field at level k around a pose (the whole one when it fits); null when the
  // reference cannot be read there.
  const RefField* field(std::size_t k, const PlanePose& pose, std::unique_ptr<RefField>& local) {
    const Level& level = levels_[k];
    const CellBox whole = mapBox(reference_);
    if (!tried_[k]) {
      tried_[k] = true;
      const std::int64_t cells = cellCount(whole) / (std::int64_t{level.refFactor} * level.refFactor);
      if (cells <= kWholeLevelCells) {
        auto field = std::make_unique<RefField>();
        if (buildField(reference_, whole, level.refFactor, *field)) wholes_[k] = std::move(field);
      }
    }
    if (wholes_[k]) return wholes_[k].get();
    // Around the moving map's box at the pose, with a margin of a few cells of the level.
    const double c = std::cos(pose.yaw), s = std::sin(pose.yaw);
    const double res = reference_.frame().resolution;
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
    for (int corner = 0; corner < 4; ++corner) {
      const double mx = ((corner & 1) ? movingBox_.east + 1.0 : double(movingBox_.west)) * movingResolution_;
      const double my = ((corner & 2) ? movingBox_.north + 1.0 : double(movingBox_.south)) * movingResolution_;
      const double x = (c * mx - s * my + pose.x) / res;
      const double y = (s * mx + c * my + pose.y) / res;
      lowX = std::min(lowX, x);
      highX = std::max(highX, x);
      lowY = std::min(lowY, y);
      highY = std::max(highY, y);
    }
    const double margin = 8.0 * level.refFactor;
    CellBox box;
    box.west = static_cast<int>(std::clamp(std::floor(lowX - margin), double(whole.west), double(whole.east) + 1));
    box.east = static_cast<int>(std::clamp(std::floor(highX + margin), double(whole.west) - 1, double(whole.east)));
    box.south = static_cast<int>(std::clamp(std::floor(lowY - margin), double(whole.south), double(whole.north) + 1));
    box.north = static_cast<int>(std::clamp(std::floor(highY + margin), double(whole.south) - 1, double(whole.north)));
    local = std::make_unique<RefField>();
    if (!buildField(reference_, box, level.refFactor, *local)) return nullptr;
    return local.get();
  }

 private:
  const GridMap& reference_;
  std::vector<Level> levels_;
  std::vector<std::unique_ptr<RefField>> wholes_;
  std::vector<bool> tried_;
  CellBox movingBox_;
  double movingResolution_ = 0.1;
};

// The best pose within a few cells and angle steps of a candidate, at one level.
Candidate searchNear(const RefField& field, const Level& level, const Candidate& start, int reach,
                     int turns) {
  Candidate best = start;
  best.score = levelScore(field, level, start.pose);
  const Candidate centre = best;
  for (int a = -turns; a <= turns; ++a)
    for (int dx = -reach; dx <= reach; ++dx)
      for (int dy = -reach; dy <= reach; ++dy) {
        if (a == 0 && dx == 0 && dy == 0) continue;
        PlanePose pose = centre.pose;
        // Turn about the moving map's middle so a turn does not swing the map away.
        const double yaw = a * level.angleStep;
        pose.yaw = std::remainder(centre.pose.yaw + yaw, kTwoPi);
        pose.x += dx * level.refCell;
        pose.y += dy * level.refCell;
        const double score = levelScore(field, level, pose);
        if (score > best.score) {
          best.score = score;
          best.pose = pose;
        }
      }
  return best;
}

// A pose turned by an angle about a point of the moving map (its centroid), so that nudging the
// yaw does not swing the rest of the map away.
PlanePose turnedAbout(const PlanePose& pose, double angle, Point about) {
  const double c0 = std::cos(pose.yaw), s0 = std::sin(pose.yaw);
  const double wx = c0 * about.x - s0 * about.y + pose.x;
  const double wy = s0 * about.x + c0 * about.y + pose.y;
  PlanePose out = pose;
  out.yaw = std::remainder(pose.yaw + angle, kTwoPi);
  const double c = std::cos(out.yaw), s = std::sin(out.yaw);
  out.x = wx - (c * about.x - s * about.y);
  out.y = wy - (s * about.x + c * about.y);
  return out;
}

// Least squares on the reference's distance field (an ICP against every obstacle at once):
// Gauss-Newton steps on the distances of the moving obstacles within two cells of one.
PlanePose refine(const RefField& field, const Level& level, const PlanePose& start) {
  const std::vector<Point> points = thinned(level.obstacles, kRefineObstacles);
  if (points.size() < 3) return start;
  const CellRaster& raster = field.raster;
  const double inv = 1.0 / level.refCell;
  const double reach = 2.0 * level.cell / level.refCell;
  PlanePose pose = start;
  for (int iteration = 0; iteration < 20; ++iteration) {
    double h[3][3] = {};
    double g[3] = {};
    int used = 0;
    const double c = std::cos(pose.yaw), s = std::sin(pose.yaw);
    for (const Point& p : points) {
      const double x = (c * p.x - s * p.y + pose.x) * inv - raster.x0();
      const double y = (s * p.x + c * p.y + pose.y) * inv - raster.y0();
      double d = 0.0, ddx = 0.0, ddy = 0.0;
      if (!field.distances.interpolate(x, y, d, ddx, ddy) || d > reach) continue;
      const double weight = d > 1.0 ? 1.0 / d : 1.0;  // Huber
      const double j[3] = {ddx * inv, ddy * inv,
                           (ddx * (-s * p.x - c * p.y) + ddy * (c * p.x - s * p.y)) * inv};
      for (int r = 0; r < 3; ++r) {
        g[r] += weight * j[r] * d;
        for (int q = 0; q < 3; ++q) h[r][q] += weight * j[r] * j[q];
      }
      ++used;
    }
    if (used < 3) break;
    for (int r = 0; r < 3; ++r) h[r][r] *= 1.0 + 1e-3;
    // Solve h * step = -g by Cramer's rule (3 x 3).
    const auto det3 = [](const double m[3][3]) {
      return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double det = det3(h);
    if (!(std::fabs(det) > 1e-30)) break;
    double step[3];
    for (int col = 0; col < 3; ++col) {
      double m[3][3];
      for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) m[r][q] = q == col ? -g[r] : h[r][q];
      step[col] = det3(m) / det;
    }
    if (!std::isfinite(step[0]) || !std::isfinite(step[1]) || !std::isfinite(step[2])) break;
    pose.x += step[0];
    pose.y += step[1];
    pose.yaw = std::remainder(pose.yaw + step[2], kTwoPi);
    if (std::hypot(step[0], step[1]) < 1e-4 * level.cell && std::fabs(step[2]) < 1e-6) break;
  }
  // A refinement that wandered off is not one.
  if (std::hypot(pose.x - start.x, pose.y - start.y) > 2.0 * level.cell ||
      angleBetween(pose.yaw, start.yaw) > 4.0 * level.angleStep)
    return start;
  return pose;
}

bool samePeak(const PlanePose& a, const PlanePose& b, double cell, Point centre) {
  // Compare where the moving map's middle lands, and the yaw.
  const PlanePose ta = turnedAbout(a, 0.0, centre), tb = turnedAbout(b, 0.0, centre);
  const double ax = std::cos(ta.yaw) * centre.x - std::sin(ta.yaw) * centre.y + ta.x;
  const double ay = std::sin(ta.yaw) * centre.x + std::cos(ta.yaw) * centre.y + ta.y;
  const double bx = std::cos(tb.yaw) * centre.x - std::sin(tb.yaw) * centre.y + tb.x;
  const double by = std::sin(tb.yaw) * centre.x + std::cos(tb.yaw) * centre.y + tb.y;
  return std::hypot(ax - bx, ay - by) <= 5.0 * cell && angleBetween(a.yaw, b.yaw) <= 5.0 * M_PI / 180.0;
}

// Candidates sorted best first, with those that climbed to the same pose dropped, cut to `most`:
// the best, then the best peaks distinct from every kept one (so that a rival survives for the
// uniqueness test even where several candidates climbed onto one peak), then near ones.
std::vector<Candidate> distinctCandidates(const std::vector<Candidate>& sorted, const Level& level,
                                          Point centre, std::size_t most) {
  std::vector<Candidate> unique;
  for (const Candidate& candidate : sorted) {
    bool same = false;
    for (const Candidate& kept : unique)
      same = same || (std::hypot(kept.pose.x - candidate.pose.x, kept.pose.y - candidate.pose.y) <=
                          1.5 * level.refCell &&
                      angleBetween(kept.pose.yaw, candidate.pose.yaw) <= 1.5 * level.angleStep);
    if (!same) unique.push_back(candidate);
  }
  std::vector<Candidate> out;
  std::vector<bool> taken(unique.size(), false);
  for (std::size_t k = 0; k < unique.size() && out.size() < most; ++k) {
    bool near = false;
    for (const Candidate& kept : out) near = near || samePeak(kept.pose, unique[k].pose, level.cell, centre);
    if (!near) {
      out.push_back(unique[k]);
      taken[k] = true;
    }
  }
  for (std::size_t k = 0; k < unique.size() && out.size() < most; ++k)
    if (!taken[k]) out.push_back(unique[k]);
  std::sort(out.begin(), out.end(),
            [](const Candidate& l, const Candidate& r) { return l.score > r.score; });
  return out;
}

}  // namespace

std::vector<double> alignSearchLevels(const GridMap& reference, const GridMap& moving) {
  std::vector<double> cells;
  if (!checkFrame(reference.frame()).empty() || !checkFrame(moving.frame()).empty()) return cells;
  const Pyramid pyramid(reference, moving);
  for (std::size_t k = 0; k < pyramid.size(); ++k) cells.push_back(pyramid.level(k).cell);
  return cells;
}

AlignResult alignMaps(const GridMap& reference, const GridMap& moving,
                      const AlignOptions& options) {
  AlignResult result;
  const auto cancelled = [&] {
    return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
  };
  if (!checkFrame(reference.frame()).empty() || !checkFrame(moving.frame()).empty()) {
    result.reason = "a map's frame is not usable";
    return result;
  }
  Pyramid pyramid(reference, moving);
  if (pyramid.size() == 0 && !moving.isEmpty()) {
    // The reference's size caps how coarse a level may be; the moving map did not fit at any.
    result.reason = "the moving map is too large to align to so small a reference map";
    return result;
  }
  if (pyramid.size() == 0 || pyramid.level(0).obstacles.empty()) {
    result.reason = "the moving map has no obstacles to align";
    return result;
  }
  const std::size_t top = pyramid.size() - 1;
  Level& coarse = pyramid.level(top);
  if (coarse.obstacles.empty()) {
    result.reason = "the moving map has no obstacles to align";
    return result;
  }
  coarse.freeCells = thinned(coarse.freeCells, kCoarseFree);
  // The coarse search reads a sample of the obstacles (the level keeps them all for refining).
  Level coarseSample = coarse;
  coarseSample.obstacles = thinned(coarse.obstacles, kCoarseObstacles);
  // ... at angles twice as far apart as the level's own: a point at the far edge is then at most a
  // cell off at the angle between, the likelihood's width, and the next level turns in finer steps.
  coarseSample.angleStep *= kCoarseAngleSteps;
  std::unique_ptr<RefField> local;
  const RefField* coarseField = pyramid.field(top, PlanePose{}, local);
  if (coarseField == nullptr || coarseField->distances.at(0, 0) >= DistanceField::kFar) {
    result.reason = "the reference map has no obstacles to align to";
    return result;
  }
  std::vector<Candidate> candidates = CoarseSearch(*coarseField, coarseSample, options).run();
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& l, const Candidate& r) { return l.score > r.score; });
  if (cancelled()) {
    result.cancelled = true;
    result.reason = "cancelled";
    return result;
  }
  for (std::size_t k = top; k-- > 0;) {
    Level& level = pyramid.level(k);
    level.obstacles = k == 0 ? level.obstacles : thinned(level.obstacles, kLevelObstacles);
    level.freeCells = thinned(level.freeCells, kLevelFree);
    const Level searched = [&] {
      Level copy;
      copy.cell = level.cell;
      copy.refFactor = level.refFactor;
      copy.refCell = level.refCell;
      copy.angleStep = level.angleStep;
      copy.obstacles = thinned(level.obstacles, kLevelObstacles);
      copy.freeCells = level.freeCells;
      return copy;
    }();
    for (Candidate& candidate : candidates) {
      if (cancelled()) {
        result.cancelled = true;
        result.reason = "cancelled";
        return result;
      }
      std::unique_ptr<RefField> around;
      const RefField* field = pyramid.field(k, candidate.pose, around);
      if (field == nullptr) continue;
      // Climbs while a step within reach still improves: a candidate that came in a little off
      // walks to the level's peak instead of stopping at the edge of its first reach.
      for (int climb = 0; climb < kMostClimbs; ++climb) {
        const Candidate next = searchNear(*field, searched, candidate, 2, 2);
        const bool moved = next.pose.x != candidate.pose.x || next.pose.y != candidate.pose.y ||
                           next.pose.yaw != candidate.pose.yaw;
        candidate = next;
        if (!moved) break;
      }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& l, const Candidate& r) { return l.score > r.score; });
    candidates = distinctCandidates(candidates, level, centroidOf(level.obstacles),
                                    k + 2 <= top ? kLateCandidates : candidates.size());
    if (options.progress) options.progress(0.8 + 0.15 * double(top - k) / double(top + 1));
  }
  if (candidates.empty()) {
    result.reason = "no pose puts the maps' obstacles together";
    return result;
  }
  // Every remaining candidate refined at the finest level and scored at the maps' cells: two
  // candidates a few cells apart can lead to different optima, and the level's likelihood does not
  // rank such near neighbours reliably, the count of matched obstacles does.
  const Level& finest = pyramid.level(0);
  const Point centre = centroidOf(finest.obstacles);
  PoseScorer scorer(reference, moving);
  std::vector<Candidate> peaks;
  std::vector<PoseScore> scores;
  for (Candidate& candidate : candidates) {
    if (cancelled()) {
      result.cancelled = true;
      result.reason = "cancelled";
      return result;
    }
    std::unique_ptr<RefField> around;
    const RefField* field = pyramid.field(0, candidate.pose, around);
    if (field != nullptr) candidate.pose = refine(*field, finest, candidate.pose);
    peaks.push_back(candidate);
    scores.push_back(scorer.score(candidate.pose));
  }
  // The one more of whose obstacles match first, then the best peak distinct from it.
  std::size_t chosen = 0;
  for (std::size_t k = 1; k < peaks.size(); ++k)
    if (scores[k].obstaclesMatched > scores[chosen].obstaclesMatched) chosen = k;
  std::swap(peaks[0], peaks[chosen]);
  std::swap(scores[0], scores[chosen]);
  std::size_t rival = 0;
  for (std::size_t k = 1; k < peaks.size(); ++k)
    if (!samePeak(peaks[0].pose, peaks[k].pose, finest.cell, centre) &&
        (rival == 0 || scores[k].obstaclesMatched > scores[rival].obstaclesMatched))
      rival = k;
  if (rival > 1) {
    std::swap(peaks[1], peaks[rival]);
    std::swap(scores[1], scores[rival]);
  }
  if (rival == 0) {
    peaks.resize(1);
    scores.resize(1);
  }
  result.found = true;
  result.pose = peaks[0].pose;
  result.score = scores[0].score;
  result.overlap = scores[0].overlap;
  result.obstaclesInOverlap = scores[0].obstaclesInOverlap;
  const std::int64_t matched = scores[0].obstaclesMatched;
  const std::int64_t otherMatched = scores.size() > 1 ? scores[1].obstaclesMatched : 0;
  result.secondScore = scores.size() > 1 ? scores[1].score : 0.0;
  if (result.obstaclesInOverlap < kTrustedObstacles)
    result.reason = "too few obstacles in common";
  else if (result.score < kTrustedScore)
    result.reason = "too few obstacles fall on the reference's obstacles";
  else if (result.overlap < kTrustedOverlap)
    result.reason = "the maps overlap too little";
  else if (double(otherMatched) > (1.0 - kTrustedScoreGap * 2.0) * double(matched) &&
           result.secondScore >= kRivalScoreShare * result.score)
    result.reason = "another pose fits almost as well";
  result.trustworthy = result.reason.empty();
  if (options.progress) options.progress(1.0);
  return result;
}

}  // namespace vintrel

#include "route/ClearanceMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vintrel {
namespace {

// Whether a cell value stops a robot: occupied above 0.5, unknown at 0.5 (or not a number) when
// the rules say so, and a keepout mask's no-go code.
bool stops(double value, double keepout, bool unknownIsObstacle) {
  if (keepout * 100.0 >= 99.5) return true;
  if (value > 0.5) return true;
  if (value < 0.5) return false;
  return unknownIsObstacle;  // 0.5 and NaN
}

// Squared distance from point (px, py) to the segment a-b, and the parameter of the nearest point.
double segmentDistanceSquared(double ax, double ay, double bx, double by, double px, double py,
                              double& t) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double lengthSq = dx * dx + dy * dy;
  t = lengthSq > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSq, 0.0, 1.0) : 0.0;
  const double qx = ax + t * dx - px;
  const double qy = ay + t * dy - py;
  return qx * qx + qy * qy;
}

// Where the segment a-b first enters the inside of the unit square around (cx, cy) (a slab clip),
// as its parameter; false when it misses the square or only touches its border.
bool entersSquare(double ax, double ay, double bx, double by, double cx, double cy, double& t) {
  double low = 0.0;
  double high = 1.0;
  const double d[2] = {bx - ax, by - ay};
  const double start[2] = {ax, ay};
  const double centre[2] = {cx, cy};
  for (int axis = 0; axis < 2; ++axis) {
    const double lo = centre[axis] - 0.5;
    const double hi = centre[axis] + 0.5;
    if (d[axis] == 0.0) {
      if (start[axis] <= lo || start[axis] >= hi) return false;
      continue;
    }
    double t1 = (lo - start[axis]) / d[axis];
    double t2 = (hi - start[axis]) / d[axis];
    if (t1 > t2) std::swap(t1, t2);
    low = std::max(low, t1);
    high = std::min(high, t2);
    if (low >= high) return false;  // touching a corner or a side is not entering
  }
  t = low;
  return true;
}

// The interval of x on the line y = py that lies within radius of the segment a-b (a capsule);
// false when the line misses it. The capsule is convex, so the union of its two end discs and
// its middle strip meets the line in one interval.
bool capsuleRow(double ax, double ay, double bx, double by, double radius, double py, double& lo,
                double& hi) {
  lo = std::numeric_limits<double>::infinity();
  hi = -lo;
  for (const auto& [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
    const double dy = py - cy;
    if (std::abs(dy) <= radius) {
      const double half = std::sqrt(radius * radius - dy * dy);
      lo = std::min(lo, cx - half);
      hi = std::max(hi, cx + half);
    }
  }
  const double dx = bx - ax;
  const double dy = by - ay;
  const double length = std::hypot(dx, dy);
  if (length > 0.0) {
    const double ux = dx / length, uy = dy / length;
    // Along the segment: 0 <= (x - ax) ux + (py - ay) uy <= length; across it:
    // -radius <= (x - ax) (-uy) + (py - ay) ux <= radius. Each is an interval of x (or all x).
    double sLo = -std::numeric_limits<double>::infinity();
    double sHi = std::numeric_limits<double>::infinity();
    const auto clip = [&](double coefficient, double constant, double low, double high) {
      if (coefficient == 0.0) {
        if (constant < low || constant > high) {
          sLo = 1.0;
          sHi = 0.0;
        }
        return;
      }
      double x1 = (low - constant) / coefficient;
      double x2 = (high - constant) / coefficient;
      if (x1 > x2) std::swap(x1, x2);
      sLo = std::max(sLo, x1);
      sHi = std::min(sHi, x2);
    };
    clip(ux, -ax * ux + (py - ay) * uy, 0.0, length);
    clip(-uy, ax * uy + (py - ay) * ux, -radius, radius);
    if (sLo <= sHi) {
      lo = std::min(lo, sLo);
      hi = std::max(hi, sHi);
    }
  }
  return lo <= hi;
}

}  // namespace

bool ClearanceMap::build(const GridMap& map, const ObstacleRules& rules) {
  width_ = height_ = 0;
  blocked_.clear();
  distanceSq_.clear();
  feature_.clear();
  if (map.isEmpty() && map.extent(DIR_EAST) < map.extent(DIR_WEST)) return false;
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  if (east < west || north < south) return false;
  const std::int64_t w = std::int64_t{east} - west + 1;
  const std::int64_t h = std::int64_t{north} - south + 1;
  // The packed features and the squared distances must fit 32 bits; the budget decides the rest.
  if ((w + 2) * (h + 2) > std::numeric_limits<std::int32_t>::max() || (w + h) * (w + h) >
      std::numeric_limits<std::int32_t>::max() || !map.canWalk(w, h))
    return false;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  west_ = west;
  south_ = south;
  const std::size_t count = static_cast<std::size_t>(w * h);
  blocked_.assign(count, 0);
  std::vector<double> row(static_cast<std::size_t>(width_));
  std::vector<double> maskRow(static_cast<std::size_t>(width_), 0.0);
  for (int y = 0; y < height_; ++y) {
    map.getRow(row.data(), width_, west_, south_ + y);
    if (rules.keepout != nullptr) rules.keepout->getRow(maskRow.data(), width_, west_, south_ + y);
    for (int x = 0; x < width_; ++x)
      blocked_[index(x, y)] = stops(row[static_cast<std::size_t>(x)],
                                    maskRow[static_cast<std::size_t>(x)], rules.unknownIsObstacle)
                                  ? 1
                                  : 0;
  }
  distanceSq_.resize(count);
  feature_.resize(count);
  columnPass();
  rowPass();
  return true;
}

bool ClearanceMap::build(const GridMap& map, const ObstacleRules& rules, std::string& error) {
  if (build(map, rules)) return true;
  error = "the map is empty or larger than its cell budget allows";
  return false;
}

// The transform is Felzenszwalb and Huttenlocher's: the squared Euclidean distance separates into
// a pass along each column (the nearest obstacle in the column, two sweeps) and a pass along each
// row that takes the lower envelope of the parabolas (x - k)^2 + g(k)^2 of the columns' answers.
// Both passes are linear, so the whole is linear in the cells and exact, unlike a brushfire whose
// 8-neighbour wave front is only nearly Euclidean and needs a priority queue to be exact. Rows are
// walked in memory order in both passes; the walls around the extent are virtual cells at -1 and
// at width / height, so no branch in the inner loops handles the border.
void ClearanceMap::columnPass() {
  // Forward: the nearest obstacle row at or below; distanceSq_ holds the row, feature_ too.
  std::vector<std::int32_t> nearest(static_cast<std::size_t>(width_), -1);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = index(x, y);
      if (blocked_[i] != 0) nearest[static_cast<std::size_t>(x)] = y;
      feature_[i] = nearest[static_cast<std::size_t>(x)];
    }
  }
  std::fill(nearest.begin(), nearest.end(), height_);
  for (int y = height_ - 1; y >= 0; --y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = index(x, y);
      if (blocked_[i] != 0) nearest[static_cast<std::size_t>(x)] = y;
      const std::int32_t above = nearest[static_cast<std::size_t>(x)];
      if (above - y < y - feature_[i]) feature_[i] = above;
      const std::int64_t gap = feature_[i] - y;
      distanceSq_[i] = static_cast<std::int32_t>(gap * gap);
    }
  }
}

void ClearanceMap::rowPass() {
  const int n = width_ + 2;
  const std::size_t size = static_cast<std::size_t>(n);
  std::vector<std::int64_t> f(size);
  std::vector<std::int32_t> featureRow(size);
  std::vector<int> v(size);
  std::vector<double> z(size + 1);
  const std::int64_t stride = width_ + 2;
  for (int y = 0; y < height_; ++y) {
    // Column k of the extended row is cell x = k - 1; the walls at both ends are at distance 0.
    f[0] = 0;
    f[size - 1] = 0;
    featureRow[0] = y;
    featureRow[size - 1] = y;
    for (int x = 0; x < width_; ++x) {
      f[static_cast<std::size_t>(x + 1)] = distanceSq_[index(x, y)];
      featureRow[static_cast<std::size_t>(x + 1)] = feature_[index(x, y)];
    }
    // The lower envelope of the parabolas.
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
      double s = 0.0;
      while (true) {
        const int p = v[static_cast<std::size_t>(k)];
        s = (static_cast<double>(f[static_cast<std::size_t>(q)] + std::int64_t{q} * q) -
             static_cast<double>(f[static_cast<std::size_t>(p)] + std::int64_t{p} * p)) /
            (2.0 * (q - p));
        if (s <= z[static_cast<std::size_t>(k)] && k > 0) {
          --k;
          continue;
        }
        break;
      }
      ++k;
      v[static_cast<std::size_t>(k)] = q;
      z[static_cast<std::size_t>(k)] = s;
      z[static_cast<std::size_t>(k + 1)] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (int q = 1; q <= width_; ++q) {
      while (z[static_cast<std::size_t>(k + 1)] < q) ++k;
      const int p = v[static_cast<std::size_t>(k)];
      const std::int64_t dx = q - p;
      const std::size_t i = index(q - 1, y);
      distanceSq_[i] = static_cast<std::int32_t>(dx * dx + f[static_cast<std::size_t>(p)]);
      const std::int64_t fy = featureRow[static_cast<std::size_t>(p)];
      feature_[i] = static_cast<std::int32_t>((fy + 1) * stride + p);
    }
  }
}

void ClearanceMap::feature(int x, int y, int& fx, int& fy) const {
  const std::int64_t packed = feature_[index(x, y)];
  const std::int64_t stride = width_ + 2;
  fx = static_cast<int>(packed % stride) - 1;
  fy = static_cast<int>(packed / stride) - 1;
}

void ClearanceMap::featureRow(int y, double* fx, double* fy) const {
  const std::int32_t stride = width_ + 2;
  const std::int32_t* packed = feature_.data() + index(0, y);
  for (int x = 0; x < width_; ++x) {
    const std::int32_t row = packed[x] / stride;
    fx[x] = packed[x] - row * stride - 1;
    fy[x] = row - 1;
  }
}

SegmentObstacle ClearanceMap::nearestObstacle(double ax, double ay, double bx, double by,
                                              double reach) const {
  // Every point of the segment lies within half a cell's diagonal of a cell centre whose nearest
  // obstacle is known; the nearest obstacle of the whole segment lies no farther than that, so a
  // band of that radius around the segment holds it. Outside the extent every cell is a wall.
  SegmentObstacle best;
  for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
    if (!(px >= -0.5 && py >= -0.5 && px < width_ - 0.5 && py < height_ - 0.5)) {
      // An end beyond the extent stands in a wall already.
      best.crosses = true;
      best.crossX = best.nearX = px;
      best.crossY = best.nearY = py;
      best.x = static_cast<int>(std::clamp(std::round(px), -1.0, static_cast<double>(width_)));
      best.y = static_cast<int>(std::clamp(std::round(py), -1.0, static_cast<double>(height_)));
      return best;
    }
  }
  double radius = std::numeric_limits<double>::infinity();
  for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
    const double cx = std::round(px);
    const double cy = std::round(py);
    double around = 0.75;
    if (cx >= 0 && cy >= 0 && cx < width_ && cy < height_)
      around += std::sqrt(static_cast<double>(
          distanceSq_[index(static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy))]));
    radius = std::min(radius, around);
  }
  radius = std::min(radius, reach);
  double bestSq = std::numeric_limits<double>::infinity();
  double firstCross = std::numeric_limits<double>::infinity();
  const double yLow = std::max(std::min(ay, by) - radius, -1.0);
  const double yHigh = std::min(std::max(ay, by) + radius, static_cast<double>(height_));
  for (std::int64_t y = static_cast<std::int64_t>(std::ceil(yLow));
       y <= static_cast<std::int64_t>(std::floor(yHigh)); ++y) {
    double lo = 0.0, hi = 0.0;
    if (!capsuleRow(ax, ay, bx, by, radius, static_cast<double>(y), lo, hi)) continue;
    const std::int64_t xFrom = static_cast<std::int64_t>(std::ceil(std::max(lo, -1.0)));
    const std::int64_t xTo =
        static_cast<std::int64_t>(std::floor(std::min(hi, static_cast<double>(width_))));
    for (std::int64_t x = xFrom; x <= xTo; ++x) {
      if (!blocked(x, y)) continue;
      double t = 0.0;
      const double dSq = segmentDistanceSquared(ax, ay, bx, by, static_cast<double>(x),
                                                static_cast<double>(y), t);
      if (dSq > radius * radius) continue;  // a corner of the band beyond the reach
      if (dSq < bestSq) {
        bestSq = dSq;
        best.x = static_cast<int>(x);
        best.y = static_cast<int>(y);
        best.nearX = ax + t * (bx - ax);
        best.nearY = ay + t * (by - ay);
      }
      double enter = 0.0;
      if (dSq <= 0.5 && entersSquare(ax, ay, bx, by, static_cast<double>(x),
                                     static_cast<double>(y), enter) && enter < firstCross) {
        firstCross = enter;
        best.crosses = true;
        best.crossX = ax + enter * (bx - ax);
        best.crossY = ay + enter * (by - ay);
      }
    }
  }
  best.distance = std::sqrt(bestSq);
  return best;
}

}  // namespace vintrel

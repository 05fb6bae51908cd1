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

bool ClearanceMap::build(const GridMap& map, const ObstacleRules& rules,
                         const FeatureRowSink& rows) {
  width_ = height_ = 0;
  distanceSq_.clear();
  distanceSq_.shrink_to_fit();
  if (map.isEmpty() && map.extent(DIR_EAST) < map.extent(DIR_WEST)) return false;
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  if (east < west || north < south) return false;
  const std::int64_t w = std::int64_t{east} - west + 1;
  const std::int64_t h = std::int64_t{north} - south + 1;
  // The cells with their virtual walls and the squared distances must fit 32 bits; the budget
  // decides the rest.
  if ((w + 2) * (h + 2) > std::numeric_limits<std::int32_t>::max() || (w + h) * (w + h) >
      std::numeric_limits<std::int32_t>::max() || !map.canWalk(w, h))
    return false;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  west_ = west;
  south_ = south;
  distanceSq_.resize(static_cast<std::size_t>(w * h));
  columnPass(map, rules);
  rowPass(rows);
  return true;
}

bool ClearanceMap::build(const GridMap& map, const ObstacleRules& rules, std::string& error,
                         const FeatureRowSink& rows) {
  if (build(map, rules, rows)) return true;
  error = "the map is empty or larger than its cell budget allows";
  return false;
}

// The transform is Felzenszwalb and Huttenlocher's: the squared Euclidean distance separates into
// a pass along each column (the nearest obstacle in the column, two sweeps) and a pass along each
// row that takes the lower envelope of the parabolas (x - k)^2 + g(k)^2 of the columns' answers.
// Both passes are linear, so the whole is linear in the cells and exact, unlike a brushfire whose
// 8-neighbour wave front is only nearly Euclidean and needs a priority queue to be exact. Rows are
// walked in memory order in both passes; the walls around the extent are virtual cells at -1 and
// at width / height, so no branch in the inner loops handles the border. One array of 4 bytes a
// cell serves all passes: the upward sweep leaves the nearest obstacle row at or below (a cell is
// an obstacle when that row is its own), the downward sweep the signed step to the nearer of that
// and the one above (the one below on a tie), and the row pass the squared distance.
void ClearanceMap::columnPass(const GridMap& map, const ObstacleRules& rules) {
  const std::size_t w = static_cast<std::size_t>(width_);
  std::vector<std::int32_t> nearest(w, -1);
  std::vector<double> row(w);
  std::vector<double> maskRow(w, 0.0);
  for (int y = 0; y < height_; ++y) {
    map.getRow(row.data(), width_, west_, south_ + y);
    if (rules.keepout != nullptr) rules.keepout->getRow(maskRow.data(), width_, west_, south_ + y);
    std::int32_t* out = distanceSq_.data() + index(0, y);
    for (std::size_t x = 0; x < w; ++x) {
      if (stops(row[x], maskRow[x], rules.unknownIsObstacle)) nearest[x] = y;
      out[x] = nearest[x];
    }
  }
  std::fill(nearest.begin(), nearest.end(), height_);
  for (int y = height_ - 1; y >= 0; --y) {
    std::int32_t* cell = distanceSq_.data() + index(0, y);
    for (std::size_t x = 0; x < w; ++x) {
      const std::int32_t below = cell[x];
      if (below == y) nearest[x] = y;
      const std::int32_t above = nearest[x];
      cell[x] = (above - y < y - below ? above : below) - y;
    }
  }
}

void ClearanceMap::rowPass(const FeatureRowSink& rows) {
  const int n = width_ + 2;
  const std::size_t size = static_cast<std::size_t>(n);
  std::vector<std::int64_t> f(size);
  std::vector<std::int32_t> featureRow(size);
  std::vector<int> v(size);
  std::vector<double> z(size + 1);
  std::vector<std::int32_t> outX, outY;
  if (rows) {
    outX.resize(static_cast<std::size_t>(width_));
    outY.resize(static_cast<std::size_t>(width_));
  }
  for (int y = 0; y < height_; ++y) {
    // Column k of the extended row is cell x = k - 1; the walls at both ends are at distance 0.
    std::int32_t* cell = distanceSq_.data() + index(0, y);
    f[0] = 0;
    f[size - 1] = 0;
    featureRow[0] = y;
    featureRow[size - 1] = y;
    for (int x = 0; x < width_; ++x) {
      const std::int64_t step = cell[x];
      f[static_cast<std::size_t>(x + 1)] = step * step;
      featureRow[static_cast<std::size_t>(x + 1)] = static_cast<std::int32_t>(y + step);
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
      cell[q - 1] = static_cast<std::int32_t>(dx * dx + f[static_cast<std::size_t>(p)]);
      if (rows) {
        outX[static_cast<std::size_t>(q - 1)] = p - 1;
        outY[static_cast<std::size_t>(q - 1)] = featureRow[static_cast<std::size_t>(p)];
      }
    }
    if (rows) rows(y, outX.data(), outY.data());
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
  // The bound is taken at both ends and at points a cell or less apart between them: a corridor
  // edge between two junctions in rooms needs no band as wide as the rooms. The nearest obstacle
  // lies strictly inside every such bound, and the bound is never below 0.75, so the band holds
  // every obstacle cell the segment enters.
  double radius = std::numeric_limits<double>::infinity();
  const auto bound = [&](double px, double py) {
    const double cx = std::round(px);
    const double cy = std::round(py);
    double around = 0.75;
    if (cx >= 0 && cy >= 0 && cx < width_ && cy < height_)
      around += std::sqrt(static_cast<double>(
          distanceSq_[index(static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy))]));
    radius = std::min(radius, around);
  };
  bound(ax, ay);
  bound(bx, by);
  const double steps = std::ceil(std::hypot(bx - ax, by - ay));
  for (double k = 1.0; k < steps; k += 1.0)
    bound(ax + k / steps * (bx - ax), ay + k / steps * (by - ay));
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

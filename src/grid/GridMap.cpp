/*
 * Methods of GridMap and box helpers over a grid of double values addressed by integer cell
 * coordinates. correlate, match and averageInto each walk the union of both maps' extents. Before
 * walking, they check that box with canWalk, which passes its width and height to
 * FloatGrid::canWalk. growObstacles turns a distance into a per-row width table and hands it to
 * ObstacleSpread. drawLine rasterises a segment given in finer units into cells of size step.
 */
#include "grid/GridMap.h"

#include "grid/ObstacleSpread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace vintrel {

namespace {

// Cell of a coordinate given in finer units: rounds down, also for negative coordinates.
std::int64_t cellOf(std::int64_t c, std::int64_t step) {
  // C++ division truncates toward zero, so a negative remainder steps one cell lower: c=-1,
  // step=10 gives q=0, then -1.
  std::int64_t q = c / step;
  if (c % step != 0 && c < 0) --q;
  return q;
}

// Guards the narrowing of 64-bit cell indices before they are passed to set.
bool fitsInt(std::int64_t v) {
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

}  // namespace

CellBox unionOfExtents(const GridMap& a, const GridMap& b) {
  return CellBox{std::min(a.extent(DIR_WEST), b.extent(DIR_WEST)),
                 std::max(a.extent(DIR_EAST), b.extent(DIR_EAST)),
                 std::min(a.extent(DIR_SOUTH), b.extent(DIR_SOUTH)),
                 std::max(a.extent(DIR_NORTH), b.extent(DIR_NORTH))};
}

// Multiplies in 64 bits so that spans near the full int range do not overflow. A box with west=2,
// east=4, south=0, north=1 counts 3*2=6 cells.
std::int64_t cellCount(const CellBox& box) {
  if (box.east < box.west || box.north < box.south) return 0;
  return (std::int64_t{box.east} - box.west + 1) * (std::int64_t{box.north} - box.south + 1);
}

// A box is taken as empty only when east<west, and then the other box is returned unchanged.
CellBox unionBox(CellBox a, const CellBox& b) {
  if (a.east < a.west) return b;
  if (b.east < b.west) return a;
  a.west = std::min(a.west, b.west);
  a.east = std::max(a.east, b.east);
  a.south = std::min(a.south, b.south);
  a.north = std::max(a.north, b.north);
  return a;
}

bool GridMap::canWalk(const CellBox& box) const {
  return FloatGrid::canWalk(std::int64_t{box.east} - box.west + 1,
                            std::int64_t{box.north} - box.south + 1);
}

// An empty map passes without checking its extents.
bool GridMap::canWalkExtent() const {
  return isEmpty() || canWalk(CellBox{extent(DIR_WEST), extent(DIR_EAST), extent(DIR_SOUTH),
                                      extent(DIR_NORTH)});
}

void GridMap::copyFrom(const GridMap& source) {
  if (&source == this) return;
  setDefaultValue(source.defaultValue());
  FloatGrid::copyFrom(source);
  frame_ = source.frame_;
}

// Non-positive integers are rejected before the conversion to double.
bool GridMap::growObstacles(int distance, double lowest, double highest, int cellLength) {
  if (distance <= 0 || cellLength <= 0) return false;
  return growObstacles(static_cast<double>(distance), lowest, highest,
                       static_cast<double>(cellLength));
}

bool GridMap::growObstacles(double distance, double lowest, double highest, double cellLength) {
  // The comparisons are negated so that NaN arguments also return false.
  if (!(distance > 0.0) || !(cellLength > 0.0) || !std::isfinite(distance)) return false;
  const double cells = std::floor(distance / cellLength);
  if (!(cells < kLongestGrowthCells)) return false;
  const double unknown = defaultValue();
  // When the default value lies inside lowest..highest, the whole bound box must pass canWalk,
  // otherwise nothing grows.
  if (lowest <= unknown && unknown <= highest &&
      !canWalk(CellBox{bound(DIR_WEST), bound(DIR_EAST), bound(DIR_SOUTH), bound(DIR_NORTH)}))
    return false;

  // The neighbourhood is the same for every obstacle. Its gap grows with |dx| for a fixed dy, so
  // each row offset dy holds the run -width[dy] .. width[dy] (width -1: no cell in that row).
  const int reach = static_cast<int>(cells) + 1;
  std::vector<int> width(static_cast<std::size_t>(reach) + 1, -1);
  for (int dy = 0; dy <= reach; ++dy) {
    // The gap is measured between cell edges, so a neighbour one cell away has gap 0. With
    // distance 25 and cellLength 10, cells=2 and reach=3, which gives width {3,3,3,2}: at dy=3,
    // dx=3 yields sqrt(800)≈28.3>25.
    const double gapY = dy == 0 ? 0.0 : (dy - 1) * cellLength;
    for (int dx = 0; dx <= reach; ++dx) {
      const double gapX = dx == 0 ? 0.0 : (dx - 1) * cellLength;
      // The gap only grows with dx, so the first miss ends the row.
      if (!(std::sqrt(gapX * gapX + gapY * gapY) <= distance)) break;
      width[static_cast<std::size_t>(dy)] = dx;
    }
  }
  ObstacleSpread(std::move(width), lowest, highest).apply(*this);
  return true;
}

void GridMap::makeBlank(int heightMm, int widthMm, int squareMm) {
  if (squareMm <= 0) return;
  // Integer division, e.g. width 1000, height 600, square 100 gives corners at x=±5, y=±3. Each
  // corner ends with value 0.5.
  const int cx = (widthMm / 2) / squareMm;
  const int cy = (heightMm / 2) / squareMm;
  const int corners[4][2] = {{-cx, cy}, {-cx, -cy}, {cx, cy}, {cx, -cy}};
  for (const auto& corner : corners) {
    set(0.0, corner[0], corner[1]);
    set(0.5, corner[0], corner[1]);
  }
}

// Pearson correlation over the union box, truncated to four decimals. Returns nullopt if the box
// fails canWalk or either map has zero spread.
std::optional<double> GridMap::correlate(const GridMap& other) const {
  const CellBox box = unionOfExtents(*this, other);
  if (!canWalk(box)) return std::nullopt;
  double n = 0.0;
  double sumA = 0.0;
  double sumB = 0.0;
  for (int y = box.north; y >= box.south; --y) {
    for (int x = box.west; x <= box.east; ++x) {
      n += 1.0;
      sumA += get(x, y);
      sumB += other.get(x, y);
    }
  }
  const double meanA = sumA / n;
  const double meanB = sumB / n;
  // The covariance is summed over the deviations from the means, like the spreads: the raw form
  // (mean of products minus product of means) loses digits to cancellation, so that a map
  // correlated with itself came out below 1 and truncated to 0.9999.
  double squaresA = 0.0;
  double squaresB = 0.0;
  double products = 0.0;
  for (int y = box.north; y >= box.south; --y) {
    for (int x = box.west; x <= box.east; ++x) {
      const double da = get(x, y) - meanA;
      const double db = other.get(x, y) - meanB;
      squaresA += da * da;
      squaresB += db * db;
      products += da * db;
    }
  }
  const double denominator = std::sqrt(squaresA * squaresB);
  if (!(denominator > 0.0) || !std::isfinite(denominator)) return std::nullopt;
  const double r = std::clamp(products / denominator, -1.0, 1.0);
  if (!std::isfinite(r)) return std::nullopt;
  // Truncates toward zero: 0.99996 gives 0.9999 and -0.12345 gives -0.1234.
  return std::trunc(r * 10000.0) * 0.0001;
}

double GridMap::match(const GridMap& other, bool occupiedOnly) const {
  const CellBox box = unionOfExtents(*this, other);
  if (!canWalk(box)) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (int x = box.west; x <= box.east; ++x) {
    for (int y = box.north; y >= box.south; --y) {
      const double a = get(x, y);
      const double b = other.get(x, y);
      const bool takesPart = occupiedOnly ? (a > 0.5 || b > 0.5) : !(a == 0.5 && b == 0.5);
      if (takesPart) sum += (a - b) * (a - b);
    }
  }
  // Sums below 1e-5 are reported as an exact 0.
  return sum < 0.00001 ? 0.0 : sum;
}

// The existing value weighs k and the other map weighs 1: k=3, a=0.2, b=1.0 gives (0.6+1.0)/4=0.4.
bool GridMap::averageInto(const GridMap& other, int k) {
  const CellBox box = unionOfExtents(*this, other);
  if (!canWalk(box)) return false;
  for (int x = box.west; x <= box.east; ++x) {
    for (int y = box.north; y >= box.south; --y) {
      const double a = get(x, y);
      const double b = other.get(x, y);
      set((a * k + b) / (k + 1), x, y);
    }
  }
  return true;
}

bool GridMap::drawLine(int x1, int y1, int x2, int y2, double value, int step) {
  if (step < 1) return false;
  const std::int64_t s = step;
  // Uses truncating division, not cellOf, so a segment counts as straight when both ends share a
  // row or column under that rounding.
  const bool straight = (y1 / step == y2 / step) || (x1 / step == x2 / step);
  double m = 0.0;
  std::int64_t b = 0;
  if (!straight) {
    m = static_cast<double>(std::int64_t{y2} - y1) / static_cast<double>(std::int64_t{x2} - x1);
    b = std::int64_t{y1} - static_cast<std::int64_t>(std::trunc(x1 * m));
  }
  // Stepping along the longer axis by s moves the other coordinate by at most s, so it changes by
  // at most about one cell per step.
  const bool alongX = std::llabs(std::int64_t{x2} - x1) > std::llabs(std::int64_t{y2} - y1);
  std::int64_t sx = x1, sy = y1, ex = x2, ey = y2;
  if ((alongX && sx > ex) || (!alongX && sy > ey)) {
    std::swap(sx, ex);
    std::swap(sy, ey);
  }
  auto write = [&](double cx, double cy) {
    // Sloped lines compute one coordinate in floating point: skip what cannot be a cell.
    if (!(std::abs(cx) < 9e18) || !(std::abs(cy) < 9e18)) return;
    const std::int64_t x = cellOf(static_cast<std::int64_t>(cx), s);
    const std::int64_t y = cellOf(static_cast<std::int64_t>(cy), s);
    if (fitsInt(x) && fitsInt(y)) set(value, static_cast<int>(x), static_cast<int>(y));
  };
  const std::int64_t start = alongX ? sx : sy;
  // Runs to the end of the endpoint's cell: start 3, end 25, s=10 samples 3, 13, 23, which are
  // cells 0, 1 and 2.
  const std::int64_t stop = (cellOf(alongX ? ex : ey, s) + 1) * s;
  for (std::int64_t c = start; c < stop; c += s) {
    if (alongX) {
      if (straight)
        write(static_cast<double>(c), static_cast<double>(sy));
      else
        write(static_cast<double>(c), std::trunc(c * m) + static_cast<double>(b));
    } else {
      if (straight)
        write(static_cast<double>(sx), static_cast<double>(c));
      else
        write(std::trunc((c - b) / m), static_cast<double>(c));
    }
  }
  return true;
}

}  // namespace vintrel

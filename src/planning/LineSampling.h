#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vintrel {

// The line walkers of Vintrel, and why there are four. Each reproduces, cell for cell, the cells
// a stored file, a saved path or a drawn map has always been checked or written with, so none may
// borrow another's rounding:
// - sampleLine (here): the planners' walk between two cells, ends scaled by the cell size. The
//   animated planner rounds sampled coordinates down (CellRounding::Floor), the goal planner
//   truncates them towards zero (CellRounding::Truncate); the two disagree only west or south of
//   the origin.
// - segmentClear (PathEvaluation): Get Path Validity's walk over a saved path's millimetre ends;
//   the axis test divides the millimetres, the walk stops at the end's cell boundary rounded by
//   the remainder, cells are truncated.
// - GridMap::drawLine: the line tool and `vintrel-cli line`, over millimetre ends with cells
//   rounded down; coordinates that cannot be a cell are skipped, not clamped.
// - The Voronoi tracer's bisector walk (voronoi/): along a bisector's direction key rather than a
//   sampled equation, so that every pair walks the cells the plain calculation walks.

// How a sampled coordinate becomes a cell: rounded down, or truncated towards zero.
enum class CellRounding { Floor, Truncate };

// Cell of a coordinate in units of which a cell holds scale, clamped to the int range.
inline int cellOfCoordinate(double coordinate, std::int64_t scale, CellRounding rounding) {
  const double q = coordinate / static_cast<double>(scale);
  const double cell = rounding == CellRounding::Floor ? std::floor(q) : std::trunc(q);
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  if (!(cell >= lo)) return std::numeric_limits<int>::min();
  if (cell > hi) return std::numeric_limits<int>::max();
  return static_cast<int>(cell);
}

// cellOfCoordinate for a coordinate that is a whole number of units, by integer division: the
// same cell, as the rounded quotient of a whole number below 2^52 by a scale of at most 2^20 never
// reaches the next whole number, at a fraction of the cost; larger values go the long way.
inline int cellOfWholeCoordinate(double coordinate, std::int64_t scale, CellRounding rounding) {
  if (scale < 1 || scale > (std::int64_t{1} << 20) || !(std::fabs(coordinate) < 0x1p52))
    return cellOfCoordinate(coordinate, scale, rounding);
  const auto units = static_cast<std::int64_t>(coordinate);
  std::int64_t cell = units / scale;
  if (rounding == CellRounding::Floor && units % scale != 0 && units < 0) --cell;
  if (cell < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (cell > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(cell);
}

// cellOfWholeCoordinate for many coordinates of one scale and rounding: the quotient from a
// product with the scale's reciprocal, put right by the checks (a division costs several times a
// product); the same cells, and the same long way for values past the short one's range.
class WholeCoordinateCells {
 public:
  WholeCoordinateCells(std::int64_t scale, CellRounding rounding)
      : scale_(scale), inverse_(1.0 / double(scale)), rounding_(rounding),
        short_(scale >= 1 && scale <= (std::int64_t{1} << 20)) {}

  int operator()(double coordinate) const {
    if (!short_ || !(std::fabs(coordinate) < 0x1p52)) return cellOfCoordinate(coordinate, scale_, rounding_);
    const auto units = static_cast<std::int64_t>(coordinate);
    // Off by at most one or two either way; then the floor of the quotient.
    auto cell = static_cast<std::int64_t>(coordinate * inverse_);
    while (cell * scale_ > units) --cell;
    while ((cell + 1) * scale_ <= units) ++cell;
    if (rounding_ == CellRounding::Truncate && units < 0 && cell * scale_ != units) ++cell;
    if (cell < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (cell > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(cell);
  }
  // Whether every whole multiple of the scale between two cells' ends is exact in a double and
  // its cell is the multiple's count.
  bool countsCells() const { return short_; }

 private:
  std::int64_t scale_;
  double inverse_;
  CellRounding rounding_;
  bool short_;
};

// Samples the line between two cells, one cell per row or column of its longer axis. The ends are
// scaled by scale; the line's equation uses a slope and an offset truncated to whole units, so
// every sampled coordinate is a whole number of units.
// visit(x, y) is called for every sampled cell in walking order and may return false to stop.
// Returns true when the walk ran from the second cell to the first.
template <typename Visit>
bool sampleLine(int x1, int y1, int x2, int y2, int scale, CellRounding rounding, Visit&& visit) {
  const std::int64_t s = scale;
  double X1 = double(std::int64_t{x1} * s), Y1 = double(std::int64_t{y1} * s);
  double X2 = double(std::int64_t{x2} * s), Y2 = double(std::int64_t{y2} * s);
  const bool axisAligned = y1 == y2 || x1 == x2;
  const double m = axisAligned ? 0.0 : (Y2 - Y1) / (X2 - X1);
  const double b = axisAligned ? Y1 : Y1 - std::trunc(X1 * m);
  const WholeCoordinateCells cellOf(s, rounding);
  // Along the longer axis the walk steps from one end's multiple of the scale to the next: while
  // those are exact, the cell is the end's cell plus the steps taken.
  const bool counted = cellOf.countsCells();
  bool swapped = false;
  if (std::fabs(X2 - X1) <= std::fabs(Y2 - Y1)) {
    if (Y2 < Y1) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
      swapped = true;
    }
    std::int64_t row = swapped ? y2 : y1;
    for (double Y = Y1; Y <= Y2; Y += double(s), ++row) {
      const double X = axisAligned ? X1 : std::trunc((Y - b) / m);
      if (!visit(cellOf(X), counted ? static_cast<int>(row) : cellOf(Y))) break;
    }
  } else {
    if (X2 < X1) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
      swapped = true;
    }
    std::int64_t column = swapped ? x2 : x1;
    for (double X = X1; X <= X2; X += double(s), ++column) {
      const double Y = axisAligned ? Y1 : std::trunc(X * m) + b;
      if (!visit(counted ? static_cast<int>(column) : cellOf(X), cellOf(Y))) break;
    }
  }
  return swapped;
}

}  // namespace vintrel

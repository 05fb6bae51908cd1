#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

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

// The line between two cells as the planners sample it, one cell per row or column of its longer
// axis. The ends are scaled by scale; the line's equation uses a slope and an offset truncated to
// whole units, so every sampled coordinate is a whole number of units. The walk runs from the end
// lower on the longer axis.
class LineWalk {
 public:
  LineWalk(int x1, int y1, int x2, int y2, int scale, CellRounding rounding)
      : s_(scale), cellOf_(s_, rounding) {
    X1_ = double(std::int64_t{x1} * s_);
    Y1_ = double(std::int64_t{y1} * s_);
    X2_ = double(std::int64_t{x2} * s_);
    Y2_ = double(std::int64_t{y2} * s_);
    axisAligned_ = y1 == y2 || x1 == x2;
    m_ = axisAligned_ ? 0.0 : (Y2_ - Y1_) / (X2_ - X1_);
    b_ = axisAligned_ ? Y1_ : Y1_ - std::trunc(X1_ * m_);
    steep_ = std::fabs(X2_ - X1_) <= std::fabs(Y2_ - Y1_);
    if (steep_ ? Y2_ < Y1_ : X2_ < X1_) {
      std::swap(X1_, X2_);
      std::swap(Y1_, Y2_);
      swapped_ = true;
    }
    first_ = steep_ ? (swapped_ ? y2 : y1) : (swapped_ ? x2 : x1);
  }

  // Calls visit(x, y) for every sampled cell in walking order; visit may return false to stop.
  // Returns true when the walk ran from the second cell to the first.
  template <typename Visit>
  bool walk(Visit&& visit) const {
    // Along the longer axis the walk steps from one end's multiple of the scale to the next: while
    // those are exact, the cell is the end's cell plus the steps taken.
    const bool counted = cellOf_.countsCells();
    std::int64_t major = first_;
    if (steep_) {
      for (double Y = Y1_; Y <= Y2_; Y += double(s_), ++major) {
        const double X = axisAligned_ ? X1_ : std::trunc((Y - b_) / m_);
        if (!visit(cellOf_(X), counted ? static_cast<int>(major) : cellOf_(Y))) break;
      }
    } else {
      for (double X = X1_; X <= X2_; X += double(s_), ++major) {
        const double Y = axisAligned_ ? Y1_ : std::trunc(X * m_) + b_;
        if (!visit(counted ? static_cast<int>(major) : cellOf_(X), cellOf_(Y))) break;
      }
    }
    return swapped_;
  }

  // Whether the longer axis is y (rows), else x (columns).
  bool steep() const { return steep_; }

  // The cell the walk samples in row (steep) or column `major` of its longer axis; false when the
  // walk does not reach it, or does not count its cells along that axis.
  bool sampleAt(std::int64_t major, int& x, int& y) const {
    if (!cellOf_.countsCells() || major < first_) return false;
    // Every coordinate is a whole number below 2^52: the sum the walk reaches step by step.
    const double steps = double(major - first_) * double(s_);
    if (steep_) {
      const double Y = Y1_ + steps;
      if (!(Y <= Y2_)) return false;
      x = cellOf_(axisAligned_ ? X1_ : std::trunc((Y - b_) / m_));
      y = static_cast<int>(major);
    } else {
      const double X = X1_ + steps;
      if (!(X <= X2_)) return false;
      x = static_cast<int>(major);
      y = cellOf_(axisAligned_ ? Y1_ : std::trunc(X * m_) + b_);
    }
    return true;
  }

 private:
  std::int64_t s_;
  WholeCoordinateCells cellOf_;
  double X1_ = 0, Y1_ = 0, X2_ = 0, Y2_ = 0, m_ = 0, b_ = 0;
  bool axisAligned_ = false, steep_ = false, swapped_ = false;
  std::int64_t first_ = 0;  // the walk's first cell along the longer axis
};

// Samples the line between two cells (LineWalk): visit(x, y) for every sampled cell in walking
// order, which may return false to stop. Returns true when the walk ran from the second cell to
// the first.
template <typename Visit>
bool sampleLine(int x1, int y1, int x2, int y2, int scale, CellRounding rounding, Visit&& visit) {
  return LineWalk(x1, y1, x2, y2, scale, rounding).walk(visit);
}

}  // namespace vintrel

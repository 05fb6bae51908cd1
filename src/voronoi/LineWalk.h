#pragma once

// The integer arithmetic of the Voronoi tracing shared by the sight test, the bisector walk and
// the drawing of edges.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vintrel {

// Truncation towards zero, saturated to the int range (NaN gives INT32_MIN) so that no outside
// value ever makes the conversion undefined. In range it is the plain truncation.
inline int truncToInt(double v) {
  if (!(v > -2147483649.0)) return INT32_MIN;
  if (!(v < 2147483648.0)) return INT32_MAX;
  return static_cast<int>(v);
}

inline double distance(double ax, double ay, double bx, double by) {
  return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
}

// The integer line walk shared by the sight test and the drawing: along the major axis from its
// lower end, the minor coordinate from the slope through the first given end point.
template <typename Visit>
void walkLine(int x1, int y1, int x2, int y2, bool upperEndVisited, Visit&& visit) {
  const bool slope = !(y1 == y2 || x1 == x2);
  double m = 0.0;
  double c = 0.0;
  if (slope) {
    m = double(y2 - y1) / double(x2 - x1);
    c = y1 - std::trunc(x1 * m);
  }
  if (std::llabs(std::int64_t{x2} - x1) <= std::llabs(std::int64_t{y2} - y1)) {
    if (y2 < y1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    for (std::int64_t y = y1; y < y2 || (upperEndVisited && y == y2); ++y) {
      const int x = slope ? truncToInt((double(y) - c) / m) : x1;
      if (!visit(x, static_cast<int>(y))) return;
    }
  } else {
    if (x2 < x1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    for (std::int64_t x = x1; x < x2 || (upperEndVisited && x == x2); ++x) {
      const int y = slope ? truncToInt(std::trunc(double(x) * m) + c) : y1;
      if (!visit(static_cast<int>(x), y)) return;
    }
  }
}

}  // namespace vintrel

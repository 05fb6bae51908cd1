/*
 * Rasterises a segment in path units into the grid. Cells are sampled once per 100 units along the
 * segment's longer axis, and each sampled cell is set to 1. The range of samples is cut to what
 * the grid's cell budget can reach.
 */
#include "planning/PlannedPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vintrel {

namespace {

constexpr std::int64_t kStep = 100;

std::int64_t cellOf(std::int64_t c) {
  // Floor division. For example, -1 gives -1 and -150 gives -2, where plain division would give 0
  // and -1.
  return c >= 0 ? c / kStep : -((-c + kStep - 1) / kStep);
}

}  // namespace

void PlannedPath::drawSegment(int x1, int y1, int x2, int y2) {
  // Ends in the same cell row or column use the start's other coordinate at every sample.
  const bool straight = y1 / kStep == y2 / kStep || x1 / kStep == x2 / kStep;
  double m = 0.0;
  double b = 0.0;
  if (!straight) {
    m = (double(y2) - double(y1)) / (double(x2) - double(x1));
    b = double(y1) - std::trunc(double(x1) * m);
  }
  const bool alongX = std::llabs(std::int64_t{x2} - x1) > std::llabs(std::int64_t{y2} - y1);
  std::int64_t sx = x1, sy = y1, ex = x2, ey = y2;
  if ((alongX && sx > ex) || (!alongX && sy > ey)) {
    std::swap(sx, ex);
    std::swap(sy, ey);
  }
  std::int64_t from = alongX ? sx : sy;
  std::int64_t limit = (cellOf(alongX ? ex : ey) + 1) * kStep;
  // No cell beyond what the grid may ever hold can be written: skip that part of a huge segment.
  const std::int64_t reach = (cellBudget() / tileSize() + 1) * kStep;
  // The start moves forward by whole steps only, so the samples keep their offset within each
  // cell.
  if (from < -reach) from += ((-reach - from) / kStep) * kStep;
  limit = std::min(limit, reach);
  const auto clampCell = [](double c) -> int {
    const double cell = std::floor(c / double(kStep));
    // Floored cells are clamped to the int range before the cast.
    return static_cast<int>(std::clamp(cell, -2147483648.0, 2147483647.0));
  };
  for (std::int64_t c = from; c < limit; c += kStep) {
    double x, y;
    if (alongX) {
      x = double(c);
      y = straight ? double(sy) : std::trunc(double(c) * m) + b;
    } else {
      y = double(c);
      x = straight ? double(sx) : std::trunc((double(c) - b) / m);
    }
    set(1, clampCell(x), clampCell(y));
  }
}

}  // namespace vintrel

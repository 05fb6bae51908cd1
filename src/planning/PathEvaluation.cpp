/*
 * Checks and reports on segment paths measured in path units. segmentClear samples a segment once
 * per cell step and tests each sampled map cell against a threshold. countInvalidSegments runs it
 * on every segment with 100 units per cell and a threshold of 0.5. totalPathLength and
 * formatPathLength give the summed Euclidean length as text, and validityText reports the two
 * counts.
 */
#include "planning/PathEvaluation.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "grid/GridMap.h"

namespace vintrel {

namespace {

// The cell of a coordinate: truncated toward zero on a frameless map, whose files rely on it;
// on a framed map the cell that holds the point.
int truncatedCell(double c, std::int64_t s, bool floor) {
  // A frameless map truncates, so -150 with s = 100 gives cell -1. A framed map floors, so the
  // same point gives -2. The result is clamped to the int range.
  const double cell = floor ? std::floor(c / double(s)) : std::trunc(c / double(s));
  if (cell < -2147483648.0) return INT32_MIN;
  if (cell > 2147483647.0) return INT32_MAX;
  return static_cast<int>(cell);
}

}  // namespace

bool segmentClear(const GridMap& map, int x1, int y1, int x2, int y2, int s, double t) {
  if (s < 1) return false;
  const bool framed = !map.frame().isPlain();
  // Integer division puts both ends in the same cell row or column. The slope is then not
  // computed, and every sample keeps the other coordinate of the first end.
  const bool axisAligned = y1 / s == y2 / s || x1 / s == x2 / s;
  double m = 0.0, b = double(y1);
  if (!axisAligned) {
    m = (double(y2) - double(y1)) / (double(x2) - double(x1));
    // The intercept uses a truncated x1·m, matching the truncation applied to each sample below.
    b = double(y1) - std::trunc(double(x1) * m);
  }
  std::int64_t ax = x1, ay = y1, ex = x2, ey = y2;
  // The loop steps along the longer axis. Ties step along y.
  const bool alongY = std::llabs(ex - ax) <= std::llabs(ey - ay);
  if ((alongY && ey < ay) || (!alongY && ex < ax)) {
    std::swap(ax, ex);
    std::swap(ay, ey);
  }
  const std::int64_t upper = alongY ? ey : ex;
  // The end is rounded up to the next multiple of s. For example, ay = 30, ey = 250 and s = 100
  // give a limit of 300 and samples at 30, 130 and 230.
  const std::int64_t limit = upper - upper % s + s;
  for (std::int64_t c = alongY ? ay : ax; c < limit; c += s) {
    double x, y;
    if (alongY) {
      y = double(c);
      x = axisAligned ? double(ax) : std::trunc((double(c) - b) / m);
    } else {
      x = double(c);
      y = axisAligned ? double(ay) : std::trunc(double(c) * m) + b;
    }
    // A single sampled cell at or above t makes the segment not clear.
    if (map.get(truncatedCell(x, s, framed), truncatedCell(y, s, framed)) >= t) return false;
  }
  return true;
}

double totalPathLength(const PointList<Segment>& segments) {
  double total = 0.0;
  for (const auto* node = segments.head(); node != nullptr; node = node->next) {
    const double dx = double(std::int64_t{node->payload.x2} - node->payload.x1);
    const double dy = double(std::int64_t{node->payload.y2} - node->payload.y1);
    total += std::sqrt(dx * dx + dy * dy);
  }
  return total;
}

std::string formatPathLength(double total) {
  char text[400];
  // The absolute value is printed. 400 characters hold even the largest double in this format.
  std::snprintf(text, sizeof text, "%.5f", std::fabs(total));
  return text;
}

int countInvalidSegments(const GridMap& map, const PointList<Segment>& segments) {
  int invalid = 0;
  for (const auto* node = segments.head(); node != nullptr; node = node->next) {
    const Segment& s = node->payload;
    // There are 100 path units per cell. A cell value of 0.5 or more counts as blocked.
    if (!segmentClear(map, s.x1, s.y1, s.x2, s.y2, 100, 0.5)) ++invalid;
  }
  return invalid;
}

std::string validityText(int segments, int invalid) {
  return "Number of paths = " + std::to_string(segments) +
         "\nNumber of invalid paths = " + std::to_string(invalid);
}

}  // namespace vintrel

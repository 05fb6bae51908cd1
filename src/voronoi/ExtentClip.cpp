/*
 * Clips an edge to the rectangle W..E by S..N one side at a time. An end beyond a side is replaced
 * by the point where the edge's line crosses that side, and the other end is kept second. Strict
 * tests drop an edge that lies wholly beyond a side or touches it from outside.
 */
#include "voronoi/ExtentClip.h"

#include <optional>

#include "voronoi/LineSegment.h"

namespace vintrel {

namespace {

// The angle is zero because yAtX and xAtY read only the end points.
std::optional<double> yAtXOf(const ClipEdge& e, double x) {
  return LineSegment::fromParts(e.x1, e.y1, e.x2, e.y2, 0.0).yAtX(x);
}
std::optional<double> xAtYOf(const ClipEdge& e, double y) {
  return LineSegment::fromParts(e.x1, e.y1, e.x2, e.y2, 0.0).xAtY(y);
}

}  // namespace

bool clipToExtent(ClipEdge& e, double W, double E, double S, double N) {
  // For (12, 5)-(2, 5) with E = 10, the edge becomes (10, 5)-(2, 5).
  if (e.x1 > E) {
    const auto y = yAtXOf(e, E);
    if (!y || !(e.x2 < E)) return false;
    e = {E, *y, e.x2, e.y2};
  } else if (e.x2 > E) {
    const auto y = yAtXOf(e, E);
    if (!y || !(e.x1 < E)) return false;
    e = {E, *y, e.x1, e.y1};
  }
  if (e.x1 < W) {
    const auto y = yAtXOf(e, W);
    if (!y || !(e.x2 > W)) return false;
    e = {W, *y, e.x2, e.y2};
  } else if (e.x2 < W) {
    const auto y = yAtXOf(e, W);
    if (!y || !(e.x1 > W)) return false;
    e = {W, *y, e.x1, e.y1};
  }
  if (e.y1 < S) {
    const auto x = xAtYOf(e, S);
    if (!x || !(e.y2 > S)) return false;
    e = {*x, S, e.x2, e.y2};
  } else if (e.y2 < S) {
    const auto x = xAtYOf(e, S);
    if (!x || !(e.y1 > S)) return false;
    e = {*x, S, e.x1, e.y1};
  }
  if (e.y1 > N) {
    const auto x = xAtYOf(e, N);
    if (!x || !(e.y2 < N)) return false;
    e = {*x, N, e.x2, e.y2};
  } else if (e.y2 > N) {
    const auto x = xAtYOf(e, N);
    if (!x || !(e.y1 < N)) return false;
    e = {*x, N, e.x1, e.y1};
  }
  return true;
}

}  // namespace vintrel

/*
 * Builds and queries segments whose angle is folded into 0 up to 180 degrees. setPoints derives
 * the angle from the end points. setBisector takes the joining segment's midpoint and its angle
 * plus 90 and hands them to setCentred, which places the two half-length ends with rotate.
 * intersectLines crosses the infinite lines unless the two angles are equal.
 */
#include "voronoi/LineSegment.h"

#include <cmath>

namespace vintrel {

namespace {
double normalisedAngle(double angle) {
  while (angle < 0.0) angle += 180.0;
  while (angle >= 180.0) angle -= 180.0;
  return angle;
}
}  // namespace

LineSegment LineSegment::fromParts(double x1, double y1, double x2, double y2, double angle) {
  LineSegment segment;
  segment.x1_ = x1;
  segment.y1_ = y1;
  segment.x2_ = x2;
  segment.y2_ = y2;
  segment.angle_ = angle;
  return segment;
}

void LineSegment::setPoints(double x1, double y1, double x2, double y2) {
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  // Axis directions get exact angles; two equal points fall through to atan2(0, 0), which gives
  // angle 0.
  if (y1 == y2 && x1 != x2) {
    angle_ = 0.0;
  } else if (x1 == x2 && y1 != y2) {
    angle_ = 90.0;
  } else {
    const double a = angleOf(y2 - y1, x2 - x1);
    // Truncation moves towards zero: (0, 0) to (-1, -1) gives -135 here and 45 after folding.
    angle_ = std::trunc(a * 1000.0) * 0.001;
  }
  angle_ = normalisedAngle(angle_);
}

void LineSegment::setCentred(double cx, double cy, double angle, double length) {
  while (angle >= 180.0) angle -= 180.0;
  while (angle < 0.0) angle += 180.0;
  const double half = length * 0.5;
  double ax = half;
  double ay = 0.0;
  // With angle 90 and length 2, the ends come out near (cx, cy + 1) and (cx, cy - 1).
  rotate(ax, ay, -angle);
  double bx = half;
  double by = 0.0;
  rotate(bx, by, -(angle - 180.0));
  x1_ = cx + ax;
  y1_ = cy + ay;
  x2_ = cx + bx;
  y2_ = cy + by;
  angle_ = angle;
}

void LineSegment::setBisector(double x1, double y1, double x2, double y2, double length) {
  LineSegment joining;
  joining.setPoints(x1, y1, x2, y2);
  const PlanePoint m = joining.midpoint();
  setCentred(m.x, m.y, joining.angle() + 90.0, length);
}

PlanePoint LineSegment::midpoint() const {
  return {(x2_ + x1_) * 0.5, (y2_ + y1_) * 0.5};
}

double LineSegment::length() const {
  const double dx = x2_ - x1_;
  const double dy = y2_ - y1_;
  return std::sqrt(dx * dx + dy * dy);
}

double LineSegment::signedDistance(double px, double py) const {
  const double dx = x1_ - x2_;
  const double dy = y2_ - y1_;
  return (x2_ * y1_ - x1_ * y2_ + dy * px + dx * py) / std::sqrt(dx * dx + dy * dy);
}

std::optional<double> LineSegment::yAtX(double x) const {
  if (x1_ == x2_) return std::nullopt;
  const double m = (y2_ - y1_) / (x2_ - x1_);
  const double c = y1_ - m * x1_;
  return m * x + c;
}

std::optional<double> LineSegment::xAtY(double y) const {
  if (y1_ == y2_) return std::nullopt;
  // A vertical segment meets every y at x1.
  if (x1_ == x2_) return x1_;
  const double m = (y2_ - y1_) / (x2_ - x1_);
  const double c = y1_ - m * x1_;
  return (y - c) / m;
}

std::optional<PlanePoint> LineSegment::intersectLines(const LineSegment& other) const {
  // Lines of the same truncated angle count as parallel, even where rounding of their end points
  // would give a nonzero determinant.
  if (angle_ == other.angle_) return std::nullopt;
  const double a1 = y2_ - y1_;
  const double b1 = x1_ - x2_;
  const double c1 = x2_ * y1_ - x1_ * y2_;
  const double a2 = other.y2_ - other.y1_;
  const double b2 = other.x1_ - other.x2_;
  const double c2 = other.x2_ * other.y1_ - other.x1_ * other.y2_;
  // Each line is taken in the form a x + b y + c = 0, and the pair is solved by Cramer's rule.
  const double det = a1 * b2 - a2 * b1;
  if (det == 0.0) return std::nullopt;
  return PlanePoint{(b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det};
}

}  // namespace vintrel

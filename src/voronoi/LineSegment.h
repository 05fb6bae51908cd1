#pragma once

#include <optional>

#include "voronoi/Geometry.h"

namespace vintrel {

// A straight segment between two points with its direction in degrees (0 up to 180, a line and
// its reverse sharing one angle), carrying the operations the Voronoi tracing needs.
class LineSegment {
 public:
  LineSegment() = default;
  // A segment from stored parts, angle as given (for copies of segments computed before).
  static LineSegment fromParts(double x1, double y1, double x2, double y2, double angle);

  // Stores both end points; the angle is truncated towards zero to a thousandth of a degree.
  void setPoints(double x1, double y1, double x2, double y2);
  // A segment of the given length and direction whose midpoint is (cx, cy).
  void setCentred(double cx, double cy, double angle, double length);
  // The perpendicular bisector of two points, of the given length, centred on their midpoint.
  void setBisector(double x1, double y1, double x2, double y2, double length);

  double x1() const { return x1_; }
  double y1() const { return y1_; }
  double x2() const { return x2_; }
  double y2() const { return y2_; }
  double angle() const { return angle_; }

  PlanePoint midpoint() const;
  double length() const;
  // Distance of a point from the infinite line: positive on the right of the direction from the
  // first to the second end point, negative on the left. Needs two distinct end points.
  double signedDistance(double px, double py) const;
  std::optional<double> yAtX(double x) const;
  std::optional<double> xAtY(double y) const;
  // Where the two infinite lines cross; empty for equal angles or a zero determinant.
  std::optional<PlanePoint> intersectLines(const LineSegment& other) const;

 private:
  double x1_ = 0.0;
  double y1_ = 0.0;
  double x2_ = 0.0;
  double y2_ = 0.0;
  double angle_ = 0.0;
};

}  // namespace vintrel

#pragma once

#include <optional>

namespace vintrel {

// A point of the plane in 64-bit floating point.
struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

// Degrees and radians are converted with pi taken as 3.1415927; the Voronoi graph's exact
// doubles depend on it (the cosine of 90 degrees comes out near -2.3e-8, not 0).
double toDegrees(double radians);
double toRadians(double degrees);
// The direction of (dx, dy) in degrees, -180 .. 180.
double angleOf(double dy, double dx);
double cosDegrees(double degrees);
double sinDegrees(double degrees);
// Turns the vector (x, y) in place: (x cos d + y sin d, y cos d - x sin d), clockwise by d when
// the y axis points up.
void rotate(double& x, double& y, double degrees);

// The centre of the circle through three points, from the crossing of two perpendicular
// bisectors; empty when the bisectors have the same (truncated) angle.
std::optional<PlanePoint> circumcentre(PlanePoint p0, PlanePoint p1, PlanePoint p2);

}  // namespace vintrel

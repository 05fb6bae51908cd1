/*
 * Converts between degrees and radians with the fixed constants below, and builds rotations and
 * circumcentres on them; the circumcentre comes from LineSegment's bisector and line-crossing
 * code.
 */
#include "voronoi/Geometry.h"

#include <cmath>

#include "voronoi/LineSegment.h"

namespace vintrel {

namespace {
constexpr double kDegreesPerRadian = 57.29577866666166;  // 180 / 3.1415927
constexpr double kRadiansPerDegree = 0.01745329277777778;  // 3.1415927 / 180
// Only the bisectors' infinite lines are crossed, so this length sets the end points the lines are
// built from, not which lines they are.
constexpr double kCircumcentreBisectorLength = 500.0;
}  // namespace

double toDegrees(double radians) { return radians * kDegreesPerRadian; }
double toRadians(double degrees) { return degrees * kRadiansPerDegree; }
double angleOf(double dy, double dx) { return toDegrees(std::atan2(dy, dx)); }
double cosDegrees(double degrees) { return std::cos(toRadians(degrees)); }
double sinDegrees(double degrees) { return std::sin(toRadians(degrees)); }

void rotate(double& x, double& y, double degrees) {
  const double c = cosDegrees(degrees);
  const double s = sinDegrees(degrees);
  const double oldX = x;
  const double oldY = y;
  // With d = 90 the vector (1, 0) becomes about (0, -1), since sin 90 is 1.
  x = oldX * c + oldY * s;
  y = oldY * c - oldX * s;
}

std::optional<PlanePoint> circumcentre(PlanePoint p0, PlanePoint p1, PlanePoint p2) {
  LineSegment first;
  LineSegment second;
  first.setBisector(p0.x, p0.y, p1.x, p1.y, kCircumcentreBisectorLength);
  second.setBisector(p1.x, p1.y, p2.x, p2.y, kCircumcentreBisectorLength);
  return first.intersectLines(second);
}

}  // namespace vintrel

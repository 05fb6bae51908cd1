/*
 * Converts between world millimetres, map metres and path units (100 per cell) for a frame of
 * resolution, origin and yaw, and checks and formats frames. The plain frame, 0.1 m cells at the
 * origin with no yaw, passes values through unchanged, since there a unit is a millimetre.
 */
#include "grid/MapFrame.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

namespace vintrel {

namespace {

// Origins and cell sizes closer than this (metres, radians) are the same place.
constexpr double kSamePlace = 1e-9;

bool near(double a, double b) { return std::fabs(a - b) <= kSamePlace; }

}  // namespace

bool MapFrame::isPlain() const {
  return resolution == 0.1 && originX == 0.0 && originY == 0.0 && yaw == 0.0;
}

bool MapFrame::samePlaceAs(const MapFrame& other) const {
  return near(resolution, other.resolution) && near(originX, other.originX) &&
         near(originY, other.originY) && near(yaw, other.yaw);
}

bool MapFrame::hasDefaultRosSettings() const {
  return !negate && occupiedThresh == 0.65 && freeThresh == 0.196 && mode == RosReadMode::Trinary;
}

double MapFrame::millimetresToUnits(double mm) const {
  if (resolution == 0.1) return mm;
  // With 0.05 m cells, 100 mm gives 100 * 0.1 / 0.05 = 200 units, two cells of 100 units.
  return mm * 0.1 / resolution;
}

double MapFrame::unitsToMillimetres(double units) const {
  if (resolution == 0.1) return units;
  return units * resolution / 0.1;
}

double MapFrame::wholeCellsIn(int mm) const {
  // Integer division truncates toward zero, so 250 mm is 2 cells.
  if (resolution == 0.1) return static_cast<double>(mm / 100);
  // A quotient within rounding noise of a whole number is that number (300 mm of 0.06 m cells).
  const double cells = mm / cellMillimetres();
  const double nearest = std::nearbyint(cells);
  // A quotient of 4.9999999996 becomes 5; one of 2.5 is truncated to 2.
  return std::trunc(std::fabs(cells - nearest) <= 1e-9 ? nearest : cells);
}

void MapFrame::worldToUnits(double wx, double wy, double& ux, double& uy) const {
  if (isPlain()) {
    ux = wx;
    uy = wy;
    return;
  }
  // World millimetres become metres relative to the origin, then are rotated by -yaw onto the
  // map's axes. With resolution 0.05, origin (1, 0) and yaw 0, world (2000, 0) gives dx 1 m, 20
  // cells, 2000 units.
  const double dx = wx / 1000.0 - originX;
  const double dy = wy / 1000.0 - originY;
  const double c = std::cos(yaw);
  const double s = std::sin(yaw);
  // Metres along the map's axes, then path units (100 per cell).
  ux = (c * dx + s * dy) / resolution * 100.0;
  uy = (-s * dx + c * dy) / resolution * 100.0;
}

void MapFrame::unitsToWorld(double ux, double uy, double& wx, double& wy) const {
  if (isPlain()) {
    wx = ux;
    wy = uy;
    return;
  }
  const double mx = ux / 100.0 * resolution;
  const double my = uy / 100.0 * resolution;
  const double c = std::cos(yaw);
  const double s = std::sin(yaw);
  // The inverse of worldToUnits: units to map metres, rotated by yaw, offset by the origin, then
  // back to millimetres.
  wx = (originX + c * mx - s * my) * 1000.0;
  wy = (originY + s * mx + c * my) * 1000.0;
}

MapFrame newMapFrame(int squareMm) {
  MapFrame frame;
  // A square below 1 mm keeps the plain frame; 25 gives 0.025 m cells.
  if (squareMm < 1) return frame;
  frame.resolution = squareMm / 1000.0;
  frame.source = "New Map of " + std::to_string(squareMm) + " mm squares";
  return frame;
}

const char* rosModeName(RosReadMode mode) {
  switch (mode) {
    case RosReadMode::Scale:
      return "scale";
    case RosReadMode::Raw:
      return "raw";
    case RosReadMode::Trinary:
      break;
  }
  // Trinary, and any value outside the three named, reads "trinary".
  return "trinary";
}

std::string checkFrame(const MapFrame& frame) {
  // Checks run in order and the first failure's phrase is returned; an empty string means the
  // frame passes.
  if (!std::isfinite(frame.resolution) || frame.resolution <= 0.0)
    return "the map's resolution is not a number above 0";
  if (frame.resolution < kSmallestResolution || frame.resolution > kLargestResolution)
    return "the map's resolution " + exactDecimal(frame.resolution) +
           " m is not between 0.001 m and 100 m a cell";
  if (!std::isfinite(frame.originX) || !std::isfinite(frame.originY) || !std::isfinite(frame.yaw))
    return "the map's origin is not three finite numbers";
  // The farthest cell a map addresses lies 2^31 cells from cell (0, 0); its corner, in
  // millimetres, must be a finite number as every coordinate shown or written is.
  const double reach = 2147483648.0 * frame.resolution;
  if (!std::isfinite((std::fabs(frame.originX) + reach) * 1000.0) ||
      !std::isfinite((std::fabs(frame.originY) + reach) * 1000.0) ||
      std::fabs(frame.originX) > kFarthestOrigin || std::fabs(frame.originY) > kFarthestOrigin)
    return "the map's origin lies so far out that its cells' world positions are not finite";
  if (!(0.0 <= frame.freeThresh && frame.freeThresh <= frame.occupiedThresh &&
        frame.occupiedThresh <= 1.0))
    return "the map needs 0 <= free_thresh <= occupied_thresh <= 1";
  return {};
}

double normalisedYaw(double yaw) {
  constexpr double pi = std::numbers::pi;
  if (!std::isfinite(yaw)) return yaw;
  // remainder maps 3*pi/2 to -pi/2; -pi then becomes pi, giving (-pi, pi], and values within 1e-12
  // of zero become 0.0.
  yaw = std::remainder(yaw, 2.0 * pi);  // [-pi, pi]
  if (yaw <= -pi) yaw += 2.0 * pi;
  if (std::fabs(yaw) <= 1e-12) yaw = 0.0;
  return yaw;
}

void cellCornerOf(const MapFrame& frame, int x, int y, double& wx, double& wy) {
  const double mx = x * frame.resolution;
  const double my = y * frame.resolution;
  // The corner in metres: the cell's offset rotated by yaw, then shifted by the origin.
  wx = frame.originX + std::cos(frame.yaw) * mx - std::sin(frame.yaw) * my;
  wy = frame.originY + std::sin(frame.yaw) * mx + std::cos(frame.yaw) * my;
}

MapFrame withCornerAt(const MapFrame& frame, int x, int y, double wx, double wy) {
  MapFrame moved = frame;
  if (x == 0 && y == 0) {
    moved.originX = wx;
    moved.originY = wy;
    return moved;
  }
  MapFrame atZero = frame;
  atZero.originX = 0.0;
  atZero.originY = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  cellCornerOf(atZero, x, y, dx, dy);
  moved.originX = wx - dx;
  // Solves cellCornerOf(moved, x, y) == (wx, wy): with 0.1 m cells and no yaw, cell (10, 0) placed
  // at 3.0 m gives origin 2.0 m.
  moved.originY = wy - dy;
  // What is left of -12.2 m less 122 cells of 0.1 m is zero.
  if (std::fabs(moved.originX) < 1e-9) moved.originX = 0.0;
  if (std::fabs(moved.originY) < 1e-9) moved.originY = 0.0;
  return moved;
}

std::string exactDecimal(double value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  double back = 0.0;
  std::from_chars(text, result.ptr, back);
  // Six decimals are kept when they read back within 1e-9, so 0.05 gives "0.050000", while
  // 1.23456789 fails the test and takes the shortest round-trip form.
  if (std::fabs(back - value) <= kSamePlace) {
    // A value a hair below zero (a found pose's) is written "0.000000", not "-0.000000".
    const std::string_view digits(text, static_cast<std::size_t>(result.ptr - text));
    if (digits == "-0.000000") return std::string(digits.substr(1));
    return std::string(digits);
  }
  result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace vintrel

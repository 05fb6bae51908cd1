/*
 * Builds a new map from a whole source map. Each operation first works out the box of cells the
 * result holds; prepareOut clears out, copies the source's budget, default and frame, and forces
 * out's extent to exactly that box; fillBox then writes every cell of the box a row at a time from
 * a function of the cell's coordinates. Turns read each new cell from the old cell that lands on
 * it, then give out a frame that either changes the yaw or moves the origin. On any failure out is
 * cleared and error holds one line.
 */
#include "grid/MapTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "grid/Directions.h"
#include "grid/GridMemory.h"

namespace vintrel {

namespace {

// The value written where a result cell lies over no source cell (padding, the corners of a turn
// by an angle).
constexpr double kUnknown = 0.5;

bool isUnknown(double value) { return std::isnan(value) || value == kUnknown; }

// 64-bit, so a box from the smallest to the largest int gives 2^32 rather than overflowing.
std::int64_t widthOf(const CellBox& box) { return std::int64_t{box.east} - box.west + 1; }
std::int64_t heightOf(const CellBox& box) { return std::int64_t{box.north} - box.south + 1; }

bool fitsInt(std::int64_t v) {
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// Clears out and gives it the source's default, budget and frame and exactly the extent of box:
// the corners are written with a value other than the default first, as a map's extent only
// grows on such writes. The caller then writes every cell of the box.
bool prepareOut(const GridMap& map, const CellBox& box, GridMap& out, std::string& error) {
  out.clear();
  if (box.east < box.west || box.north < box.south) {
    error = "the box is empty: its east side lies west of its west side, or its north south of its south";
    return false;
  }
  out.setCellBudget(map.cellBudget());
  // The box's cell count is checked against the budget before any cell is written.
  if (!out.canWalk(widthOf(box), heightOf(box))) {
    error = "the new map is too large: " + spanTooLarge(out.cellBudget());
    return false;
  }
  out.setDefaultValue(map.defaultValue());
  out.setFrame(map.frame());
  // A default of 0 takes 1 as the marker and any other default takes 0, so each corner write
  // differs from the default and grows the extent.
  const double marker = map.defaultValue() == 0.0 ? 1.0 : 0.0;
  if (!(out.set(marker, box.west, box.south) && out.set(marker, box.east, box.north) &&
        out.set(marker, box.west, box.north) && out.set(marker, box.east, box.south))) {
    out.clear();
    error = "the new map is too large: " + spanTooLarge(out.cellBudget());
    return false;
  }
  return true;
}

// Writes every cell of box in out from valueAt(x, y), a row at a time.
template <typename ValueAt>
bool fillBox(const CellBox& box, GridMap& out, std::string& error, ValueAt&& valueAt) {
  // One row buffer of the box's width is reused for every row.
  std::vector<double> row(static_cast<std::size_t>(widthOf(box)));
  // The loop variables are 64-bit, so stepping past an east or north edge at the largest int does
  // not overflow.
  for (std::int64_t y = box.south; y <= box.north; ++y) {
    for (std::int64_t x = box.west; x <= box.east; ++x)
      row[static_cast<std::size_t>(x - box.west)] = valueAt(static_cast<int>(x), static_cast<int>(y));
    if (!out.setRow(row.data(), static_cast<int>(row.size()), box.west, static_cast<int>(y))) {
      out.clear();
      error = "the new map is too large: " + spanTooLarge(out.cellBudget());
      return false;
    }
  }
  return true;
}

bool inBox(const CellBox& box, std::int64_t x, std::int64_t y) {
  return x >= box.west && x <= box.east && y >= box.south && y <= box.north;
}

// The frame that keeps the yaw and puts the turned picture so that the point c (cells of the old
// map) stays where it was in the world, the picture turned by angle radians about it.
MapFrame keepYawFrame(const MapFrame& frame, double cx, double cy, double angle) {
  // With yaw 0, resolution 0.1, origin (0, 0), c = (5, 5) and a quarter turn: the point sits at
  // world (0.5, 0.5), lands on turned cells (-5, 5), so the new origin is (1.0, 0.0), which puts
  // the turned point back at (0.5, 0.5).
  const double c = std::cos(frame.yaw), s = std::sin(frame.yaw);
  const double r = frame.resolution;
  const double worldX = frame.originX + (c * cx - s * cy) * r;
  const double worldY = frame.originY + (s * cx + c * cy) * r;
  // Where that point lies in the turned picture's cells.
  const double tc = std::cos(angle), ts = std::sin(angle);
  const double nx = tc * cx - ts * cy, ny = ts * cx + tc * cy;
  MapFrame out = frame;
  out.originX = worldX - (c * nx - s * ny) * r;
  out.originY = worldY - (s * nx + c * ny) * r;
  return out;
}

// The centre of the box, in cells.
double centreX(const CellBox& box) { return (static_cast<double>(box.west) + box.east + 1) / 2.0; }
double centreY(const CellBox& box) { return (static_cast<double>(box.south) + box.north + 1) / 2.0; }

// Fails for a map with no extent, as every whole-map operation needs one.
bool needExtent(const GridMap& map, CellBox& box, std::string& error) {
  const auto extent = extentBox(map);
  if (!extent) {
    error = "the map holds no cells";
    return false;
  }
  box = *extent;
  return true;
}

// A number within rounding noise of a whole number is that number.
double snapped(double v) {
  const double nearest = std::nearbyint(v);
  return std::fabs(v - nearest) <= 1e-9 ? nearest : v;
}

}  // namespace

std::optional<CellBox> extentBox(const GridMap& map) {
  if (map.isEmpty()) return std::nullopt;
  // CellBox takes west, east, south, north in that order.
  return CellBox{map.extent(DIR_WEST), map.extent(DIR_EAST), map.extent(DIR_SOUTH),
                 map.extent(DIR_NORTH)};
}

std::optional<CellBox> knownBox(const GridMap& map, int margin) {
  const auto extent = extentBox(map);
  // A negative margin gives no box.
  if (!extent || margin < 0) return std::nullopt;
  bool found = false;
  CellBox box{};
  std::vector<double> row(static_cast<std::size_t>(widthOf(*extent)));
  for (std::int64_t y = extent->south; y <= extent->north; ++y) {
    map.getRow(row.data(), static_cast<int>(row.size()), extent->west, static_cast<int>(y));
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (isUnknown(row[i])) continue;
      const int x = static_cast<int>(extent->west + static_cast<std::int64_t>(i));
      const int cy = static_cast<int>(y);
      if (!found) {
        box = CellBox{x, x, cy, cy};
        found = true;
      } else {
        box.west = std::min(box.west, x);
        box.east = std::max(box.east, x);
        box.south = std::min(box.south, cy);
        box.north = std::max(box.north, cy);
      }
    }
  }
  if (!found) return std::nullopt;
  // The margin grows the box but stops at the extent, in 64-bit to avoid overflow: known cells 3
  // to 7 in an extent 0 to 9 with margin 5 give 0 to 9.
  box.west = static_cast<int>(std::max(std::int64_t{extent->west}, std::int64_t{box.west} - margin));
  box.south = static_cast<int>(std::max(std::int64_t{extent->south}, std::int64_t{box.south} - margin));
  box.east = static_cast<int>(std::min(std::int64_t{extent->east}, std::int64_t{box.east} + margin));
  box.north = static_cast<int>(std::min(std::int64_t{extent->north}, std::int64_t{box.north} + margin));
  return box;
}

bool cropToBox(const GridMap& map, const CellBox& box, GridMap& out, std::string& error) {
  if (!prepareOut(map, box, out, error)) return false;
  return fillBox(box, out, error, [&](int x, int y) { return map.get(x, y); });
}

bool padMap(const GridMap& map, int west, int east, int south, int north, GridMap& out,
            std::string& error) {
  out.clear();
  if (west < 0 || east < 0 || south < 0 || north < 0) {
    error = "the padding must be 0 or more cells on each side";
    return false;
  }
  CellBox box;
  if (!needExtent(map, box, error)) return false;
  // Computed in 64 bits so that an edge pushed past the int range is caught: an east edge at the
  // largest int padded by 1 fails.
  const std::int64_t w = std::int64_t{box.west} - west, e = std::int64_t{box.east} + east;
  const std::int64_t s = std::int64_t{box.south} - south, n = std::int64_t{box.north} + north;
  if (!fitsInt(w) || !fitsInt(e) || !fitsInt(s) || !fitsInt(n)) {
    error = "the padded map would reach beyond the cells a map can address";
    return false;
  }
  const CellBox padded{static_cast<int>(w), static_cast<int>(e), static_cast<int>(s),
                       static_cast<int>(n)};
  // Cells outside the old extent read unknown, whatever the map's default.
  return prepareOut(map, padded, out, error) &&
         fillBox(padded, out, error, [&](int x, int y) {
           return inBox(box, x, y) ? map.get(x, y) : kUnknown;
         });
}

bool turnQuarters(const GridMap& map, int quarters, TurnFrame rule, GridMap& out,
                  std::string& error) {
  out.clear();
  CellBox box;
  if (!needExtent(map, box, error)) return false;
  // Brings any count into 0 to 3: -1 gives 3, 5 gives 1.
  quarters = ((quarters % 4) + 4) % 4;
  CellBox turned = box;
  switch (quarters) {
    case 1:
      // Old x runs along new y and old y, negated less one, along new x: a box x 0 to 2, y 0 to 1
      // becomes x -2 to -1, y 0 to 2.
      turned = CellBox{-box.north - 1, -box.south - 1, box.west, box.east};
      break;
    case 2:
      turned = CellBox{-box.east - 1, -box.west - 1, -box.north - 1, -box.south - 1};
      break;
    case 3:
      turned = CellBox{box.south, box.north, -box.east - 1, -box.west - 1};
      break;
    default:
      break;
  }
  if (!prepareOut(map, turned, out, error)) return false;
  // Each new cell reads the old cell that turns onto it.
  const bool ok = fillBox(turned, out, error, [&](int i, int j) {
    switch (quarters) {
      case 1:
        return map.get(j, -i - 1);
      case 2:
        return map.get(-i - 1, -j - 1);
      case 3:
        return map.get(-j - 1, i);
      default:
        return map.get(i, j);
    }
  });
  if (!ok) return false;
  const double angle = quarters * (std::numbers::pi / 2.0);
  MapFrame frame = map.frame();
  // SameWorld keeps the origin and takes the turn off the yaw; KeepYaw keeps the yaw and moves the
  // origin about the old extent's centre.
  if (rule == TurnFrame::SameWorld)
    frame.yaw = normalisedYaw(frame.yaw - angle);
  else
    frame = keepYawFrame(frame, centreX(box), centreY(box), angle);
  out.setFrame(frame);
  return true;
}

bool flipMap(const GridMap& map, FlipAxis axis, GridMap& out, std::string& error) {
  out.clear();
  CellBox box;
  if (!needExtent(map, box, error) || !prepareOut(map, box, out, error)) return false;
  // The mirror of x across the extent is west + east - x: with 2 to 5, cell 2 reads cell 5.
  const std::int64_t xSum = std::int64_t{box.west} + box.east;
  const std::int64_t ySum = std::int64_t{box.south} + box.north;
  return fillBox(box, out, error, [&](int x, int y) {
    return axis == FlipAxis::Horizontal ? map.get(static_cast<int>(xSum - x), y)
                                        : map.get(x, static_cast<int>(ySum - y));
  });
}

bool turnByAngle(const GridMap& map, double degrees, TurnFrame rule, GridMap& out,
                 std::string& error) {
  out.clear();
  if (!std::isfinite(degrees)) {
    error = "the angle is not a number";
    return false;
  }
  CellBox box;
  if (!needExtent(map, box, error)) return false;
  // remainder brings any angle into [-180, 180] degrees first: 450 becomes 90.
  const double angle = std::remainder(degrees, 360.0) * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  // The box around the turned corners of the old extent.
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  // Corners at east + 1 and north + 1, as the last cell covers up to there.
  for (const double x : {static_cast<double>(box.west), box.east + 1.0})
    for (const double y : {static_cast<double>(box.south), box.north + 1.0}) {
      const double tx = snapped(c * x - s * y), ty = snapped(s * x + c * y);
      minX = std::min(minX, tx);
      maxX = std::max(maxX, tx);
      minY = std::min(minY, ty);
      maxY = std::max(maxY, ty);
    }
  const double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
  // The far edge is exclusive: maxX 10 gives last cell 9, and maxX 9.3 also gives 9.
  const double west = std::floor(minX), east = std::ceil(maxX) - 1.0;
  const double south = std::floor(minY), north = std::ceil(maxY) - 1.0;
  // Checked in double before the int casts, which would be undefined beyond the int range.
  if (west < lowest || south < lowest || east > highest || north > highest) {
    error = "the turned map would reach beyond the cells a map can address";
    return false;
  }
  const CellBox turned{static_cast<int>(west), static_cast<int>(east), static_cast<int>(south),
                       static_cast<int>(north)};
  if (!prepareOut(map, turned, out, error)) return false;
  const bool ok = fillBox(turned, out, error, [&](int i, int j) {
    // The new cell's centre turned back onto the old map.
    const double px = i + 0.5, py = j + 0.5;
    // The inverse turn of the centre, floored, picks the old cell under it.
    const double ox = std::floor(c * px + s * py), oy = std::floor(-s * px + c * py);
    // Clamped before the 64-bit cast; 4e9 lies beyond every int, so a clamped value still falls
    // outside the box.
    if (!inBox(box, static_cast<std::int64_t>(std::clamp(ox, -4.0e9, 4.0e9)),
               static_cast<std::int64_t>(std::clamp(oy, -4.0e9, 4.0e9))))
      return kUnknown;
    return map.get(static_cast<int>(ox), static_cast<int>(oy));
  });
  if (!ok) return false;
  MapFrame frame = map.frame();
  if (rule == TurnFrame::SameWorld)
    frame.yaw = normalisedYaw(frame.yaw - angle);
  else
    frame = keepYawFrame(frame, centreX(box), centreY(box), angle);
  out.setFrame(frame);
  return true;
}

}  // namespace vintrel

/*
 * Moves a map onto another frame's cell grid. boxInFrame finds the target cells a map's extent
 * covers. resampleInto fills a target box by copying rows when the frames coincide. Otherwise it
 * folds each source cell centre into the target cell it lands in, and samples the source under the
 * centre of target cells no centre reached.
 */
#include "align/MapResampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "align/AlignFrame.h"
#include "align/CellRaster.h"

namespace vintrel {

namespace {

// Both sentinels lie below any known value, so max ranks known over covered-but-unknown over
// uncovered; the folded >= 0.0 test relies on known values not being negative.
constexpr double kNotCovered = -1.0;
constexpr double kCoveredUnknown = -0.5;

// Keeps coordinates within ±2e9, inside int's range, so the floor and ceil casts do not overflow.
bool fitsInt(double v) { return v >= -2.0e9 && v <= 2.0e9; }

}  // namespace

CellBox boxInFrame(const GridMap& map, const MapFrame& target) {
  const CellBox box = mapBox(map);
  if (box.east < box.west) return box;
  double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
  // All four outer corners are mapped because a turned frame can put the extremes at any of them.
  for (int corner = 0; corner < 4; ++corner) {
    const double cx = (corner & 1) ? box.east + 1.0 : double(box.west);
    const double cy = (corner & 2) ? box.north + 1.0 : double(box.south);
    double wx = 0.0, wy = 0.0, tx = 0.0, ty = 0.0;
    cellToWorld(map.frame(), cx, cy, wx, wy);
    worldToCell(target, wx, wy, tx, ty);
    lowX = std::min(lowX, tx);
    lowY = std::min(lowY, ty);
    highX = std::max(highX, tx);
    highY = std::max(highY, ty);
  }
  if (!fitsInt(lowX) || !fitsInt(lowY) || !fitsInt(highX) || !fitsInt(highY))
    return CellBox{0, -1, 0, -1};
  // A corner within rounding of a cell edge does not reach into the next cell.
  const auto edge = [](double v) {
    // A highX of 10.0000000003 would ceil to 11 and add a column east = 10 that the map barely
    // touches; snapped to 10 it gives east = 9.
    const double n = std::nearbyint(v);
    return std::fabs(v - n) < 1e-6 ? n : v;
  };
  CellBox out;
  out.west = static_cast<int>(std::floor(edge(lowX)));
  out.south = static_cast<int>(std::floor(edge(lowY)));
  out.east = static_cast<int>(std::ceil(edge(highX))) - 1;
  out.north = static_cast<int>(std::ceil(edge(highY))) - 1;
  // When both edges snap to the same line, e.g. lowX and highX both 3, east would be 2; it is
  // raised to keep one cell.
  if (out.east < out.west) out.east = out.west;
  if (out.north < out.south) out.north = out.south;
  return out;
}

bool resampleInto(const GridMap& source, const MapFrame& target, const CellBox& box, GridMap& out) {
  out.clear();
  MapFrame frame = target;
  out.setFrame(frame);
  if (box.east < box.west || box.north < box.south || !out.canWalk(box)) return false;
  const std::int64_t width = std::int64_t{box.east} - box.west + 1;
  const std::int64_t height = std::int64_t{box.north} - box.south + 1;
  std::vector<double> cells(static_cast<std::size_t>(width * height), kNotCovered);
  const double unknown = source.defaultValue();
  const bool samePlace = source.frame().samePlaceAs(target);
  const CellBox from = mapBox(source);
  if (!samePlace && from.east >= from.west) {
    // Every old cell centre falls into one new cell: fold the most occupied known value there.
    const std::int64_t fromWidth = std::int64_t{from.east} - from.west + 1;
    std::vector<double> row(static_cast<std::size_t>(fromWidth));
    const MapFrame& old = source.frame();
    const double scale = old.resolution / target.resolution;
    const double turn = old.yaw - target.yaw;
    // Target cell coordinates are scale·R(turn)·source + (ox, oy), with (ox, oy) the target
    // position of the source's cell origin: source 0.05 m into target 0.1 m with no turn gives
    // scale 0.5, four centres per target cell.
    const double c = std::cos(turn) * scale, s = std::sin(turn) * scale;
    double ox = 0.0, oy = 0.0;
    {
      double wx = 0.0, wy = 0.0;
      cellToWorld(old, 0.0, 0.0, wx, wy);
      worldToCell(target, wx, wy, ox, oy);
    }
    for (int y = from.south; y <= from.north; ++y) {
      source.getRow(row.data(), static_cast<int>(fromWidth), from.west, y);
      for (std::int64_t k = 0; k < fromWidth; ++k) {
        const double cx = double(from.west + k) + 0.5, cy = y + 0.5;
        const double tx = std::floor(c * cx - s * cy + ox) - box.west;
        const double ty = std::floor(s * cx + c * cy + oy) - box.south;
        if (!(tx >= 0.0 && ty >= 0.0 && tx < double(width) && ty < double(height))) continue;
        double& cell = cells[static_cast<std::size_t>(ty) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(tx)];
        const double value = row[static_cast<std::size_t>(k)];
        // The larger of two known values wins; an unknown source cell only marks the cell as
        // covered.
        cell = std::max(cell, value == unknown ? kCoveredUnknown : value);
      }
    }
  }
  // Make the extent the whole box, then write every row.
  const double marker = out.defaultValue() == 0.0 ? 1.0 : 0.0;
  if (!out.set(marker, box.west, box.south) || !out.set(marker, box.east, box.north) ||
      !out.set(marker, box.west, box.north) || !out.set(marker, box.east, box.south)) {
    out.clear();
    return false;
  }
  std::vector<double> values(static_cast<std::size_t>(width));
  std::vector<double> sourceRow(static_cast<std::size_t>(width));
  for (std::int64_t j = 0; j < height; ++j) {
    const int y = static_cast<int>(box.south + j);
    if (samePlace) source.getRow(sourceRow.data(), static_cast<int>(width), box.west, y);
    for (std::int64_t i = 0; i < width; ++i) {
      const double folded = cells[static_cast<std::size_t>(j * width + i)];
      double value = unknown;
      if (samePlace) {
        value = sourceRow[static_cast<std::size_t>(i)];
      } else if (folded >= 0.0) {
        value = folded;
      } else if (folded == kNotCovered) {
        // A finer new cell: the old cell under its centre.
        double wx = 0.0, wy = 0.0, sx = 0.0, sy = 0.0;
        cellToWorld(target, box.west + i + 0.5, y + 0.5, wx, wy);
        worldToCell(source.frame(), wx, wy, sx, sy);
        // Coordinates beyond ±2e9 leave the cell unknown instead of overflowing the cast.
        if (fitsInt(sx) && fitsInt(sy))
          value = source.get(static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy)));
      }
      // A cell reached only by unknown centres stays unknown, and unknown from any path becomes
      // out's default.
      values[static_cast<std::size_t>(i)] = value == unknown ? out.defaultValue() : value;
    }
    if (!out.setRow(values.data(), static_cast<int>(width), box.west, y)) {
      out.clear();
      return false;
    }
  }
  return true;
}

}  // namespace vintrel

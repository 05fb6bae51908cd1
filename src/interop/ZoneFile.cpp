#include "interop/ZoneFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "grid/MapTransforms.h"
#include "interop/FilterMask.h"

namespace vintrel {

namespace {

constexpr std::uintmax_t kMaxZoneFileBytes = 1u << 20;
constexpr std::size_t kMostCorners = 10000;

bool readNumbers(std::istringstream& in, std::vector<double>& numbers) {
  std::string word;
  while (in >> word) {
    double v = 0.0;
    std::size_t used = 0;
    try {
      v = std::stod(word, &used);
    } catch (const std::exception&) {
      return false;
    }
    if (used != word.size() || !std::isfinite(v)) return false;
    numbers.push_back(v);
    if (numbers.size() > 2 * kMostCorners) return false;
  }
  return true;
}

bool insideBox(const std::vector<double>& p, double x, double y) {
  return x >= std::min(p[0], p[2]) && x <= std::max(p[0], p[2]) && y >= std::min(p[1], p[3]) &&
         y <= std::max(p[1], p[3]);
}

// The cells a polygon covers, found a row at a time (even-odd rule): the centres of a row of
// cells lie on one line, so an edge is tested once a row, where it crosses that line, instead of
// once a cell. The polygon's corners are given in a plane where a row's centres share one
// coordinate, rowAt(y) = rowStart + (y + 0.5) * step, and lie at colStart + (x + 0.5) * step
// along the other; with the same arithmetic a cell is inside exactly when a test of its centre
// against every edge says so.
struct RowScan {
  std::vector<double> corners;  // x, y pairs in the plane of the rows
  double rowStart = 0.0;
  double colStart = 0.0;
  double step = 1.0;
};

void scanPolygon(const RowScan& scan, std::int64_t west, std::int64_t east, std::int64_t south,
                 std::int64_t north, const std::function<void(std::int64_t, std::int64_t)>& fill) {
  const std::vector<double>& p = scan.corners;
  const std::size_t n = p.size() / 2;
  // Each edge's rows, a row beyond its ends on either side (the exact test below decides).
  struct Edge {
    std::size_t i, j;
    std::int64_t firstRow, lastRow;
  };
  std::vector<Edge> edges;
  edges.reserve(n);
  // The row whose centre line lies at or just below v, held to the rows scanned; a corner too
  // far out to place (not a number once turned) spans them all.
  const auto rowOf = [&](double v, std::int64_t ifUnknown) {
    const double row = std::floor((v - scan.rowStart) / scan.step - 0.5);
    if (std::isnan(row)) return ifUnknown;
    return static_cast<std::int64_t>(std::clamp(row, static_cast<double>(south) - 1, static_cast<double>(north) + 1));
  };
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double yi = p[2 * i + 1], yj = p[2 * j + 1];
    if (!((yi > yj) || (yj > yi))) continue;  // never crosses a row's line (equal, or not numbers)
    const std::int64_t first = rowOf(std::min(yi, yj), south) - 1;
    const std::int64_t last = rowOf(std::max(yi, yj), north) + 1;
    if (last < south || first > north) continue;
    edges.push_back(Edge{i, j, first, last});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
  std::vector<const Edge*> active;
  std::vector<double> crossings;
  std::size_t next = 0;
  for (std::int64_t y = south; y <= north; ++y) {
    while (next < edges.size() && edges[next].firstRow <= y) active.push_back(&edges[next++]);
    std::erase_if(active, [y](const Edge* e) { return e->lastRow < y; });
    const double v = scan.rowStart + (static_cast<double>(y) + 0.5) * scan.step;
    crossings.clear();
    for (const Edge* e : active) {
      const double xi = p[2 * e->i], yi = p[2 * e->i + 1], xj = p[2 * e->j], yj = p[2 * e->j + 1];
      if ((yi > v) == (yj > v)) continue;
      // A crossing that is not a number never counts (no centre lies before it).
      const double crossing = (xj - xi) * (v - yi) / (yj - yi) + xi;
      if (!std::isnan(crossing)) crossings.push_back(crossing);
    }
    if (crossings.empty()) continue;
    std::sort(crossings.begin(), crossings.end());
    // A centre is inside when an odd number of crossings lie beyond it; the centres grow along
    // the row, so the crossings at or before one only ever grow in number.
    std::size_t passed = 0;
    for (std::int64_t x = west; x <= east; ++x) {
      const double u = scan.colStart + (static_cast<double>(x) + 0.5) * scan.step;
      while (passed < crossings.size() && !(u < crossings[passed])) ++passed;
      if (passed == crossings.size()) break;
      if ((crossings.size() - passed) % 2 == 1) fill(x, y);
    }
  }
}

}  // namespace

bool readZoneFile(const std::string& path, std::vector<Zone>& zones, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "cannot read the zone file " + path + ": not a regular file";
    return false;
  }
  if (std::filesystem::file_size(path, ec) > kMaxZoneFileBytes || ec) {
    error = "the zone file " + path + " is larger than 1 MiB";
    return false;
  }
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the zone file " + path;
    return false;
  }
  std::vector<Zone> read;
  int code = 100;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    const std::string where = path + " line " + std::to_string(number) + ": ";
    std::vector<double> numbers;
    if (!readNumbers(in, numbers)) {
      error = where + "expected numbers after '" + word + "', at most " +
              std::to_string(kMostCorners) + " corners";
      return false;
    }
    if (word == "code") {
      if (numbers.size() != 1 || numbers[0] != std::floor(numbers[0]) || numbers[0] < 1 ||
          numbers[0] > 100) {
        error = where + "a code is one whole number from 1 to 100";
        return false;
      }
      code = static_cast<int>(numbers[0]);
    } else if (word == "box") {
      if (numbers.size() != 4) {
        error = where + "a box is two corners: X1 Y1 X2 Y2 in metres";
        return false;
      }
      read.push_back(Zone{code, true, std::move(numbers)});
    } else if (word == "polygon") {
      if (numbers.size() < 6 || numbers.size() % 2 != 0) {
        error = where + "a polygon is three corners or more, X Y in metres each";
        return false;
      }
      read.push_back(Zone{code, false, std::move(numbers)});
    } else {
      error = where + "'" + word + "' is not box, polygon or code";
      return false;
    }
  }
  zones = std::move(read);
  return true;
}

void rasteriseZones(const std::vector<Zone>& zones, GridMap& mask) {
  const auto extent = extentBox(mask);
  if (!extent) return;
  const MapFrame& frame = mask.frame();
  const double c = std::cos(frame.yaw), s = std::sin(frame.yaw), r = frame.resolution;
  for (const Zone& zone : zones) {
    // The zone's corners in the map's cells bound the cells to test.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    const auto corner = [&](double wx, double wy) {
      const double dx = wx - frame.originX, dy = wy - frame.originY;
      const double mx = (c * dx + s * dy) / r, my = (-s * dx + c * dy) / r;
      minX = std::min(minX, mx);
      maxX = std::max(maxX, mx);
      minY = std::min(minY, my);
      maxY = std::max(maxY, my);
    };
    if (zone.isBox) {
      for (const double x : {zone.points[0], zone.points[2]})
        for (const double y : {zone.points[1], zone.points[3]}) corner(x, y);
    } else {
      for (std::size_t i = 0; i + 1 < zone.points.size(); i += 2) corner(zone.points[i], zone.points[i + 1]);
    }
    const double west = std::max<double>(extent->west, std::floor(minX) - 1);
    const double east = std::min<double>(extent->east, std::ceil(maxX) + 1);
    const double south = std::max<double>(extent->south, std::floor(minY) - 1);
    const double north = std::min<double>(extent->north, std::ceil(maxY) + 1);
    if (west > east || south > north) continue;
    const double value = maskValue(zone.code);
    const auto fill = [&](std::int64_t x, std::int64_t y) {
      mask.set(value, static_cast<int>(x), static_cast<int>(y));
    };
    const auto w = static_cast<std::int64_t>(west), e = static_cast<std::int64_t>(east);
    const auto so = static_cast<std::int64_t>(south), no = static_cast<std::int64_t>(north);
    if (zone.isBox) {
      for (std::int64_t y = so; y <= no; ++y)
        for (std::int64_t x = w; x <= e; ++x) {
          const double mx = (x + 0.5) * r, my = (y + 0.5) * r;
          const double wx = frame.originX + c * mx - s * my, wy = frame.originY + s * mx + c * my;
          if (insideBox(zone.points, wx, wy)) fill(x, y);
        }
      continue;
    }
    RowScan scan;
    if (frame.yaw == 0.0) {
      // Rows run along the world's x axis: test in world metres, as a cell's centre reads there.
      scan.corners = zone.points;
      scan.rowStart = frame.originY;
      scan.colStart = frame.originX;
      scan.step = r;
    } else {
      // Turned rows: the corners in the map's own cell units, where rows run along x.
      scan.corners.reserve(zone.points.size());
      for (std::size_t i = 0; i + 1 < zone.points.size(); i += 2) {
        const double dx = zone.points[i] - frame.originX, dy = zone.points[i + 1] - frame.originY;
        scan.corners.push_back((c * dx + s * dy) / r);
        scan.corners.push_back((-s * dx + c * dy) / r);
      }
    }
    scanPolygon(scan, w, e, so, no, fill);
  }
}

}  // namespace vintrel

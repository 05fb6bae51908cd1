#include "interop/ZoneFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

// Even-odd rule.
bool insidePolygon(const std::vector<double>& p, double x, double y) {
  bool inside = false;
  const std::size_t n = p.size() / 2;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

bool insideZone(const Zone& zone, double x, double y) {
  if (zone.isBox) {
    const auto& p = zone.points;
    return x >= std::min(p[0], p[2]) && x <= std::max(p[0], p[2]) && y >= std::min(p[1], p[3]) &&
           y <= std::max(p[1], p[3]);
  }
  return insidePolygon(zone.points, x, y);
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
    for (auto y = static_cast<std::int64_t>(south); y <= static_cast<std::int64_t>(north); ++y)
      for (auto x = static_cast<std::int64_t>(west); x <= static_cast<std::int64_t>(east); ++x) {
        const double mx = (x + 0.5) * r, my = (y + 0.5) * r;
        const double wx = frame.originX + c * mx - s * my, wy = frame.originY + s * mx + c * my;
        if (insideZone(zone, wx, wy))
          mask.set(maskValue(zone.code), static_cast<int>(x), static_cast<int>(y));
      }
  }
}

}  // namespace vintrel

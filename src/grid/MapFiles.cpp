#include "grid/MapFiles.h"

#include <cmath>
#include <fstream>
#include <limits>

#include "grid/AtomicFile.h"
#include "grid/InputFile.h"
#include "grid/NumberText.h"
#include "interop/MapImage.h"
#include "interop/RosMap.h"

namespace vintrel {

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A coordinate read from a file becomes a cell index only when its truncation fits an int.
bool toCellIndex(double value, int& index) {
  const double truncated = std::trunc(value);
  if (!(truncated >= std::numeric_limits<int>::min() &&
        truncated <= std::numeric_limits<int>::max()))
    return false;
  index = static_cast<int>(truncated);
  return true;
}

}  // namespace

bool readPointList(GridMap& map, std::istream& in) {
  ReadStop stop;
  return readPointList(map, in, stop);
}

bool readPointList(GridMap& map, std::istream& in, ReadStop& stop) {
  stop = ReadStop{};
  TokenReader reader(in);
  bool stored = false;
  for (;;) {
    if (reader.atEnd()) break;
    double x = 0.0;
    double y = 0.0;
    double value = 0.0;
    int cx = 0;
    int cy = 0;
    if (!reader.nextDouble(x) || !reader.nextDouble(y) || !reader.nextDouble(value) ||
        !toCellIndex(x, cx) || !toCellIndex(y, cy)) {
      // The end of the text, or a triple cut short or unusable: the reading stops there.
      const bool atEnd = reader.atEnd();
      stop.early = true;
      stop.atNonNumber = !atEnd;
      stop.offset = reader.offset();
      break;
    }
    if (value < 0.0) value = 0.0;
    if (value > 1.0) value = 1.0;
    if (!map.set(value, cx, cy)) return false;
    stored = true;
    ++stop.read;
  }
  return stored;
}

void writePointList(const GridMap& map, std::ostream& out) {
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  std::string text;
  G6Writer number;
  for (long long x = west; x <= east; ++x) {
    for (long long y = north; y >= south; --y) {
      appendG6(text, static_cast<double>(x));
      text += ' ';
      appendG6(text, static_cast<double>(y));
      text += ' ';
      number.append(text, map.get(static_cast<int>(x), static_cast<int>(y)));
      text += '\n';
      if (text.size() >= (1u << 20)) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
      }
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool isCompactMapName(const std::string& path) { return endsWith(path, ".map"); }

bool loadMapFile(const std::string& path, GridMap& map, std::string& error) {
  std::string warning;
  return loadMapFile(path, map, error, warning);
}

bool loadMapFile(const std::string& path, GridMap& map, std::string& error,
                 std::string& warning) {
  warning.clear();
  if (endsWith(path, ".yaml") || endsWith(path, ".pgm") || endsWith(path, ".png"))
    return readRosMap(path, map, error, warning);
  if (!checkInputFile(path, error)) return false;
  ReadStop stop;
  if (isCompactMapName(path)) {
    if (!map.loadCompact(path, stop)) {
      error = "cannot read the map file " + path;
      return false;
    }
    warning = stop.describe(path, "cells");
    return true;
  }
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  if (!readPointList(map, in, stop)) {
    error = "no map points in " + path;
    return false;
  }
  warning = stop.describe(path, "points");
  return true;
}

bool saveMapFile(const std::string& path, const GridMap& map, std::string& error) {
  if (endsWith(path, ".yaml")) return writeRosMap(path, map, RosWriteMode::Trinary, error);
  if (endsWith(path, ".png")) return writeMapImage(path, map, error);
  if (endsWith(path, ".pgm")) {
    error = "name the .yaml of a ROS map to write; its .pgm is written beside it";
    return false;
  }
  if (isCompactMapName(path)) return map.saveCompact(path, error);
  if (!map.isEmpty() &&
      !map.canWalk(std::int64_t{map.extent(DIR_EAST)} - map.extent(DIR_WEST) + 1,
                   std::int64_t{map.extent(DIR_NORTH)} - map.extent(DIR_SOUTH) + 1)) {
    error = "cannot write " + path + ": " + spanTooLarge(map.cellBudget());
    return false;
  }
  return writeFileAtomically(
      path,
      [&](std::ostream& out) {
        writePointList(map, out);
        return static_cast<bool>(out);
      },
      error);
}

}  // namespace vintrel

#include "cli/CliMaps.h"

#include "cli/CliRegistry.h"
#include "grid/InputFile.h"
#include "grid/MapFiles.h"

namespace vintrel::cli {

namespace {

bool isRosMapName(const std::string& path) {
  for (const char* suffix : {".yaml", ".pgm", ".png"}) {
    const std::string end(suffix);
    if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool loadInputMap(const std::string& path, GridMap& map) {
  std::string error;
  std::string warning;
  if (!loadMapFile(path, map, error, warning)) {
    reportError(error.empty() ? "cannot read the map " + path : error);
    return false;
  }
  if (!warning.empty()) {
    // A ROS map's note on its cell size is shown as before; a reading that stopped early is a
    // warning that --strict turns into a failure.
    if (isRosMapName(path))
      reportError(warning);
    else
      reportWarning(warning);
  }
  return true;
}

bool loadSecondMap(const std::string& path, GridMap& map) {
  std::string error;
  if (!checkInputFile(path, error)) {
    reportError(error);
    return false;
  }
  ReadStop stop;
  if (!map.loadCompact(path, stop)) {
    reportError("cannot read the map file " + path);
    return false;
  }
  if (stop.early) reportWarning(stop.describe(path, "cells"));
  return true;
}

bool checkWalk(const GridMap& map, const CellBox& box, const std::string& what) {
  if (map.canWalk(box)) return true;
  reportError(what + ": " + spanTooLarge(map.cellBudget()));
  return false;
}

bool saveOutputMap(const std::string& path, const GridMap& map) {
  std::string error;
  if (!saveMapFile(path, map, error)) {
    reportError(error);
    return false;
  }
  return true;
}

}  // namespace vintrel::cli

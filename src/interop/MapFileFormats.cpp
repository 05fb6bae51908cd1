/*
 * Picks a map reader or writer by file name. ROS and ".map" names go to their own readers and
 * writers, a bare ".pgm" save is refused, and any other name is a point list. A point list loads
 * through readPointList with the frame read beside it, and the frame goes on the map only after
 * the points load. A point list saves atomically through writeFileAtomically, and its frame file
 * is written after it.
 */
#include "interop/MapFileFormats.h"

#include <fstream>

#include "grid/AtomicFile.h"
#include "grid/Directions.h"
#include "grid/FileNames.h"
#include "grid/GridMemory.h"
#include "grid/InputFile.h"
#include "grid/ReadStop.h"
#include "grid/MapFiles.h"
#include "interop/FrameFile.h"
#include "interop/MapImage.h"

namespace vintrel {

// Plain ends_with, so case matters here, unlike the hasExtension tests below.
bool isCompactMapName(const std::string& path) { return path.ends_with(".map"); }

bool isRosYamlName(const std::string& path) {
  return hasExtension(path, ".yaml") || hasExtension(path, ".yml");
}

bool isPngName(const std::string& path) { return hasExtension(path, ".png"); }

bool isPgmName(const std::string& path) { return hasExtension(path, ".pgm"); }

bool isRosMapName(const std::string& path) {
  return isRosYamlName(path) || isPgmName(path) || isPngName(path);
}

// For callers that show no notice: the warning is read into a local and dropped.
bool loadMapFile(const std::string& path, GridMap& map, std::string& error) {
  std::string warning;
  return loadMapFile(path, map, error, warning);
}

bool loadMapFile(const std::string& path, GridMap& map, std::string& error,
                 std::string& warning) {
  // Cleared first so no notice from an earlier call remains, whichever reader runs.
  warning.clear();
  if (isRosMapName(path)) return readRosMap(path, map, error, warning);
  if (isCompactMapName(path)) return loadCompactMap(path, map, error, warning);
  if (!checkInputFile(path, error)) return false;
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  MapFrame frame;
  frame.source = "point list " + path + " (no frame file: 0.1 m cells at the origin)";
  if (!readFrameBeside(path, frame, error)) return false;
  ReadStop stop;
  // stop tells the two failures apart: refused means the point before byte offset lies beyond what
  // the cell budget spans, and otherwise the file held no points.
  if (!readPointList(map, in, stop)) {
    error = stop.refused ? "cannot load " + path + ": the point before byte " +
                               std::to_string(stop.offset) + " lies too far out: " +
                               spanTooLarge(map.cellBudget())
                         : "no map points in " + path;
    return false;
  }
  // stop's description becomes the warning while the load still succeeds.
  warning = stop.describe(path, "points");
  map.setFrame(frame);
  return true;
}

bool saveMapFile(const std::string& path, const GridMap& map, RosWriteMode rosMode,
                 std::string& error) {
  if (isRosYamlName(path)) return writeRosMap(path, map, rosMode, error);
  if (isPngName(path)) return writeMapImage(path, map, error);
  if (isPgmName(path)) {
    error = "name the .yaml of a ROS map to write; its .pgm is written beside it";
    return false;
  }
  if (isCompactMapName(path)) return saveCompactMap(path, map, error);
  // An empty map skips the check. Otherwise the extent's width and height are formed in 64 bits,
  // so an extent spanning the full int range cannot overflow, and canWalk must accept them before
  // anything is written.
  if (!map.isEmpty() &&
      !map.canWalk(std::int64_t{map.extent(DIR_EAST)} - map.extent(DIR_WEST) + 1,
                   std::int64_t{map.extent(DIR_NORTH)} - map.extent(DIR_SOUTH) + 1)) {
    error = "cannot write " + path + ": " + spanTooLarge(map.cellBudget());
    return false;
  }
  const bool ok = writeFileAtomically(
      path,
      [&](std::ostream& out) {
        writePointList(map, out);
        // The stream's state after writePointList is what tells writeFileAtomically whether the
        // write succeeded.
        return static_cast<bool>(out);
      },
      error);
  if (!ok) return false;
  // Runs only after the point list is in place, so a failure here leaves the new point list
  // written.
  return writeFrameBeside(path, map.frame(), error);
}

}  // namespace vintrel

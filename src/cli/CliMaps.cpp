#include "cli/CliMaps.h"

#include "cli/CliRegistry.h"
#include "grid/GridMemory.h"
#include "interop/FrameFile.h"
#include "interop/MapFileFormats.h"

namespace vintrel::cli {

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

bool loadSecondMap(const std::string& path, GridMap& map, const GridMap& first) {
  std::string error;
  std::string warning;
  if (!loadCompactMap(path, map, error, warning)) {
    reportError(error);
    return false;
  }
  if (!map.frame().samePlaceAs(first.frame())) {
    reportError(std::string(kDifferentFramesText) + " (" + path + ")");
    return false;
  }
  if (!warning.empty()) reportWarning(warning);
  return true;
}

bool checkWalk(const GridMap& map, const CellBox& box, const std::string& what) {
  if (map.canWalk(box)) return true;
  reportError(what + ": " + spanTooLarge(map.cellBudget()));
  return false;
}

bool saveOutputMap(const std::string& path, const GridMap& map) {
  std::string error;
  if (!saveMapFile(path, map, RosWriteMode::Trinary, error)) {
    reportError(error);
    return false;
  }
  return true;
}

}  // namespace vintrel::cli

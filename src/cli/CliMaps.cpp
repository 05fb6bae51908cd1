#include "cli/CliMaps.h"

#include "cli/CliRegistry.h"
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
  if (!warning.empty()) reportError(warning);
  return true;
}

bool loadSecondMap(const std::string& path, GridMap& map, const GridMap& first) {
  std::string error;
  if (!loadCompactMap(path, map, error)) {
    reportError(error);
    return false;
  }
  if (!map.frame().samePlaceAs(first.frame())) {
    reportError(std::string(kDifferentFramesText) + " (" + path + ")");
    return false;
  }
  return true;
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

#pragma once

#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// Gives a map read from a compact file back the extent written in that file's header. Reading
// keeps only the cells that differ from the default, so unknown rows and columns at the border of
// a saved map are lost; pictures and ROS maps made from it keep the size it was saved with.
// Cell values are not changed. False, with the map unchanged, when the header cannot be read,
// does not hold the map's cells, or the map cannot grow to it.
bool restoreSavedExtent(const std::string& compactPath, GridMap& map);

}  // namespace vintrel

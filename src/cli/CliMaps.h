#pragma once

#include <string>

#include "grid/GridMap.h"

namespace vintrel::cli {

// Reads a map named on the command line the way Load Map does (into a map of tile size 100,
// growth 1, default 0.5); reports the failure itself and returns false.
bool loadInputMap(const std::string& path, GridMap& map);

// Reads a second map the way the comparison commands do: the compact format whatever the name,
// with its frame file; refuses a map whose frame differs from the first map's.
bool loadSecondMap(const std::string& path, GridMap& map, const GridMap& first);

// Whether work over every cell of the box stays within the map's budget; reports the refusal
// itself ("what: the map spans more than ...").
bool checkWalk(const GridMap& map, const CellBox& box, const std::string& what);

// Saves by the name's extension; reports the failure itself.
bool saveOutputMap(const std::string& path, const GridMap& map);

}  // namespace vintrel::cli

#pragma once

#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// Reads a grid benchmark map (the ASCII format of the path-finding benchmark sets: a header of
// "type", "height", "width", "free", "obstacle" lines, optionally ended by "map", then one text
// row per grid row, top row first) into the map, which is cleared first. '.', 'G' and 'S' are
// free (0.0); '@', 'O', 'T' and 'W' occupied (1.0); "free C" and "obstacle C" header lines
// declare further characters. Row r of H lands on cell row y = H - 1 - r, column c on x = c.
// On failure error holds one line and the map is untouched. Never throws.
bool readMovingAi(const std::string& path, GridMap& map, std::string& error);

}  // namespace vintrel

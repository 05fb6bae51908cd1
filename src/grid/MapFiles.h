#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// Reads "X Y VALUE" triples into the map (values clamped to 0..1, cells at the truncated
// coordinates) until the end or the first token that is not a number; true when at least one
// triple was stored. A coordinate that does not fit a cell index ends the reading like a
// non-number; false also when the map refuses to grow that far.
bool readPointList(GridMap& map, std::istream& in);
// The same, telling where a reading that stopped before the end of the text stopped.
bool readPointList(GridMap& map, std::istream& in, ReadStop& stop);

// Writes every cell of the map's extent as "X Y VALUE", x outer from west, y inner from north.
void writePointList(const GridMap& map, std::ostream& out);

// True when the name ends in ".map" exactly (case matters): the compact format.
bool isCompactMapName(const std::string& path);

// Reads a map file the way Load Map does, chosen by the name: ".map" compact, ".yaml", ".pgm" and
// ".png" ROS map_server maps, anything else a point list. On failure error holds one line.
// warning receives a notice that does not stop the load (a cell size other than 0.1 m, or a reading
// that stopped before the end of the data: how much was read and where it stopped). Inputs that
// are not regular files are refused.
bool loadMapFile(const std::string& path, GridMap& map, std::string& error);
bool loadMapFile(const std::string& path, GridMap& map, std::string& error, std::string& warning);

// Saves a map by its name: ".map" compact, ".yaml" a ROS map (trinary, its .pgm beside it),
// ".png" a picture, anything else a point list (atomically). A bare ".pgm" is refused.
bool saveMapFile(const std::string& path, const GridMap& map, std::string& error);

}  // namespace vintrel

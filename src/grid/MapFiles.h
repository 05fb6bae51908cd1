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

}  // namespace vintrel

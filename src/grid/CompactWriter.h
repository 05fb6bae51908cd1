#pragma once

#include <ostream>

#include "grid/Grid3D.h"

namespace vintrel {

// Writes the grid's extent in the compact format to a stream (saveCompactGrid writes it through a
// temporary file); for saves that write the map together with other files. False when the extent
// passes the budget or the stream fails.
bool writeCompactGridTo(const FloatGrid& grid, std::ostream& out);

}  // namespace vintrel

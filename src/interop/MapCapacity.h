#pragma once

#include <cstdint>
#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// Whether the map, once cleared, can hold every cell of the box with its south-west corner at
// (west, south) without passing its budget: a cleared map spans whole tiles from its root tile at
// (0, 0) and makes every tile of the box. Readers ask this before they clear a map, so a refused file leaves it as it was.
bool clearedMapCanHold(const GridMap& map, std::int64_t west, std::int64_t south,
                       std::int64_t width, std::int64_t height);

// Whether the process's memory limit for maps (GridMemory) has room for every tile of that box
// beside what the grids of the process hold now; otherwise error says how much is needed and
// free. Readers ask this before they allocate anything, as the budget alone allows more than a
// small machine holds.
bool memoryCanHold(const GridMap& map, std::int64_t west, std::int64_t south, std::int64_t width,
                   std::int64_t height, std::string& error);

}  // namespace vintrel

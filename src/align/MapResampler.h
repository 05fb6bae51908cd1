#pragma once

#include "grid/GridMap.h"
#include "grid/MapFrame.h"

namespace vintrel {

// Puts a map's cells into another frame (resolution, origin and yaw) over a box of that frame's
// cells: each new cell takes the most occupied known value among the old cells whose centres it
// holds, unknown when those are all unknown; a new cell that holds no old centre (a finer frame)
// takes the old cell under its own centre. A map already in the target frame keeps its values.
// The result's extent is the whole box. False, with out cleared, when the box is empty or holds
// more cells than the out map's budget.
bool resampleInto(const GridMap& source, const MapFrame& target, const CellBox& box, GridMap& out);

// The box of a frame's cells that holds every cell of a map (its extent's corners carried over).
CellBox boxInFrame(const GridMap& map, const MapFrame& target);

}  // namespace vintrel

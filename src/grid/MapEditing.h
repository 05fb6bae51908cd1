#pragma once

#include "grid/GridMap.h"

namespace vintrel {

// The bounding rectangle of the cells a fill wrote, in the order the fill tool takes it.
struct FillRect {
  int minX = 0;
  int maxY = 0;
  int maxX = 0;
  int minY = 0;
};

// Fills the eight-connected region around (x, y) whose values lie within tolerance of that cell's
// value, never leaving the map's extent, and returns the rectangle of the cells written. A map whose
// extent fails canWalkExtent is left as it is (callers check first to report it).
FillRect floodFill(GridMap& map, int x, int y, double value, double tolerance);

// The same fill with the region read from one map and written into another of the same extent
// (a mask drawn over the map: the zone fills the room the click is in). region may be target.
FillRect floodFillOver(const GridMap& region, GridMap& target, int x, int y, double value, double tolerance);

}  // namespace vintrel

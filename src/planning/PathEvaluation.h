#pragma once

#include <string>

#include "planning/PointList.h"

namespace vintrel {

class GridMap;

// True when every cell sampled along the segment (units of which a cell holds s) is below t.
bool segmentClear(const GridMap& map, int x1, int y1, int x2, int y2, int s, double t);

// Sum of the segments' lengths, in path units.
double totalPathLength(const PointList<Segment>& segments);
// The length as reported: the integer part, a point and five decimals.
std::string formatPathLength(double total);

// Segments that cross a cell of 0.5 or more on the map.
int countInvalidSegments(const GridMap& map, const PointList<Segment>& segments);
std::string validityText(int segments, int invalid);

}  // namespace vintrel

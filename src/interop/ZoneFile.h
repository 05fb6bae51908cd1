#pragma once

#include <string>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// Zones of a filter mask kept as text, so that they live in version control and are rebuilt into
// a mask for a map. One zone a line, coordinates in metres of the world (the map's frame):
//   box X1 Y1 X2 Y2              two opposite corners of a box along the world's axes
//   polygon X1 Y1 X2 Y2 X3 Y3 ...  three corners or more
//   code N                       the code (1..100) of the zones below it (a speed mask's limit)
// Blank lines and text after '#' are ignored. A cell belongs to a zone when its centre lies inside
// (on the edge counts for boxes); later zones overwrite earlier ones.
struct Zone {
  int code = 100;
  bool isBox = false;
  std::vector<double> points;  // x, y pairs: two corners of a box, or the polygon's corners
};

// Reads a zone file (at most 1 MiB, at most 10000 corners a polygon). On failure error holds one
// line naming the line at fault.
bool readZoneFile(const std::string& path, std::vector<Zone>& zones, std::string& error);

// Writes every zone's code into the mask's cells (values code / 100) within its extent. Polygons
// are filled a row of cells at a time (edges sorted by row): the time grows with the cells and the
// edges' crossings of rows, not with cells times edges.
void rasteriseZones(const std::vector<Zone>& zones, GridMap& mask);

}  // namespace vintrel

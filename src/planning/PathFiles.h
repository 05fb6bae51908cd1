#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "grid/MapFrame.h"
#include "grid/ReadStop.h"
#include "planning/PointList.h"

namespace vintrel {

// Reads groups of four integers (segments or start/goal pairs) up to the end or the first item
// that is not a 32-bit decimal integer; a group cut short there is dropped.
std::vector<Segment> readGroups(std::istream& in);

// The same for a file of a map with a frame: the file holds millimetres of the map's world, the
// groups come back in path units (100 per cell), rounded to the nearest unit. Reading also ends
// at a group whose units do not fit an int. In the plain frame the numbers are the file's.
std::vector<Segment> readGroups(std::istream& in, const MapFrame& frame);
// The same, telling where the reading stopped when it ended before the end of the file: at a token
// that is not an integer, a group cut short, or a group whose units do not fit an int.
std::vector<Segment> readGroups(std::istream& in, const MapFrame& frame, ReadStop& stop);

// Writes every group, head first, each number followed by one space; false when the stream failed.
bool writeGroups(std::ostream& out, const PointList<Segment>& groups);
// The same with the path units turned into millimetres of the map's world (rounded to the
// nearest); false as well when one of them does not fit an int.
bool writeGroups(std::ostream& out, const PointList<Segment>& groups, const MapFrame& frame);

}  // namespace vintrel

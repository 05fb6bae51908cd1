#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "planning/PointList.h"

namespace vintrel {

// Reads groups of four integers (segments or start/goal pairs) up to the end or the first item
// that is not a 32-bit decimal integer; a group cut short there is dropped.
std::vector<Segment> readGroups(std::istream& in);

// Writes every group, head first, each number followed by one space; false when the stream failed.
bool writeGroups(std::ostream& out, const PointList<Segment>& groups);

}  // namespace vintrel

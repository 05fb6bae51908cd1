/*
 * Keeps a run's records in one flat array of kRows integers per timestep. set writes any cell of a
 * column, growing the array with zero records up to it, and appendRecord adds a whole timestep at
 * the end. Both pass each nonzero write to widenExtent, which keeps the box that extent and
 * lastTimestep report.
 */
#include "runs/RobotRun.h"

#include "grid/Directions.h"

namespace vintrel {

bool RobotRun::set(std::int32_t value, int x, int y, int layer) {
  if (layer != 0 || y < 0 || y >= kRows || x < 0 || x >= kMaxRecords) return false;
  // Only a column past the end grows the array; the new records are zero, so they read as before.
  if (x >= recordCount()) cells_.resize((static_cast<std::size_t>(x) + 1) * kRows, 0);
  cells_[static_cast<std::size_t>(x) * kRows + static_cast<std::size_t>(y)] = value;
  if (value != 0) widenExtent(x, y);
  return true;
}

bool RobotRun::appendRecord(std::int32_t xCell, std::int32_t yCell, std::int32_t heading) {
  const int t = recordCount();
  if (t >= kMaxRecords) return false;
  cells_.push_back(xCell);
  cells_.push_back(yCell);
  cells_.push_back(heading);
  if (xCell != 0) widenExtent(t, 0);
  if (yCell != 0) widenExtent(t, 1);
  if (heading != 0) widenExtent(t, 2);
  return true;
}

int RobotRun::extent(int dir) const {
  switch (dir) {
    case DIR_EAST: return extentEast_;
    case DIR_WEST: return extentWest_;
    case DIR_NORTH: return extentNorth_;
    case DIR_SOUTH: return extentSouth_;
    default: return -1;
  }
}

// A write of 0 never reaches here, so clearing a cell back to 0 leaves the box as it was.
void RobotRun::widenExtent(int x, int y) {
  if (empty_) {
    extentEast_ = extentWest_ = x;
    extentNorth_ = extentSouth_ = y;
    empty_ = false;
    return;
  }
  if (x > extentEast_) extentEast_ = x;
  if (x < extentWest_) extentWest_ = x;
  if (y > extentNorth_) extentNorth_ = y;
  if (y < extentSouth_) extentSouth_ = y;
}

}  // namespace vintrel

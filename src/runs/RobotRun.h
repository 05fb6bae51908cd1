#pragma once

#include "grid/Grid3D.h"

namespace vintrel {

// One recorded robot run: column t holds the x cell, y cell and heading of timestep t.
class RobotRun : public IntGrid {
 public:
  RobotRun() : IntGrid(1, 3, 0, 1) {}
};

}  // namespace vintrel

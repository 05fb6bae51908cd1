#pragma once

#include "grid/Grid3D.h"

namespace vintrel {

// Raster of drawn paths: a cell holds 1 when a drawn segment passes through it.
class PlannedPath : public IntGrid {
 public:
  PlannedPath() : IntGrid(100, 1, 0, 1) {}

  // Marks the cells along a segment given in path units (100 per cell). Cells beyond what the
  // grid's cell budget lets it reach are left out.
  void drawSegment(int x1, int y1, int x2, int y2);
};

}  // namespace vintrel

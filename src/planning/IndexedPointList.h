#pragma once

#include "grid/Grid3D.h"
#include "planning/PointList.h"

namespace vintrel {

// A list of valued points with a grid that remembers every cell ever inserted.
class IndexedPointList : public PointList<ValuedPoint> {
 public:
  IndexedPointList() : PointList<ValuedPoint>(APPEND), members_(32, 1, 0, 1) {}

  // Inserts the point, first removing the cell's entry when it carries this value.
  void insertOrReplace(int x, int y, double value);
  // Empties the list and forgets every cell.
  void clear();
  bool isMember(int x, int y) const { return members_.get(x, y) != 0; }

 private:
  IntQuadGrid members_;
};

}  // namespace vintrel

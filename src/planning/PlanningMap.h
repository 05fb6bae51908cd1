#pragma once

#include <memory>

#include "grid/GridMap.h"

namespace vintrel {

// The map a planner searches: a copy of the user's map whose obstacles are grown by the keep-off
// distance plus a tenth (millimetres of the world: obstacles grow by cells of the map's own size),
// so that a path through free cells keeps off
// every obstacle. The two planners differ only in the lowest value they grow from: the animated
// planner treats 0.5 (unknown) as passable but growable, the goal planner grows from above it.
// Makes `grown` on first use; false, with `grown` released, when there is no map or the cell size
// is not positive.
inline bool copyGrownMap(std::unique_ptr<GridMap>& grown, const GridMap* map, int cellSize,
                         int keepOff, double lowestObstacle) {
  if (map == nullptr || cellSize < 1) {
    grown.reset();
    return false;
  }
  if (!grown) grown = std::make_unique<GridMap>(50, 1, map->defaultValue());
  grown->copyFrom(*map);
  if (keepOff != 0)
    grown->growObstacles(static_cast<double>(keepOff + keepOff / 10), lowestObstacle, 1.0,
                         map->frame().cellMillimetres());
  return true;
}

}  // namespace vintrel

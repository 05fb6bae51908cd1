#pragma once

#include "grid/GridMap.h"
#include "grid/MapFrame.h"

namespace vintrel {

// A rigid motion of the plane: turn by yaw radians about the origin, then shift by (x, y) metres.
struct PlanePose {
  double x = 0.0;
  double y = 0.0;
  double yaw = 0.0;
};

// The one place where the alignment code meets the map's frame: where a cell corner lies in the
// world and back, and which frame puts a map's cells at a pose. Everything else of the alignment
// works in the maps' own cell coordinates, so a change of how frames anchor their origin touches
// only these functions.

// The world position (metres) of the point (cx, cy) in a map's cell coordinates (cell (i, j)
// spans [i, i + 1) x [j, j + 1); its corner is (i, j)).
void cellToWorld(const MapFrame& frame, double cx, double cy, double& wx, double& wy);
// The inverse: the cell coordinates of a world point.
void worldToCell(const MapFrame& frame, double wx, double wy, double& cx, double& cy);

// The frame of a map whose cell-corner metres (cell * resolution) are moved into a reference's
// cell-corner metres by pose: the moving map's cells then land where the pose puts them in the
// reference's world. Resolution and the ROS settings stay the moving map's.
MapFrame frameAtPose(const MapFrame& reference, const MapFrame& moving, const PlanePose& pose);
// The pose, in the reference's cell-corner metres, of a moving frame (the inverse of frameAtPose).
PlanePose poseOfFrame(const MapFrame& reference, const MapFrame& moving);

// The origin a person reads for a map in a frame: the world position and yaw of the bottom-left
// corner of the cells its files write (what a .yaml's origin says).
PlanePose writtenOrigin(const GridMap& map, const MapFrame& frame);
// The frame whose written origin is the given one (the inverse of writtenOrigin).
MapFrame frameForWrittenOrigin(const GridMap& map, const PlanePose& origin);

}  // namespace vintrel

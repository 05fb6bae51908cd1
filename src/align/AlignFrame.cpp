/*
 * Converts between a map's cell coordinates and world metres through a frame's resolution, origin
 * and yaw, and derives frames from alignment poses and from written origins. cellToWorld scales
 * cells to metres, turns them by yaw and adds the origin; worldToCell subtracts the origin, turns
 * back by -yaw and divides by resolution. frameAtPose and poseOfFrame undo each other on top of
 * these two, as do writtenOrigin and frameForWrittenOrigin.
 */
#include "align/AlignFrame.h"

#include <cmath>

namespace vintrel {

void cellToWorld(const MapFrame& frame, double cx, double cy, double& wx, double& wy) {
  const double mx = cx * frame.resolution;
  const double my = cy * frame.resolution;
  const double c = std::cos(frame.yaw);
  const double s = std::sin(frame.yaw);
  wx = frame.originX + c * mx - s * my;
  wy = frame.originY + s * mx + c * my;
}

void worldToCell(const MapFrame& frame, double wx, double wy, double& cx, double& cy) {
  const double dx = wx - frame.originX;
  const double dy = wy - frame.originY;
  const double c = std::cos(frame.yaw);
  const double s = std::sin(frame.yaw);
  // Turning back by -yaw uses the transpose of the rotation, so cos and sin keep their signs while
  // the cross terms swap.
  cx = (c * dx + s * dy) / frame.resolution;
  cy = (-s * dx + c * dy) / frame.resolution;
}

MapFrame frameAtPose(const MapFrame& reference, const MapFrame& moving, const PlanePose& pose) {
  MapFrame frame = moving;
  // The moving map's cell (0, 0) corner sits at the pose's shift in the reference's metres.
  cellToWorld(reference, pose.x / reference.resolution, pose.y / reference.resolution,
              frame.originX, frame.originY);
  // std::remainder keeps the yaw within [-pi, pi]: for example 3.0 + 0.5 = 3.5 becomes 3.5 - 2 pi,
  // about -2.78.
  frame.yaw = std::remainder(reference.yaw + pose.yaw, 2.0 * M_PI);
  return frame;
}

PlanePose poseOfFrame(const MapFrame& reference, const MapFrame& moving) {
  PlanePose pose;
  double cx = 0.0;
  double cy = 0.0;
  worldToCell(reference, moving.originX, moving.originY, cx, cy);
  pose.x = cx * reference.resolution;
  pose.y = cy * reference.resolution;
  pose.yaw = std::remainder(moving.yaw - reference.yaw, 2.0 * M_PI);
  return pose;
}

PlanePose writtenOrigin(const GridMap& map, const MapFrame& frame) {
  PlanePose origin;
  // An empty map writes from corner (0, 0), so its written origin is the frame's own origin.
  const double west = map.isEmpty() ? 0.0 : map.extent(DIR_WEST);
  const double south = map.isEmpty() ? 0.0 : map.extent(DIR_SOUTH);
  cellToWorld(frame, west, south, origin.x, origin.y);
  origin.yaw = frame.yaw;
  return origin;
}

MapFrame frameForWrittenOrigin(const GridMap& map, const PlanePose& origin) {
  MapFrame frame = map.frame();
  frame.yaw = origin.yaw;
  frame.originX = origin.x;
  frame.originY = origin.y;
  // This first pass treats the given origin as cell (0, 0), which measures how far the west-south
  // corner lies from cell (0, 0) under this yaw.
  const PlanePose shifted = writtenOrigin(map, frame);
  // Cell (0, 0) lies as far from the written corner as the corner lies from it under this yaw.
  frame.originX = origin.x - (shifted.x - origin.x);
  frame.originY = origin.y - (shifted.y - origin.y);
  return frame;
}

}  // namespace vintrel

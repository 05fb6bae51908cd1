#pragma once

#include <string>

#include "grid/GridMap.h"
#include "route/RouteGraph.h"

namespace vintrel {

// The speed limits a speed mask's codes stand for: limit = base + multiplier * code (codes
// 1..100; 0 is no limit), in percent of the robot's speed or in m/s.
struct SpeedRule {
  bool percent = true;
  double base = 0.0;
  double multiplier = 1.0;
};

// The choices of one route graph; lengths in metres of the map's world.
struct RouteSettings {
  double clearance = 0.3;   // the robot's radius plus a margin
  double minBranch = 1.0;   // dead-end branches shorter than this are pruned (unless into a room)
  double spacing = 0.0;     // 0: no nodes along a corridor but those the shape needs
  double tolerance = -1.0;  // how far a chord may leave the axis; < 0: the clearance (2 cells at least)
  bool unknownIsObstacle = true;
  bool keepAllParts = false;  // otherwise only the largest connected part of the free space
  const GridMap* keepout = nullptr;
  const GridMap* speedMask = nullptr;
  SpeedRule speed;
  std::string frame = "map";
};

// What a made graph came from, for messages and tests.
struct RouteSummary {
  int parts = 0;          // connected parts of the eroded free space
  int partsKept = 0;
  long long erodedCells = 0;
};

// Makes the route graph of a map's free space: nodes at junctions and dead ends of the medial axis
// of the free space eroded by the clearance, every link written both ways with its clearance and
// length (and speed limit). False, with error holding one line, for bad settings, an empty map, a
// map too large, or free space too narrow for the clearance everywhere.
bool makeRouteGraph(const GridMap& map, const RouteSettings& settings, RouteGraph& graph,
                    std::string& error, RouteSummary* summary = nullptr);

// The world point (metres) of a local cell position of a map's extent, and back.
void localToWorld(const GridMap& map, double lx, double ly, double& wx, double& wy);
void worldToLocal(const GridMap& map, double wx, double wy, double& lx, double& ly);

// A made or read edge keeps the clearance when its least distance to an obstacle falls short of
// it by no more than this (the micrometres a file's decimals move a node).
inline constexpr double kClearanceSlack = 1e-5;

}  // namespace vintrel

#pragma once

#include <string>
#include <vector>

#include "route/RouteGraph.h"

namespace vintrel {

// What a click on the map does while a route graph is edited.
enum class RouteTool { None, AddNode, MoveNode, Delete, Connect, ConnectOneWay, Properties };

// The route graph drawn over the map in Map mode: its nodes and edges in world coordinates
// (metres), so that a crop or turn that keeps the map's world leaves it in place; its own undo
// history (a copy of the graph per edit); the file it came from or went to; the settings of the
// last Make Route Graph; and which edges failed the last check (drawn red).
struct RouteState {
  RouteGraph graph;
  bool open = false;
  bool changed = false;
  std::string path;
  std::vector<RouteGraph> undo;
  std::vector<RouteGraph> redo;
  RouteTool tool = RouteTool::None;
  std::vector<char> failing;  // per edge
  int dragNode = -1;          // the node a Move Node drag holds
  bool dragMoved = false;
  int connectFrom = -1;       // the first node of a Connect, until the second is clicked
  double clearance = 0.3;
  double minBranch = 1.0;
  double spacing = 0.0;
  bool unknownIsObstacle = true;
};

}  // namespace vintrel

#pragma once

#include <string>
#include <vector>

#include "grid/GridMap.h"
#include "route/RouteGraph.h"

namespace vintrel {

// One fault of a route graph, as a line a person reads, and what it concerns.
struct RouteProblem {
  enum class Kind { NodeBlocked, EdgeCrosses, EdgeTooNear, OneWay, Disconnected, RepeatedId,
                    MissingNode };
  Kind kind = Kind::NodeBlocked;
  std::string text;
  int node = -1;  // index into the graph's nodes, or -1
  int edge = -1;  // index into the graph's edges, or -1
};

// What a check holds a graph to.
struct RouteCheckRules {
  double clearance = 0.3;  // metres
  bool unknownIsObstacle = true;
  const GridMap* keepout = nullptr;
};

// Checks a route graph (made here or drawn elsewhere) against a map: nodes in obstacles, unknown
// space or beyond the map; edges that cross an obstacle or pass nearer one than the clearance
// (with where); one-way edges without their reverse; parts not connected to the rest; ids that
// repeat; edges naming missing nodes. Empty when the graph has none. False only when the map
// cannot be checked against (empty or beyond its budget), with error holding one line.
bool checkRouteGraph(const GridMap& map, const RouteGraph& graph, const RouteCheckRules& rules,
                     std::vector<RouteProblem>& problems, std::string& error);

// The closing line: "0 problems: 120 nodes, 400 edges at clearance 0.3 m" and so on.
std::string routeCheckSummary(const RouteGraph& graph, const RouteCheckRules& rules,
                              const std::vector<RouteProblem>& problems);

}  // namespace vintrel

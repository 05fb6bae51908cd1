#pragma once

#include <string>
#include <vector>

#include "planning/GoalPlanner.h"
#include "planning/PlannedPath.h"
#include "planning/PointList.h"

namespace vintrel {

class GridMap;

// Records a path the goal planner just found: its pair, its corner-to-corner segments, its cells.
void addPlannedPath(const Segment& pair, const GoalPlanner& planner, PointList<Segment>& goalPairs,
                    PointList<Segment>& pathSegments, PlannedPath& grid);

// Draws consecutive cells of an animated planner's result; nothing is kept for saving.
void drawPathOnly(const PointList<CellPoint>& cells, PlannedPath& grid);

// Outcome of planning a list of start/goal pairs.
struct GoalRun {
  int total = 0;
  int failed = 0;
};

// Plans every pair whose ends lie inside the map's extent, recording each path found.
GoalRun planGoalPairs(const GridMap& map, GoalPlanner& planner, const std::vector<Segment>& pairs,
                      PointList<Segment>& goalPairs, PointList<Segment>& pathSegments,
                      PlannedPath& grid);

std::string goalRunText(const GoalRun& run);

}  // namespace vintrel

/*
 * Turns start/goal pairs into recorded paths. planGoalPairs counts each pair, skips pairs with an
 * end outside the map's extent, and runs the goal planner on the rest. For each success,
 * addPlannedPath stores the pair and the segments between consecutive planner nodes in the given
 * lists, and rasterises those segments into the grid. goalRunText reports the totals.
 */
#include "planning/PathStore.h"

#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel {

void addPlannedPath(const Segment& pair, const GoalPlanner& planner, PointList<Segment>& goalPairs,
                    PointList<Segment>& pathSegments, PlannedPath& grid) {
  goalPairs.insert(pair);
  // Each consecutive pair of planner nodes becomes one segment. A path of n nodes gives n-1
  // segments.
  for (int i = 0; i + 1 < planner.getCount(); ++i) {
    const SearchNode* a = planner.nodeAt(i);
    const SearchNode* b = planner.nodeAt(i + 1);
    const Segment segment{a->x, a->y, b->x, b->y};
    pathSegments.insert(segment);
    grid.drawSegment(segment.x1, segment.y1, segment.x2, segment.y2);
  }
}

void drawPathOnly(const PointList<CellPoint>& cells, PlannedPath& grid) {
  for (const auto* node = cells.head(); node != nullptr && node->next != nullptr; node = node->next) {
    const CellPoint a = node->payload;
    const CellPoint b = node->next->payload;
    // Cells are scaled by 100 into path units, which is what drawSegment expects.
    grid.drawSegment(a.x * 100, a.y * 100, b.x * 100, b.y * 100);
  }
}

GoalRun planGoalPairs(const GridMap& map, GoalPlanner& planner, const std::vector<Segment>& pairs,
                      PointList<Segment>& goalPairs, PointList<Segment>& pathSegments,
                      PlannedPath& grid) {
  GoalRun run;
  // The map's extents are in cells and are inclusive on both sides.
  const int west = map.extent(DIR_WEST), east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH), north = map.extent(DIR_NORTH);
  const auto insideX = [&](int c) { return c >= west && c <= east; };
  const auto insideY = [&](int c) { return c >= south && c <= north; };
  for (const Segment& pair : pairs) {
    ++run.total;
    // Ends are converted to cells by integer division, so -50 counts as cell 0.
    if (!insideX(pair.x1 / 100) || !insideX(pair.x2 / 100) || !insideY(pair.y1 / 100) ||
        !insideY(pair.y2 / 100)) {
      ++run.failed;
      continue;
    }
    // A pair the planner cannot plan counts as failed and records nothing.
    if (!planner.plan(pair.x1, pair.y1, pair.x2, pair.y2)) {
      ++run.failed;
      continue;
    }
    addPlannedPath(pair, planner, goalPairs, pathSegments, grid);
  }
  return run;
}

std::string goalRunText(const GoalRun& run) {
  return "From a total of " + std::to_string(run.total) + " paths\n " + std::to_string(run.failed) +
         " could not be completed";
}

}  // namespace vintrel

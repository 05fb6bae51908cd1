// Feeds arbitrary bytes to the goal file reader and plans the pairs as Load Goals does, on a small
// map with an obstacle: never a crash, an overflow or an unbounded search.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "grid/GridMap.h"
#include "planning/GoalPlanner.h"
#include "planning/PathFiles.h"
#include "planning/PathStore.h"
#include "planning/PlannedPath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vintrel;
  static GridMap map = [] {
    GridMap m(100, 1, 0.5);
    for (int x = -30; x < 30; ++x)
      for (int y = -30; y < 30; ++y) m.set(x == 3 && y > -20 ? 1.0 : 0.0, x, y);
    return m;
  }();
  static GoalPlanner& planner = *[] {
    static GoalPlanner p(200);
    p.setKeepOff(100);
    p.setMap(&map, 100);
    return &p;
  }();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<Segment> pairs = readGroups(in);
  if (pairs.size() > 16) pairs.resize(16);  // a handful of plans per input keeps runs quick
  PointList<Segment> goalPairs, segments;
  PlannedPath grid;
  planGoalPairs(map, planner, pairs, goalPairs, segments, grid);
  return 0;
}

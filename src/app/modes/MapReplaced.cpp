#include "app/modes/MapReplaced.h"

#include <cmath>
#include <limits>
#include <optional>

#include "app/AppState.h"
#include "app/modes/EditorCommands.h"
#include "app/modes/ModeMessages.h"
#include "app/modes/RouteMode.h"
#include "app/modes/RunMode.h"
#include "planning/PlannedPath.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel {

namespace {

std::vector<MapReplacedObserver>& observers() {
  static std::vector<MapReplacedObserver> list;
  return list;
}

// A point in path units of the old map at the same world place in the new map's units; none
// when it falls outside what a unit coordinate holds.
std::optional<std::pair<int, int>> movedPoint(const MapReplacement& change, int x, int y) {
  double wx = 0.0, wy = 0.0, ux = 0.0, uy = 0.0;
  change.before.unitsToWorld(x, y, wx, wy);
  change.after.worldToUnits(wx, wy, ux, uy);
  ux = std::nearbyint(ux);
  uy = std::nearbyint(uy);
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  if (!(ux >= lowest && ux <= highest && uy >= lowest && uy <= highest)) return std::nullopt;
  return std::make_pair(static_cast<int>(ux), static_cast<int>(uy));
}

// The segments of a list at the same world places in the new map's units; none when one cannot
// be moved.
std::optional<std::vector<Segment>> movedSegments(const MapReplacement& change, const PointList<Segment>& list) {
  std::vector<Segment> moved;
  for (const auto* node = list.head(); node != nullptr; node = node->next) {
    const Segment& s = node->payload;
    const auto a = movedPoint(change, s.x1, s.y1);
    const auto b = movedPoint(change, s.x2, s.y2);
    if (!a || !b) return std::nullopt;
    moved.push_back(Segment{a->first, a->second, b->first, b->second});
  }
  return moved;
}

void refill(PointList<Segment>& list, const std::vector<Segment>& segments) {
  list.clear();
  for (const Segment& s : segments) list.insert(s);
}

}  // namespace

void addMapReplacedObserver(MapReplacedObserver observer) { observers().push_back(std::move(observer)); }

void mapReplaced(AppState& state, const MapReplacement& change) {
  std::vector<std::string> cleared;
  const bool sameCells = change.sameWorld && change.before.samePlaceAs(change.after);
  // The planner works on a copy of the map made when it is next asked.
  if (state.path.plannedPath) state.path.plannedPath->clear();
  state.path.plannerMapReady = false;
  const bool hadPaths = !state.path.pathSegments.empty() || !state.path.goalPairs.empty();
  if (!sameCells && hadPaths) {
    const auto paths = change.sameWorld ? movedSegments(change, state.path.pathSegments) : std::nullopt;
    const auto goals = change.sameWorld ? movedSegments(change, state.path.goalPairs) : std::nullopt;
    if (paths && goals) {
      refill(state.path.pathSegments, *paths);
      refill(state.path.goalPairs, *goals);
    } else {
      state.path.pathSegments.clear();
      state.path.goalPairs.clear();
      cleared.push_back("paths and goals");
    }
  }
  if (!sameCells && state.voronoi.graph) {
    state.voronoi.graph.reset();
    cleared.push_back("the Voronoi graph");
  }
  if (!sameCells && state.runs.runCount > 0) {
    stopRunAnimation(state);
    resetRobotRuns(state);
    cleared.push_back("the robot runs");
  }
  // The route graph is held in the world: it stays where it is and is checked against the new
  // cells, so its red edges are those that fail on the map now shown.
  if (state.route.open) recheckRoute(state);
  for (const MapReplacedObserver& observer : observers()) observer(state, change, cleared);
  state.edit.replacedNote.clear();
  if (!cleared.empty()) {
    std::string note = "Map replaced: cleared ";
    for (std::size_t i = 0; i < cleared.size(); ++i)
      note += (i == 0 ? "" : i + 1 == cleared.size() ? " and " : ", ") + cleared[i];
    state.edit.replacedNote = note;
  }
  refreshStatus(state);
}

void frameChanged(AppState& state, const MapFrame& before) {
  if (!state.map || before.samePlaceAs(state.map->frame())) return;
  state.edit.replacedNote.clear();
  if (state.runs.runCount > 0) {
    stopRunAnimation(state);
    resetRobotRuns(state);
    state.edit.replacedNote = "Map moved in the world: cleared the robot runs";
  }
  if (state.route.open) recheckRoute(state);
  invalidateMapArea(state, false);
  refreshStatus(state);
}

}  // namespace vintrel

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "grid/MapFrame.h"

namespace vintrel {

struct AppState;

// What a whole-map change (load, New Map, crop, pad, turn, flip, or the undo or redo of one) did:
// the frames before and after, and whether the new map's cells stand in the same world as the
// old one's (a turn does; a flip mirrors the map, so things placed on the old one lose their
// place).
struct MapReplacement {
  MapFrame before;
  MapFrame after;
  bool sameWorld = true;
};

// Told of every whole-map change, after the built-in overlays were moved or cleared: an overlay
// added later (alignment) moves its points or clears itself, adding its name to
// cleared for the status bar's note.
using MapReplacedObserver =
    std::function<void(AppState& state, const MapReplacement& change, std::vector<std::string>& cleared)>;
void addMapReplacedObserver(MapReplacedObserver observer);

// The one step every whole-map change goes through once the new map is in place: paths and goals
// move with the world (to the same world places in the new map's cells) or, when the world
// changed, are cleared; the planner starts again on the new map; the Voronoi graph and the runs,
// which are held in cells, stay only while the cells stand where they stood; the route graph,
// held in the world, stays and is checked again. The status bar says what was cleared.
void mapReplaced(AppState& state, const MapReplacement& change);

// The step after a frame change (Map Info's origin, yaw or cell size, or the undo or redo of
// one), which keeps the cells and moves them in the world: what is held in cells and belongs to
// the cells (paths, goals, the Voronoi graph) stays; the runs, recorded in the world and placed
// on the cells when loaded, would no longer stand where the robot went (and the run report,
// which measures their world poses, would speak of other cells), so they are cleared with a
// note; the route graph, held in the world, is checked against the cells now under it.
void frameChanged(AppState& state, const MapFrame& before);

}  // namespace vintrel

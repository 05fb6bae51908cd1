#pragma once

#include "app/Rect.h"
#include "app/modes/RouteState.h"

namespace vintrel {

struct AppState;
class Canvas;
struct MouseEvent;

// The Route menu: make a route graph from the map's free space, load and save it as the route
// server's GeoJSON, edit it with the mouse (each edit one undo step) and see it over the map with
// the edges that fail the check in red. The graph lives in world coordinates, as the route server
// reads it: a whole-map change or a new origin leaves it where it is in the world and checks it
// again against the cells now under it.

// Make Route Graph: the settings dialog, then the graph of the current map.
void makeRouteGraphCommand(AppState& state);
void loadRouteGraphCommand(AppState& state);
void saveRouteGraphCommand(AppState& state);
// Closes the graph (asking first when it holds unsaved edits).
void closeRouteGraphCommand(AppState& state);
// Chooses what a click does (a second choice of the same tool ends it).
void chooseRouteTool(AppState& state, RouteTool tool);

// True while a route tool takes the map area's clicks; then the mouse goes here.
bool routeToolActive(const AppState& state);
void routeMouse(AppState& state, const MouseEvent& event);

// Undo and Redo while a route tool is chosen; false otherwise (the map's history is walked).
bool undoInRoute(AppState& state);
bool redoInRoute(AppState& state);

// True when the graph holds edits not saved.
bool routeUnsaved(const AppState& state);

// Runs the check against the current map and marks the failing edges.
void recheckRoute(AppState& state);

// Draws the graph over the map area in Map mode: edges, arrows on one-way edges, failing edges
// red, nodes.
void drawRouteGraph(AppState& state, Canvas& canvas);

}  // namespace vintrel

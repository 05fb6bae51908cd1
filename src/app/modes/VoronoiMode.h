#pragma once

#include "app/PanelButtons.h"

namespace vintrel {

struct AppState;
class Canvas;
struct MouseEvent;

// Path-mode buttons Calc Voronoi (11), Load Voronoi (12) and Save Voronoi (13).
void voronoiCommand(AppState& app, PathButton id);
// The graph over the map's cells: blue circles on edges, outlined red over obstacle cells.
void drawVoronoi(AppState& app, Canvas& canvas);

}  // namespace vintrel

#pragma once

#include "app/PanelButtons.h"

namespace vintrel {

struct AppState;
class Canvas;
struct MouseEvent;

// Map-mode commands by button id (New, Load, Save, zoom, tools, stepping, comparisons).
void mapModeCommand(AppState& state, MapButton id);
// Mouse input for the zoom box and the four editing tools (tools 1 to 5).
void mapToolMouse(AppState& state, const MouseEvent& event);
// The wheel zooms in about the pointer (one notch or more) or out by 10 %.
void mouseWheel(AppState& state, int delta, int px, int py);
// The whole paint of the map area: the map's cells, then the overlays of the mode.
void paintMapArea(AppState& state, Canvas& canvas);

// One step back or forth in the current map's undo history.
void undoMapEdit(AppState& state);
void redoMapEdit(AppState& state);

}  // namespace vintrel

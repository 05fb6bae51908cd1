#pragma once

#include <string>

#include "app/Rect.h"
#include "app/modes/MaskState.h"

namespace vintrel {

struct AppState;
class Canvas;
class GridMap;
class MapHistory;

// The keepout and speed masks drawn over the current map with the Map panel's tools. The paint
// switch says what the point, line, box and fill tools write: the map, or a mask (opened blank
// over the map's extent the first time it is chosen). Each mask keeps its own undo history, which
// Undo and Redo walk while that mask is painted. Masks are saved and loaded as ROS map pairs in
// the navigation stack's filter-mask conventions (see FilterMask.h), always with the map's frame.

// Why a crop, pad, turn or flip (or undoing one) waits while masks are open.
inline constexpr const char* kCloseMasksFirst =
    "Close the masks first (Mask > Close Masks): a mask keeps the map's size and cells, and would no "
    "longer fit the changed map.";

// What New Map and Load Map ask when only the masks hold unsaved changes.
inline constexpr const char* kMasksLostText =
    "The masks hold changes that are not saved; they close with the current map. Go on?";

// Switches what the tools paint; a mask is opened over the map when it has none yet.
void choosePaintLayer(AppState& state, PaintLayer layer);
// The grid and history the tools write: the map's, or the painted mask's.
GridMap* paintTarget(AppState& state);
MapHistory& paintHistory(AppState& state);
// After a tool wrote: the map or the painted mask has changes.
void notePainted(AppState& state);
// True while a stroke of the map or of a mask is being recorded.
bool strokeOpen(const AppState& state);

// Undo and redo in the painted mask; false when the map is painted.
bool undoInMask(AppState& state);
bool redoInMask(AppState& state);

// True when a mask is open, and when one holds changes not saved.
bool masksOpen(const AppState& state);
bool masksUnsaved(const AppState& state);
// Closes both masks (asking first when one holds unsaved changes); the tools paint the map.
void closeMasks(AppState& state);
// Closes both masks without asking (a new map or a loaded one replaced the one they covered).
void dropMasks(AppState& state);

// Asks for the code the tools paint into a mask (0 - 100, any whole number, where Value To Set
// steps by tenths) and sets Value To Set to code / 100.
void chooseZoneCode(AppState& state);

// Save Mask and Load Mask act on the mask being painted.
void saveMask(AppState& state);
void loadMask(AppState& state);

// Paints the open masks as translucent colour over the map layer just painted (the same region):
// keepout cells red, speed zones blue, the lower the limit the stronger.
void drawMasks(AppState& state, Canvas& canvas, bool partial, const Rect& dirty);
// The status bar's note of what the tools paint; empty while they paint the map.
std::string paintLayerText(const AppState& state);

}  // namespace vintrel

#pragma once

#include <string>

#include "app/EditorActions.h"
#include "app/Rect.h"

namespace vintrel {

struct AppState;
class Canvas;

// The Align menu: a second map of the same place (another run's) opened as a translucent overlay
// over the current map in Map mode, at its own frame; a search that puts it where it fits best,
// on a worker thread behind a progress box with Cancel; nudges by a cell of the current map and
// by tenths of a degree, each scored afresh; and what to do with a good fit: save the overlaid
// map with the frame found (its cells unchanged), or merge it into the current map as one undo
// step. Show Differences colours the current map's changes against the overlay. The overlay
// stands in the world: a whole-map change that keeps the world leaves it in place, one that
// mirrors the map closes it.

// True for the actions of the Align menu.
bool isAlignAction(EditorAction action);
// Runs one (in Map mode only; the others say nothing).
void alignCommand(AppState& state, EditorAction action);

// While an overlay is shown in Map mode the arrow keys move it by whole cells of the current map
// (east and north positive) rather than the view; false, doing nothing, when none is shown.
bool nudgeOverlay(AppState& state, int dx, int dy);
// Turns the overlay about its middle (anticlockwise positive); false when none is shown.
bool turnOverlay(AppState& state, double degrees);

// After the current map's cells were edited (a stroke, a box, a line, a fill, an average, an
// undo or a redo) or its frame was set: the overlay's score and, while they are shown, the differences are taken
// again against the cells as they are now. Nothing is done without an overlay.
void mapEditedUnderOverlay(AppState& state);

// True while an overlay is open and Map mode shows it.
bool overlayShown(const AppState& state);

// Paints the overlay (or, while they are shown, the differences) over the map layer just painted,
// in the same region.
void drawAlignOverlay(AppState& state, Canvas& canvas, bool partial, const Rect& dirty);

// The status bar's part for the overlay: the score at the pose shown, the search's verdict, the
// overlay's origin, and the change under the pointer (kind and area) while differences are shown.
// Empty without an overlay.
std::string alignStatusText(const AppState& state, int px, int py);

}  // namespace vintrel

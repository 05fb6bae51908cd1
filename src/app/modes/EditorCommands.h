#pragma once

#include <optional>
#include <string>

namespace vintrel {

struct AppState;
class Canvas;
struct MouseEvent;
struct MapFrame;

// The editor's additions around the panels: the status bar's readout, panning, the zoom keys,
// the Measure tool and Map Info. Everything here works on the current map and its view.

// The status bar's text for the pointer at a pixel of the map area: the cell (x, y), its centre
// in metres in the map's frame, its value, the zoom, and the last measurement while Measure is on.
std::string statusTextAt(const AppState& state, int px, int py);
// Shows the status text for the last pointer position on the platform.
void refreshStatus(AppState& state);
// Remembers where the pointer is and shows its readout.
void pointerMoved(AppState& state, int px, int py);

// Moves the view by a tenth of its width (dx) or height (dy), in the sign given (east and north
// positive). Nothing without a map.
void panByTenth(AppState& state, int dx, int dy);
// Narrows the view about its centre (the reverse of Zoom Out).
void zoomInAtCentre(AppState& state);
// The View menu's Zoom In and Zoom Out: one step of the zoom ladder about the view's centre, every
// press magnifying (or shrinking) the picture, in every mode.
void zoomStepAtCentre(AppState& state, bool magnify);
// Fit to Window: the whole map, centred, at the largest step at which it fits the map area.
void fitWindowToMap(AppState& state);
// Outside Map mode, where the zoom buttons are not on offer: widens the view about its centre as
// Zoom Out does, and fits it to the map as Reset Zoom does, leaving the mode's tool alone.
void zoomOutAtCentre(AppState& state);
void fitViewToMap(AppState& state);

// Middle-button dragging: the cell under the pointer at the press stays under the pointer.
// True when the event belonged to a drag (press, move while dragging, release).
bool panMouse(AppState& state, const MouseEvent& event);

// Turns the Measure tool on, or off when it is on.
void toggleMeasure(AppState& state);
// A click of the Measure tool: the first picks a cell, the second gives the distance to it.
void measureMouse(AppState& state, const MouseEvent& event);
// Marks the Measure tool's cells over the map: a small square on each and the line between them.
void drawMeasure(const AppState& state, Canvas& canvas);
// The distance text of two cells in a frame: metres and cells between the cells' centres.
std::string measureText(const MapFrame& frame, int x0, int y0, int x1, int y1);

// The Map Info dialog: shows the current map's size and frame, and makes an accepted change of
// the frame one undoable step.
void mapInfo(AppState& state);
// A number typed into a dialog's text field: blanks around it allowed, nothing else.
std::optional<double> parseNumberEntry(const std::string& text);

// Empty when the entries make a frame (the reason otherwise); reads them into `frame`.
std::string readMapInfoEntries(const std::string& cellSize, const std::string& originX, const std::string& originY,
                               const std::string& yaw, const std::string& freeThresh,
                               const std::string& occupiedThresh, const std::string& mode, MapFrame& frame);

}  // namespace vintrel

#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Colour.h"
#include "app/Palette.h"
#include "app/PanelButtons.h"
#include "app/Point.h"
#include "app/Rect.h"
#include "app/modes/AlignState.h"
#include "app/modes/MapEditState.h"
#include "app/modes/MaskState.h"
#include "app/modes/PathState.h"
#include "app/modes/RouteState.h"
#include "app/modes/RunState.h"
#include "app/modes/VoronoiState.h"
#include "display/Viewport.h"
#include "grid/MapHistory.h"

namespace vintrel {

class GridMap;
class Platform;

// The application's state: window layout, mode and tool, the current map, and a group per mode
// (its settings, objects and threads) plus the colours. Lives for the whole run; everything but
// the fields handed to the worker threads is used on the user-interface thread only.
struct AppState {
  AppState();
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- Window, layout and mode ---
  Platform* platform = nullptr;     // the main window; set by the program entry
  std::string commandLinePath;      // file named on the command line, surrounding quotes removed
  std::string fileName;             // shared name of every open and save dialog
  int charWidth = 8;                // average width of the fixed font, read at window creation
  int charHeight = 16;              // height plus external leading of the fixed font
  Rect clientRect;
  Rect clipRect;                    // screen rectangle the cursor is kept in during a drag
  Rect mapRect;                     // the map area, left of the button columns
  Rect panelRect;                   // the strip of the buttons at the right edge
  std::vector<int> mapPanel;        // button handles in layout order (21)
  std::vector<int> pathPanel;       // (19)
  std::vector<int> runPanel;        // (11)
  Mode mode = Mode::Map;
  Tool tool = Tool::None;
  int clickCount = 0;

  // --- The current map and its view, shared by every mode ---
  Viewport view;                    // holds a pointer to `map`
  std::unique_ptr<GridMap> map;     // the current map, attached to `view`
  bool mapLoaded = false;
  bool mapChanged = false;
  std::string mapPath;              // the file the map was read from or last saved to; empty if none
  MapHistory history;               // the undo history of the current map's cells
  // A map load or save runs on a worker thread; when it has not ended after this many
  // milliseconds a progress box with Cancel shows until it does (0: the box at once).
  int fileProgressDelayMs = 500;

  // --- Each mode's own state ---
  MapEditState edit;
  MaskState masks;                  // the keepout and speed masks drawn over the map
  RouteState route;                 // the route graph drawn over the map
  AlignState align;                 // a second map aligned over the current one
  PathState path;
  VoronoiState voronoi;
  RunState runs;
  Palette colours;
};

// Fills the grey, blue and run colour tables with their start values (at window creation).
void createColourResources(AppState& state);

// The grey level of index k (0 to 100): trunc((100 - k) * 2.55).
int greyLevel(int index);

// The start colour of run slot j: red when j is a multiple of 3, else blue for odd j, green for even.
Colour defaultRunColour(int slot);

}  // namespace vintrel

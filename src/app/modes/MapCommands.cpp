#include "app/modes/MapCommands.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "app/AppState.h"
#include "app/Dialogs.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "grid/GridMap.h"
#include "grid/MapFiles.h"
#include "interop/FrameFile.h"
#include "interop/MapFileFormats.h"
#include "planning/PlannedPath.h"

namespace vintrel {

namespace {

constexpr int ID_NEW_MAP = 0;
constexpr int ID_LOAD_MAP = 1;
constexpr int ID_SAVE_MAP = 2;
constexpr int ID_AVERAGE_MAPS = 12;
constexpr int ID_CORRELATE_MAP = 13;
constexpr int ID_MATCH_ALL_MAP = 14;
constexpr int ID_MATCH_OBSTACLES = 15;

void message(AppState& state, const std::string& text, const std::string& caption) {
  state.platform->messageBox(text, caption, MessageButtons::Ok);
}

bool askYesNo(AppState& state, const std::string& text, const std::string& caption) {
  return state.platform->messageBox(text, caption, MessageButtons::YesNo);
}

void invalidateMapArea(AppState& state, bool erase) { state.platform->invalidate(state.mapRect, erase); }

// The filter of Load Map and Save Map.
FileDialogOptions mapFileSpec() {
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Map Files", "*.map"},
                  {"Map As A List of Points", "*.*"},
                  {"All", "*.*"},
                  {"ROS Maps", "*.yaml *.pgm *.png"}};
  dialogOptions.selectedFilter = 1;
  return dialogOptions;
}

// A new current map, attached to the viewport.
void createMap(AppState& state) {
  state.map = std::make_unique<GridMap>(100, 1, 0.5);
  state.view.setMap(state.map.get());
}

void newMap(AppState& state) {
  resetToolButtons(state);
  if (state.mapLoaded && state.mapChanged &&
      !askYesNo(state, "Are you sure?", "Lose changes in current map?"))
    return;
  if (runNewMapDialog(state) == -1) return;
  if (state.edit.newMapSquare > 100000) {
    message(state, "The square size must be at most 100000 mm (100 m)", "Error");
    return;
  }
  if (!state.map)
    createMap(state);
  else
    state.map->clear();
  // The squares are the new map's cells: millimetres typed become its cell size.
  state.map->setFrame(newMapFrame(state.edit.newMapSquare));
  state.edit.averagedCount = 1;
  state.mapLoaded = true;
  state.path.plannerMapReady = false;
  state.map->makeBlank(state.edit.newMapHeight, state.edit.newMapWidth, state.edit.newMapSquare);
  state.view.fitToMap();
  state.mapChanged = false;
  if (state.path.plannedPath) {
    state.path.plannedPath->clear();
    state.path.goalPairs.clear();
    state.path.pathSegments.clear();
  }
  invalidateMapArea(state, true);
}

// Reads the named point list into the current map; false (after its message) when the file
// cannot be opened, with the command ending there.
bool loadPointList(AppState& state, const std::string& name) {
  std::ifstream in(name);
  if (!in) {
    message(state, name, "Error - Unable to open  File");
    return false;
  }
  MapFrame frame;
  frame.source = "point list " + name + " (no frame file: 0.1 m cells at the origin)";
  std::string error;
  if (!readFrameBeside(name, frame, error)) {
    message(state, error, "Error - Invalid File");
    return false;
  }
  if (readPointList(*state.map, in)) {
    state.mapLoaded = true;
    state.map->setFrame(frame);
  }
  return true;
}

void loadMap(AppState& state) {
  resetToolButtons(state);
  state.tool = 0;
  FileDialogOptions dialogOptions = mapFileSpec();
  dialogOptions.mustExist = true;
  if (!state.platform->openFileDialog(dialogOptions, state.fileName)) return;
  const std::string name = state.fileName;
  if (state.mapLoaded && state.mapChanged) {
    if (!askYesNo(state, "Are you sure?", "Discard Current Map?")) return;
    state.view.detachMap();
    state.map.reset();
    state.mapLoaded = false;
    state.mapChanged = false;
  }
  if (!state.map) createMap(state);
  if (isCompactMapName(name) || isRosMapName(name)) {
    std::string error, warning;
    state.mapLoaded = loadMapFile(name, *state.map, error, warning);
    state.view.setMap(state.map.get());
    if (state.mapLoaded && !warning.empty()) message(state, warning, "Load Map");
  } else {
    if (!askYesNo(state,
                  "Non standard map file format\nFile should be in format X Y VALUE\nContinue Loading?",
                  "Are you sure?")) {
      state.mapLoaded = false;
      return;
    }
    if (!loadPointList(state, name)) return;
  }
  if (state.path.plannedPath) state.path.plannedPath->clear();
  state.path.plannerMapReady = false;
  if (state.mapLoaded) {
    state.edit.averagedCount = 1;
    state.mapChanged = false;
    invalidateMapArea(state, true);
  } else {
    message(state, name, "Error - Invalid File");
  }
}

void saveMap(AppState& state) {
  if (!state.mapLoaded || !state.map) {
    message(state, "No Map to Save", "Error");
    return;
  }
  FileDialogOptions dialogOptions = mapFileSpec();
  dialogOptions.defaultExtension = "map";
  dialogOptions.askBeforeOverwrite = true;
  dialogOptions.showHelpButton = true;
  if (!state.platform->saveFileDialog(dialogOptions, state.fileName)) return;
  const std::string name = state.fileName;
  const GridMap& map = *state.map;
  if (isCompactMapName(name) || isRosMapName(name)) {
    // A bare .pgm is not written: a ROS map is saved by the name of its .yaml.
    std::string error;
    if (!saveMapFile(name, map, RosWriteMode::Scale, error)) {
      message(state, name, "Error-Save Failed at Path:");
      return;
    }
    state.mapChanged = false;
    return;
  }
  if (!askYesNo(state, "Save map in format X Y VALUE?\nContinue Saving?", "Are you sure?")) return;
  std::string error;
  if (!saveMapFile(name, map, RosWriteMode::Scale, error)) {
    message(state, name, "Error-Unable to open file for writing:");
    return;
  }
  state.mapChanged = false;
}

struct Comparison {
  const char* noMapText;
  const char* unreadableText;
  const char* resultCaption;
};

Comparison comparisonOf(int id) {
  switch (id) {
    case ID_AVERAGE_MAPS:
      return {"No Map Loaded to average another map with.Load a Map first.", "Error Loading Map", ""};
    case ID_CORRELATE_MAP:
      return {"No Map Loaded to correlate another map with. Load a Map first.",
              "Unable to open file", "Correlation Between Maps"};
    case ID_MATCH_ALL_MAP:
      return {"No Map Loaded to MATCH another map with. Load a Map first.", "Unable to open file",
              "Match Between Maps"};
    default:
      return {"No Map Loaded to MATCH another map with. Load a Map first.", "Unable to open file",
              "Match of Occupied Areas Between Maps"};
  }
}

void average(AppState& state, const GridMap& other) {
  state.map->averageInto(other, state.edit.averagedCount);
  state.mapChanged = true;
  if (state.path.plannedPath) state.path.plannedPath->clear();
  state.path.plannerMapReady = false;
  ++state.edit.averagedCount;
}

// The four commands that read a second map from a compact file.
void compareCommand(AppState& state, int id) {
  const Comparison texts = comparisonOf(id);
  resetToolButtons(state);
  if (!state.mapLoaded || !state.map) {
    message(state, texts.noMapText, "Error");
    return;
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Map Files", "*.map"}, {"All", "*.*"}};
  dialogOptions.selectedFilter = 1;
  dialogOptions.mustExist = true;
  if (id == ID_AVERAGE_MAPS) state.fileName.clear();
  if (!state.platform->openFileDialog(dialogOptions, state.fileName)) return;
  auto other = std::make_unique<GridMap>(100, 1, 0.5);
  // Read as a compact file whatever the name says, with the frame file beside it.
  std::string error;
  if (!loadCompactMap(state.fileName, *other, error)) {
    message(state, texts.unreadableText, "Error");
    return;
  }
  if (!other->frame().samePlaceAs(state.map->frame())) {
    message(state, kDifferentFramesText, "Error");
    return;
  }
  switch (id) {
    case ID_AVERAGE_MAPS:
      average(state, *other);
      other.reset();
      state.view.recompute();
      invalidateMapArea(state, false);
      return;
    case ID_CORRELATE_MAP: {
      const std::optional<double> r = state.map->correlate(*other);
      if (!r) {
        message(state,
                "The correlation is undefined: one of the maps holds the same value in every "
                "cell that the two maps cover.",
                texts.resultCaption);
        return;
      }
      message(state, formatComparison(*r), texts.resultCaption);
      return;
    }
    default:
      message(state, formatComparison(state.map->match(*other, id == ID_MATCH_OBSTACLES)),
              texts.resultCaption);
      return;
  }
}

}  // namespace

std::string formatComparison(double value) {
  char text[512];
  std::snprintf(text, sizeof text, "%.5f", std::fabs(value));
  return text;
}

void mapFileCommand(AppState& state, int id) {
  if (!state.platform) return;
  switch (id) {
    case ID_NEW_MAP: newMap(state); break;
    case ID_LOAD_MAP: loadMap(state); break;
    case ID_SAVE_MAP: saveMap(state); break;
    case ID_AVERAGE_MAPS:
    case ID_CORRELATE_MAP:
    case ID_MATCH_ALL_MAP:
    case ID_MATCH_OBSTACLES: compareCommand(state, id); break;
    default: break;
  }
}

}  // namespace vintrel

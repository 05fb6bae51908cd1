#include "app/modes/MapCommands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>

#include "app/AppState.h"
#include "app/modes/AlignMode.h"
#include "app/modes/MapFileJob.h"
#include "app/modes/MapMasks.h"
#include "app/modes/ModeMessages.h"
#include "app/Dialogs.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "grid/GridMap.h"
#include "grid/MapFiles.h"
#include "interop/FrameFile.h"
#include "interop/MapFileFormats.h"
#include "app/modes/MapReplaced.h"
#include "planning/PlannedPath.h"

namespace vintrel {

namespace {


bool isPictureName(const std::string& name) { return name.ends_with(".png"); }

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

// Save Map's dialog after a map was read or saved: in that file's folder, with its name and its
// type chosen (a bare image is saved by the name of a ROS map's .yaml).
void startAtMapFile(const AppState& state, FileDialogOptions& dialogOptions, std::string& name) {
  if (state.mapPath.empty()) return;
  std::filesystem::path path(state.mapPath);
  dialogOptions.startFolder = path.parent_path().string();
  if (isCompactMapName(state.mapPath)) {
    dialogOptions.selectedFilter = 1;
  } else if (isRosMapName(state.mapPath)) {
    dialogOptions.selectedFilter = 4;
    dialogOptions.defaultExtension = "yaml";
    if (!isRosYamlName(state.mapPath)) path.replace_extension(".yaml");
  } else {
    dialogOptions.selectedFilter = 2;
    dialogOptions.defaultExtension.clear();
  }
  name = path.string();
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
  if (!state.mapChanged && masksUnsaved(state) && !askYesNo(state, kMasksLostText, "New Map")) return;
  if (runNewMapDialog(state) == -1) return;
  if (state.edit.newMapSquare > 100000) {
    message(state, "The square size must be at most 100000 mm (100 m)", "Error");
    return;
  }
  if (!state.map)
    createMap(state);
  else
    state.map->clear();
  const MapFrame before = state.map->frame();
  // The squares are the new map's cells: millimetres typed become its cell size.
  state.map->setFrame(newMapFrame(state.edit.newMapSquare));
  state.edit.averagedCount = 1;
  state.mapLoaded = true;
  state.mapPath.clear();
  state.path.plannerMapReady = false;
  state.history.clear();
  dropMasks(state);
  state.map->makeBlank(state.edit.newMapHeight, state.edit.newMapWidth, state.edit.newMapSquare);
  state.view.fitToMap();
  state.mapChanged = false;
  if (state.path.plannedPath) {
    state.path.plannedPath->clear();
    state.path.goalPairs.clear();
    state.path.pathSegments.clear();
  }
  mapReplaced(state, MapReplacement{before, state.map->frame(), true});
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
  ReadStop stop;
  if (readPointList(*state.map, in, stop)) {
    state.mapLoaded = true;
    state.map->setFrame(frame);
  }
  if (state.mapLoaded) warnIfReadEarly(state, stop, name, "points");
  return true;
}

void loadMap(AppState& state) {
  resetToolButtons(state);
  state.tool = Tool::None;
  FileDialogOptions dialogOptions = mapFileSpec();
  dialogOptions.mustExist = true;
  if (!state.platform->openFileDialog(dialogOptions, state.fileName)) return;
  const std::string name = state.fileName;
  const bool discarding = state.mapLoaded && state.mapChanged;
  if (discarding && !askYesNo(state, "Are you sure?", "Discard Current Map?")) return;
  if (!discarding && masksUnsaved(state) && !askYesNo(state, kMasksLostText, "Load Map")) return;
  // Map files are read on a worker thread into a map of their own; Cancel leaves the current map
  // as it was, and so does a file that cannot be read.
  const bool mapFile = isCompactMapName(name) || isRosMapName(name);
  std::unique_ptr<GridMap> loaded;
  std::string warning;
  if (mapFile) {
    loaded = std::make_unique<GridMap>(100, 1, 0.5);
    GridMap& target = *loaded;
    std::string error;
    const FileJobEnd end = runMapFileJob(
        state, "Load Map", true,
        [&name, &target, &warning](std::string& why) {
          return loadMapFile(name, target, why, warning);
        },
        error);
    if (end == FileJobEnd::Cancelled) return;
    if (end == FileJobEnd::OutOfMemory) {
      // Nothing of the current map was touched: it stays, with its history and unsaved edits.
      message(state, kOutOfMemoryText, "Error");
      return;
    }
    if (end == FileJobEnd::Failed) loaded.reset();
  }
  // The frame things over the map were placed in (a discarded map's too).
  const MapFrame before = state.map ? state.map->frame() : MapFrame{};
  if (discarding) {
    state.view.detachMap();
    state.map.reset();
    state.mapLoaded = false;
    state.mapChanged = false;
  }
  state.history.clear();  // whatever the file holds, the map's old history no longer applies
  dropMasks(state);       // and the masks drawn over the old map close with it
  if (!state.map) createMap(state);
  if (mapFile) {
    state.mapLoaded = loaded != nullptr;
    if (loaded) {
      const MapFrame frame = loaded->frame();
      state.map->takeCells(std::move(*loaded));
      state.map->setFrame(frame);
    }
    state.view.setMap(state.map.get());
    if (state.mapLoaded && !warning.empty()) message(state, warning, "Load Map");
  } else {
    if (!askYesNo(state,
                  "Non standard map file format\nFile should be in format X Y VALUE\nContinue Loading?",
                  "Are you sure?")) {
      state.mapLoaded = false;
      return;
    }
    try {
      if (!loadPointList(state, name)) return;
    } catch (const std::bad_alloc&) {
      // The points read so far are in the map, which no longer matches any file.
      state.mapLoaded = true;
      state.mapChanged = true;
      message(state, "Not enough memory to read all of " + name + ": the map holds the points read so far.",
              "Error");
      invalidateMapArea(state, true);
      return;
    }
  }
  if (state.path.plannedPath) state.path.plannedPath->clear();
  state.path.plannerMapReady = false;
  // Paths and goals keep their world places on the map loaded.
  if (state.mapLoaded) mapReplaced(state, MapReplacement{before, state.map->frame(), true});
  if (state.mapLoaded) {
    state.edit.averagedCount = 1;
    state.mapChanged = false;
    state.mapPath = name;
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
  startAtMapFile(state, dialogOptions, state.fileName);
  if (!state.platform->saveFileDialog(dialogOptions, state.fileName)) return;
  const std::string name = state.fileName;
  const GridMap& map = *state.map;
  if (isCompactMapName(name) || isRosMapName(name)) {
    // A bare .pgm is not written: a ROS map is saved by the name of its .yaml. A map of free,
    // unknown and occupied cells only is saved in trinary mode, as the map saver writes it;
    // any other keeps its gradations in scale mode.
    const RosWriteMode rosMode =
        isRosMapName(name) ? rosWriteModeFor(map, RosWriteMode::Scale) : RosWriteMode::Scale;
    // Written on a worker thread that only reads the map. Cancel cannot take back a file once
    // written: the save counts when it ran to its end.
    std::string error;
    const FileJobEnd end = runMapFileJob(
        state, "Save Map", false,
        [&name, &map, rosMode](std::string& why) { return saveMapFile(name, map, rosMode, why); },
        error);
    if (end == FileJobEnd::Failed || end == FileJobEnd::OutOfMemory) {
      message(state, name, "Error-Save Failed at Path:");
      return;
    }
    if (end == FileJobEnd::Cancelled) return;
    // A picture is an export: it keeps neither the frame nor the grey levels.
    if (isPictureName(name)) return;
    state.mapChanged = false;
    state.mapPath = name;
    state.history.markSaved();
    return;
  }
  if (!askYesNo(state, "Save map in format X Y VALUE?\nContinue Saving?", "Are you sure?")) return;
  std::string error;
  if (!saveMapFile(name, map, RosWriteMode::Scale, error)) {
    message(state, name, "Error-Unable to open file for writing:");
    return;
  }
  state.mapChanged = false;
  state.mapPath = name;
  state.history.markSaved();
}

struct Comparison {
  const char* noMapText;
  const char* unreadableText;
  const char* resultCaption;
};

Comparison comparisonOf(MapButton id) {
  switch (id) {
    case MapButton::AverageMaps:
      return {"No Map Loaded to average another map with.Load a Map first.", "Error Loading Map", ""};
    case MapButton::CorrelateMap:
      return {"No Map Loaded to correlate another map with. Load a Map first.",
              "Unable to open file", "Correlation Between Maps"};
    case MapButton::MatchAllMap:
      return {"No Map Loaded to MATCH another map with. Load a Map first.", "Unable to open file",
              "Match Between Maps"};
    default:
      return {"No Map Loaded to MATCH another map with. Load a Map first.", "Unable to open file",
              "Match of Occupied Areas Between Maps"};
  }
}

void average(AppState& state, const GridMap& other) {
  state.history.begin(*state.map);
  state.map->averageInto(other, state.edit.averagedCount);
  if (state.history.commit()) mapEditedUnderOverlay(state);
  state.mapChanged = true;
  if (state.path.plannedPath) state.path.plannedPath->clear();
  state.path.plannerMapReady = false;
  ++state.edit.averagedCount;
}

// The four commands that read a second map from a compact file.
void compareCommand(AppState& state, MapButton id) {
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
  if (id == MapButton::AverageMaps) state.fileName.clear();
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
    case MapButton::AverageMaps:
      average(state, *other);
      other.reset();
      state.view.recompute();
      invalidateMapArea(state, false);
      return;
    case MapButton::CorrelateMap: {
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
      message(state, formatComparison(state.map->match(*other, id == MapButton::MatchObstacles)),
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

void mapFileCommand(AppState& state, MapButton id) {
  if (!state.platform) return;
  switch (id) {
    case MapButton::NewMap: newMap(state); break;
    case MapButton::LoadMap: loadMap(state); break;
    case MapButton::SaveMap: saveMap(state); break;
    case MapButton::AverageMaps:
    case MapButton::CorrelateMap:
    case MapButton::MatchAllMap:
    case MapButton::MatchObstacles: compareCommand(state, id); break;
    default: break;
  }
}

void exportPicture(AppState& state) {
  if (!state.mapLoaded || !state.map) {
    message(state, "No Map to Export", "Error");
    return;
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Pictures", "*.png"}};
  dialogOptions.defaultExtension = "png";
  dialogOptions.askBeforeOverwrite = true;
  std::string name;
  if (!state.platform->saveFileDialog(dialogOptions, name)) return;
  if (!isPictureName(name)) name += ".png";
  const GridMap& map = *state.map;
  std::string error;
  const FileJobEnd end = runMapFileJob(
      state, "Export Picture", false,
      [&name, &map](std::string& why) { return saveMapFile(name, map, RosWriteMode::Scale, why); },
      error);
  if (end == FileJobEnd::Failed || end == FileJobEnd::OutOfMemory)
    message(state, name, "Error-Export Failed at Path:");
}

}  // namespace vintrel

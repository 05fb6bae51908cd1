/*
 * Carries out the editor's whole-map reshapes. reshapeMap refuses when no map is loaded or a
 * filter mask is open. It then builds the result into a separate GridMap with one of the crop,
 * pad, turn or flip transforms and hands it to takeNewMap only when the transform succeeds.
 * takeNewMap records the change in the history, points the view at the new map and tells
 * mapReplaced. A turn by any angle takes a preview path instead: the turned map is swapped in
 * while the user decides, then swapped back, and kept through takeNewMap only if accepted.
 */
#include "app/modes/MapReshape.h"

#include <algorithm>
#include <string>

#include "app/AppState.h"
#include "app/Dialogs.h"
#include "app/modes/EditorCommands.h"
#include "app/modes/MapMasks.h"
#include "app/modes/MapReplaced.h"
#include "app/modes/ModeMessages.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/MapTransforms.h"
#include "planning/PlannedPath.h"

namespace vintrel {

namespace {

// Upper bound of the crop-margin and pad dialogs.
constexpr int kMostCells = 100000;

// Finds the action's menu text and drops a trailing "..." so a caption reads without it; a text
// that is exactly "..." stays whole, and an action without an entry is captioned "Map".
std::string captionOf(EditorAction action) {
  for (const EditorActionInfo& info : editorActions())
    if (info.action == action) {
      std::string text = info.text;
      if (text.size() > 3 && text.ends_with("...")) text.resize(text.size() - 3);
      return text;
    }
  return "Map";
}

// The map in view becomes the new map (the old one kept in the history) and is shown whole.
void takeNewMap(AppState& state, GridMap&& replacement, bool sameWorld) {
  // Taken before replaceWhole, which puts the new map in place of *state.map, so the old frame
  // would be lost afterwards.
  const MapFrame before = state.map->frame();
  state.history.replaceWhole(*state.map, std::move(replacement), sameWorld);
  state.mapChanged = true;
  // Set again so the view reads the new map's extent.
  state.view.setMap(state.map.get());
  // Runs only once the new map is in place, so observers see the after frame on state.map.
  mapReplaced(state, MapReplacement{before, state.map->frame(), sameWorld});
  invalidateMapArea(state, true);
}

// The cells of the view's window that lie on the map: what Crop to View keeps.
bool cellsInView(const AppState& state, CellBox& box) {
  // A map with no extent has no cell to keep.
  const auto extent = extentBox(*state.map);
  if (!extent) return false;
  // The intersection of the map's extent and the view's bounds: extent west 0 and east 99 with a
  // view from west -20 to east 50 keeps columns 0 to 50.
  box = CellBox{std::max(extent->west, state.view.getBound(DIR_WEST)),
                std::min(extent->east, state.view.getBound(DIR_EAST)),
                std::max(extent->south, state.view.getBound(DIR_SOUTH)),
                std::min(extent->north, state.view.getBound(DIR_NORTH))};
  // Empty when the view lies wholly off the map.
  return box.west <= box.east && box.south <= box.north;
}

// Turns by the angle the user gives, shows the turned map and keeps it only when the user says so.
void turnByAngleWithPreview(AppState& state, const std::string& caption) {
  // Any answer other than 1 leaves the map as it is; the angle is kept in state.edit so the next
  // turn starts from it.
  if (runWholeNumberDialog(state, "TURN_ANGLE_BOX", 1052, 1, 359, state.edit.turnDegrees) != 1) return;
  GridMap turned(state.map->tileSize(), 1, state.map->defaultValue());
  std::string error;
  // The map in view is not touched if the turn fails.
  if (!turnByAngle(*state.map, state.edit.turnDegrees, TurnFrame::SameWorld, turned, error)) {
    message(state, "Cannot turn the map: " + error, caption);
    return;
  }
  // The preview: the turned map in place of the current one until the user answers.
  GridMap original = std::move(*state.map);
  *state.map = std::move(turned);
  // The pointer is unchanged but its contents are now the turned map, so the view must read them
  // again.
  state.view.setMap(state.map.get());
  invalidateMapArea(state, true);
  refreshStatus(state);  // the preview's zoom while the question waits
  const bool keep = askYesNo(state,
                             "Keep the map turned by " + std::to_string(state.edit.turnDegrees) +
                                 " degrees anticlockwise?",
                             caption);
  // The original goes back whatever the answer, because takeNewMap must find the old map in place
  // to record it in the history and read its frame.
  turned = std::move(*state.map);
  *state.map = std::move(original);
  if (keep) {
    // A turn keeps world positions, so overlays can follow it.
    takeNewMap(state, std::move(turned), true);
  } else {
    state.view.setMap(state.map.get());
    invalidateMapArea(state, true);
  }
  refreshStatus(state);
}

}  // namespace

// Relies on the enum order: every action declared between CropToKnownArea and FlipVertical counts
// as a reshape.
bool isReshapeAction(EditorAction action) {
  return action >= EditorAction::CropToKnownArea && action <= EditorAction::FlipVertical;
}

void reshapeMap(AppState& state, EditorAction action) {
  const std::string caption = captionOf(action);
  if (!state.mapLoaded || !state.map || state.map->isEmpty()) {
    message(state, "No Map Loaded. Load or create a map first.", caption);
    return;
  }
  // Masks span the map's extent, so they must be closed before the extent changes.
  if (masksOpen(state)) {
    message(state, kCloseMasksFirst, caption);
    return;
  }
  if (action == EditorAction::TurnByAngle) {
    turnByAngleWithPreview(state, caption);
    return;
  }
  GridMap out(state.map->tileSize(), 1, state.map->defaultValue());
  std::string error;
  bool ok = false;
  switch (action) {
    case EditorAction::CropToKnownArea: {
      if (runWholeNumberDialog(state, "CROP_MARGIN_BOX", 1050, 0, kMostCells, state.edit.cropMargin) != 1)
        return;
      // knownBox gives nothing when the map has no known cell.
      const auto box = knownBox(*state.map, state.edit.cropMargin);
      if (!box) {
        message(state, "The map holds no known cell to crop to.", caption);
        return;
      }
      ok = cropToBox(*state.map, *box, out, error);
      break;
    }
    case EditorAction::CropToView: {
      CellBox box;
      if (!cellsInView(state, box)) {
        message(state, "No cell of the map is in view.", caption);
        return;
      }
      ok = cropToBox(*state.map, box, out, error);
      break;
    }
    case EditorAction::PadMap: {
      if (runWholeNumberDialog(state, "PAD_CELLS_BOX", 1051, 0, kMostCells, state.edit.padCells) != 1)
        return;
      // The same number of unknown cells is added on all four sides.
      const int n = state.edit.padCells;
      ok = padMap(*state.map, n, n, n, n, out, error);
      break;
    }
    case EditorAction::TurnAnticlockwise:
    case EditorAction::TurnClockwise:
    case EditorAction::TurnHalf: {
      // Counted in anticlockwise quarters: a clockwise turn is three of them.
      const int quarters = action == EditorAction::TurnAnticlockwise ? 1
                           : action == EditorAction::TurnHalf        ? 2
                                                                     : 3;
      ok = turnQuarters(*state.map, quarters, TurnFrame::SameWorld, out, error);
      break;
    }
    case EditorAction::FlipHorizontal:
    case EditorAction::FlipVertical:
      ok = flipMap(*state.map,
                   action == EditorAction::FlipHorizontal ? FlipAxis::Horizontal : FlipAxis::Vertical,
                   out, error);
      break;
    // Any other action, TurnByAngle included, was handled above or needs no change.
    default:
      return;
  }
  // On failure the current map is untouched.
  if (!ok) {
    message(state, "Cannot change the map: " + error, caption);
    return;
  }
  // A flip mirrors the map in the world: what was placed on it loses its place.
  const bool flipped = action == EditorAction::FlipHorizontal || action == EditorAction::FlipVertical;
  takeNewMap(state, std::move(out), !flipped);
}

}  // namespace vintrel

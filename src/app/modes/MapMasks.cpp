/*
 * Keeps the keepout and speed masks that are painted over the current map. It picks the layer the
 * tools paint into, sends paint, undo and redo to that layer's grid and history, saves and loads
 * masks as ROS filter mask files, and tints the map picture with them. paintedMask is the hub:
 * while the map itself is painted, or the chosen layer has no grid, every call falls back to the
 * map and its history. A mask grid is made on the first choice of its layer and lives until
 * dropMasks.
 */
#include "app/modes/MapMasks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/DialogControl.h"
#include "app/Dialogs.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "app/modes/EditorCommands.h"
#include "app/modes/ModeMessages.h"
#include "grid/GridMap.h"
#include "grid/MapTransforms.h"

namespace vintrel {

namespace {

constexpr const char* kMaskCaption = "Mask";

// The Speed Filter dialog's controls.
constexpr int kSpeedPercent = 1060;
constexpr int kSpeedBase = 1061;
constexpr int kSpeedMultiplier = 1062;
constexpr int kZoneCodeField = 1063;

// Overlay colours and their weight over the map's grey (out of 256).
constexpr Colour kKeepoutColour{230, 0, 0};
constexpr Colour kSpeedColour{0, 110, 255};
constexpr int kKeepoutWeight = 140;

// The mask layer being painted, or null while the map itself is painted; callers still check its
// grid.
MaskLayer* paintedMask(AppState& state) {
  switch (state.masks.painting) {
    case PaintLayer::Keepout: return &state.masks.keepout;
    case PaintLayer::Speed: return &state.masks.speed;
    case PaintLayer::Map: break;
  }
  return nullptr;
}

const char* maskName(const MaskLayer& layer) {
  return layer.info.kind == MaskKind::Keepout ? "keepout mask" : "speed mask";
}

// pattern must take exactly one double; text longer than 63 characters is cut off.
std::string format(const char* pattern, double a) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a);
  return text;
}


// Asks how the speed mask's codes become limits: in percent of the robot's speed or in m/s,
// limit = base + multiplier * code.
class SpeedFilterHandler : public DialogHandler {
 public:
  explicit SpeedFilterHandler(const FilterInfo& info) : info_(info) {}

  // The numbers are shown with %.15g, so the value read back on OK matches the one shown.
  void onOpen(DialogControl& dialog) override {
    dialog.setChecked(kSpeedPercent, info_.percent);
    dialog.writeText(kSpeedBase, format("%.15g", info_.base));
    dialog.writeText(kSpeedMultiplier, format("%.15g", info_.multiplier));
  }

  // Id 2 cancels with -1 and id 1 accepts; any other id is ignored.
  void onCommand(DialogControl& dialog, int id) override {
    if (id == 2) {
      dialog.end(-1);
      return;
    }
    if (id != 1) return;
    const auto base = parseNumberEntry(dialog.readText(kSpeedBase));
    const auto multiplier = parseNumberEntry(dialog.readText(kSpeedMultiplier));
    if (!base || !multiplier || !std::isfinite(*base) || !std::isfinite(*multiplier)) {
      dialog.showMessage("The base and the multiplier must be finite numbers", "Speed Filter");
      return;
    }
    // info_ is written only after both numbers pass, so a rejected entry leaves the settings
    // passed in untouched and the dialog open.
    info_.percent = dialog.isChecked(kSpeedPercent);
    info_.base = *base;
    info_.multiplier = *multiplier;
    dialog.end(1);
  }

  const FilterInfo& info() const { return info_; }

 private:
  FilterInfo info_;
};

// A ROS map pair: a mask is written by the name of its .yaml.
FileDialogOptions maskFileSpec() {
  FileDialogOptions options;
  options.filters = {{"ROS Filter Masks", "*.yaml"}, {"All", "*.*"}};
  options.defaultExtension = "yaml";
  return options;
}

// Writes the mask with the map's frame as it is now, so that it lines up with the map saved
// beside it, and over the map's extent: a box drawn past the map's edge wrote cells beyond it,
// which are cut off (on a copy; the usual mask is written as it is).
bool writeMaskOfMap(const std::string& path, const GridMap& map, GridMap& mask, const FilterInfo& info,
                    std::string& error) {
  // An empty map fails here, before the mask is touched.
  const auto box = extentBox(map);
  if (!box) {
    error = "the map holds no cells";
    return false;
  }
  // This replaces the frame of the caller's mask grid itself, not just of the copy written.
  mask.setFrame(map.frame());
  const auto maskBox = extentBox(mask);
  // When the mask covers the same extent as the map it is written directly; otherwise a copy
  // cropped to the map's box is written.
  if (maskBox && maskBox->west == box->west && maskBox->east == box->east && maskBox->south == box->south &&
      maskBox->north == box->north)
    return writeFilterMask(path, mask, info, error);
  GridMap cut;
  return cropToBox(mask, *box, cut, error) && writeFilterMask(path, cut, info, error);
}

void blendRect(Canvas& canvas, const PaintItem& item, Colour colour, int weight) {
  // The item is clipped to the canvas, so an item wholly outside it paints nothing.
  const int left = std::max(item.left, 0), top = std::max(item.top, 0);
  const int right = std::min(item.right, canvas.width()), bottom = std::min(item.bottom, canvas.height());
  // Each channel is a weighted mean out of 256; for example, a grey of 100 under the keepout red
  // of 230 at weight 140 gives (100*116 + 230*140)/256 = 171.
  const auto mix = [weight](int under, int over) { return (under * (256 - weight) + over * weight) / 256; };
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Colour under = canvas.pixel(x, y);
      canvas.setPixel(x, y,
                      Colour{static_cast<uint8_t>(mix(under.red, colour.red)),
                             static_cast<uint8_t>(mix(under.green, colour.green)),
                             static_cast<uint8_t>(mix(under.blue, colour.blue))});
    }
}

void drawMask(const Viewport& view, GridMap& mask, MaskKind kind, Canvas& canvas, bool partial,
              const Rect& dirty) {
  // The mask has the map's extent: the same window walks its cells (or block means).
  Viewport maskView = view;
  maskView.showInWindow(&mask);
  if (partial)
    maskView.beginRegion(dirty.left, dirty.top, dirty.right, dirty.bottom);
  else
    maskView.beginAll();
  while (maskView.hasNext()) {
    const PaintItem item = maskView.nextItem();
    // For the speed mask the weight is 60 + (100 - code) * 150 / 100: code 100 gives 60, code 50
    // gives 135 and code 10 gives 195.
    const int code = maskCode(item.value);
    if (kind == MaskKind::Keepout) {
      // What a saved keepout mask makes a no-go cell.
      if (code >= 50) blendRect(canvas, item, kKeepoutColour, kKeepoutWeight);
    } else if (code > 0) {
      // A lower limit shows stronger: 100 % faint, 10 % nearly solid.
      blendRect(canvas, item, kSpeedColour, 60 + (100 - code) * 150 / 100);
    }
  }
}

}  // namespace

// Going back to the map needs no loaded map. A mask's grid is kept when its layer is left, so its
// strokes and history are there when it is chosen again.
void choosePaintLayer(AppState& state, PaintLayer layer) {
  if (layer == PaintLayer::Map) {
    state.masks.painting = PaintLayer::Map;
    refreshStatus(state);
    return;
  }
  if (!state.mapLoaded || !state.map) {
    message(state, "No Map Loaded!", "Error:");
    return;
  }
  MaskLayer& mask = layer == PaintLayer::Keepout ? state.masks.keepout : state.masks.speed;
  if (!mask.grid) {
    auto grid = std::make_unique<GridMap>();
    std::string error;
    // On failure nothing changes, and painting stays on the layer it was on.
    if (!makeMaskFor(*state.map, *grid, error)) {
      message(state, "Cannot open the " + std::string(maskName(mask)) + ": " + error, kMaskCaption);
      return;
    }
    mask.grid = std::move(grid);
    mask.history.clear();
    mask.changed = false;
  }
  state.masks.painting = layer;
  refreshStatus(state);
  invalidateMapArea(state, true);
}

// Falls back to the map when no mask grid is being painted, as paintHistory and notePainted do.
GridMap* paintTarget(AppState& state) {
  if (MaskLayer* mask = paintedMask(state); mask && mask->grid) return mask->grid.get();
  return state.map.get();
}

MapHistory& paintHistory(AppState& state) {
  if (MaskLayer* mask = paintedMask(state); mask && mask->grid) return mask->history;
  return state.history;
}

void notePainted(AppState& state) {
  if (MaskLayer* mask = paintedMask(state); mask && mask->grid)
    mask->changed = true;
  else
    state.mapChanged = true;
}

// A stroke counts as open while any of the three histories is recording.
bool strokeOpen(const AppState& state) {
  return state.history.recording() || state.masks.keepout.history.recording() ||
         state.masks.speed.history.recording();
}

// This returns true whenever a mask is painted, even with nothing to undo, so the caller does not
// undo the map instead. changed follows atSaved, so undoing back to the saved step clears it.
bool undoInMask(AppState& state) {
  MaskLayer* mask = paintedMask(state);
  if (!mask || !mask->grid) return false;
  if (mask->history.undo(*mask->grid)) {
    mask->changed = !mask->history.atSaved();
    invalidateMapArea(state, true);
  }
  return true;
}

bool redoInMask(AppState& state) {
  MaskLayer* mask = paintedMask(state);
  if (!mask || !mask->grid) return false;
  if (mask->history.redo(*mask->grid)) {
    mask->changed = !mask->history.atSaved();
    invalidateMapArea(state, true);
  }
  return true;
}

bool masksOpen(const AppState& state) { return state.masks.keepout.grid || state.masks.speed.grid; }

// A mask that is not open never counts as unsaved.
bool masksUnsaved(const AppState& state) {
  return (state.masks.keepout.grid && state.masks.keepout.changed) ||
         (state.masks.speed.grid && state.masks.speed.changed);
}

// This asks nothing; newMap and loadMap check masksUnsaved and ask before they call it.
void dropMasks(AppState& state) {
  for (MaskLayer* mask : {&state.masks.keepout, &state.masks.speed}) {
    mask->grid.reset();
    mask->history.clear();
    mask->changed = false;
  }
  state.masks.painting = PaintLayer::Map;
}

void closeMasks(AppState& state) {
  // With no mask open there is no question and no redraw.
  if (!masksOpen(state)) return;
  if (masksUnsaved(state) &&
      !askYesNo(state, "The masks hold changes that are not saved. Close them anyway?", "Close Masks"))
    return;
  dropMasks(state);
  refreshStatus(state);
  invalidateMapArea(state, true);
}

void chooseZoneCode(AppState& state) {
  if (!paintedMask(state) || !paintedMask(state)->grid) {
    message(state, "Choose Paint Keepout Mask or Paint Speed Mask first: the zone code is what the tools paint into a mask.",
            kMaskCaption);
    return;
  }
  // The current value, as a code, is the dialog's start, and the dialog keeps it between 0 and
  // 100.
  int code = maskCode(state.edit.valueToSet);
  if (runWholeNumberDialog(state, "ZONE_CODE_BOX", kZoneCodeField, 0, 100, code) != 1) return;
  state.edit.valueToSet = maskValue(code);
  // The button shows tenths as it always does ("0.3", "1.0"), other codes with two places.
  char caption[32];
  // For example, code 30 gives "Value To Set=0.3", 100 gives "1.0", 25 gives "0.25" and 7 gives
  // "0.07".
  if (code % 10 == 0)
    std::snprintf(caption, sizeof caption, "Value To Set=%d.%d", code / 100, code % 100 / 10);
  else
    std::snprintf(caption, sizeof caption, "Value To Set=0.%02d", code);
  // The caption is set only with a platform and when the button's index lies within the panel.
  if (state.platform && MAP_BUTTON_VALUE_TO_SET < static_cast<int>(state.mapPanel.size()))
    state.platform->setButtonCaption(state.mapPanel[MAP_BUTTON_VALUE_TO_SET], caption);
  refreshStatus(state);
}

void saveMask(AppState& state) {
  MaskLayer* mask = paintedMask(state);
  if (!mask || !mask->grid || !state.map) {
    message(state, "Choose Paint Keepout Mask or Paint Speed Mask first: Save Mask saves the mask being painted.",
            kMaskCaption);
    return;
  }
  // The speed dialog edits a copy; the mask's stored settings change only after the file is
  // written, so Cancel or a failed write leaves them as they were.
  FilterInfo info = mask->info;
  if (info.kind == MaskKind::Speed) {
    SpeedFilterHandler handler(info);
    if (!state.platform || state.platform->runDialog("SPEED_FILTER_BOX", handler) != 1) return;
    info = handler.info();
  }
  // The save dialog starts at the mask's last file.
  std::string name = mask->path;
  FileDialogOptions options = maskFileSpec();
  options.askBeforeOverwrite = true;
  if (!state.platform || !state.platform->saveFileDialog(options, name)) return;
  std::string error;
  if (!writeMaskOfMap(name, *state.map, *mask->grid, info, error)) {
    message(state, "Cannot save the " + std::string(maskName(*mask)) + ": " + error, kMaskCaption);
    return;
  }
  // The mask now matches its file: its history is marked at this step and it no longer counts as
  // changed.
  mask->info = info;
  mask->path = name;
  mask->history.markSaved();
  mask->changed = false;
}

void loadMask(AppState& state) {
  MaskLayer* mask = paintedMask(state);
  if (!mask || !mask->grid || !state.map) {
    message(state, "Choose Paint Keepout Mask or Paint Speed Mask first: Load Mask loads into the mask being painted.",
            kMaskCaption);
    return;
  }
  // The question is asked only when the mask holds unsaved changes.
  if (mask->changed &&
      !askYesNo(state, "The " + std::string(maskName(*mask)) + " holds changes that are not saved. Replace it?",
                kMaskCaption))
    return;
  std::string name = mask->path;
  FileDialogOptions options = maskFileSpec();
  options.mustExist = true;
  if (!state.platform || !state.platform->openFileDialog(options, name)) return;
  // The file is read into a fresh grid, so a failed read leaves the painted mask as it was.
  auto grid = std::make_unique<GridMap>();
  FilterInfo info = mask->info;
  std::string error;
  if (!readFilterMask(name, *state.map, info.kind, *grid, info, error)) {
    message(state, "Cannot load the " + std::string(maskName(*mask)) + ": " + error, kMaskCaption);
    return;
  }
  // The history is cleared because its steps belonged to the grid just replaced.
  mask->grid = std::move(grid);
  mask->history.clear();
  mask->info = info;
  mask->path = name;
  mask->changed = false;
  invalidateMapArea(state, true);
}

void drawMasks(AppState& state, Canvas& canvas, bool partial, const Rect& dirty) {
  // The keepout mask is blended first and the speed mask over it.
  for (MaskLayer* mask : {&state.masks.keepout, &state.masks.speed})
    if (mask->grid) drawMask(state.view, *mask->grid, mask->info.kind, canvas, partial, dirty);
}

// Empty while the map itself is painted.
std::string paintLayerText(const AppState& state) {
  switch (state.masks.painting) {
    case PaintLayer::Keepout: return "Painting the keepout mask";
    case PaintLayer::Speed: return "Painting the speed mask";
    case PaintLayer::Map: break;
  }
  return {};
}

}  // namespace vintrel

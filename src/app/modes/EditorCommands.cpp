/*
 * Carries out the editor's view and map commands: the status bar text for the pixel under the
 * pointer, panning by keys and by middle-button drags, the zoom steps, the Measure tool and the
 * Map Info dialog. A command that moves or zooms the view ends in repaintView, which repaints and
 * then rebuilds the status text so it reads the cell under the pointer after the change. Map Info
 * parses its entries through readMapInfoEntries into a copy of the frame, and only an accepted,
 * usable frame reaches the history as an undoable change, followed by frameChanged and a fresh
 * overlay score.
 */
#include "app/modes/EditorCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/DialogControl.h"
#include "app/MouseEvent.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "app/modes/AlignMode.h"
#include "app/modes/MapMasks.h"
#include "app/modes/ModeMessages.h"
#include "app/modes/MapReplaced.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/MapFrame.h"

namespace vintrel {

namespace {

// The zoom keys narrow the view down to this many cells across, no further.
constexpr int kZoomInSmallestSide = 5;
// The step that the zoom-in and zoom-out commands pass to the view.
constexpr double kZoomStepPercent = 10.0;

// The Map Info dialog's controls.
constexpr int kInfoSize = 1101;
constexpr int kInfoCellSize = 1102;
constexpr int kInfoOriginX = 1103;
constexpr int kInfoOriginY = 1104;
constexpr int kInfoYaw = 1105;
constexpr int kInfoFree = 1106;
constexpr int kInfoOccupied = 1107;
constexpr int kInfoMode = 1108;
constexpr int kInfoNegate = 1109;

// Formats one number with a printf pattern into a 64-character buffer; snprintf cuts off any
// longer output.
std::string format(const char* pattern, double a) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a);
  return text;
}

// The cell under a pixel of the picture (the first cell of its block when subsampled); none
// outside the picture or without a map.
std::optional<std::pair<int, int>> cellUnder(const AppState& state, int px, int py) {
  const Viewport& view = state.view;
  // A zero scale is treated like a missing map: there is no picture to read a cell from.
  if (!state.mapLoaded || !state.map || view.scale() == 0) return std::nullopt;
  if (px < 0 || py < 0 || px >= view.pictureWidth() || py >= view.pictureHeight()) return std::nullopt;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Of the block the pixel covers, only its first corner (x0, y0) is kept.
  if (!view.cellRangeAtPixel(px, py, x0, y0, x1, y1)) return std::nullopt;
  return std::make_pair(x0, y0);
}

std::string zoomText(const Viewport& view) {
  // A subsampled view reads as, say, "Zoom 1 px per 4 cells"; otherwise as "Zoom 3 px per cell".
  if (view.scale() == 0) return {};
  if (view.subsampled()) return "Zoom 1 px per " + std::to_string(view.cellsPerPixel()) + " cells";
  return "Zoom " + std::to_string(view.scale()) + " px per cell";
}

// A moved or zoomed view is painted again, and the cell under the pointer read again.
void repaintView(AppState& state) {
  invalidateMapArea(state, true);
  refreshStatus(state);
}


// Reads the Map Info dialog and ends it only on entries that make a frame.
class MapInfoHandler : public DialogHandler {
 public:
  // Holds a reference to the map, so the map must outlive the handler; frame_ starts as the map's
  // frame and is the copy the dialog edits.
  MapInfoHandler(const GridMap& map) : map_(map), frame_(map.frame()) {}

  void onOpen(DialogControl& dialog) override {
    dialog.writeText(kInfoSize, sizeText());
    dialog.writeText(kInfoCellSize, exactDecimal(frame_.resolution));
    // The origin shown is the .yaml's: the bottom-left corner of the map's bounds.
    double cornerX = 0.0;
    double cornerY = 0.0;
    // On an empty map west() and south() give 0, so cell (0, 0)'s corner is shown.
    cellCornerOf(frame_, west(), south(), cornerX, cornerY);
    dialog.writeText(kInfoOriginX, exactDecimal(cornerX));
    dialog.writeText(kInfoOriginY, exactDecimal(cornerY));
    dialog.writeText(kInfoYaw, exactDecimal(frame_.yaw));
    dialog.writeText(kInfoFree, exactDecimal(frame_.freeThresh));
    dialog.writeText(kInfoOccupied, exactDecimal(frame_.occupiedThresh));
    dialog.writeText(kInfoMode, rosModeName(frame_.mode));
    dialog.setChecked(kInfoNegate, frame_.negate);
  }

  void onCommand(DialogControl& dialog, int id) override {
    // Command 2 ends the dialog with -1, which mapInfo takes as no change; only command 1 reads
    // the entries, and any other command is ignored.
    if (id == 2) {
      dialog.end(-1);
      return;
    }
    if (id != 1) return;
    // The entries are read into a copy, so a rejected entry leaves frame_ untouched and the dialog
    // stays open.
    MapFrame frame = frame_;
    const std::string error = readMapInfoEntries(
        dialog.readText(kInfoCellSize), dialog.readText(kInfoOriginX), dialog.readText(kInfoOriginY),
        dialog.readText(kInfoYaw), dialog.readText(kInfoFree), dialog.readText(kInfoOccupied),
        dialog.readText(kInfoMode), frame);
    if (!error.empty()) {
      dialog.showMessage(error, "Map Info");
      return;
    }
    // The negate box is taken as checked, with no validation in readMapInfoEntries.
    frame.negate = dialog.isChecked(kInfoNegate);
    frame.yaw = normalisedYaw(frame.yaw);
    // The typed origin is the bottom-left corner's; cell (0, 0) moves with it.
    frame_ = withCornerAt(frame, west(), south(), frame.originX, frame.originY);
    const std::string unusable = checkFrame(frame_);
    // A frame that fails the check is dropped and frame_ goes back to the map's, so frame() never
    // returns it; the dialog stays open for another try.
    if (!unusable.empty()) {
      frame_ = map_.frame();
      dialog.showMessage("The frame is not usable: " + unusable, "Map Info");
      return;
    }
    // This is the only path that returns 1, the value mapInfo needs before it applies frame().
    dialog.end(1);
  }

  const MapFrame& frame() const { return frame_; }

 private:
  std::string sizeText() const {
    if (map_.isEmpty()) return "empty";
    // Width is east minus west plus one, taken in 64 bits so the difference cannot overflow int;
    // west -10 and east 89 give 100 cells, 5.000 m at a resolution of 0.05.
    const std::int64_t width = std::int64_t{map_.extent(DIR_EAST)} - map_.extent(DIR_WEST) + 1;
    const std::int64_t height = std::int64_t{map_.extent(DIR_NORTH)} - map_.extent(DIR_SOUTH) + 1;
    return std::to_string(width) + " x " + std::to_string(height) + " cells, " +
           format("%.3f", static_cast<double>(width) * frame_.resolution) + " x " +
           format("%.3f", static_cast<double>(height) * frame_.resolution) + " m";
  }

  // An empty map has no extents, so 0 is used in their place.
  int west() const { return map_.isEmpty() ? 0 : map_.extent(DIR_WEST); }
  int south() const { return map_.isEmpty() ? 0 : map_.extent(DIR_SOUTH); }

  const GridMap& map_;
  MapFrame frame_;
};

}  // namespace

// Trims spaces and tabs at both ends and skips one leading '+', which from_chars does not accept;
// the rest must be read completely. " +1.5 " gives 1.5, while "1.5m" or a blank entry gives none.
// from_chars also reads inf and nan, so callers check isfinite.
std::optional<double> parseNumberEntry(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  if (*begin == '+') ++begin;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string statusTextAt(const AppState& state, int px, int py) {
  std::string text;
  if (const auto cell = cellUnder(state, px, py)) {
    const auto [x, y] = *cell;
    const MapFrame& frame = state.map->frame();
    double wx = 0.0, wy = 0.0;
    // The cell's centre, x + 0.5, goes to unitsToWorld scaled by 100, and the world value that
    // comes back is shown divided by 1000 as metres.
    frame.unitsToWorld((x + 0.5) * 100.0, (y + 0.5) * 100.0, wx, wy);
    text = "Cell " + std::to_string(x) + ", " + std::to_string(y) + "   World " + format("%.3f", wx / 1000.0) +
           ", " + format("%.3f", wy / 1000.0) + " m   Value " + format("%.3g", state.map->get(x, y)) + "   ";
  }
  // The zoom part appears whether or not the pointer is over a cell.
  if (state.mapLoaded) text += zoomText(state.view);
  // While a mask is painted: which one, and the zone code of the cell under the pointer.
  if (const std::string layer = paintLayerText(state); !layer.empty()) {
    text += (text.empty() ? "" : "   ") + layer;
    // The keepout grid is read while the keepout layer is painted, the speed grid otherwise;
    // either may be null, and then no code is shown.
    const GridMap* mask = state.masks.painting == PaintLayer::Keepout ? state.masks.keepout.grid.get()
                                                                     : state.masks.speed.grid.get();
    if (const auto cell = cellUnder(state, px, py); cell && mask)
      text += ", code " + std::to_string(maskCode(mask->get(cell->first, cell->second)));
  }
  // Each part is joined with three spaces, but only when some text already comes before it.
  if (const std::string overlay = alignStatusText(state, px, py); !overlay.empty())
    text += (text.empty() ? "" : "   ") + overlay;
  if (!state.edit.replacedNote.empty()) text += (text.empty() ? "" : "   ") + state.edit.replacedNote;
  // Before a result exists, the Measure part prompts for whichever point comes next.
  if (state.tool == Tool::Measure) {
    const std::string measured = state.edit.measureResult.empty()
                                     ? (state.edit.measureFirstPicked ? "Measure: click the second point"
                                                                      : "Measure: click the first point")
                                     : state.edit.measureResult;
    text += (text.empty() ? "" : "   ") + measured;
  }
  return text;
}

void refreshStatus(AppState& state) {
  if (!state.platform) return;
  const Point p = state.edit.pointer;
  // With no known pointer, x is -1, cellUnder finds no cell, and only the parts that need no cell
  // are shown.
  state.platform->setStatusText(statusTextAt(state, state.edit.pointerKnown ? p.x : -1, p.y));
}

void pointerMoved(AppState& state, int px, int py) {
  state.edit.pointer = {px, py};
  state.edit.pointerKnown = true;
  refreshStatus(state);
}

// Moves by a tenth of the cells now in view, at least one: 250 cells across moves 25, 7 across
// moves 1. dx and dy give direction and count of steps.
void panByTenth(AppState& state, int dx, int dy) {
  if (!state.mapLoaded || state.view.scale() == 0) return;
  Viewport& view = state.view;
  const std::int64_t width = std::int64_t{view.getBound(DIR_EAST)} - view.getBound(DIR_WEST) + 1;
  const std::int64_t height = std::int64_t{view.getBound(DIR_NORTH)} - view.getBound(DIR_SOUTH) + 1;
  view.panBy(dx * std::max<std::int64_t>(1, width / 10), dy * std::max<std::int64_t>(1, height / 10));
  repaintView(state);
}

void zoomInAtCentre(AppState& state) {
  if (!state.mapLoaded) {
    message(state, "No Map Loaded!", "Error:");
    return;
  }
  // The view is repainted only when zoomIn reports a change, for example not once the smallest
  // side is reached.
  if (state.view.zoomIn(kZoomStepPercent, kZoomInSmallestSide)) repaintView(state);
}

void zoomStepAtCentre(AppState& state, bool magnify) {
  if (!state.mapLoaded) {
    // Only zooming in reports a missing map; zooming out with no map does nothing.
    if (magnify) message(state, "No Map Loaded!", "Error:");
    return;
  }
  if (state.view.zoomStep(magnify, kZoomInSmallestSide)) repaintView(state);
}

void fitWindowToMap(AppState& state) {
  if (state.mapLoaded && state.view.fitWholeMap()) repaintView(state);
}

void zoomOutAtCentre(AppState& state) {
  if (!state.mapLoaded) return;
  // Unlike zooming in, zooming out always repaints.
  state.view.zoomOut(kZoomStepPercent);
  repaintView(state);
}

void fitViewToMap(AppState& state) {
  if (!state.mapLoaded) return;
  state.view.fitToMap();
  repaintView(state);
}

// Returns true when the event is consumed. A middle press stores the press point and the window's
// west and north bounds; every move works from that stored press, so rounding does not build up
// over a long drag. Other events are consumed while a pan is under way.
bool panMouse(AppState& state, const MouseEvent& event) {
  Viewport& view = state.view;
  switch (event.kind) {
    case MouseEvent::Kind::MiddleDown:
      // With no map or no scale, the press is consumed but no pan starts.
      if (!state.mapLoaded || view.scale() == 0) return true;
      state.edit.panning = true;
      state.edit.panPress = {event.x, event.y};
      state.edit.panWest = view.getBound(DIR_WEST);
      state.edit.panNorth = view.getBound(DIR_NORTH);
      return true;
    case MouseEvent::Kind::MiddleUp:
      state.edit.panning = false;
      return true;
    case MouseEvent::Kind::Move:
      break;
    default:
      return state.edit.panning;
  }
  if (!state.edit.panning) return false;
  // The pressed cell is (west + press / scale) cells in; it stays under the pointer when the
  // window starts that many cells before the pointer's offset. Blocks count k cells a pixel.
  const auto cellsIn = [&view](int pixels) -> std::int64_t {
    if (view.subsampled()) return std::int64_t{pixels} * view.cellsPerPixel();
    return std::int64_t{pixels} / view.scale();
  };
  const Point press = state.edit.panPress;
  // Each pixel offset is turned into cells separately, so the window follows the same cell grid.
  // At 4 px per cell, a press at x 40 and a pointer at 52 give 10 and 13 cells, moving west 3
  // cells so the map follows the pointer; screen rows count downward, hence the signs for north.
  const std::int64_t west = std::int64_t{state.edit.panWest} + cellsIn(press.x) - cellsIn(event.x);
  const std::int64_t north = std::int64_t{state.edit.panNorth} - cellsIn(press.y) + cellsIn(event.y);
  const std::int64_t dx = west - view.getBound(DIR_WEST);
  const std::int64_t dy = north - view.getBound(DIR_NORTH);
  // The pointer is recorded even when the view does not move, but the status is refreshed only on
  // a repaint.
  state.edit.pointer = {event.x, event.y};
  state.edit.pointerKnown = true;
  // Moves of less than a whole cell leave the view, and the painting, as they are.
  if (dx == 0 && dy == 0) return true;
  view.panBy(dx, dy);
  repaintView(state);
  return true;
}

void toggleMeasure(AppState& state) {
  if (!state.mapLoaded) {
    message(state, "No Map Loaded!", "Error:");
    return;
  }
  // Marks and clicks are cleared before the tool flips, so switching Measure on or off always
  // starts without marks.
  resetToolButtons(state);
  state.clickCount = 0;
  state.edit.measureFirstPicked = false;
  state.edit.measureResult.clear();
  state.tool = state.tool == Tool::Measure ? Tool::None : Tool::Measure;
  refreshStatus(state);
  invalidateMapArea(state, false);
}

void drawMeasure(const AppState& state, Canvas& canvas) {
  if (state.tool != Tool::Measure || !state.edit.measureFirstPicked || !state.mapLoaded) return;
  const Viewport& view = state.view;
  const auto centre = [&view](int x, int y, Point& p) {
    Rect r;
    // cellRect fails for a cell out of view, and then that mark is not drawn.
    if (!view.cellRect(x, y, r.left, r.top, r.right, r.bottom)) return false;
    p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return true;
  };
  const Colour colour = state.colours.greenPen;
  canvas.selectPen(colour);
  canvas.selectBrush(colour);
  Point from, to;
  const bool first = centre(state.edit.measureX, state.edit.measureY, from);
  if (first) canvas.rectangle(from.x - 2, from.y - 2, from.x + 3, from.y + 3);
  // The second mark appears only once a result exists; the line also needs the first mark in view.
  if (state.edit.measureResult.empty() || !centre(state.edit.measureEndX, state.edit.measureEndY, to)) return;
  canvas.rectangle(to.x - 2, to.y - 2, to.x + 3, to.y + 3);
  if (!first) return;
  canvas.moveTo(from.x, from.y);
  canvas.lineTo(to.x, to.y);
  canvas.setPixel(to.x, to.y, colour);
}

std::string measureText(const MapFrame& frame, int x0, int y0, int x1, int y1) {
  // Euclidean distance between cell indices, times the cell size: (0, 0) to (3, 4) is 5 cells,
  // "Distance 0.250 m (5.00 cells)" at 0.05 m a cell.
  const double cells = std::hypot(static_cast<double>(x1) - x0, static_cast<double>(y1) - y0);
  return "Distance " + format("%.3f", cells * frame.resolution) + " m (" + format("%.2f", cells) + " cells)";
}

void measureMouse(AppState& state, const MouseEvent& event) {
  if (event.kind != MouseEvent::Kind::LeftDown) return;
  const auto cell = cellUnder(state, event.x, event.y);
  if (!cell) return;
  // The first click, or a click after a finished measurement, starts a new one at this cell;
  // otherwise the click ends it and sets the result.
  if (!state.edit.measureFirstPicked || !state.edit.measureResult.empty()) {
    state.edit.measureFirstPicked = true;
    state.edit.measureResult.clear();
    state.edit.measureX = cell->first;
    state.edit.measureY = cell->second;
  } else {
    state.edit.measureEndX = cell->first;
    state.edit.measureEndY = cell->second;
    state.edit.measureResult =
        measureText(state.map->frame(), state.edit.measureX, state.edit.measureY, cell->first, cell->second);
  }
  pointerMoved(state, event.x, event.y);
  // The map under the old marks is painted again, then the new marks over it.
  invalidateMapArea(state, false);
}

// Checks the entries in order and returns the first failure's message; frame is written only once
// every entry passes, so a failure leaves it as it was.
std::string readMapInfoEntries(const std::string& cellSize, const std::string& originX, const std::string& originY,
                               const std::string& yaw, const std::string& freeThresh,
                               const std::string& occupiedThresh, const std::string& mode, MapFrame& frame) {
  const auto resolution = parseNumberEntry(cellSize);
  if (!resolution || !std::isfinite(*resolution) || *resolution < kSmallestResolution ||
      *resolution > kLargestResolution)
    return "The cell size must be a number of metres from " + format("%g", kSmallestResolution) + " to " +
           format("%g", kLargestResolution);
  const auto x = parseNumberEntry(originX);
  if (!x || !std::isfinite(*x)) return "The origin x must be a finite number of metres";
  const auto y = parseNumberEntry(originY);
  if (!y || !std::isfinite(*y)) return "The origin y must be a finite number of metres";
  const auto turn = parseNumberEntry(yaw);
  if (!turn || !std::isfinite(*turn)) return "The yaw must be a finite number of radians";
  const auto free = parseNumberEntry(freeThresh);
  const auto occupied = parseNumberEntry(occupiedThresh);
  // Written as negated comparisons, so a nan also fails; free 0.25 with occupied 0.65 passes, free
  // 0.7 with occupied 0.65 does not.
  if (!free || !occupied || !(*free >= 0.0) || !(*free < *occupied) || !(*occupied <= 1.0))
    return "The thresholds must be numbers with 0 <= free < occupied <= 1";
  std::optional<RosReadMode> readMode;
  // The mode must equal one of the names rosModeName gives, exactly.
  for (RosReadMode m : {RosReadMode::Trinary, RosReadMode::Scale, RosReadMode::Raw})
    if (mode == rosModeName(m)) readMode = m;
  if (!readMode) return "The mode must be trinary, scale or raw";
  frame.resolution = *resolution;
  frame.originX = *x;
  frame.originY = *y;
  frame.yaw = *turn;
  frame.freeThresh = *free;
  frame.occupiedThresh = *occupied;
  frame.mode = *readMode;
  return {};
}

void mapInfo(AppState& state) {
  if (!state.mapLoaded || !state.map || !state.platform) {
    message(state, "No Map Loaded!", "Error:");
    return;
  }
  MapInfoHandler handler(*state.map);
  if (state.platform->runDialog("MAP_INFO_BOX", handler) != 1) return;
  const MapFrame before = state.map->frame();
  // changeFrame records the new frame as an undo step; when it returns false, nothing more is
  // done.
  if (!state.history.changeFrame(*state.map, handler.frame())) return;
  // Read from the history, so an undo back to the saved state clears the changed flag.
  state.mapChanged = !state.history.atSaved();
  state.path.plannerMapReady = false;
  // frameChanged gets the old frame; then the overlay's score is taken against the map in its new
  // frame, and the status is rebuilt last.
  frameChanged(state, before);
  mapEditedUnderOverlay(state);
  refreshStatus(state);
}

}  // namespace vintrel

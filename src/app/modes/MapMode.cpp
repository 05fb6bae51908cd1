#include "app/modes/MapMode.h"

#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "app/modes/ModeMessages.h"
#include "app/Canvas.h"
#include "app/MouseEvent.h"
#include "app/OutsidePaint.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "app/modes/AlignMode.h"
#include "app/modes/EditorCommands.h"
#include "app/modes/MapCommands.h"
#include "app/modes/MapMasks.h"
#include "app/modes/MapReplaced.h"
#include "app/modes/RouteMode.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/MapEditing.h"
#include "app/modes/PathMode.h"
#include "app/modes/RunMode.h"
#include "app/modes/VoronoiMode.h"

namespace vintrel {

namespace {

// Tool numbers of `tool` that this file drives.

// Map-mode button ids handled here.

// The wheel zooms in only while the larger side of the window exceeds this many cells.
constexpr int kWheelMinimumSide = 25;
constexpr int kWheelStep = 20;
// The line tool works in hundredths of a cell; larger cell indexes would overflow.
constexpr int kLargestLineCell = 20'000'000;

void setMapButtonCaption(AppState& state, int position, const char* caption) {
  if (state.platform && position < static_cast<int>(state.mapPanel.size()))
    state.platform->setButtonCaption(state.mapPanel[static_cast<size_t>(position)], caption);
}

void showMapButton(AppState& state, int position) {
  if (state.platform && position < static_cast<int>(state.mapPanel.size()))
    state.platform->showButton(state.mapPanel[static_cast<size_t>(position)], true);
}

// The cell a tool takes under a pixel: the cell itself, or the first corner of the block when
// the view is subsampled. False when the scale is 0.
bool toolCellAtPixel(const Viewport& view, int px, int py, int& x, int& y) {
  if (view.scale() == 0) return false;
  if (!view.subsampled()) {
    view.cellAtPixel(px, py, x, y);
    return true;
  }
  int x1 = 0, y1 = 0;
  view.cellRangeAtPixel(px, py, x, y, x1, y1);
  return true;
}

// Sets the rectangle the next paint redraws. Edits made before that paint keep theirs too: the
// paint covers the union, so no edited cell is left undrawn.
void markDirty(AppState& state, const Rect& rect) {
  std::lock_guard<std::mutex> lock(state.path.overlayMutex);
  state.path.dirtyRect = state.path.partialRepaint ? unite(state.path.dirtyRect, rect) : rect;
  state.path.partialRepaint = true;
}

// --- Tool buttons and stepping buttons ---

// Turns a tool on, or off when it is already on.
void toggleTool(AppState& state, Tool tool, int buttonPosition, const char* offCaption,
                bool resetsClicks, bool showsTolerance) {
  if (state.tool == tool) {
    state.tool = Tool::None;
    if (resetsClicks) state.clickCount = 0;
    resetToolButtons(state);
    return;
  }
  state.tool = tool;
  if (resetsClicks || tool == Tool::Fill) state.clickCount = 0;
  resetToolButtons(state);
  setMapButtonCaption(state, buttonPosition, offCaption);
  if (showsTolerance) showMapButton(state, MAP_BUTTON_TOLERANCE);
  showMapButton(state, MAP_BUTTON_VALUE_TO_SET);
}

void toolButton(AppState& state, MapButton id) {
  if (!state.mapLoaded) {
    message(state, id == MapButton::SetFill ? "No Map to Fill!" : "No Map Loaded!", "Error:");
    return;
  }
  switch (id) {
    case MapButton::SetPoint:
      toggleTool(state, Tool::Point, MAP_BUTTON_SET_POINT, "Set Point Off", false, false);
      break;
    case MapButton::SetLine:
      toggleTool(state, Tool::Line, MAP_BUTTON_SET_LINE, "Set Line Off", true, false);
      break;
    case MapButton::SetBox:
      toggleTool(state, Tool::Box, MAP_BUTTON_SET_BOX, "Set Box Off", true, false);
      break;
    default:
      toggleTool(state, Tool::Fill, MAP_BUTTON_SET_FILL, "Set Fill Off", false, true);
      break;
  }
}

// Steps the value by one tenth and shows it as "<prefix>0.D", "<prefix>1.0", or wraps to 0.0.
// The value is counted in whole tenths and set to tenths / 10, so that it is exactly the number
// its caption shows (adding 0.1 ten times gives 0.9999999999999999, not 1.0).
void stepValue(AppState& state, double& value, int buttonPosition, const std::string& prefix) {
  // The tenths the value stands for now; the small margin keeps n / 10 * 10 on n.
  const int tenths = static_cast<int>(std::floor(std::clamp(value, 0.0, 1.0) * 10.0 + 1e-6)) + 1;
  std::string caption;
  if (tenths > 10) {
    value = 0.0;
    caption = prefix + "0.0";
  } else if (tenths == 10) {
    value = 1.0;
    caption = prefix + "1.0";
  } else {
    value = tenths / 10.0;
    caption = prefix + "0." + std::to_string(tenths);
  }
  setMapButtonCaption(state, buttonPosition, caption.c_str());
}

// --- Zoom commands ---

void zoomBox(AppState& state) {
  if (!state.mapLoaded) {
    message(state, "No Map Loaded!", "Error:");
    return;
  }
  if (state.tool == Tool::ZoomBox) return;
  state.tool = Tool::ZoomBox;
  state.clickCount = 0;
  resetToolButtons(state);
}

void resetZoom(AppState& state) {
  if (!state.mapLoaded) return;
  state.tool = Tool::None;
  resetToolButtons(state);
  state.view.fitToMap();
  state.clickCount = 0;
  invalidateMapArea(state, true);
}

void zoomOutCommand(AppState& state) {
  if (!state.mapLoaded) {
    message(state, "No Map Loaded!", "Error:");
    return;
  }
  state.view.zoomOut(10.0);
  invalidateMapArea(state, true);
}

// --- Rubber bands, drawn in not-xor mode so that a second drawing removes them ---

void drawRubberRect(AppState& state, const Rect& rect) {
  if (!state.platform || rect.isEmpty()) return;
  OutsidePaint paint(*state.platform);
  Canvas& canvas = paint.canvas();
  canvas.setRasterMode(Canvas::RasterMode::NotXorPen);
  canvas.rectangle(rect.left, rect.top, rect.right, rect.bottom);
}

void drawRubberLine(AppState& state, Point from, Point to) {
  if (!state.platform) return;
  OutsidePaint paint(*state.platform);
  Canvas& canvas = paint.canvas();
  canvas.setRasterMode(Canvas::RasterMode::NotXorPen);
  canvas.moveTo(from.x, from.y);
  canvas.lineTo(to.x, to.y);
}

Rect rectBetween(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void confine(AppState& state) {
  if (state.platform) state.platform->confineCursor(state.clipRect);
}

// --- Zoom box and box ---

void boxMouse(AppState& state, const MouseEvent& event) {
  const Point point{event.x, event.y};
  switch (event.kind) {
    case MouseEvent::Kind::LeftDown:
      state.edit.anchorPoint = point;
      state.edit.rubberRect = Rect{point.x, point.y, point.x, point.y};
      confine(state);
      return;
    case MouseEvent::Kind::Move:
      drawRubberRect(state, state.edit.rubberRect);
      state.edit.rubberRect = rectBetween(state.edit.anchorPoint, point);
      drawRubberRect(state, state.edit.rubberRect);
      return;
    case MouseEvent::Kind::LeftUp: break;
    case MouseEvent::Kind::MiddleDown:
    case MouseEvent::Kind::MiddleUp: return;
  }
  const bool box = state.tool == Tool::Box;
  if (box) resetToolButtons(state);
  drawRubberRect(state, state.edit.rubberRect);
  const Rect r = state.edit.rubberRect;
  Viewport& view = state.view;
  if (!view.insidePicture(r.left, r.bottom) || !view.insidePicture(r.right, r.top)) {
    message(state, "Invalid Selection", "Error");
    state.tool = Tool::None;
    return;
  }
  state.tool = Tool::None;
  if (!box) {
    view.zoomToPixels(r.left, r.bottom, r.right, r.top);
    invalidateMapArea(state, true);
    return;
  }
  GridMap* target = paintTarget(state);
  MapHistory& history = paintHistory(state);
  if (target) {
    history.begin(*target);
    view.setBoxAtPixelsIn(*target, r.left, r.bottom, r.right, r.top, state.edit.valueToSet);
  }
  if (history.commit() && target == state.map.get()) mapEditedUnderOverlay(state);
  const int s = view.scale();
  const Rect dirty{r.left - s, r.top - s, r.right + s, r.bottom + s};
  markDirty(state, dirty);
  notePainted(state);
  setMapButtonCaption(state, MAP_BUTTON_SET_BOX, "Set Box On");
  if (state.platform) state.platform->invalidate(dirty, false);
}

// --- Point ---

void pointMouse(AppState& state, const MouseEvent& event) {
  if (event.kind == MouseEvent::Kind::LeftUp) return;
  Viewport& view = state.view;
  GridMap* target = paintTarget(state);
  if (!target || !view.insidePicture(event.x, event.y)) return;
  int x = 0, y = 0;
  if (!toolCellAtPixel(view, event.x, event.y, x, y)) return;
  Rect cell;
  // On the picture's far edge the cell lies outside the window: nothing would change there.
  if (!view.cellRect(x, y, cell.left, cell.top, cell.right, cell.bottom)) return;
  if (event.kind == MouseEvent::Kind::Move && target->get(x, y) == state.edit.valueToSet) return;
  // A stroke from press to release is one step of the undo history.
  MapHistory& history = paintHistory(state);
  if (!history.recording()) history.begin(*target);
  view.setAtPixelIn(*target, event.x, event.y, state.edit.valueToSet);
  notePainted(state);
  markDirty(state, cell);
  if (state.platform) state.platform->invalidate(cell, false);
}

// --- Line ---

void lineRelease(AppState& state) {
  drawRubberLine(state, state.edit.lineEndPoint, state.edit.anchorPoint);
  resetToolButtons(state);
  Viewport& view = state.view;
  const Point a = state.edit.lineEndPoint;
  const Point b = state.edit.anchorPoint;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  const bool inside = view.insidePicture(a.x, a.y) && view.insidePicture(b.x, b.y) &&
                      toolCellAtPixel(view, a.x, a.y, x1, y1) &&
                      toolCellAtPixel(view, b.x, b.y, x2, y2);
  const auto fits = [](int c) { return c >= -kLargestLineCell && c <= kLargestLineCell; };
  state.tool = Tool::None;
  if (!inside || !state.map || !fits(x1) || !fits(y1) || !fits(x2) || !fits(y2)) {
    message(state, "Invalid Selection", "Error");
    return;
  }
  GridMap& target = *paintTarget(state);
  MapHistory& history = paintHistory(state);
  history.begin(target);
  target.drawLine(x1 * 100, y1 * 100, x2 * 100, y2 * 100, state.edit.valueToSet, 100);
  if (history.commit() && &target == state.map.get()) mapEditedUnderOverlay(state);
  notePainted(state);
  const Rect span = rectBetween(a, b);
  markDirty(state, Rect{span.left - 2, span.top - 2, span.right + 2, span.bottom + 2});
  if (state.platform) state.platform->invalidateAll(false);
}

void lineMouse(AppState& state, const MouseEvent& event) {
  const Point point{event.x, event.y};
  switch (event.kind) {
    case MouseEvent::Kind::LeftDown:
      state.edit.anchorPoint = state.edit.lineEndPoint = point;
      state.edit.firstLineMove = true;
      confine(state);
      return;
    case MouseEvent::Kind::Move:
      if (state.edit.firstLineMove) {
        state.edit.firstLineMove = false;
      } else {
        drawRubberLine(state, state.edit.lineEndPoint, state.edit.anchorPoint);
      }
      state.edit.lineEndPoint = point;
      drawRubberLine(state, state.edit.lineEndPoint, state.edit.anchorPoint);
      return;
    case MouseEvent::Kind::LeftUp:
      lineRelease(state);
      return;
    case MouseEvent::Kind::MiddleDown:
    case MouseEvent::Kind::MiddleUp: return;
  }
}

// --- Fill ---

void fillPress(AppState& state, const MouseEvent& event) {
  Viewport& view = state.view;
  if (!view.insidePicture(event.x, event.y)) {
    message(state, "Invalid Selection", "Error");
    return;
  }
  int x = 0, y = 0;
  if (!state.map || !toolCellAtPixel(view, event.x, event.y, x, y)) return;
  GridMap& map = *state.map;
  // On a mask the zone covers the map's region around the click (the room), not the mask's.
  GridMap& target = *paintTarget(state);
  MapHistory& history = paintHistory(state);
  history.begin(target);
  FillRect r = floodFillOver(map, target, x, y, state.edit.valueToSet, state.edit.tolerance);
  if (history.commit() && &target == state.map.get()) mapEditedUnderOverlay(state);
  // One cell more on each side where the map goes on, so the neighbours' edges are redrawn.
  if (r.minX > map.extent(DIR_WEST)) --r.minX;
  if (r.maxX < map.extent(DIR_EAST)) ++r.maxX;
  if (r.maxY < map.extent(DIR_NORTH)) ++r.maxY;
  if (r.minY > map.extent(DIR_SOUTH)) --r.minY;
  // The part inside the window.
  const int west = std::max(r.minX, view.getBound(DIR_WEST));
  const int east = std::min(r.maxX, view.getBound(DIR_EAST));
  const int north = std::min(r.maxY, view.getBound(DIR_NORTH));
  const int south = std::max(r.minY, view.getBound(DIR_SOUTH));
  Rect dirty;
  Rect corner;
  if (west <= east && south <= north &&
      view.cellRect(west, north, dirty.left, dirty.top, corner.right, corner.bottom) &&
      view.cellRect(east, south, corner.left, corner.top, dirty.right, dirty.bottom)) {
    // dirty now spans the top-left corner of the first cell to the bottom-right of the last
  } else {
    dirty = Rect{};
  }
  markDirty(state, dirty);
  notePainted(state);
  state.tool = Tool::None;
  resetToolButtons(state);
  if (state.platform) state.platform->invalidate(dirty, true);
}

// --- Paint ---

// Whether the paint erased part of the map area outside the dirty rectangle: a whole repaint was
// asked for (a zoom, a pan) and an edit marked its few cells before that paint came.
bool erasedBeyond(const Canvas& canvas, const Rect& dirty, const Rect& mapArea) {
  if (!canvas.erased()) return false;
  for (const Rect& r : canvas.clipRegion()) {
    const Rect part = intersect(r, mapArea);
    if (!part.isEmpty() && intersect(part, dirty) != part) return true;
  }
  return false;
}

// Paints the map's cells of the region the next paint redraws, then the open masks over them.
// Only the dirty rectangle is redrawn after an edit, unless the paint erased more of the map
// area than that: then all of it, or the rest would stay blank.
void paintMapLayer(AppState& state, Canvas& canvas) {
  Viewport& view = state.view;
  Rect dirty;
  bool partial = false;
  {
    std::lock_guard<std::mutex> lock(state.path.overlayMutex);
    partial = state.path.partialRepaint;
    dirty = state.path.dirtyRect;
  }
  if (partial && erasedBeyond(canvas, dirty, state.mapRect)) partial = false;
  if (partial)
    view.beginRegion(dirty.left, dirty.top, dirty.right, dirty.bottom);
  else
    view.beginAll();
  // Cells of one pixel are written straight; the first of them ends the rectangles.
  bool single = false;
  const bool large = view.scale() > 1;
  while (view.hasNext()) {
    const PaintItem item = view.nextItem();
    const int index = Viewport::colourIndex(item.value);
    if (!large && !single && item.right - item.left <= 1 && item.bottom - item.top <= 1)
      single = true;
    if (single) {
      canvas.setPixel(item.left, item.top,
                      index < 0 ? state.colours.colourRed : state.colours.greyColours[static_cast<size_t>(index)]);
      continue;
    }
    canvas.selectBrush(index < 0 ? state.colours.redBrush : state.colours.greyBrushes[static_cast<size_t>(index)]);
    canvas.selectPen(index < 0 ? state.colours.redPen : state.colours.greyPens[static_cast<size_t>(index)]);
    canvas.rectangle(item.left, item.top, item.right, item.bottom);
  }
  drawAlignOverlay(state, canvas, partial, dirty);
  if (state.mode == MODE_MAP) drawMasks(state, canvas, partial, dirty);
  if (state.mode == MODE_MAP) drawRouteGraph(state, canvas);
}

}  // namespace

void mapModeCommand(AppState& state, MapButton id) {
  switch (id) {
    case MapButton::ZoomBox: zoomBox(state); break;
    case MapButton::ResetZoom: resetZoom(state); break;
    case MapButton::ZoomOut: zoomOutCommand(state); break;
    case MapButton::SetPoint:
    case MapButton::SetLine:
    case MapButton::SetBox:
    case MapButton::SetFill: toolButton(state, id); break;
    case MapButton::ValueToSet:
      stepValue(state, state.edit.valueToSet, MAP_BUTTON_VALUE_TO_SET, "Value To Set=");
      break;
    case MapButton::Tolerance: stepValue(state, state.edit.tolerance, MAP_BUTTON_TOLERANCE, "Tolerance="); break;
    default: mapFileCommand(state, id); break;
  }
}

void mapToolMouse(AppState& state, const MouseEvent& event) {
  if (event.kind == MouseEvent::Kind::Move && !event.buttonOrKeyHeld) return;
  // Every release lets the cursor go, whatever the tool, and ends a point stroke's undo step.
  if (event.kind == MouseEvent::Kind::LeftUp) {
    if (state.platform) state.platform->freeCursor();
    if (paintHistory(state).commit() && paintTarget(state) == state.map.get()) mapEditedUnderOverlay(state);
  }
  switch (state.tool) {
    case Tool::ZoomBox:
    case Tool::Box: boxMouse(state, event); break;
    case Tool::Point: pointMouse(state, event); break;
    case Tool::Line: lineMouse(state, event); break;
    case Tool::Fill:
      if (event.kind == MouseEvent::Kind::LeftDown) fillPress(state, event);
      break;
    default: break;
  }
}

void mouseWheel(AppState& state, int delta, int px, int py) {
  if (!state.mapLoaded) return;
  Viewport& view = state.view;
  const int notches = delta / 120;
  if (notches <= 0) {
    view.zoomOut(10.0);
    invalidateMapArea(state, true);
    return;
  }
  int cx = 0, cy = 0;
  if (!toolCellAtPixel(view, px, py, cx, cy)) return;
  int w = view.getBound(DIR_EAST) - view.getBound(DIR_WEST);
  int h = view.getBound(DIR_NORTH) - view.getBound(DIR_SOUTH);
  if (std::max(w, h) <= kWheelMinimumSide) return;
  if (w < h) {
    h -= kWheelStep;
  } else if (w > h) {
    w -= kWheelStep;
  } else {
    w -= kWheelStep;
    h -= kWheelStep;
  }
  // Side by side; the window is whole again once all four are set.
  view.setBound(DIR_WEST, cx - w / 2);
  view.setBound(DIR_EAST, cx + w / 2);
  view.setBound(DIR_SOUTH, cy - h / 2);
  view.setBound(DIR_NORTH, cy + h / 2);
  invalidateMapArea(state, true);
}

void paintMapArea(AppState& state, Canvas& canvas) {
  const bool runPaused = state.runs.runAnimating && !state.runs.runFirstFrame;
  const bool plannerPartial = state.path.animating && state.path.partialRepaint;
  if (state.mapLoaded && !runPaused && !plannerPartial) {
    state.runs.runFirstFrame = false;
    paintMapLayer(state, canvas);
    if (state.mode == MODE_PATH) {
      drawVoronoi(state, canvas);
      drawPlannedPath(state, canvas);
    } else if (state.mode == MODE_RUN) {
      drawRuns(state, canvas);
    }
    drawMeasure(state, canvas);
  } else if (state.mode == MODE_RUN || state.runs.runAnimating) {
    drawRunsAnimated(state, canvas);
    canvas.selectPen(state.colours.whitePen);
    canvas.selectBrush(state.colours.whiteBrush);
  }
  if (state.tool == Tool::AnimPath || state.path.animating) drawPlannerAnimation(state, canvas);
  state.path.partialRepaint = false;
}

// Undo and redo write the history's cells back; the map counts as unchanged exactly when it is
// back at its last saved state, and the planner copies it afresh.
namespace {

void afterHistoryMove(AppState& state) {
  state.mapChanged = !state.history.atSaved();
  state.path.plannerMapReady = false;
  invalidateMapArea(state, true);
}

}  // namespace

// A whole-map step (a crop, a turn) changes the extent: the view then shows the map whole.
struct ExtentWatch {
  explicit ExtentWatch(const GridMap& map)
      : west(map.extent(DIR_WEST)), east(map.extent(DIR_EAST)), south(map.extent(DIR_SOUTH)),
        north(map.extent(DIR_NORTH)) {}
  bool changed(const GridMap& map) const {
    return west != map.extent(DIR_WEST) || east != map.extent(DIR_EAST) ||
           south != map.extent(DIR_SOUTH) || north != map.extent(DIR_NORTH);
  }
  int west, east, south, north;
};

void undoMapEdit(AppState& state) {
  if (undoInMask(state) || !state.map) return;
  if (masksOpen(state) && state.history.undoReplacesWhole()) {
    message(state, kCloseMasksFirst, "Undo");
    return;
  }
  const ExtentWatch extent(*state.map);
  const bool whole = state.history.undoReplacesWhole();
  const bool sameWorld = state.history.undoKeepsWorld();
  const MapFrame before = state.map->frame();
  if (!state.history.undo(*state.map)) return;
  if (extent.changed(*state.map)) state.view.setMap(state.map.get());
  if (whole) mapReplaced(state, MapReplacement{before, state.map->frame(), sameWorld});
  else {
    frameChanged(state, before);
    mapEditedUnderOverlay(state);
  }
  afterHistoryMove(state);
}

void redoMapEdit(AppState& state) {
  if (redoInMask(state) || !state.map) return;
  if (masksOpen(state) && state.history.redoReplacesWhole()) {
    message(state, kCloseMasksFirst, "Redo");
    return;
  }
  const ExtentWatch extent(*state.map);
  const bool whole = state.history.redoReplacesWhole();
  const bool sameWorld = state.history.redoKeepsWorld();
  const MapFrame before = state.map->frame();
  if (!state.history.redo(*state.map)) return;
  if (extent.changed(*state.map)) state.view.setMap(state.map.get());
  if (whole) mapReplaced(state, MapReplacement{before, state.map->frame(), sameWorld});
  else {
    frameChanged(state, before);
    mapEditedUnderOverlay(state);
  }
  afterHistoryMove(state);
}

}  // namespace vintrel

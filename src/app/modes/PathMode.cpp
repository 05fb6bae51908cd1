/*
 * Runs the Path mode: it loads and saves paths and goal pairs, measures paths, plans a path
 * between two clicks, and animates a planner step by step. Shared state lives in app.path: the
 * segment and goal lists, the PlannedPath raster they are drawn into, and lazily made planners.
 * plannerMapReady records that the goal planner has been given the current map. Animation runs on
 * its own thread that steps the planner under overlayMutex and requests repaints, while
 * drawPlannerAnimation reads the planner under the same lock. joinAnimation ends that thread
 * through stopEvent and doneEvent before the planner is replaced or dropped.
 */
#include "app/modes/PathMode.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "app/AppState.h"
#include "app/modes/ModeMessages.h"
#include "app/Canvas.h"
#include "app/Dialogs.h"
#include "app/MouseEvent.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "grid/AtomicFile.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "planning/GoalPlanner.h"
#include "planning/PathEvaluation.h"
#include "planning/PathFiles.h"
#include "planning/PathPlanner.h"
#include "planning/PathStore.h"
#include "planning/PlannedPath.h"
#include "app/modes/VoronoiMode.h"

namespace vintrel {

namespace {

// Path units per cell: toPathUnits multiplies cell coordinates by this.
constexpr int PATH_SCALE = 100;

// Path and goal files hold millimetres of the current map's world (the plain frame without a map).
const MapFrame& fileFrame(const AppState& app) {
  // A default frame used when no map is loaded.
  static const MapFrame plain;
  return app.mapLoaded && app.map ? app.map->frame() : plain;
}

// The path raster is made on demand. It may hold twice as many cells as the map (at least 16M),
// so that a path file with far-off coordinates cannot make it take gigabytes.
PlannedPath& plannedPath(AppState& app) {
  if (!app.path.plannedPath) {
    app.path.plannedPath = std::make_unique<PlannedPath>();
    // The budget is the larger of 16 << 20 = 16,777,216 cells and twice the map's allocated cells:
    // a map of 10,000,000 cells gives 20,000,000.
    const std::int64_t mapCells = app.map ? app.map->allocatedCells() : 0;
    app.path.plannedPath->setCellBudget(std::max<std::int64_t>(std::int64_t{16} << 20, 2 * mapCells));
  }
  return *app.path.plannedPath;
}

GoalPlanner& goalPlanner(AppState& app) {
  if (!app.path.goalPlanner) {
    // The keep-off distance is copied in when the planner is made; setKeepOff copies later
    // changes.
    app.path.goalPlanner = std::make_unique<GoalPlanner>(200);
    app.path.goalPlanner->setKeepOff(app.path.keepOffDistance);
  }
  return *app.path.goalPlanner;
}

// A cell in path units, when that fits an int.
bool toPathUnits(const Point& cell, int& x, int& y) {
  // Multiplied in 64 bits so an overflow can be seen: cell x 30,000,000 gives 3,000,000,000, above
  // the int limit, and the cell is refused.
  constexpr std::int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  const std::int64_t px = std::int64_t{cell.x} * PATH_SCALE, py = std::int64_t{cell.y} * PATH_SCALE;
  if (px < lo || px > hi || py < lo || py > hi) return false;
  x = static_cast<int>(px);
  y = static_cast<int>(py);
  return true;
}

// The cell under a pixel of the picture.
bool pickedCell(AppState& app, const Point& pixel, Point& cell) {
  // Both the picture test and the view's pixel-to-cell mapping must succeed.
  return app.view.insidePicture(pixel.x, pixel.y) && app.view.cellAtPixel(pixel.x, pixel.y, cell.x, cell.y);
}

// --- Files ---

void loadPath(AppState& app) {
  resetToolButtons(app);
  // Loaded paths are added to nothing: after confirmation the raster, segments and goals are
  // dropped, even if the file dialog is then cancelled.
  if (!app.path.pathSegments.empty()) {
    if (!askYesNo(app, "Are you sure?", "Discard Current Paths?")) return;
    app.path.plannedPath.reset();
    app.path.pathSegments.clear();
    app.path.goalPairs.clear();
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Path Files", "*.pat"}, {"All", "*.*"}};
  dialogOptions.mustExist = true;
  if (!app.platform->openFileDialog(dialogOptions, app.fileName)) return;
  // Made before the file is read so its cell budget follows the current map.
  PlannedPath& grid = plannedPath(app);
  std::ifstream in(app.fileName, std::ios::binary);
  if (!in) {
    message(app, app.fileName, "Error - Unable to open file");
    return;
  }
  ReadStop stop;
  // Each segment read is both stored and drawn into the raster; reading stops early on bad input
  // and reports it through stop.
  for (const Segment& segment : readGroups(in, fileFrame(app), stop)) {
    app.path.pathSegments.insert(segment);
    grid.drawSegment(segment.x1, segment.y1, segment.x2, segment.y2);
  }
  invalidateMapArea(app, true);
  warnIfReadEarly(app, stop, app.fileName, "groups of four numbers");
}

void savePath(AppState& app) {
  // Both the segment list and the raster must exist.
  if (app.path.pathSegments.empty() || !app.path.plannedPath) {
    message(app, "No Path to Save", "Error");
    return;
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Path Files - *.pat", "*.pat"}, {"All", "*.*"}};
  dialogOptions.defaultExtension = "pat";
  dialogOptions.askBeforeOverwrite = true;
  if (!app.platform->saveFileDialog(dialogOptions, app.fileName)) return;
  // Coordinates are converted to millimetres of the current map's frame while writing.
  const bool saved = writeFileAtomically(
      app.fileName, [&app](std::ostream& out) { return writeGroups(out, app.path.pathSegments, fileFrame(app)); });
  if (!saved) message(app, app.fileName, "Error-Save Failed at Path:");
}

void loadGoals(AppState& app) {
  if (!app.mapLoaded) {
    message(app, "No Map Loaded!", "Error:");
    return;
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Path Goals File", "*.gol"}, {"All", "*.*"}};
  dialogOptions.defaultExtension = "pnt";
  dialogOptions.mustExist = true;
  if (!app.platform->openFileDialog(dialogOptions, app.fileName)) return;
  const std::string& name = app.fileName;
  // The extension test is case-sensitive: a name ending in ".GOL" is refused.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".gol") != 0) {
    message(app, "File must have extension .gol", "Error");
    return;
  }
  PlannedPath& grid = plannedPath(app);
  GoalPlanner& planner = goalPlanner(app);
  // With no paths yet, or a planner not given the current map, the planner is set up again and
  // everything old dropped; otherwise the planned goals add to the existing paths.
  if (app.path.pathSegments.empty() || !app.path.plannerMapReady) {
    planner.setMap(app.map.get(), PATH_SCALE);
    grid.clear();
    app.path.pathSegments.clear();
    app.path.goalPairs.clear();
    app.path.plannerMapReady = true;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    message(app, "Could not open file", "Error");
    return;
  }
  ReadStop stop;
  // All pairs are read first and any early stop reported before planning starts.
  const std::vector<Segment> pairs = readGroups(in, fileFrame(app), stop);
  warnIfReadEarly(app, stop, name, "groups of four numbers");
  // planGoalPairs is handed the goal list, segments and raster to update; goalRunText summarises
  // the run for the user.
  const GoalRun run = planGoalPairs(*app.map, planner, pairs, app.path.goalPairs, app.path.pathSegments, grid);
  message(app, goalRunText(run), "Result");
  invalidateMapArea(app, true);
}

void saveGoals(AppState& app) {
  if (app.path.goalPairs.empty()) {
    message(app, "No Points to Save", "Error:");
    return;
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Path Goals File - *.gol", "*.gol"}, {"All", "*.*"}};
  dialogOptions.defaultExtension = "gol";
  dialogOptions.askBeforeOverwrite = true;
  if (!app.platform->saveFileDialog(dialogOptions, app.fileName)) return;
  const bool saved = writeFileAtomically(
      app.fileName, [&app](std::ostream& out) { return writeGroups(out, app.path.goalPairs, fileFrame(app)); });
  if (!saved) message(app, "Unable to open file for saving", "Error:");
}

// --- Evaluation ---

bool somethingToMeasure(AppState& app) {
  if (!app.mapLoaded) {
    message(app, "No Map Loaded!", "Error:");
    return false;
  }
  if (app.path.pathSegments.empty() || !app.path.plannedPath) {
    message(app, "No Path to measure", "Error:");
    return false;
  }
  return true;
}

void pathLength(AppState& app) {
  if (!somethingToMeasure(app)) return;
  // Length is summed in path units and converted to millimetres through the map's frame.
  const double units = totalPathLength(app.path.pathSegments);
  message(app, formatPathLength(app.map->frame().unitsToMillimetres(units)), "Length of all paths (in mm)");
}

void pathValidity(AppState& app) {
  if (!somethingToMeasure(app)) return;
  const int invalid = countInvalidSegments(*app.map, app.path.pathSegments);
  message(app, validityText(app.path.pathSegments.getCount(), invalid), "Path Validity");
}

// --- Create Path ---

void createPathButton(AppState& app) {
  if (!app.mapLoaded) {
    message(app, "No Map Loaded!", "Error:");
    return;
  }
  // Toggles the tool; the click count restarts so the next click is a first click.
  app.tool = app.tool == Tool::Path ? Tool::None : Tool::Path;
  app.clickCount = 0;
}

void createPathClick(AppState& app, const Point& pixel) {
  // The first click is kept as a pixel and only mapped to a cell at the second click, under the
  // view as it is then.
  if (app.clickCount == 0) {
    app.path.firstClickPixel = pixel;
    app.clickCount = 1;
    return;
  }
  // The tool ends at the second click whether or not planning succeeds.
  app.clickCount = 0;
  app.tool = Tool::None;
  Point a, b;
  if (!pickedCell(app, pixel, b) || !pickedCell(app, app.path.firstClickPixel, a)) {
    message(app, "Invalid Selection", "Error");
    return;
  }
  PlannedPath& grid = plannedPath(app);
  GoalPlanner& planner = goalPlanner(app);
  // The map is given to the planner only once; resetPath, setKeepOff and a map replacement clear
  // the flag.
  if (!app.path.plannerMapReady) {
    planner.setKeepOff(app.path.keepOffDistance);
    planner.setMap(app.map.get(), PATH_SCALE);
    app.path.plannerMapReady = true;
  }
  // The path runs from the second click to the first.
  Segment pair;
  // Fails when either end does not fit in int path units or the planner finds no path.
  if (!toPathUnits(b, pair.x1, pair.y1) || !toPathUnits(a, pair.x2, pair.y2) ||
      !planner.plan(pair.x1, pair.y1, pair.x2, pair.y2)) {
    message(app, "Path Creation Failed", "Error");
    return;
  }
  addPlannedPath(pair, planner, app.path.goalPairs, app.path.pathSegments, grid);
  // Clears the overlay-only repaint request, since this repaint covers a new path.
  app.path.partialRepaint = false;
  invalidateMapArea(app, false);
}

// --- Create Anim Path ---

// The animation thread: one planner step at a time, each under the overlay lock, then a request
// for an overlay-only repaint; the steps keep the pace asked for (a wait that the stop event
// ends at once).
void animate(AnimThreadArgs args, AppState* app, Rect mapRect) {
  // Pacing counts from this start and the number of steps done, so waits do not drift.
  const auto started = std::chrono::steady_clock::now();
  long long stepsDone = 0;
  // Locked so drawPlannerAnimation never walks the planner in the middle of a step; the count is
  // raised before the step runs.
  const auto step = [&] {
    std::lock_guard<std::mutex> lock(app->path.overlayMutex);
    ++stepsDone;
    return args.planner->step();
  };
  // When the very first step fails the loop is skipped and the thread only signals it is done.
  if (step()) {
    while (true) {
      {
        // Written under the lock because the window's thread reads them when painting.
        std::lock_guard<std::mutex> lock(app->path.overlayMutex);
        app->path.dirtyRect = mapRect;
        app->path.partialRepaint = true;
      }
      args.window->invalidate(mapRect, false);
      // The stop event is checked after each repaint request, before waiting.
      if (args.stopEvent->isSet()) break;
      bool stopped = false;
      // The wait is recomputed after each timed wait, which lasts at most a second, until the step
      // is due or the stop event ends it.
      while (!stopped) {
        const int waitMs = animationWaitMs(stepsDone, args.stepsPerSecond,
                                           std::chrono::steady_clock::now() - started);
        if (waitMs == 0) break;
        stopped = args.stopEvent->waitFor(waitMs);
      }
      if (stopped) break;
      // A false step means the planner has finished.
      if (!step()) break;
    }
  }
  // Signalled before the last repaint request, so joinAnimation no longer needs to stop the
  // thread.
  args.doneEvent->set();
  args.window->invalidate(mapRect, false);
}

void joinAnimation(AppState& app) {
  if (!app.path.animThread.joinable()) return;
  // A thread still running is asked to stop and waited for; a finished one is only joined.
  if (app.path.doneEvent && !app.path.doneEvent->isSet()) {
    app.path.stopEvent->set();
    app.path.doneEvent->wait();
  }
  app.path.animThread.join();
}

void createAnimButton(AppState& app) {
  if (!app.mapLoaded) {
    message(app, "No Map Loaded!", "Error:");
    return;
  }
  const int button = app.pathPanel.at(std::size_t(PATH_BUTTON_CREATE_ANIM));
  // A planner left behind by a refused second click (or a thread that did not start) means the
  // panel is still hidden: the button then stops, as its caption says.
  if (app.tool != Tool::AnimPath && !app.path.animating && !app.path.animPlanner) {
    app.path.startMarked = app.path.goalMarked = false;
    app.tool = Tool::AnimPath;
    app.clickCount = 0;
    // Hides the panel's other buttons while animating.
    showPanelExcept(app, MODE_PATH, PATH_BUTTON_CREATE_ANIM, false);
    app.platform->setButtonCaption(button, "Stop Animating");
    return;
  }
  app.path.startMarked = app.path.goalMarked = false;
  app.tool = Tool::None;
  app.clickCount = 0;
  app.path.animating = false;
  app.platform->setButtonCaption(button, "Create Anim Path");
  showPanelExcept(app, MODE_PATH, PATH_BUTTON_CREATE_ANIM, true);
  // Joined before the planner is read or dropped, since the thread may still be stepping it.
  joinAnimation(app);
  if (app.path.animPlanner) {
    // The planner's result, when it has one, is drawn into the path raster.
    if (const PointList<CellPoint>* result = app.path.animPlanner->result()) drawPathOnly(*result, plannedPath(app));
    std::lock_guard<std::mutex> lock(app.path.overlayMutex);
    // Dropped under the lock so a paint cannot use it while it is destroyed.
    app.path.animPlanner.reset();
  }
  invalidateMapArea(app, false);
}

// The cell's rectangle widened by two pixels, for the end markers.
void invalidateMarker(AppState& app, const Point& cell) {
  int left, top, right, bottom;
  if (!app.view.cellRect(cell.x, cell.y, left, top, right, bottom)) return;
  // Only left and top are clamped at zero; right and bottom may pass the window's edge.
  left = left - 2 < 0 ? 0 : left - 2;
  top = top - 2 < 0 ? 0 : top - 2;
  app.platform->invalidate(Rect{left, top, right + 2, bottom + 2}, false);
}

void startAnimation(AppState& app) {
  // Fresh events each run; the thread gets raw pointers to events owned by app.path, so they must
  // outlive it.
  app.path.animThreadArgs = AnimThreadArgs{app.path.animPlanner.get(), app.platform,
                                          app.path.animStepsPerSecond, nullptr, nullptr};
  app.path.stopEvent = std::make_unique<ManualResetEvent>();
  app.path.doneEvent = std::make_unique<ManualResetEvent>();
  app.path.animThreadArgs.stopEvent = app.path.stopEvent.get();
  app.path.animThreadArgs.doneEvent = app.path.doneEvent.get();
  try {
    // The thread receives a copy of the arguments, a pointer to app and the map rectangle by
    // value.
    app.path.animThread = std::thread(animate, app.path.animThreadArgs, &app, app.mapRect);
    app.path.animating = true;
  } catch (const std::system_error&) {
    message(app, "Unable to Animate - Thread Failure", "Error");
    // The planner stays, so the button's next press acts as a stop and clears it.
    app.path.animating = false;
  }
}

void createAnimClick(AppState& app, const Point& pixel) {
  if (app.clickCount == 0) {
    app.path.firstClickPixel = pixel;
    app.clickCount = 1;
    Point cell;
    // The start marker is drawn at once, using only the view's mapping, without the picture test.
    if (app.view.cellAtPixel(pixel.x, pixel.y, cell.x, cell.y)) {
      app.path.animStartCell = cell;
      app.path.startMarked = true;
      invalidateMarker(app, cell);
    }
    app.path.goalMarked = false;
    return;
  }
  // A previous animation has ended (its thread was joined by Stop Animating).
  joinAnimation(app);
  {
    std::lock_guard<std::mutex> lock(app.path.overlayMutex);
    // Made before the clicks are checked: after a refused selection it stays, and the button then
    // stops instead of arming.
    app.path.animPlanner = std::make_unique<PathPlanner>();
  }
  app.clickCount = 0;
  app.tool = Tool::None;
  Point a, b;
  if (!pickedCell(app, app.path.firstClickPixel, a) || !pickedCell(app, pixel, b)) {
    message(app, "Invalid Selection", "Error");
    return;
  }
  app.path.animGoalCell = b;
  app.path.goalMarked = true;
  invalidateMarker(app, b);
  PathPlanner& planner = *app.path.animPlanner;
  planner.setKeepOff(app.path.keepOffDistance);
  planner.setRandomness(app.path.randomnessPercent, app.path.directedRandomnessPercent);
  planner.setWeights(app.path.weightDistanceFromGoal, app.path.weightOccupancy, app.path.weightDistanceTravelled);
  planner.setSmoothing(app.path.lineSmoothing);
  planner.setMap(app.map.get(), PATH_SCALE);
  // The path runs from the first click to the second; a failed begin fails the first step.
  int sx, sy, gx, gy;
  // Without begin the thread still starts, and its first step ends it.
  if (toPathUnits(a, sx, sy) && toPathUnits(b, gx, gy)) planner.begin(sx, sy, gx, gy);
  startAnimation(app);
}

// --- Reset and keep-off ---

void resetPath(AppState& app) {
  if (app.path.plannedPath) app.path.plannedPath->clear();
  app.path.goalPairs.clear();
  app.path.pathSegments.clear();
  // The next click must give the planner the map again.
  app.path.plannerMapReady = false;
  invalidateMapArea(app, false);
}

void setKeepOff(AppState& app) {
  const int before = app.path.keepOffDistance;
  // Nothing changes unless the dialog returns 1 with a new distance.
  if (runKeepOffDialog(app) != 1 || app.path.keepOffDistance == before) return;
  GoalPlanner& planner = goalPlanner(app);
  planner.setKeepOff(app.path.keepOffDistance);
  // Paths planned with the old distance are all dropped with the raster and goals.
  planner.setMap(app.map.get(), PATH_SCALE);
  if (app.path.plannedPath) app.path.plannedPath->clear();
  app.path.plannerMapReady = false;
  app.path.pathSegments.clear();
  app.path.goalPairs.clear();
  invalidateMapArea(app, false);
}

// Fills a cell's rectangle, or sets its top-left pixel when the cell is a single pixel.
void paintCell(Canvas& canvas, int left, int top, int right, int bottom, Colour pixel) {
  // A cell at least two pixels wide and tall is filled with the selected brush and pen; a cell one
  // pixel wide or tall is a single pixel in the given colour.
  if (right - left > 1 && bottom - top > 1) {
    canvas.rectangle(left, top, right, bottom);
  } else {
    canvas.setPixel(left, top, pixel);
  }
}

}  // namespace

int animationWaitMs(long long stepsDone, int stepsPerSecond, std::chrono::nanoseconds elapsed) {
  // A zero or negative rate means no waiting at all.
  if (stepsPerSecond <= 0) return 0;
  using std::chrono::nanoseconds;
  // The time the next step is due, counted from the start so that short waits do not add up.
  const long double dueNs = static_cast<long double>(stepsDone) * 1e9L / stepsPerSecond;
  const long double aheadNs = dueNs - static_cast<long double>(elapsed.count());
  // With 10 steps a second, 5 steps done and 300 ms elapsed, the next step is due at 500 ms, so
  // the wait is 200 ms.
  if (aheadNs < 1e6L) return 0;  // less than a millisecond ahead: step on
  // Capped at one second so the stop event is never waited on for long in one call.
  return static_cast<int>(std::min(aheadNs / 1e6L, 1000.0L));
}

void pathModeCommand(AppState& app, PathButton id) {
  switch (id) {
    case PathButton::LoadPath: loadPath(app); break;
    case PathButton::SavePath: savePath(app); break;
    case PathButton::CreatePath: createPathButton(app); break;
    case PathButton::CreateAnimPath: createAnimButton(app); break;
    case PathButton::PathOptions: runPathOptionsDialog(app); break;
    case PathButton::LoadGoals: loadGoals(app); break;
    case PathButton::SaveGoals: saveGoals(app); break;
    case PathButton::ResetPath: resetPath(app); break;
    case PathButton::PathLength: pathLength(app); break;
    case PathButton::PathValidity: pathValidity(app); break;
    case PathButton::SetKeepOff: setKeepOff(app); break;
    case PathButton::CalcVoronoi:
    case PathButton::LoadVoronoi:
    // The Voronoi buttons are passed to the Voronoi handler with the same id.
    case PathButton::SaveVoronoi: voronoiCommand(app, id); break;
    default: break;
  }
}

void pathToolMouse(AppState& app, const MouseEvent& event) {
  // Only left-button presses count; the active tool decides where they go.
  if (event.kind != MouseEvent::Kind::LeftDown) return;
  const Point pixel{event.x, event.y};
  if (app.tool == Tool::Path) {
    createPathClick(app, pixel);
  } else if (app.tool == Tool::AnimPath) {
    createAnimClick(app, pixel);
  }
}

void drawPlannedPath(AppState& app, Canvas& canvas) {
  if (!app.path.plannedPath || app.path.plannedPath->isEmpty()) return;
  const PlannedPath& grid = *app.path.plannedPath;
  const Viewport& view = app.view;
  // Only the overlap of the raster's extent and the view's bounds is scanned, each column from
  // north to south.
  const int west = std::max(grid.extent(DIR_WEST), view.getBound(DIR_WEST));
  const int east = std::min(grid.extent(DIR_EAST), view.getBound(DIR_EAST));
  const int north = std::min(grid.extent(DIR_NORTH), view.getBound(DIR_NORTH));
  const int south = std::max(grid.extent(DIR_SOUTH), view.getBound(DIR_SOUTH));
  // 64-bit counters so the loop cannot overflow when a bound is the int limit.
  for (std::int64_t x = west; x <= east; ++x) {
    for (std::int64_t y = north; y >= south; --y) {
      if (grid.get(int(x), int(y)) == 0) continue;
      canvas.selectBrush(app.colours.redBrush);
      canvas.selectPen(app.colours.redPen);
      int left, top, right, bottom;
      if (view.cellRect(int(x), int(y), left, top, right, bottom))
        paintCell(canvas, left, top, right, bottom, app.colours.colourRed);
    }
  }
}

void drawPlannerAnimation(AppState& app, Canvas& canvas) {
  app.path.partialRepaint = false;
  const Viewport& view = app.view;
  // Above a scale of one a cell covers several pixels and is drawn as a rectangle; otherwise as
  // one pixel.
  const bool large = view.scale() > 1;
  int left, top, right, bottom;
  {
    // Held for the whole walk so the thread cannot step the planner meanwhile.
    std::lock_guard<std::mutex> lock(app.path.overlayMutex);
    if (app.path.animPlanner) {
      PathPlanner& planner = *app.path.animPlanner;
      planner.resetIterator();
      int x, y;
      double v;
      while (planner.nextPoint(x, y, v)) {
        if (!view.cellRect(x, y, left, top, right, bottom)) continue;
        // A value from 0 to 1 picks a shade by index v * 100, so 0.375 gives 37 and the tables are
        // read at 0 to 100.
        const bool shade = v >= 0.0 && v <= 1.0;
        const std::size_t index = shade ? static_cast<std::size_t>(v * 100) : 0;
        if (large) {
          if (shade) {
            canvas.selectBrush(app.colours.blueBrushes[index]);
            canvas.selectPen(app.colours.bluePens[index]);
          } else if (v == PathPlanner::PATH_MARK) {
            canvas.selectBrush(app.colours.greenBrush);
            canvas.selectPen(app.colours.greenPen);
          } else if (v == PathPlanner::ANCHOR_MARK) {
            canvas.selectBrush(app.colours.redBrush);
            canvas.selectPen(app.colours.redPen);
          }
          canvas.rectangle(left, top, right, bottom);
        } else {
          const Colour colour = shade ? app.colours.greyColours[index]
                                : v == PathPlanner::PATH_MARK ? app.colours.colourGreen
                                                              : app.colours.colourRed;
          canvas.setPixel(left, top, colour);
        }
      }
    }
  }
  // The end markers are drawn red, outside the lock, over the planner's cells.
  if (!app.path.startMarked && !app.path.goalMarked) return;
  canvas.selectBrush(app.colours.redBrush);
  canvas.selectPen(app.colours.redPen);
  const auto marker = [&](const Point& cell) {
    if (!view.cellRect(cell.x, cell.y, left, top, right, bottom)) return;
    if (large) {
      canvas.rectangle(left, top, right, bottom);
    } else {
      canvas.setPixel(left, top, app.colours.colourRed);
    }
  };
  if (app.path.startMarked) marker(app.path.animStartCell);
  if (app.path.goalMarked) marker(app.path.animGoalCell);
}

// Stops the animation thread if it is still running and joins it.
void stopPathAnimation(AppState& app) { joinAnimation(app); }

}  // namespace vintrel

#include "app/MainWindow.h"

#include <memory>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/Dialogs.h"
#include "app/DroppedFilePlatform.h"
#include "app/MouseEvent.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "app/modes/MapCommands.h"
#include "app/modes/MapMode.h"
#include "grid/GridMap.h"
#include "interop/FrameFile.h"
#include "planning/GoalPlanner.h"
#include "app/modes/PathMode.h"
#include "planning/PathPlanner.h"
#include "planning/PlannedPath.h"
#include "runs/RobotRun.h"
#include "app/modes/RunMode.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel {

namespace {

// Button ids the window procedure handles itself, by panel.
constexpr int MAP_ID_HELP = 16;
constexpr int MAP_ID_MORE_HELP = 17;
constexpr int MAP_ID_TO_PATH = 50;
constexpr int MAP_ID_TO_RUN = 19;
constexpr int MAP_ID_LOAD_MAP = 1;
constexpr int PATH_ID_HELP = 14;
constexpr int PATH_ID_MORE_HELP = 15;
constexpr int PATH_ID_TO_MAP = 50;
constexpr int PATH_ID_TO_RUN = 17;
constexpr int RUN_ID_TO_MAP = 7;
constexpr int RUN_ID_TO_PATH = 8;
constexpr int RUN_ID_HELP = 9;

// The highest id of each panel's subsystem buttons (the others are mode, help and Exit).
constexpr int MAP_LAST_SUBSYSTEM_ID = 15;
constexpr int PATH_LAST_SUBSYSTEM_ID = 13;
constexpr int RUN_LAST_SUBSYSTEM_ID = 6;

constexpr int GOAL_PLANNER_LOOKAHEAD = 200;

// The cursor is kept inside the window's frame: 5 pixels in at the sides and bottom, below the caption.
constexpr int CLIP_SIDE = 5;
constexpr int CLIP_CAPTION = 23;

}  // namespace

std::string commandLinePathFrom(const std::string& commandLine) {
  std::string path = commandLine;
  if (!path.empty() && path.front() == '"') path.erase(0, 1);
  if (!path.empty() && path.back() == '"') path.pop_back();
  return path;
}

MainWindow::MainWindow(AppState& state) : state_(state) { state_.platform->setHandler(this); }

MainWindow::~MainWindow() {
  if (state_.platform) state_.platform->setHandler(nullptr);
}

void MainWindow::create() {
  Platform& platform = *state_.platform;
  const FontMetrics font = platform.fixedFontMetrics();
  state_.charHeight = font.height + font.externalLeading;
  state_.charWidth = font.averageCharWidth;

  createPanels(state_);

  state_.clientRect = platform.clientRect();
  state_.mapRect = state_.clientRect;
  state_.view.setSize(state_.mapRect.width(), state_.mapRect.height());
  state_.panelRect = {state_.clientRect.right - 17 * state_.charWidth - 4, 0, state_.clientRect.right,
                      state_.clientRect.bottom};

  createColourResources(state_);
  platform.invalidate(state_.panelRect, false);
  loadCommandLineMap();
}

// The file named on the command line is read as a compact map, whatever its extension, with the
// frame file beside it.
void MainWindow::loadCommandLineMap() {
  if (state_.commandLinePath.empty()) return;
  if (state_.view.map() == nullptr) {
    state_.map = std::make_unique<GridMap>(100, 1, 0.5);
    state_.view.setMap(state_.map.get());
  }
  std::string error;
  state_.mapLoaded = loadCompactMap(state_.commandLinePath, *state_.map, error);
  state_.view.setMap(state_.map.get());
  if (state_.mapLoaded) {
    state_.mapChanged = false;
  } else {
    state_.platform->messageBox(state_.commandLinePath, "Error - Invalid File", MessageButtons::Ok);
  }
  state_.platform->invalidate(state_.mapRect, false);
}

void MainWindow::updateClipRect() {
  const Rect frame = state_.platform->windowRect();
  state_.clipRect = {frame.left + CLIP_SIDE, frame.top + CLIP_CAPTION, frame.right - CLIP_SIDE, frame.bottom - CLIP_SIDE};
}

void MainWindow::onSize() {
  if (destroyed_) return;
  Platform& platform = *state_.platform;
  state_.clientRect = platform.clientRect();
  updateClipRect();
  // A client area without height (a minimised window) leaves the buttons and the map area alone.
  if (state_.clientRect.bottom > 0) {
    const int mapRight = layoutPanels(state_);
    state_.mapRect = {0, 0, mapRight, state_.clientRect.bottom};
    state_.view.setSize(state_.mapRect.width(), state_.mapRect.height());
  }
  state_.panelRect = {state_.clientRect.right - 17 * state_.charWidth - 4, 0, state_.clientRect.right,
                      state_.clientRect.bottom};
  platform.invalidateAll(true);
}

void MainWindow::onMove() {
  if (!destroyed_) updateClipRect();
}

void MainWindow::onPaint(Canvas& canvas) {
  if (!destroyed_) paintMapArea(state_, canvas);
}

void MainWindow::onCommand(int id) {
  if (destroyed_) return;
  id &= 0xffff;
  switch (state_.mode) {
    case MODE_MAP:
      mapPanelCommand(id);
      break;
    case MODE_PATH:
      pathPanelCommand(id);
      break;
    case MODE_RUN:
      runPanelCommand(id);
      break;
    default:
      break;
  }
  if (id == ID_EXIT) exitProgram();
}

void MainWindow::mapPanelCommand(int id) {
  switch (id) {
    case MAP_ID_HELP:
      runHelpBox(state_, "HELP_BOX");
      return;
    case MAP_ID_MORE_HELP:
      runHelpBox(state_, "USING_MAP_BOX");
      return;
    case MAP_ID_TO_PATH:
      enterPathMode(false);
      return;
    case MAP_ID_TO_RUN:
      showRunPanel(state_);
      state_.platform->invalidate(state_.mapRect, false);
      return;
    default:
      if (id >= 0 && id <= MAP_LAST_SUBSYSTEM_ID) mapModeCommand(state_, id);
  }
}

void MainWindow::pathPanelCommand(int id) {
  switch (id) {
    case PATH_ID_HELP:
      runHelpBox(state_, "PATH_HELP_BOX");
      return;
    case PATH_ID_MORE_HELP:
      runHelpBox(state_, "USING_MAP_BOX");
      return;
    case PATH_ID_TO_MAP:
      showMapPanel(state_);
      if (pathsOrGraphShown()) {
        state_.platform->invalidateAll(false);
      } else {
        state_.platform->invalidate(state_.panelRect, true);
      }
      return;
    case PATH_ID_TO_RUN:
      showRunPanel(state_);
      state_.platform->invalidate(state_.mapRect, false);
      return;
    default:
      if (id >= 0 && id <= PATH_LAST_SUBSYSTEM_ID) pathModeCommand(state_, id);
  }
}

void MainWindow::runPanelCommand(int id) {
  switch (id) {
    case RUN_ID_TO_MAP:
      showMapPanel(state_);
      state_.platform->invalidate(state_.mapRect, true);
      return;
    case RUN_ID_TO_PATH:
      enterPathMode(true);
      return;
    case RUN_ID_HELP:
      runHelpBox(state_, "ROBOTRUN_HELP_BOX");
      return;
    default:
      if (id >= 0 && id <= RUN_LAST_SUBSYSTEM_ID) runModeCommand(state_, id);
  }
}

// Entering Path mode ends any Map-mode tool and makes the goal planner on the first visit.
void MainWindow::enterPathMode(bool fromRunMode) {
  resetToolButtons(state_);
  state_.tool = 0;
  showPathPanel(state_);
  if (fromRunMode) {
    state_.platform->invalidate(state_.mapRect, true);
  } else if (pathsOrGraphShown()) {
    state_.platform->invalidate(state_.mapRect, false);
  } else {
    state_.platform->invalidate(state_.panelRect, true);
  }
  if (!state_.path.goalPlanner) {
    state_.path.goalPlanner = std::make_unique<GoalPlanner>(GOAL_PLANNER_LOOKAHEAD);
    state_.path.goalPlanner->setKeepOff(state_.path.keepOffDistance);
  }
}

// Whether Path mode draws anything over the map: stored goals, drawn paths or a Voronoi graph.
bool MainWindow::pathsOrGraphShown() const {
  const bool pathDrawn = state_.path.plannedPath && !state_.path.plannedPath->isEmpty();
  return !state_.path.goalPairs.empty() || !state_.path.pathSegments.empty() || pathDrawn || state_.voronoi.graph != nullptr;
}

void MainWindow::exitProgram() {
  if (state_.mapChanged &&
      !state_.platform->messageBox("Are you sure?", "Exit Without Saving?", MessageButtons::YesNo)) {
    return;
  }
  state_.platform->destroyWindow();
}

void MainWindow::onMouse(const MouseEvent& event) {
  if (destroyed_) return;
  // A bare move (no button or key held) is left to the default handling.
  if (event.kind == MouseEvent::Kind::Move && !event.buttonOrKeyHeld) return;
  if (state_.tool >= 1 && state_.tool <= 5) {
    mapToolMouse(state_, event);
  } else if (state_.tool == 6 || state_.tool == 7) {
    pathToolMouse(state_, event);
  }
}

void MainWindow::onWheel(int delta, int x, int y) {
  if (!destroyed_) mouseWheel(state_, delta, x, y);
}

// The close box asks about unsaved changes exactly as Exit does.
void MainWindow::onCloseRequest() {
  if (!destroyed_) exitProgram();
}

// A dropped file is loaded as Load Map loads the file it is given, questions included. While an
// animation runs the map must not change under its thread, and Load Map is not on offer then.
void MainWindow::onDropFile(const std::string& path) {
  if (destroyed_ || state_.path.animating || state_.runs.runAnimating || state_.tool == 7) return;
  Platform* window = state_.platform;
  DroppedFilePlatform dropped(*window, path);
  state_.platform = &dropped;
  mapFileCommand(state_, MAP_ID_LOAD_MAP);
  state_.platform = window;
}

void MainWindow::onDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The worker threads read the runs, the map and the planner: they end before anything goes.
  stopRunAnimation(state_);
  stopPathAnimation(state_);
  state_.path.goalPlanner.reset();
  for (auto& run : state_.runs.robotRuns) run.reset();
  state_.runs.runCount = 0;
  state_.view.detachMap();
  state_.map.reset();
  state_.mapLoaded = false;
  state_.path.plannedPath.reset();
  state_.voronoi.graph.reset();
  state_.path.animPlanner.reset();
  state_.platform->postQuit(0);
}

}  // namespace vintrel

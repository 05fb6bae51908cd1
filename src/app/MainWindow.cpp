#include "app/MainWindow.h"

#include <memory>
#include <new>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/Dialogs.h"
#include "app/DroppedFilePlatform.h"
#include "app/HelpTexts.h"
#include "app/MouseEvent.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "app/modes/AlignMode.h"
#include "app/modes/EditorCommands.h"
#include "app/modes/MapCommands.h"
#include "app/modes/MapMode.h"
#include "app/modes/ModeMessages.h"
#include "app/modes/MapMasks.h"
#include "app/modes/RouteMode.h"
#include "app/modes/MapReshape.h"
#include "grid/GridMap.h"
#include "interop/FrameFile.h"
#include "interop/MapFileFormats.h"
#include "planning/GoalPlanner.h"
#include "app/modes/PathMode.h"
#include "planning/PathPlanner.h"
#include "planning/PlannedPath.h"
#include "runs/RobotRun.h"
#include "app/modes/RunMode.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel {

namespace {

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
  addKeyToolTips();
  const Rect minimum = minimumClientSize(state_);
  platform.setMinimumClientSize(minimum.width(), minimum.height());

  state_.clientRect = platform.clientRect();
  state_.mapRect = state_.clientRect;
  state_.view.setSize(state_.mapRect.width(), state_.mapRect.height());
  state_.panelRect = {state_.clientRect.right - 17 * state_.charWidth - 4, 0, state_.clientRect.right,
                      state_.clientRect.bottom};

  createColourResources(state_);
  platform.invalidate(state_.panelRect, false);
  loadCommandLineMap();
}

// The Map panel's buttons that an editor action also reaches show its key.
void MainWindow::addKeyToolTips() {
  const std::pair<MapButton, EditorAction> keyed[] = {
      {MapButton::NewMap, EditorAction::NewMap},     {MapButton::LoadMap, EditorAction::LoadMap},
      {MapButton::SaveMap, EditorAction::SaveMap},   {MapButton::ZoomBox, EditorAction::ZoomBox},
      {MapButton::ResetZoom, EditorAction::ResetZoom}, {MapButton::ZoomOut, EditorAction::ZoomOut},
      {MapButton::SetPoint, EditorAction::SetPoint}, {MapButton::SetLine, EditorAction::SetLine},
      {MapButton::SetBox, EditorAction::SetBox},     {MapButton::SetFill, EditorAction::SetFill}};
  for (const auto& [button, action] : keyed) {
    const auto position = static_cast<size_t>(commandId(button));
    if (position >= state_.mapPanel.size()) continue;
    const EditorActionInfo& info = editorActionInfo(action);
    state_.platform->setButtonToolTip(state_.mapPanel[position], info.text + " (" + info.keys.front() + ")");
  }
}

// The file named on the command line is read as a compact map, whatever its extension, with the
// frame file beside it; a ROS map (.yaml, .pgm or .png) is read as Load Map reads it.
void MainWindow::loadCommandLineMap() {
  if (state_.commandLinePath.empty()) return;
  if (state_.view.map() == nullptr) {
    state_.map = std::make_unique<GridMap>(100, 1, 0.5);
    state_.view.setMap(state_.map.get());
  }
  state_.history.clear();
  std::string error;
  const bool ros = isRosMapName(state_.commandLinePath);
  std::string warning;
  state_.mapLoaded = ros ? loadMapFile(state_.commandLinePath, *state_.map, error, warning)
                         : loadCompactMap(state_.commandLinePath, *state_.map, error);
  state_.view.setMap(state_.map.get());
  if (state_.mapLoaded) {
    state_.mapChanged = false;
    if (ros || isCompactMapName(state_.commandLinePath)) state_.mapPath = state_.commandLinePath;
  } else {
    state_.platform->messageBox(ros ? error : state_.commandLinePath, "Error - Invalid File", MessageButtons::Ok);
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
  refreshStatus(state_);  // the zoom the new size gives
}

void MainWindow::onMove() {
  if (!destroyed_) updateClipRect();
}

void MainWindow::onPaint(Canvas& canvas) {
  if (!destroyed_) paintMapArea(state_, canvas);
}

// Running out of memory ends the command, never the program: a map edit being recorded is rolled
// back, so the map is as it was before the command, and the user is told.
template <typename Command>
void MainWindow::guarded(Command&& command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    if (state_.history.recording()) state_.history.abandon();
    state_.platform->messageBox(kOutOfMemoryText, "Error", MessageButtons::Ok);
    state_.platform->invalidate(state_.mapRect, false);
  }
}

void MainWindow::onCommand(int id) {
  if (destroyed_) return;
  guarded([this, id] { command(id & 0xffff); });
}

void MainWindow::command(int id) {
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
  if (!destroyed_) refreshStatus(state_);
}

// Ids of no button of the panel reach no handler.
void MainWindow::mapPanelCommand(int id) {
  const auto button = MapButton(id);
  switch (button) {
    case MapButton::Help:
      runHelpBox(state_, "HELP_BOX");
      return;
    case MapButton::MoreHelp:
      runHelpBox(state_, "USING_MAP_BOX");
      return;
    case MapButton::ToPathMode:
      enterPathMode(false);
      return;
    case MapButton::ToRunMode:
      showRunPanel(state_);
      state_.platform->invalidate(state_.mapRect, false);
      return;
    default:
      if (id >= commandId(MapButton::NewMap) && id <= commandId(MapButton::MatchObstacles))
        mapModeCommand(state_, button);
  }
}

void MainWindow::pathPanelCommand(int id) {
  const auto button = PathButton(id);
  switch (button) {
    case PathButton::Help:
      runHelpBox(state_, "PATH_HELP_BOX");
      return;
    case PathButton::MoreHelp:
      runHelpBox(state_, "USING_MAP_BOX");
      return;
    case PathButton::ToMapMode:
      showMapPanel(state_);
      if (pathsOrGraphShown()) {
        state_.platform->invalidateAll(false);
      } else {
        state_.platform->invalidate(state_.panelRect, true);
      }
      return;
    case PathButton::ToRunMode:
      showRunPanel(state_);
      state_.platform->invalidate(state_.mapRect, false);
      return;
    default:
      if (id >= commandId(PathButton::LoadPath) && id <= commandId(PathButton::SaveVoronoi))
        pathModeCommand(state_, button);
  }
}

void MainWindow::runPanelCommand(int id) {
  const auto button = RunButton(id);
  switch (button) {
    case RunButton::ToMapMode:
      showMapPanel(state_);
      state_.platform->invalidate(state_.mapRect, true);
      return;
    case RunButton::ToPathMode:
      enterPathMode(true);
      return;
    case RunButton::Help:
      runHelpBox(state_, "ROBOTRUN_HELP_BOX");
      return;
    default:
      if (id >= commandId(RunButton::LoadRobotRun) && id <= commandId(RunButton::SetColour))
        runModeCommand(state_, button);
  }
}

// Entering Path mode ends any Map-mode tool and makes the goal planner on the first visit.
void MainWindow::enterPathMode(bool fromRunMode) {
  resetToolButtons(state_);
  state_.tool = Tool::None;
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
  if ((state_.mapChanged || masksUnsaved(state_) || routeUnsaved(state_)) &&
      !state_.platform->messageBox("Are you sure?", "Exit Without Saving?", MessageButtons::YesNo)) {
    return;
  }
  state_.platform->destroyWindow();
}

void MainWindow::onMouse(const MouseEvent& event) {
  if (destroyed_) return;
  if (event.kind == MouseEvent::Kind::Move && !state_.edit.panning) pointerMoved(state_, event.x, event.y);
  // The middle button drags the view, unless an animation or a stroke holds the map.
  const bool busy = state_.path.animating || state_.runs.runAnimating || strokeOpen(state_);
  if (!busy && panMouse(state_, event)) return;
  if (event.kind == MouseEvent::Kind::MiddleDown || event.kind == MouseEvent::Kind::MiddleUp) return;
  // A bare move (no button or key held) is left to the default handling.
  if (event.kind == MouseEvent::Kind::Move && !event.buttonOrKeyHeld) return;
  guarded([this, &event] {
    if (state_.tool == Tool::Measure) {
      measureMouse(state_, event);
    } else if (state_.tool >= Tool::ZoomBox && state_.tool <= Tool::Fill) {
      mapToolMouse(state_, event);
    } else if (state_.tool == Tool::Path || state_.tool == Tool::AnimPath) {
      pathToolMouse(state_, event);
    } else if (routeToolActive(state_)) {
      routeMouse(state_, event);
    }
  });
  if (!destroyed_) refreshStatus(state_);
}

void MainWindow::onWheel(int delta, int x, int y) {
  if (destroyed_) return;
  mouseWheel(state_, delta, x, y);
  pointerMoved(state_, x, y);
}

// Menu items and keys reach the same handlers as the panels' buttons. The map's file commands and
// tools are the Map panel's, so they act in Map mode only; Exit asks as its button does. The view
// keys work in every mode (in Map mode through the zoom buttons' own handlers).
void MainWindow::onAction(EditorAction action) {
  // Like the mouse, the keys wait while an animation or a drag holds the map.
  if (destroyed_ || state_.path.animating || state_.runs.runAnimating || strokeOpen(state_) ||
      state_.edit.panning)
    return;
  guarded([this, action] { perform(action); });
  if (!destroyed_) refreshStatus(state_);
}

namespace {

RouteTool routeToolOf(EditorAction action) {
  switch (action) {
    case EditorAction::RouteAddNode: return RouteTool::AddNode;
    case EditorAction::RouteMoveNode: return RouteTool::MoveNode;
    case EditorAction::RouteDelete: return RouteTool::Delete;
    case EditorAction::RouteConnect: return RouteTool::Connect;
    case EditorAction::RouteConnectOneWay: return RouteTool::ConnectOneWay;
    case EditorAction::RouteProperties: return RouteTool::Properties;
    default: return RouteTool::None;
  }
}

}  // namespace

void MainWindow::perform(EditorAction action) {
  const bool mapMode = state_.mode == MODE_MAP;
  const auto mapButton = [this, mapMode](MapButton button) {
    if (mapMode) onCommand(commandId(button));
  };
  switch (action) {
    case EditorAction::NewMap: mapButton(MapButton::NewMap); break;
    case EditorAction::LoadMap: mapButton(MapButton::LoadMap); break;
    case EditorAction::SaveMap: mapButton(MapButton::SaveMap); break;
    case EditorAction::Exit: onCommand(ID_EXIT); return;
    case EditorAction::Undo:
      if (!undoInRoute(state_)) undoMapEdit(state_);
      break;
    case EditorAction::Redo:
      if (!redoInRoute(state_)) redoMapEdit(state_);
      break;
    case EditorAction::MapInfo: mapInfo(state_); break;
    case EditorAction::ZoomIn: zoomStepAtCentre(state_, true); break;
    case EditorAction::ZoomOut: zoomStepAtCentre(state_, false); break;
    case EditorAction::FitToWindow: fitWindowToMap(state_); break;
    case EditorAction::ResetZoom:
      if (mapMode) mapButton(MapButton::ResetZoom); else fitViewToMap(state_);
      break;
    // While an alignment overlay shows, the arrow keys move it by a cell instead of the view.
    case EditorAction::PanLeft:
      if (!nudgeOverlay(state_, -1, 0)) panByTenth(state_, -1, 0);
      break;
    case EditorAction::PanRight:
      if (!nudgeOverlay(state_, 1, 0)) panByTenth(state_, 1, 0);
      break;
    case EditorAction::PanUp:
      if (!nudgeOverlay(state_, 0, 1)) panByTenth(state_, 0, 1);
      break;
    case EditorAction::PanDown:
      if (!nudgeOverlay(state_, 0, -1)) panByTenth(state_, 0, -1);
      break;
    case EditorAction::ZoomBox: mapButton(MapButton::ZoomBox); break;
    case EditorAction::SetPoint: mapButton(MapButton::SetPoint); break;
    case EditorAction::SetLine: mapButton(MapButton::SetLine); break;
    case EditorAction::SetBox: mapButton(MapButton::SetBox); break;
    case EditorAction::SetFill: mapButton(MapButton::SetFill); break;
    case EditorAction::Measure:
      if (mapMode) toggleMeasure(state_);
      break;
    case EditorAction::PaintMap:
      if (mapMode) choosePaintLayer(state_, PaintLayer::Map);
      break;
    case EditorAction::PaintKeepout:
      if (mapMode) choosePaintLayer(state_, PaintLayer::Keepout);
      break;
    case EditorAction::PaintSpeed:
      if (mapMode) choosePaintLayer(state_, PaintLayer::Speed);
      break;
    case EditorAction::ZoneCode:
      if (mapMode) chooseZoneCode(state_);
      break;
    case EditorAction::LoadMask:
      if (mapMode) loadMask(state_);
      break;
    case EditorAction::SaveMask:
      if (mapMode) saveMask(state_);
      break;
    case EditorAction::CloseMasks: closeMasks(state_); break;
    case EditorAction::ExportPicture: exportPicture(state_); break;
    case EditorAction::KeyboardShortcuts:
      state_.platform->showDocument("Keyboard Shortcuts", keyboardShortcutsText());
      break;
    case EditorAction::Guide: state_.platform->showDocument("Vintrel Guide", guideText()); break;
    case EditorAction::AboutVintrel: state_.platform->showDocument("About Vintrel", aboutText()); break;
    case EditorAction::MakeRouteGraph:
      if (mapMode) makeRouteGraphCommand(state_);
      break;
    case EditorAction::LoadRouteGraph:
      if (mapMode) loadRouteGraphCommand(state_);
      break;
    case EditorAction::SaveRouteGraph: saveRouteGraphCommand(state_); break;
    case EditorAction::CloseRouteGraph: closeRouteGraphCommand(state_); break;
    case EditorAction::RouteAddNode:
    case EditorAction::RouteMoveNode:
    case EditorAction::RouteDelete:
    case EditorAction::RouteConnect:
    case EditorAction::RouteConnectOneWay:
    case EditorAction::RouteProperties:
      if (mapMode) chooseRouteTool(state_, routeToolOf(action));
      break;
    case EditorAction::RunReport: showRunReport(state_); break;
    default:
      if (isReshapeAction(action)) reshapeMap(state_, action);
      else if (isAlignAction(action)) alignCommand(state_, action);
      break;
  }
}

// The close box asks about unsaved changes exactly as Exit does.
void MainWindow::onCloseRequest() {
  if (!destroyed_) exitProgram();
}

// A dropped file is loaded as Load Map loads the file it is given, questions included. While an
// animation runs the map must not change under its thread, and Load Map is not on offer then.
void MainWindow::onDropFile(const std::string& path) {
  if (destroyed_ || state_.path.animating || state_.runs.runAnimating || state_.tool == Tool::AnimPath) return;
  Platform* window = state_.platform;
  DroppedFilePlatform dropped(*window, path);
  state_.platform = &dropped;
  guarded([this] { mapFileCommand(state_, MapButton::LoadMap); });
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

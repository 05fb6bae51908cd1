#include "app/modes/RunMode.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "app/AppState.h"
#include "app/modes/ModeMessages.h"
#include "app/Dialogs.h"
#include "app/ManualResetEvent.h"
#include "app/Panels.h"
#include "app/Platform.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "runs/RobotRun.h"
#include "app/modes/RunAnimation.h"
#include "runs/RunFile.h"

namespace vintrel {

namespace {

void setAnimateCaption(AppState& app, const char* caption) {
  if (app.platform && size_t(RUN_BUTTON_ANIMATE) < app.runPanel.size())
    app.platform->setButtonCaption(app.runPanel[size_t(RUN_BUTTON_ANIMATE)], caption);
}

void showRunButtons(AppState& app, bool visible) {
  if (app.platform && !app.runPanel.empty()) showPanelExcept(app, MODE_RUN, RUN_BUTTON_ANIMATE, visible);
}

// Without a map the view becomes the runs' box; over a map it only ever widens to take them in.
void fitViewToRuns(AppState& app) {
  const int maxX = app.runs.runBounds[0];
  const int maxY = app.runs.runBounds[1];
  const int minX = app.runs.runBounds[2];
  const int minY = app.runs.runBounds[3];
  Viewport& view = app.view;
  if (!app.mapLoaded) {
    view.setBound(DIR_NORTH, maxY);
    view.setBound(DIR_SOUTH, minY);
    view.setBound(DIR_EAST, maxX);
    view.setBound(DIR_WEST, minX);
    return;
  }
  if (view.getBound(DIR_NORTH) < maxY) view.setBound(DIR_NORTH, maxY);
  if (view.getBound(DIR_SOUTH) > minY) view.setBound(DIR_SOUTH, minY);
  if (view.getBound(DIR_EAST) < maxX) view.setBound(DIR_EAST, maxX);
  if (view.getBound(DIR_WEST) > minX) view.setBound(DIR_WEST, minX);
}

void loadRobotRun(AppState& app) {
  if (app.runs.runCount >= MAX_ROBOT_RUNS) {
    message(app, "Maximum number of robot runs reached", "Error");
    return;
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"RobotRun File - *.run", "*.run"}, {"All", "*.*"}};
  dialogOptions.selectedFilter = 1;
  dialogOptions.defaultExtension = "run";
  dialogOptions.mustExist = true;
  if (!app.platform || !app.platform->openFileDialog(dialogOptions, app.fileName)) return;
  if (loadRunFile(app, app.fileName) == RunLoadStatus::Unopenable) message(app, "Unable to open file", "Error");
}

}  // namespace

void resetRobotRuns(AppState& app) {
  if (app.runs.runCount == 0) return;
  app.runs.runBounds = {0, 0, 0, 0};
  app.runs.shownFrom = 0;
  app.runs.longestRun = 0;
  app.runs.tailLength = 0;
  for (int r = 0; r < app.runs.runCount; ++r) app.runs.robotRuns[size_t(r)].reset();
  app.runs.runCount = 0;
  invalidateMapArea(app, true);
}

namespace {

void showFinal(AppState& app) {
  if (app.runs.runCount == 0) {
    message(app, "No Robot Runs Loaded", "Error");
    return;
  }
  app.runs.shownTo = app.runs.longestRun;
  app.runs.shownFrom = 0;
  invalidateMapArea(app, false);
}

void startAnimation(AppState& app) {
  if (app.runs.runCount == 0) {
    message(app, "No Robot Runs Loaded", "Error");
    return;
  }
  // The previous thread was signalled by Stop Animating; it ends within a step. Two animation
  // threads never run at once, and its event is not replaced under it.
  waitForRunAnimationEnd(app);
  invalidateMapArea(app, true);
  app.runs.runFirstFrame = true;
  app.runs.runAnimating = true;
  app.runs.shownTo = 0;
  app.runs.shownFrom = 0;
  app.runs.runStopEvent = std::make_unique<ManualResetEvent>();
  const RunThreadArgs args = runThreadArgsFor(app);
  try {
    app.runs.runThread = std::thread([args] { animateRuns(args); });
  } catch (const std::system_error&) {
    message(app, "Unable to Animate - Thread Failure", "Error");
    app.runs.runAnimating = false;
    return;
  }
  setAnimateCaption(app, "Stop Animating");
  showRunButtons(app, false);
}

void stopAnimating(AppState& app) {
  setAnimateCaption(app, "Animate");
  app.runs.runAnimating = false;
  showRunButtons(app, true);
  if (app.runs.runStopEvent) app.runs.runStopEvent->set();
  app.runs.shownTo = app.runs.longestRun;
  app.runs.shownFrom = 0;
  // A thread that already ended by itself sends no last frame; this paint shows the runs whole.
  invalidateMapArea(app, false);
}

}  // namespace

RunLoadStatus loadRunFile(AppState& app, const std::string& path) {
  if (app.runs.runCount >= MAX_ROBOT_RUNS) return RunLoadStatus::SlotsFull;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return RunLoadStatus::Unopenable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return RunLoadStatus::Unopenable;
  auto run = std::make_unique<RobotRun>();
  // Positions are millimetres (metres in a TUM trajectory) of the loaded map's world.
  static const MapFrame plain;
  const MapFrame& frame = app.mapLoaded && app.map ? app.map->frame() : plain;
  ReadStop stop;
  const int count = isTumTrajectoryName(path) ? readTumFile(in, *run, app.runs.runBounds, frame, stop)
                                              : readRunFile(in, *run, app.runs.runBounds, frame, stop);
  run->shrinkToFit();
  app.runs.robotRuns[size_t(app.runs.runCount)] = std::move(run);
  app.runs.longestRun = std::max(app.runs.longestRun, count);
  app.runs.shownTo = app.runs.longestRun;
  ++app.runs.runCount;
  app.runs.shownFrom = 0;
  fitViewToRuns(app);
  invalidateMapArea(app, true);
  warnIfReadEarly(app, stop, path, "records");
  return RunLoadStatus::Loaded;
}

void runModeCommand(AppState& app, RunButton id) {
  switch (id) {
    case RunButton::LoadRobotRun:
      loadRobotRun(app);
      break;
    case RunButton::ResetRobotRun:
      resetRobotRuns(app);
      break;
    case RunButton::ShowFinal:
      showFinal(app);
      break;
    case RunButton::Animate:
      if (app.runs.runAnimating) {
        stopAnimating(app);
      } else {
        startAnimation(app);
      }
      break;
    case RunButton::Timesteps:
      runTimestepsDialog(app);
      break;
    case RunButton::TailLength:
      runTailLengthDialog(app);
      break;
    case RunButton::SetColour:
      runRunColourDialog(app);
      invalidateMapArea(app, true);
      break;
    default:
      break;
  }
}

void stopRunAnimation(AppState& app) {
  if (!app.runs.runThread.joinable()) return;
  if (app.runs.runStopEvent) app.runs.runStopEvent->set();
  app.runs.runThread.join();
}

}  // namespace vintrel

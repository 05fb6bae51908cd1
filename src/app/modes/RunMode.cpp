/*
 * Handles the RobotRun-mode buttons: loading runs from .run files, TUM trajectories or bags into
 * the next of the fixed slots in app.runs, forgetting them, showing them whole, starting and
 * stopping the animation thread, and building a run report over the map. Every load ends in
 * takeRun, which stores the run and its timed poses in slot runCount, raises longestRun and
 * shownTo, fits the view and requests a repaint. shownFrom and shownTo are atomics shared with the
 * animation thread. startAnimation waits for any earlier thread before it replaces runStopEvent,
 * and stopRunAnimation signals that event and then joins. The report goes to a presenter set from
 * outside, or into a message box when none is set.
 */
#include "app/modes/RunMode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "app/AppState.h"
#include "app/BagRuns.h"
#include "app/RunReportPresenter.h"
#include "app/DialogControl.h"
#include "bags/Bag.h"
#include "bags/Trajectory.h"
#include "runs/RunReport.h"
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
  // Does nothing without a platform or when the panel has no Animate button at that index.
  if (app.platform && size_t(RUN_BUTTON_ANIMATE) < app.runPanel.size())
    app.platform->setButtonCaption(app.runPanel[size_t(RUN_BUTTON_ANIMATE)], caption);
}

void showRunButtons(AppState& app, bool visible) {
  // Every run button except Animate is shown or hidden, so Animate stays usable as Stop Animating
  // while the others are hidden.
  if (app.platform && !app.runPanel.empty()) showPanelExcept(app, MODE_RUN, RUN_BUTTON_ANIMATE, visible);
}

// Without a map the view becomes the runs' box; over a map it only ever widens to take them in.
void fitViewToRuns(AppState& app) {
  // The readers widen runBounds in place; its four entries are read here as max x, max y, min x,
  // min y.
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
  // Each bound only moves outward. For example, a view north bound of 50 becomes 80 for runs
  // reaching y = 80, but stays 50 for runs reaching only 30.
  if (view.getBound(DIR_NORTH) < maxY) view.setBound(DIR_NORTH, maxY);
  if (view.getBound(DIR_SOUTH) > minY) view.setBound(DIR_SOUTH, minY);
  if (view.getBound(DIR_EAST) < maxX) view.setBound(DIR_EAST, maxX);
  if (view.getBound(DIR_WEST) > minX) view.setBound(DIR_WEST, minX);
}

void loadRobotRun(AppState& app) {
  // Checked before the file dialog, so the user is not asked for a file that has no slot to go
  // into.
  if (app.runs.runCount >= MAX_ROBOT_RUNS) {
    message(app, "Maximum number of robot runs reached", "Error");
    return;
  }
  FileDialogOptions dialogOptions;
  // Bags (.mcap, .db3, a bag folder's metadata.yaml) are chosen through "All".
  dialogOptions.filters = {{"RobotRun File - *.run", "*.run"}, {"All", "*.*"}};
  dialogOptions.selectedFilter = 1;
  dialogOptions.defaultExtension = "run";
  dialogOptions.mustExist = true;
  // A cancelled dialog, or a missing platform, ends here with nothing loaded; a chosen path
  // overwrites app.fileName.
  if (!app.platform || !app.platform->openFileDialog(dialogOptions, app.fileName)) return;
  // Only Unopenable needs a message here: SlotsFull cannot occur after the check above, and
  // loadBagRun reports its own errors and still returns Loaded.
  if (loadRunFile(app, app.fileName) == RunLoadStatus::Unopenable) message(app, "Unable to open file", "Error");
}

}  // namespace

void resetRobotRuns(AppState& app) {
  // With no runs loaded it returns early, so no repaint is requested.
  if (app.runs.runCount == 0) return;
  app.runs.runBounds = {0, 0, 0, 0};
  app.runs.shownFrom = 0;
  app.runs.longestRun = 0;
  app.runs.tailLength = 0;
  for (int r = 0; r < app.runs.runCount; ++r) app.runs.robotRuns[size_t(r)].reset();
  app.runs.runCount = 0;
  // Every slot's timed poses are cleared, not only the first runCount.
  for (auto& timed : app.runs.timedRuns) timed.clear();
  // The old report rings are dropped too, since they belong to runs that are gone.
  app.runs.reportMarks.clear();
  invalidateMapArea(app, true);
}

namespace {

void showFinal(AppState& app) {
  if (app.runs.runCount == 0) {
    message(app, "No Robot Runs Loaded", "Error");
    return;
  }
  // shownTo is exclusive, so drawRuns draws timesteps 0 to longestRun - 1 of every run.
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
  // The record is built after the new event exists, from the state as it now stands; the lambda
  // copies it, so the thread never reads AppState.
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
  // This call only signals the event; the thread is joined later, by waitForRunAnimationEnd or
  // stopRunAnimation.
  if (app.runs.runStopEvent) app.runs.runStopEvent->set();
  // These lines show every run whole, whatever the thread last reached.
  app.runs.shownTo = app.runs.longestRun;
  app.runs.shownFrom = 0;
  // A thread that already ended by itself sends no last frame; this paint shows the runs whole.
  invalidateMapArea(app, false);
}

// The numbers below are the control ids of the BAG_SOURCE_BOX dialog, used with writeText,
// writeInt and readUnsigned, so they must match that dialog.
constexpr const char* kBagCaption = "Load RobotRun";
constexpr int kSourceList = 1120;
constexpr int kSourceNote = 1121;
constexpr int kSourceNumber = 1122;
// The dialog lists this many sources; a bag with more is rare (every TF frame below a moving one).
constexpr std::size_t kListedSources = 12;

// Lists a bag's trajectory sources with the best one's number filled in; ends with the number
// chosen (1 up) or -1.
class BagSourceHandler : public DialogHandler {
 public:
  // Only a reference to sources is kept, so the vector must outlive the dialog; in loadBagRun it
  // is a local that does.
  BagSourceHandler(const std::vector<bags::TrajectorySource>& sources, int best, std::string note)
      : sources_(sources), best_(best), note_(std::move(note)) {}

  void onOpen(DialogControl& dialog) override {
    std::string text;
    for (std::size_t i = 0; i < sources_.size() && i < kListedSources; ++i) {
      const bags::TrajectorySource& s = sources_[i];
      char line[160];
      // Each line holds the 1-up number, label, type, message count and the span from first to
      // last stamp in seconds. For example, stamps of 0 and 2500000000 ns show as 2.5 s. snprintf
      // cuts off anything past 159 characters.
      std::snprintf(line, sizeof line, "%zu  %s  %s  %llu  %.1f s\n", i + 1, s.label().c_str(), s.type.c_str(),
                    static_cast<unsigned long long>(s.count), double(s.last - s.first) * 1e-9);
      text += line;
    }
    // For example, 15 sources list 12 lines and "... 3 more". Numbers 13 to 15 are still accepted,
    // because onCommand checks against the full count.
    if (sources_.size() > kListedSources) text += "... " + std::to_string(sources_.size() - kListedSources) + " more\n";
    dialog.writeText(kSourceList, text);
    dialog.writeText(kSourceNote, note_);
    // The number field is filled in with the best source, 1-up.
    dialog.writeInt(kSourceNumber, best_ + 1);
  }
  void onCommand(DialogControl& dialog, int id) override {
    // Command 2 ends the dialog with -1, which loadBagRun takes as no choice. Any command other
    // than 1 or 2 is ignored.
    if (id == 2) {
      dialog.end(-1);
      return;
    }
    if (id != 1) return;
    std::uint32_t number = 0;
    // A bad entry keeps the dialog open. For example, with 3 sources an entry of 4 gives "Enter a
    // number from 1 to 3".
    if (!dialog.readUnsigned(kSourceNumber, number) || number < 1 || number > sources_.size()) {
      dialog.showMessage("Enter a number from 1 to " + std::to_string(sources_.size()), "Error");
      return;
    }
    dialog.end(static_cast<int>(number));
  }

 private:
  const std::vector<bags::TrajectorySource>& sources_;
  int best_;
  std::string note_;
};

// Places a run into the next slot and shows every run whole, as loadRunFile does.
void takeRun(AppState& app, std::unique_ptr<RobotRun> run, int count, std::vector<TimedPose> timed) {
  // The slot index is runCount before the increment below, so callers must have checked that a
  // slot is free; loadRunFile does this before it reaches loadBagRun.
  run->shrinkToFit();
  app.runs.timedRuns[size_t(app.runs.runCount)] = std::move(timed);
  app.runs.robotRuns[size_t(app.runs.runCount)] = std::move(run);
  // For example, runs of 120 and 80 timesteps give longestRun 120, and shownTo follows it so every
  // run is drawn in full.
  app.runs.longestRun = std::max(app.runs.longestRun, count);
  app.runs.shownTo = app.runs.longestRun;
  ++app.runs.runCount;
  app.runs.shownFrom = 0;
  // The reader has already widened runBounds for this run, so the fit includes it.
  fitViewToRuns(app);
  invalidateMapArea(app, true);
}

// A bag: its sources offered in a dialog (the best in the map's frame first), the chosen one read
// and placed in the map's world as a TUM trajectory of the same poses is.
RunLoadStatus loadBagRun(AppState& app, const std::string& path) {
  std::string error;
  auto bag = bags::Bag::open(path, error);
  if (!bag) {
    message(app, error, kBagCaption);
    // Failures are reported here and still return Loaded, so that loadRobotRun does not add a
    // second message. Nothing has changed in this case.
    return RunLoadStatus::Loaded;
  }
  std::vector<bags::TrajectorySource> sources;
  bags::BagStop stop;
  if (!bags::listTrajectorySources(*bag, sources, stop, error)) {
    message(app, error, kBagCaption);
    return RunLoadStatus::Loaded;
  }
  if (sources.empty()) {
    message(app, "The bag holds no trajectory: no odometry, pose or path topic and no moving TF frame" +
                     (stop.early ? " (" + stop.reason + ")" : std::string()),
            kBagCaption);
    return RunLoadStatus::Loaded;
  }
  std::string note;
  // The source is chosen with a preference for the frame named "map".
  const int best = bags::bestTrajectorySource(sources, "map", note);
  BagSourceHandler handler(sources, best, note);
  // Without a platform the dialog cannot run, and -1 leaves everything unchanged.
  const int chosen = app.platform ? app.platform->runDialog("BAG_SOURCE_BOX", handler) : -1;
  if (chosen < 1) return RunLoadStatus::Loaded;
  const bags::TrajectorySource& source = sources[size_t(chosen - 1)];
  bags::TrajectoryRequest request;
  // A TF source is read by its parent and child frames; every other source is read by its topic.
  if (source.isTf) {
    request.parent = source.frame;
    request.child = source.child;
  } else {
    request.topic = source.topic;
  }
  std::vector<bags::StampedPose> poses;
  // stop is reset here so that an early end during the listing is not reported as an early end of
  // this read.
  stop = bags::BagStop{};
  if (!bags::readTrajectory(*bag, request, poses, stop, error)) {
    message(app, error, kBagCaption);
    return RunLoadStatus::Loaded;
  }
  static const MapFrame plain;
  // Without a map, poses are placed through a default MapFrame.
  const MapFrame& frame = app.mapLoaded && app.map ? app.map->frame() : plain;
  auto run = std::make_unique<RobotRun>();
  const int count = runFromPoses(poses, frame, *run, app.runs.runBounds);
  takeRun(app, std::move(run), count, timedPosesOf(poses));
  // The warning comes after takeRun, so the partial run is already loaded when the user sees it.
  if (stop.early) message(app, stop.reason + "; the run holds what came before", kReadWarningCaption);
  return RunLoadStatus::Loaded;
}

}  // namespace

namespace {
// The presenter is not owned here. setRunReportPresenter replaces it, and null falls back to a
// message box.
RunReportPresenter* presenter_ = nullptr;
}  // namespace

void setRunReportPresenter(RunReportPresenter* presenter) { presenter_ = presenter; }
RunReportPresenter* runReportPresenter() { return presenter_; }

void showRunReport(AppState& app) {
  constexpr const char* caption = "Run Report";
  if (!app.mapLoaded || !app.map) {
    message(app, "Load a map first: a run report measures runs over the map", caption);
    return;
  }
  std::string text;
  std::vector<RunPlot> plots;
  // Old marks are cleared first, so rings from an earlier report do not mix with this one.
  app.runs.reportMarks.clear();
  const MapFrame& frame = app.map->frame();
  const auto mark = [&](double x, double y) {
    double ux = 0.0, uy = 0.0;
    // Metres are multiplied by 1000 before the frame converts them. The unit values are then
    // divided by 100 and floored, so 250 falls in cell 2 and -50 in cell -1; a cell outside the
    // int range is skipped.
    frame.worldToUnits(x * 1000.0, y * 1000.0, ux, uy);
    const double cx = std::floor(ux * 0.01), cy = std::floor(uy * 0.01);
    if (cx >= INT32_MIN && cx <= INT32_MAX && cy >= INT32_MIN && cy <= INT32_MAX)
      app.runs.reportMarks.emplace_back(static_cast<int>(cx), static_cast<int>(cy));
  };
  // The masks open over the map measure the runs as the batch tool's --keepout and --speed-mask
  // do (a limit of 100 percent standing for 1 m/s, the batch tool's default).
  RunReportOptions options;
  options.keepout = app.masks.keepout.grid.get();
  if (app.masks.speed.grid) {
    const FilterInfo& info = app.masks.speed.info;
    options.speedMask = app.masks.speed.grid.get();
    options.speedRule = SpeedLimitRule{info.percent, info.base, info.multiplier, 1.0};
  }
  for (int r = 0; r < app.runs.runCount; ++r) {
    const std::vector<TimedPose>& run = app.runs.timedRuns[size_t(r)];
    // Runs without time (those from .run files) are skipped. A failed report adds an error line,
    // so text is empty only when no run carries time.
    if (run.empty()) continue;
    RunReport report;
    std::string error;
    const std::string name = "Run " + std::to_string(r + 1);
    if (!makeRunReport(run, *app.map, options, report, error)) {
      text += name + ": " + error + "\n";
      continue;
    }
    // The report is described before its time, speed and clearance vectors are moved into the
    // plot. The marks below use only its scalar fields and keepoutEntries, which are not moved.
    text += describeRunReport(name, report);
    plots.push_back(RunPlot{name, std::move(report.times), std::move(report.speeds), std::move(report.clearances)});
    if (report.clearanceKnown) mark(report.leastClearanceX, report.leastClearanceY);
    for (const KeepoutEntry& entry : report.keepoutEntries) mark(entry.x, entry.y);
  }
  if (text.empty()) {
    message(app, "No run carries time: load a bag or a TUM trajectory with Load RobotRun", caption);
    return;
  }
  invalidateMapArea(app, false);
  if (RunReportPresenter* presenter = runReportPresenter()) presenter->showRunReport(text, plots);
  else message(app, text, caption);
}

RunLoadStatus loadRunFile(AppState& app, const std::string& path) {
  // Slots are checked before anything is opened, so a full set of slots leaves everything as it
  // was.
  if (app.runs.runCount >= MAX_ROBOT_RUNS) return RunLoadStatus::SlotsFull;
  {
    // A bag folder is chosen through its metadata.yaml.
    const std::filesystem::path chosen(path);
    // For example, a path ending in ride/metadata.yaml is tested as the folder ride.
    const std::string bagPath = chosen.filename() == "metadata.yaml" ? chosen.parent_path().string() : path;
    if (isBagPath(bagPath)) return loadBagRun(app, bagPath);
  }
  std::error_code error;
  // A folder that is not a bag cannot be read as a run file.
  if (std::filesystem::is_directory(path, error)) return RunLoadStatus::Unopenable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return RunLoadStatus::Unopenable;
  auto run = std::make_unique<RobotRun>();
  // Positions are millimetres (metres in a TUM trajectory) of the loaded map's world.
  static const MapFrame plain;
  const MapFrame& frame = app.mapLoaded && app.map ? app.map->frame() : plain;
  ReadStop stop;
  // The file name alone picks between the TUM reader and the .run reader.
  const int count = isTumTrajectoryName(path) ? readTumFile(in, *run, app.runs.runBounds, frame, stop)
                                              : readRunFile(in, *run, app.runs.runBounds, frame, stop);
  // A TUM trajectory carries time: its poses are kept for the run report.
  std::vector<TimedPose> timed;
  if (isTumTrajectoryName(path)) {
    std::string warning, error;
    // The timed poses are read again from the path. Their warning and error are ignored, so a
    // failure leaves timed empty and the run carries no time.
    readTimedRun(path, bags::TrajectoryRequest{}, frame, 10.0, timed, warning, error);
    // timed is cut to the drawn count (500 poses against 498 timesteps keep 498); a shorter vector
    // stays as it is.
    if (timed.size() != static_cast<std::size_t>(count)) timed.resize(std::min(timed.size(), static_cast<std::size_t>(count)));
  }
  takeRun(app, std::move(run), count, std::move(timed));
  // The early-end warning comes after the run is placed, so what was read before the stop stays
  // loaded.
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
      // One button toggles the animation: runAnimating chooses between stopping and starting.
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
      // The repaint is needed because the chosen colour changes every mark already drawn.
      invalidateMapArea(app, true);
      break;
    default:
      break;
  }
}

void stopRunAnimation(AppState& app) {
  // With no joinable thread there is nothing to signal or join.
  if (!app.runs.runThread.joinable()) return;
  if (app.runs.runStopEvent) app.runs.runStopEvent->set();
  // join blocks until the thread has seen the event. It leaves runAnimating and the shown range as
  // they are.
  app.runs.runThread.join();
}

}  // namespace vintrel

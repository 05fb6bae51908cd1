#include "app/modes/RunAnimation.h"

#include <algorithm>
#include <chrono>

#include "app/ManualResetEvent.h"
#include "app/Platform.h"
#include "runs/RobotRun.h"

namespace vintrel {

RunThreadArgs runThreadArgsFor(AppState& app) {
  RunThreadArgs args;
  for (int r = 0; r < MAX_ROBOT_RUNS; ++r) args.runs[size_t(r)] = app.runs.robotRuns[size_t(r)].get();
  args.runCount = app.runs.runCount;
  args.window = app.platform;
  args.mapArea = app.mapRect;
  args.msPerStep = 1000 / std::max(app.runs.timestepsPerSecond, 1);
  args.stopEvent = app.runs.runStopEvent.get();
  args.shownFrom = &app.runs.shownFrom;
  args.shownTo = &app.runs.shownTo;
  return args;
}

void animateRuns(const RunThreadArgs& args) {
  int last = -1;
  for (const RobotRun* run : args.runs)
    if (run) last = std::max(last, run->lastTimestep());
  // Steps are timed from the start, so a slow repaint request does not stretch the replay; the
  // wait ends early when the event is signalled, and that step still requests the last frame.
  using Clock = std::chrono::steady_clock;
  Clock::time_point due = Clock::now();
  for (int i = 0; i <= last; ++i) {
    args.shownTo->fetch_add(1);
    args.window->invalidate(args.mapArea, false);
    if (args.stopEvent->isSet()) break;
    due += std::chrono::milliseconds(args.msPerStep);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    if (remaining.count() > 0) args.stopEvent->waitFor(static_cast<int>(remaining.count()));
  }
  args.shownFrom->store(0);
}

void waitForRunAnimationEnd(AppState& app) {
  if (app.runs.runThread.joinable()) app.runs.runThread.join();
}

}  // namespace vintrel

#pragma once

#include <array>
#include <atomic>

#include "app/AppState.h"
#include "app/Rect.h"

namespace vintrel {

class ManualResetEvent;
class Platform;
class RobotRun;

// What the run-animation thread is handed when it starts; it touches nothing else. The runs
// cannot change while it runs, because every button that could change them is hidden.
struct RunThreadArgs {
  std::array<const RobotRun*, MAX_ROBOT_RUNS> runs{};
  int runCount = 0;
  Platform* window = nullptr;
  Rect mapArea;                       // repainted after every timestep
  int msPerStep = 20;                 // 1000 / timesteps per second, in whole milliseconds
  ManualResetEvent* stopEvent = nullptr;
  std::atomic<int>* shownFrom = nullptr;
  std::atomic<int>* shownTo = nullptr;
};

// The parameter record for the runs and settings of the state.
RunThreadArgs runThreadArgsFor(AppState& app);

// The thread's body: adds one timestep to shownTo per msPerStep milliseconds, up to the largest
// last timestep of the runs, requesting a repaint after each, until the stop event is signalled;
// then sets shownFrom to 0. It never waits for a paint.
void animateRuns(const RunThreadArgs& args);

// Waits until the animation thread, if any, has ended by itself or after being signalled.
void waitForRunAnimationEnd(AppState& app);

}  // namespace vintrel

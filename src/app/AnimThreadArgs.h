#pragma once

namespace vintrel {

class ManualResetEvent;
class PathPlanner;
class Platform;

// What the animated-planning thread copies when it starts.
struct AnimThreadArgs {
  PathPlanner* planner = nullptr;
  Platform* window = nullptr;
  int stepsPerSecond = 0;  // the pace of the steps; 0 runs them without pause
  ManualResetEvent* stopEvent = nullptr;
  ManualResetEvent* doneEvent = nullptr;
};

}  // namespace vintrel

#pragma once

namespace vintrel {

class ManualResetEvent;
class PathPlanner;
class Platform;

// What the animated-planning thread copies when it starts.
struct AnimThreadArgs {
  PathPlanner* planner = nullptr;
  Platform* window = nullptr;
  int delayMs = 0;
  ManualResetEvent* stopEvent = nullptr;
  ManualResetEvent* doneEvent = nullptr;
};

}  // namespace vintrel

#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ManualResetEvent.h"
#include "runs/RunReport.h"

namespace vintrel {

class RobotRun;

// Number of robot-run slots.
inline constexpr int MAX_ROBOT_RUNS = 25;

// RobotRun mode's loaded runs, their display settings and the run-animation thread.
struct RunState {
  std::array<std::unique_ptr<RobotRun>, MAX_ROBOT_RUNS> robotRuns;
  int runCount = 0;
  std::array<int, 4> runBounds{};   // max x, max y, min x, min y (cells)
  int longestRun = 0;
  int timestepsPerSecond = 50;
  int tailLength = 0;               // 0 shows the complete tail
  std::atomic<int> shownFrom{0};    // shared with the run-animation thread
  std::atomic<int> shownTo{0};
  bool runAnimating = false;
  bool runFirstFrame = false;
  std::unique_ptr<ManualResetEvent> runStopEvent;
  std::thread runThread;

  // Runs that carry time (from bags and TUM trajectories): their poses in the world, by slot,
  // for the run report; empty for .run files.
  std::array<std::vector<TimedPose>, MAX_ROBOT_RUNS> timedRuns;
  // The cells the last run report marked (least clearance, top speed, keepout entries).
  std::vector<std::pair<int, int>> reportMarks;
};

}  // namespace vintrel

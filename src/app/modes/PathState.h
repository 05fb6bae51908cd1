#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "app/AnimThreadArgs.h"
#include "app/ManualResetEvent.h"
#include "app/Point.h"
#include "app/Rect.h"
#include "planning/PointList.h"

namespace vintrel {

class GoalPlanner;
class PathPlanner;
class PlannedPath;

// The animated planner's default pace, in planner steps per second.
inline constexpr int kDefaultAnimStepsPerSecond = 2000;
// The fastest pace the path options accept.
inline constexpr int kMaxAnimStepsPerSecond = 1000000;

// Path mode's settings, planners, paths and the animated planner's thread.
struct PathState {
  int keepOffDistance = 100;        // millimetres
  double weightDistanceFromGoal = 80.0;
  double weightOccupancy = 15.0;
  double weightDistanceTravelled = 5.0;
  int randomnessPercent = 0;
  int directedRandomnessPercent = 0;
  // The "Line Smoothing" box of the path options: whether the animated planner straightens its
  // path after the search (on by default).
  bool lineSmoothing = true;
  // The pace of the animated planner in planner steps per second, so that the search can be
  // watched (a plan across a building takes a few seconds); 0 runs the steps without pause.
  int animStepsPerSecond = kDefaultAnimStepsPerSecond;
  std::unique_ptr<GoalPlanner> goalPlanner;
  bool plannerMapReady = false;
  std::unique_ptr<PlannedPath> plannedPath;
  PointList<Segment> pathSegments;
  PointList<Segment> goalPairs;
  std::unique_ptr<PathPlanner> animPlanner;
  bool animating = false;
  bool startMarked = false;
  bool goalMarked = false;
  Point animStartCell;
  Point animGoalCell;
  Point firstClickPixel;
  AnimThreadArgs animThreadArgs;
  std::unique_ptr<ManualResetEvent> stopEvent;
  std::unique_ptr<ManualResetEvent> doneEvent;
  std::thread animThread;
  // Held by a planner step and by the paint of the planner overlay, so the two never overlap.
  std::mutex overlayMutex;
  // The animation thread writes these two while holding `overlayMutex`; a paint reads them under it.
  Rect dirtyRect;
  std::atomic<bool> partialRepaint{false};
};

}  // namespace vintrel

/*
 * Keeps the points the animated planner publishes, one per cell, and hands them to a reader one at
 * a time.
 */
#include "planning/PlannerBase.h"

namespace vintrel {

bool PlannerBase::nextPoint(int& x, int& y, double& value) {
  ValuedPoint point;
  if (!points_.next(point)) return false;
  x = point.x;
  y = point.y;
  value = point.value;
  return true;
}

void PlannerBase::addPoint(int x, int y, double value) {
  // While recording is off, points are dropped and the presence grid is left untouched.
  if (!recording_) return;
  presence_.set(1, x, y);
  points_.insertOrReplace(x, y, value);
}

}  // namespace vintrel

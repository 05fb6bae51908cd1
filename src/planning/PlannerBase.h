#pragma once

#include "grid/Grid3D.h"
#include "planning/IndexedPointList.h"
#include "planning/PointList.h"

namespace vintrel {

class GridMap;

// Base of the animated planner: keeps one displayed point per cell the search reached.
class PlannerBase {
 public:
  PlannerBase() : presence_(32, 1, 0, 1) {}
  virtual ~PlannerBase() = default;
  PlannerBase(const PlannerBase&) = delete;
  PlannerBase& operator=(const PlannerBase&) = delete;

  virtual void resetIterator() { points_.resetIterator(); }
  virtual bool nextPoint(int& x, int& y, double& value);
  virtual bool setMap(const GridMap* map, int cellSize) = 0;
  virtual bool begin(int startX, int startY, int goalX, int goalY) = 0;
  virtual const PointList<CellPoint>* result() const = 0;
  virtual bool step() = 0;
  virtual void setKeepOff(int millimetres) = 0;
  virtual void setRecording(bool on) { recording_ = on; }
  // Records (or moves to the tail with a new value) the point of one cell.
  virtual void addPoint(int x, int y, double value);

  int pointCount() const { return points_.getCount(); }
  const PointList<ValuedPoint>& points() const { return points_.list(); }

 protected:
  IndexedPointList points_;

 private:
  IntQuadGrid presence_;
  bool recording_ = true;
};

}  // namespace vintrel

#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/Grid3D.h"
#include "grid/GridMap.h"
#include "planning/PlannerBase.h"
#include "planning/PointList.h"

namespace vintrel {

// Step-by-step best-first planner over a grown copy of the map, for the animated planning.
class PathPlanner : public PlannerBase {
 public:
  // Marker values of published points: a cell of the found path, a smoothing anchor.
  static constexpr double PATH_MARK = -1.0;
  static constexpr double ANCHOR_MARK = -2.0;

  PathPlanner();
  ~PathPlanner() override;

  bool nextPoint(int& x, int& y, double& value) override;
  bool setMap(const GridMap* map, int cellSize) override;
  bool begin(int startX, int startY, int goalX, int goalY) override;
  const PointList<CellPoint>* result() const override;
  bool step() override;
  void setKeepOff(int millimetres) override { keepOff_ = millimetres; }

  // Negative weights are not given and keep their value; the given ones are normalised.
  void setWeights(double distance, double occupancy, double travelled);
  void setRandomness(int randomPercent, int directedPercent);
  void setSmoothing(bool on) { smoothing_ = on; }
  // Makes the random choices repeatable.
  void seedRandom(std::uint32_t seed) { randomState_ = seed; }

  double pathCost(double h, double v, double g, double total) const;
  // Largest map value along the line between two cells; 1.0 once one is above threshold.
  double lineMax(CellPoint a, CellPoint b, double threshold) const;
  // The sampled cells of the line between two cells, from a to b.
  static std::vector<CellPoint> lineCells(CellPoint a, CellPoint b);

  double weightDistance() const { return w1_; }
  double weightOccupancy() const { return w2_; }
  double weightTravelled() const { return w3_; }
  bool hasFailed() const { return failed_; }
  bool goalFound() const { return found_; }
  const GridMap* grownMap() const { return map_.get(); }

 private:
  // Record layers, per cell.
  enum Layer { CLOSED = 0, PARENT_X = 1, PARENT_Y = 2, TRAVELLED = 3, HAS_COST = 4, BEST_COST = 5 };

  int nextRandom();
  bool isClosed(int x, int y) const;
  bool chooseCell(int& x, int& y);
  bool takeFromOpenHead(int& x, int& y);
  bool searchStep();
  void readBackPath();
  bool smoothStep();
  void finalPass();

  std::unique_ptr<GridMap> map_;
  std::unique_ptr<FloatQuadGrid> records_;
  PointList<ValuedPoint> open_{ASCENDING};
  PointList<ValuedPoint> directed_{ASCENDING};
  PointList<CellPoint> pathCells_{APPEND};
  int cellSize_ = 100;
  int keepOff_ = 220;
  int startX_ = 0, startY_ = 0, goalX_ = 0, goalY_ = 0;
  double total_ = 0.0;
  int runNumber_ = 0;
  std::int64_t closedCells_ = 0;
  bool goalUnknown_ = false;
  bool searchDone_ = false;
  bool failed_ = false;
  bool found_ = false;
  double minCost_ = 0.0, maxCost_ = 0.0;
  double w1_ = 0.0, w2_ = 0.0, w3_ = 0.0;
  int anchor_ = 0, candidate_ = 0, floor_ = 0;
  int randomPercent_ = 0, directedPercent_ = 0;
  bool smoothing_ = true;
  bool randomStep_ = false;
  PointList<CellPoint> result_{APPEND};
  std::vector<CellPoint> smoothCells_;
  std::uint32_t randomState_ = 1;
};

}  // namespace vintrel

/*
 * Computes the raster Voronoi graph into this grid in two stages: prepare checks and normalises
 * the thresholds and clearance and builds a VoronoiTracer from the map, and run empties the grid
 * and lets that tracer draw into it. calculate chains the two on one thread, and cancelled_ is set
 * only when the tracer reports a cancel.
 */
#include "voronoi/VoronoiGraph.h"

#include "voronoi/VoronoiTracer.h"

namespace vintrel {

VoronoiGraph::VoronoiGraph() : FloatGrid(100, 1, 0.0, 1) {}

VoronoiGraph::VoronoiGraph(int tileSize, int growth, int defaultValue, int layers)
    : FloatGrid(tileSize, growth, static_cast<double>(defaultValue), layers) {}

VoronoiGraph::~VoronoiGraph() = default;

bool VoronoiGraph::calculate(const FloatGrid* map, double threshold, double clearance,
                             double freeThreshold, double scanThreshold,
                             const VoronoiRunControl& control, bool unknownIsObstacle) {
  cancelled_ = false;
  const std::unique_ptr<VoronoiTracer> prepared =
      prepare(map, threshold, clearance, freeThreshold, scanThreshold, unknownIsObstacle);
  if (!prepared) return false;
  return run(*prepared, control);
}

std::unique_ptr<VoronoiTracer> VoronoiGraph::prepare(const FloatGrid* map, double threshold,
                                                     double clearance, double freeThreshold,
                                                     double scanThreshold,
                                                     bool unknownIsObstacle) {
  // A freeThreshold of -1.0 takes the threshold, and the scan threshold is capped at it: 0.8 with
  // a threshold of 0.6 becomes 0.6.
  if (freeThreshold == -1.0) freeThreshold = threshold;
  if (scanThreshold == -1.0 || scanThreshold > threshold) scanThreshold = threshold;
  if (!map || !(threshold > 0.0 && threshold <= 1.0) || !(clearance >= 0.0)) return nullptr;
  // Clearances below one cell become 0.5, which makes the least gap 1 + sqrt(2), about 2.41 cells.
  if (clearance < 1.0) clearance = 0.5;
  VoronoiTracer::Settings settings{threshold, clearance, freeThreshold, scanThreshold};
  settings.unknownIsObstacle = unknownIsObstacle;
  return std::make_unique<VoronoiTracer>(*map, settings);
}

bool VoronoiGraph::run(VoronoiTracer& prepared, const VoronoiRunControl& control) {
  cancelled_ = false;
  setDefaultValue(0.0);
  clear();
  // The nearest-obstacle scan needs a positive threshold; the graph stays empty otherwise.
  if (!(prepared.settings().scanThreshold > 0.0)) return false;
  const bool traced = prepared.trace(*this, control);
  // A cancelled trace may already have drawn some edges, so the grid is emptied again.
  if (prepared.cancelled()) {
    cancelled_ = true;
    clear();
  }
  return traced;
}

}  // namespace vintrel

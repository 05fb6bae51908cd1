#pragma once

#include <memory>

#include "grid/Grid3D.h"
#include "voronoi/VoronoiRunControl.h"

namespace vintrel {

class VoronoiTracer;

// The raster Voronoi graph of a map's free space: after a calculation every cell on an edge
// midway between obstacles holds 0.5 and every other cell the default 0.0. Saved and loaded as a
// compact map file through the grid base.
class VoronoiGraph : public FloatGrid {
 public:
  // Tile size 100, growth 1, default 0.0, one layer (a graph about to be loaded from a file).
  VoronoiGraph();
  VoronoiGraph(int tileSize, int growth, int defaultValue, int layers);
  ~VoronoiGraph() override;

  // Replaces the graph by the Voronoi graph of the map's layer 0. Obstacles are cells >= threshold;
  // clearance is in cells (pairs of sites closer than 2 * clearance + sqrt(2) give no edge);
  // freeThreshold and scanThreshold of -1.0 take the threshold. False, with the graph unchanged,
  // for a missing map, a threshold outside (0, 1] or a negative clearance; false with the graph
  // cleared when cancelled or when the map is too large to scan. With unknownIsObstacle, cells
  // holding exactly 0.5 (unknown), and the map's default beyond its cells when it is 0.5, act as
  // obstacles of value 1.0: the edges then follow the border of the explored space too.
  bool calculate(const FloatGrid* map, double threshold, double clearance, double freeThreshold,
                 double scanThreshold, const VoronoiRunControl& control = {},
                 bool unknownIsObstacle = false);

  // The same calculation in two steps, for a caller that runs the long part on another thread:
  // prepare checks the settings and copies what it needs of the map on the calling thread (empty
  // for settings that calculate refuses); run clears this graph and traces it from that copy.
  static std::unique_ptr<VoronoiTracer> prepare(const FloatGrid* map, double threshold,
                                                double clearance, double freeThreshold,
                                                double scanThreshold,
                                                bool unknownIsObstacle = false);
  bool run(VoronoiTracer& prepared, const VoronoiRunControl& control = {});

  // True when the last calculation stopped on its cancel flag.
  bool wasCancelled() const { return cancelled_; }

 private:
  bool cancelled_ = false;
};

}  // namespace vintrel

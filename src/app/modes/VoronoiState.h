#pragma once

#include <memory>

namespace vintrel {

class VoronoiGraph;

// The Voronoi graph the window shows over the map, once calculated or loaded, and the choice
// Calc Voronoi is made with.
struct VoronoiState {
  std::unique_ptr<VoronoiGraph> graph;
  // The "Unknown is an obstacle" box of the path options: Calc Voronoi takes cells of exactly
  // 0.5 as walls, so that the graph follows the edge of the explored space (off by default).
  bool unknownIsObstacle = false;
};

}  // namespace vintrel

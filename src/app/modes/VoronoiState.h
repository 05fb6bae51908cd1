#pragma once

#include <memory>

namespace vintrel {

class VoronoiGraph;

// The Voronoi graph the window shows over the map, once calculated or loaded.
struct VoronoiState {
  std::unique_ptr<VoronoiGraph> graph;
};

}  // namespace vintrel

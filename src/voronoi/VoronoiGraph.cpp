#include "voronoi/VoronoiGraph.h"

namespace vintrel {

VoronoiGraph::VoronoiGraph() : FloatGrid(100, 1, 0.0, 1) {}

VoronoiGraph::VoronoiGraph(int tileSize, int growth, int defaultValue, int layers)
    : FloatGrid(tileSize, growth, static_cast<double>(defaultValue), layers) {}

VoronoiGraph::~VoronoiGraph() = default;

bool VoronoiGraph::calculate(const FloatGrid*, double, double, double, double,
                             const VoronoiRunControl&) {
  return false;
}

}  // namespace vintrel

#pragma once

#include <optional>
#include <vector>

namespace vintrel {

// The edges one outer site produced, in pair order.
struct SiteEdges {
  // What one outer site produced: its clipped edges in pair order and the candidate count of its
  // last pair that reached the bisector walk (for the progress line).
  struct Edge {
    double x1, y1, x2, y2;
  };
  bool skipped = false;
  std::optional<int> lastCount;
  std::vector<Edge> edges;
};

}  // namespace vintrel

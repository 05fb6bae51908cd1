#pragma once

namespace vintrel {

// An edge of the graph as it is cut to the map's extent: from (x1, y1) to (x2, y2).
struct ClipEdge {
  double x1, y1, x2, y2;
};

// Cuts the edge to the extent, east, west, south, north in turn; each cut keeps the inner end
// point second. False drops the edge (entirely outside, touching from outside, or no crossing).
bool clipToExtent(ClipEdge& e, double W, double E, double S, double N);

}  // namespace vintrel

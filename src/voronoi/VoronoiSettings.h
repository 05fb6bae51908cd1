#pragma once

namespace vintrel {

// The thresholds, clearance and choices of one Voronoi calculation.
struct VoronoiSettings {
  // The settings of one Voronoi calculation: obstacles are cells >= threshold, sight is blocked
  // by cells >= freeThreshold, the nearest-obstacle scan stops at cells >= scanThreshold, and
  // pairs of sites closer than 2 * clearance + sqrt(2) give no edge.
  double threshold = 0.5;
  double clearance = 0.5;
  double freeThreshold = 0.5;
  double scanThreshold = 0.5;
  // Cells holding exactly 0.5 (unknown), inside the map and beyond it, count as full obstacles
  // (1.0): they become sites, block sight and cut bisectors, as the walls do.
  bool unknownIsObstacle = false;
  // Every later site is tested with every outer site and every pair that passes the tests is
  // traced, as the plain method does; the graph and the progress lines are the same either way
  // (for comparisons and measurements).
  bool everyPair = false;
};

}  // namespace vintrel

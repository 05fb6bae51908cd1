#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "align/AlignFrame.h"
#include "grid/GridMap.h"

namespace vintrel {

// What an alignment is asked to do beyond the two maps.
struct AlignOptions {
  // A pose to start from (the search then stays near it) instead of searching the whole plane.
  std::optional<PlanePose> initial;
  // Called now and then with the share of the work done (0 to 1), on the calling thread.
  std::function<void(double)> progress;
  // Set from another thread to stop the search early (the result is then not found).
  const std::atomic<bool>* cancel = nullptr;
};

// The rigid motion found between two maps, and how far to trust it.
struct AlignResult {
  bool found = false;        // a pose was worked out (false: nothing to align, or cancelled)
  bool cancelled = false;
  bool trustworthy = false;  // score, overlap and uniqueness all pass
  PlanePose pose;            // the moving map's cell-corner metres into the reference's
  double score = 0.0;        // see PoseScore
  double overlap = 0.0;
  double secondScore = 0.0;  // the best distinct other pose's score (uniqueness)
  std::int64_t obstaclesInOverlap = 0;
  std::string reason;        // why the pose is not trustworthy; empty when it is
};

// The least evidence a trustworthy pose needs: its score, the gap to the second-best distinct
// pose, the overlap, and the obstacle cells in common.
inline constexpr double kTrustedScore = 0.35;
inline constexpr double kTrustedScoreGap = 0.1;
inline constexpr double kTrustedOverlap = 0.2;
inline constexpr std::int64_t kTrustedObstacles = 30;

// Finds where the moving map lies on the reference: any yaw, any shift that leaves some overlap,
// any pair of resolutions. A coarse-to-fine search (branch and bound over x, y and yaw on a
// likelihood field of the reference's obstacles, free space on obstacles counting against a
// pose), then a least-squares refinement to a fraction of a cell.
AlignResult alignMaps(const GridMap& reference, const GridMap& moving,
                      const AlignOptions& options = {});

// The cell sides in metres of the levels alignMaps searches for this pair, finest first: the
// coarsest is about 128 cells across the reference, unless at that side the moving map's rooms
// fill with walls (see alignMaps), when the search starts finer.
std::vector<double> alignSearchLevels(const GridMap& reference, const GridMap& moving);

}  // namespace vintrel

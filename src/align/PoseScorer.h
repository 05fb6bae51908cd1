#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "align/AlignFrame.h"
#include "align/CellRaster.h"
#include "align/DistanceField.h"
#include "grid/GridMap.h"

namespace vintrel {

// How well a moving map sits on a reference at one pose.
struct PoseScore {
  // The share of the moving map's obstacle outline cells (occupied beside free, not alone: with an
  // occupied neighbour) landing on the
  // reference's known cells that lie within one cell (of the coarser map, diagonals included) of
  // a reference outline cell; 0 when none land there.
  double score = 0.0;
  // The known area both maps share, as a share of the smaller map's known area.
  double overlap = 0.0;
  // The moving map's obstacle cells that landed on the reference's known cells, and how many of
  // them matched.
  std::int64_t obstaclesInOverlap = 0;
  std::int64_t obstaclesMatched = 0;
};

// Scores poses of a moving map on a reference at the maps' own cells (the numbers a user reads,
// and the nudging in the window). Poses move the moving map's cell-corner metres into the
// reference's (see AlignFrame.h).
class PoseScorer {
 public:
  PoseScorer(const GridMap& reference, const GridMap& moving);

  PoseScore score(const PlanePose& pose) const;
  // The cell length of the coarser map, metres.
  double coarserCell() const { return coarserCell_; }

 private:
  struct Field {
    CellRaster raster;
    DistanceField distances;
  };
  const Field* fieldFor(const PlanePose& pose, std::optional<Field>& window) const;

  const GridMap& reference_;
  double refResolution_ = 0.1;
  double movingResolution_ = 0.1;
  double coarserCell_ = 0.1;
  double sampleSide_ = 0.1;  // the side of the moving map's cells as sampled
  std::vector<float> obstacles_;  // x, y pairs: the moving map's obstacle cell centres, metres
  std::vector<float> known_;      // x, y pairs: a sample of its known cells' centres
  double knownWeight_ = 1.0;      // cells each known sample stands for
  double movingKnownArea_ = 0.0;
  double referenceKnownArea_ = 0.0;
  std::optional<Field> whole_;  // the reference's field when it fits in memory
};

}  // namespace vintrel

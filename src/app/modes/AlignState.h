#pragma once

#include <memory>
#include <string>

#include "align/CellRaster.h"
#include "align/MapAligner.h"
#include "align/MapDiff.h"
#include "align/PoseScorer.h"
#include "grid/GridMap.h"

namespace vintrel {

// A second map of the same place shown over the current one in Map mode while it is aligned: its
// cells as read (they never change), its frame (where it stands in the world now: the file's at
// first, then the pose the search found or the nudges gave), its classes read once for the
// painting, what the last search said and the score at the pose shown, and the differences of the
// current map against it when they are shown. No overlay map while none is open.
struct AlignState {
  std::unique_ptr<GridMap> overlay;
  std::string path;                 // the file it was read from
  CellRaster classes;               // the overlay's cells as classes, for the painting
  // The last search, while the overlay still stands where it put it (a nudge or a new map
  // ends that: the uniqueness it measured no longer applies).
  bool searched = false;
  AlignResult search;
  bool nudged = false;              // moved by hand since it was opened or last searched
  PoseScore score;                  // at the pose shown
  bool scored = false;
  // The current map's changes against the overlay, in the current map's cells.
  std::unique_ptr<MapDifferences> differences;
};

}  // namespace vintrel

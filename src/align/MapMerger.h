#pragma once

#include <string>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// What a merge does where two known cells disagree.
enum class MergeRule { Latest, Occupied, Mean };

// Parses "latest", "occupied" or "mean".
bool parseMergeRule(const std::string& text, MergeRule& rule);

// Merges maps already in one world into one map in the frame of the first, its extent covering
// them all: each map is resampled into that frame, a known cell beats an unknown one, and where
// known cells disagree the rule decides (the later map in the list wins, the most occupied value
// wins, or the mean of the known values). False, with out cleared, when the extent holds more
// cells than the budget.
bool mergeMaps(const std::vector<const GridMap*>& maps, MergeRule rule, GridMap& out);

}  // namespace vintrel

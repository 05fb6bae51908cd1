#pragma once

#include <string>

#include "grid/GridMap.h"

namespace vintrel::cli {

// Reads a map of another frame for the comparison commands' --align: read as Load Map reads it,
// aligned to the first map and resampled into the first map's frame over the box covering both.
// Reports the failure itself (an unreadable file: status 2; no trustworthy pose: status 1).
bool loadAlignedSecondMap(const std::string& path, const GridMap& first, GridMap& out, int& status);

}  // namespace vintrel::cli

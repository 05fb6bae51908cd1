#include "interop/SavedExtent.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "grid/InputFile.h"
#include "grid/NumberText.h"
#include "interop/MapCapacity.h"

namespace vintrel {

namespace {

// Whether the map's allocated tiles plus the box stay within the map's cell budget: the map
// grows whole tiles toward the box, so the bounding box of both, in tiles, is what it would hold.
bool canGrowTo(const GridMap& map, int west, int south, int east, int north) {
  const std::int64_t lowX = std::min(west, map.bound(DIR_WEST));
  const std::int64_t lowY = std::min(south, map.bound(DIR_SOUTH));
  const std::int64_t highX = std::max(east, map.bound(DIR_EAST));
  const std::int64_t highY = std::max(north, map.bound(DIR_NORTH));
  return clearedMapCanHold(map, lowX, lowY, highX - lowX + 1, highY - lowY + 1);
}

}  // namespace

bool restoreSavedExtent(const std::string& compactPath, GridMap& map) {
  std::string error;
  if (!checkInputFile(compactPath, error)) return false;
  std::ifstream in(compactPath);
  TokenReader reader(in);
  int north = 0;
  int south = 0;
  int east = 0;
  int west = 0;
  if (!in || !reader.nextInt(north) || !reader.nextInt(south) || !reader.nextInt(east) ||
      !reader.nextInt(west))
    return false;
  if (north < south || east < west) return false;
  if (!map.isEmpty() &&
      (map.extent(DIR_WEST) < west || map.extent(DIR_EAST) > east ||
       map.extent(DIR_SOUTH) < south || map.extent(DIR_NORTH) > north))
    return false;
  if (!canGrowTo(map, west, south, east, north)) return false;
  return map.setExtent(west, south, east, north);
}

}  // namespace vintrel

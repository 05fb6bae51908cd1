// Any bytes as a zone file: reading never crashes and keeps only whole zones; the zones it keeps
// rasterise onto a small framed mask without writing a cell outside the mask's extent or a code
// the file did not give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "interop/FilterMask.h"
#include "interop/ZoneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vintrel;
  const fuzz::MemoryFile file(data, size);
  std::vector<Zone> zones;
  std::string error;
  if (!readZoneFile(file.path(), zones, error)) {
    if (error.empty() || !zones.empty()) std::abort();
    return 0;
  }
  for (const Zone& zone : zones) {
    if (zone.code < 1 || zone.code > 100) std::abort();
    if (zone.isBox ? zone.points.size() != 4 : zone.points.size() < 6 || zone.points.size() % 2 != 0)
      std::abort();
  }
  // A mask over a 48 x 32 map of 0.05 m cells, turned by 0.3 rad, as the window makes one.
  GridMap map;
  MapFrame frame;
  frame.resolution = 0.05;
  frame.originX = -1.0;
  frame.originY = -0.5;
  frame.yaw = (size % 2 == 0) ? 0.3 : 0.0;
  map.setFrame(frame);
  map.set(0.0, 0, 0);
  map.set(0.0, 47, 31);
  GridMap mask;
  if (!makeMaskFor(map, mask, error)) std::abort();
  rasteriseZones(zones, mask);
  if (mask.extent(DIR_EAST) != 47 || mask.extent(DIR_NORTH) != 31 || mask.extent(DIR_WEST) != 0 ||
      mask.extent(DIR_SOUTH) != 0)
    std::abort();
  for (int y = 0; y <= 31; ++y)
    for (int x = 0; x <= 47; ++x) {
      const int code = maskCode(mask.get(x, y));
      if (code == 0) continue;
      bool given = false;
      for (const Zone& zone : zones) given = given || zone.code == code;
      if (!given) std::abort();
    }
  return 0;
}

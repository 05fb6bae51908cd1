// Feeds arbitrary bytes as the header of a compact file whose saved extent a map read from it gets
// back (convert to a picture or a ROS map does this): never a crash, a leak, or memory out of
// proportion to the bytes; the map's cells never change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "grid/GridMap.h"
#include "interop/SavedExtent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::MemoryFile file(data, size);
  vintrel::GridMap map;
  map.set(0.0, 3, 4);
  map.set(1.0, -2, 7);
  vintrel::restoreSavedExtent(file.path(), map);
  if (map.get(3, 4) != 0.0 || map.get(-2, 7) != 1.0 || map.get(0, 0) != 0.5) std::abort();
  return 0;
}

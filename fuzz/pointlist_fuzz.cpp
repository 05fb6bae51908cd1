// Feeds arbitrary bytes to the point-list reader at the real cell budget: it must never crash,
// leak or take memory out of proportion to the bytes, and what it stores must be cell values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "grid/GridMap.h"
#include "grid/MapFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  vintrel::GridMap map;
  vintrel::ReadStop stop;
  if (vintrel::readPointList(map, in, stop) && !map.isEmpty()) {
    const double v = map.get(map.extent(vintrel::DIR_WEST), map.extent(vintrel::DIR_NORTH));
    if (!(v >= 0.0 && v <= 1.0)) std::abort();
  }
  return 0;
}

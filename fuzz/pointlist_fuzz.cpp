// Feeds arbitrary bytes to the point-list reader: it must never crash, leak or allocate past the
// grid's cell budget, and what it stores must be cell values (0..1).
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
  map.setCellBudget(4'000'000);
  if (vintrel::readPointList(map, in) && !map.isEmpty()) {
    const double v = map.get(map.extent(vintrel::DIR_WEST), map.extent(vintrel::DIR_NORTH));
    if (!(v >= 0.0 && v <= 1.0)) std::abort();
  }
  return 0;
}

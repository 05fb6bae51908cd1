// Feeds arbitrary bytes to the grid benchmark map reader at the real cell budget: never a crash,
// a leak, or memory out of proportion to the bytes (a header's size alone allocates nothing).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "grid/GridMap.h"
#include "interop/MovingAi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::MemoryFile file(data, size);
  vintrel::GridMap map;
  std::string error;
  vintrel::readMovingAi(file.path(), map, error);
  (void)map.get(0, 0);
  return 0;
}

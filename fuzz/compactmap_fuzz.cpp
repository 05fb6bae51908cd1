// Feeds arbitrary bytes to the compact map reader: it must never crash, leak or allocate past
// the grid's cell budget.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "grid/GridMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/vintrel-fuzz-compact-" + std::to_string(getpid()) + ".map";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vintrel::GridMap map;
  map.setCellBudget(4'000'000);  // keeps each run small; the refusal path is what is exercised
  map.loadCompact(path);
  (void)map.get(0, 0);
  return 0;
}

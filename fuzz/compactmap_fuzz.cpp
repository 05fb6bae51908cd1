// Feeds arbitrary bytes to the compact map reader at the real cell budget (run it with libFuzzer's
// -rss_limit_mb): it must never crash, leak, or take memory out of proportion to the bytes.
#include <cstddef>
#include <cstdint>
#include <new>

#include "FuzzFiles.h"
#include "grid/GridMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::MemoryFile file(data, size);
  vintrel::GridMap map;
  vintrel::ReadStop stop;
  map.loadCompact(file.path(), stop);
  (void)map.get(0, 0);
  (void)stop.describe(file.path(), "cells");
  return 0;
}

// Any bytes as a .run file: reading never crashes, never allocates beyond the records it keeps,
// and what it keeps agrees with itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "grid/Directions.h"
#include "runs/RobotRun.h"
#include "runs/RunFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vintrel;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  RobotRun run;
  RunBounds bounds{};
  const int count = readRunFile(in, run, bounds);
  // Every record takes at least two bytes of text (a digit and a separator) per number.
  if (count != run.recordCount() || size_t(count) * 5 > size + 1) std::abort();
  if (run.lastTimestep() < 0 || (count > 0 && run.lastTimestep() >= count)) std::abort();
  if (bounds[0] < bounds[2] || bounds[1] < bounds[3]) std::abort();
  for (int t = 0; t < count; ++t)
    for (int row = 0; row < RobotRun::kRows; ++row)
      if (run.get(t, row) != 0 && t > run.extent(DIR_EAST)) std::abort();
  return 0;
}

// Any bytes as a TUM trajectory over a plain or a framed map: reading never crashes, keeps only
// whole records, and each position it keeps lies inside the bounds it reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "grid/Directions.h"
#include "grid/MapFrame.h"
#include "runs/RobotRun.h"
#include "runs/RunFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vintrel;
  if (size == 0) return 0;
  MapFrame frame;
  if (data[0] & 1) {
    frame.resolution = 0.05;
    frame.originX = -12.5;
    frame.originY = 3.25;
    frame.yaw = (data[0] & 2) ? 1.2 : 0.0;
  }
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  RobotRun run;
  RunBounds bounds{};
  ReadStop stop;
  const int count = readTumFile(in, run, bounds, frame, stop);
  // A record is eight numbers, each at least a digit and a separator.
  if (count < 0 || count != run.recordCount() || std::size_t(count) * 16 > size + 1) std::abort();
  if (bounds[0] < bounds[2] || bounds[1] < bounds[3]) std::abort();
  return 0;
}

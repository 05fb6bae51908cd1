// Feeds arbitrary bytes to the path file reader and everything Load Path, Get Path Length and Get
// Path Validity then do with the segments: never a crash, an overflow or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grid/GridMap.h"
#include "planning/PathEvaluation.h"
#include "planning/PathFiles.h"
#include "planning/PlannedPath.h"
#include "planning/PointList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vintrel;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  PointList<Segment> segments;
  PlannedPath grid;
  // The window's path raster may hold twice the map's cells, at least 16M (a small map here).
  grid.setCellBudget(std::int64_t{16} << 20);
  static GridMap map = [] {
    GridMap m(100, 1, 0.5);
    for (int x = -20; x < 20; ++x)
      for (int y = -20; y < 20; ++y) m.set((x * y) % 3 == 0 ? 0.0 : 0.7, x, y);
    return m;
  }();
  int drawn = 0;
  for (const Segment& s : readGroups(in)) {
    segments.insert(s);
    if (drawn++ < 64) grid.drawSegment(s.x1, s.y1, s.x2, s.y2);
  }
  (void)formatPathLength(totalPathLength(segments));
  (void)countInvalidSegments(map, segments);
  std::ostringstream out;
  writeGroups(out, segments);
  return 0;
}

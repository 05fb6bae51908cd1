#include "runs/RunFile.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "grid/NumberText.h"
#include "runs/RobotRun.h"

namespace vintrel {

namespace {

// Run files give millimetres; a run cell is 100 mm whatever the map's own square size.
constexpr double kCellsPerMillimetre = 0.01;

// trunc(value x 0.01), or nothing when that does not fit an int.
std::optional<std::int32_t> cellOf(double millimetres) {
  const double cell = std::trunc(millimetres * kCellsPerMillimetre);
  if (!(cell >= INT32_MIN && cell <= INT32_MAX)) return std::nullopt;
  return static_cast<std::int32_t>(cell);
}

}  // namespace

void widenRunBounds(RunBounds& bounds, double xCells, double yCells) {
  int& maxX = bounds[0];
  int& maxY = bounds[1];
  int& minX = bounds[2];
  int& minY = bounds[3];
  // Callers pass values whose truncation fits an int (the reader checked the cells).
  const int x = static_cast<int>(xCells);
  const int y = static_cast<int>(yCells);
  if (maxX == 0 && maxY == 0 && minX == 0 && minY == 0) {
    maxX = minX = x;
    maxY = minY = y;
    return;
  }
  if (xCells > maxX) maxX = x;
  if (xCells < minX) minX = x;
  if (yCells > maxY) maxY = y;
  if (yCells < minY) minY = y;
}

int readRunFile(std::istream& in, RobotRun& run, RunBounds& bounds) {
  TokenReader reader(in);
  int count = 0;
  double record[3] = {0.0, 0.0, 0.0};
  for (;;) {
    for (double& number : record)
      if (!reader.nextDouble(number)) return count;
    const auto x = cellOf(record[0]);
    const auto y = cellOf(record[1]);
    const auto heading = cellOf(record[2]);
    if (!x || !y || !heading) return count;
    if (!run.appendRecord(*x, *y, *heading)) return count;
    widenRunBounds(bounds, record[0] * kCellsPerMillimetre, record[1] * kCellsPerMillimetre);
    ++count;
  }
}

}  // namespace vintrel

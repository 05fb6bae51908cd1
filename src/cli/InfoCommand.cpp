// vintrel-cli info: a map's size, frame, extent and cell counts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/GridMap.h"
#include "grid/MapFrame.h"

namespace vintrel::cli {
namespace {

// Free, unknown and occupied as Get Path Validity and the trinary writer see a cell: below 0.5,
// 0.5 (or not a number), above 0.5.
struct CellCounts {
  std::int64_t free = 0;
  std::int64_t unknown = 0;
  std::int64_t occupied = 0;
};

// Visits every cell of the inclusive extent, columns west to east and rows south to north, and
// sorts each value by comparing it with 0.5. A value of exactly 0.5 counts as unknown, and so does
// NaN, because both comparisons with it are false.
CellCounts countCells(const GridMap& map) {
  CellCounts counts;
  for (int x = map.extent(DIR_WEST); x <= map.extent(DIR_EAST); ++x) {
    for (int y = map.extent(DIR_SOUTH); y <= map.extent(DIR_NORTH); ++y) {
      const double value = map.get(x, y);
      if (value < 0.5)
        ++counts.free;
      else if (value > 0.5)
        ++counts.occupied;
      else
        ++counts.unknown;
    }
  }
  return counts;
}

std::string metres(double value) { return exactDecimal(value) + " m"; }

void printInfo(const GridMap& map) {
  const MapFrame& frame = map.frame();
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  // Both ends of the extent are cells, hence the + 1: west -2 and east 3 give 6 columns. Widening
  // to 64 bits before subtracting keeps east - west + 1 from overflowing int for extreme extents.
  const std::int64_t width = std::int64_t{east} - west + 1;
  const std::int64_t height = std::int64_t{north} - south + 1;
  std::cout << "size: " << width << " x " << height << " cells, "
            << exactDecimal(static_cast<double>(width) * frame.resolution) << " x "
            << exactDecimal(static_cast<double>(height) * frame.resolution) << " m\n";
  std::cout << "cell size: " << metres(frame.resolution) << "\n";
  // The origin as a ROS map gives it: the world position of the extent's south-west corner.
  double cornerX = 0.0;
  double cornerY = 0.0;
  // Cell indices times 100 go into unitsToWorld, and its output divided by 1000 is printed as
  // metres. The corner loop below uses the same two scales.
  frame.unitsToWorld(west * 100.0, south * 100.0, cornerX, cornerY);
  std::cout << "origin: x " << metres(cornerX / 1000.0) << ", y " << metres(cornerY / 1000.0)
            << ", yaw " << exactDecimal(frame.yaw) << " rad (the extent's south-west corner)\n";
  std::cout << "cell (0, 0) corner: x " << metres(frame.originX) << ", y "
            << metres(frame.originY) << "\n";
  // The world box of the extent's four corners (the map may be turned by its yaw).
  double lowX = INFINITY, lowY = INFINITY, highX = -INFINITY, highY = -INFINITY;
  // The far corners are east + 1 and north + 1 because a cell's box runs up to the next index, and
  // 64 bits keeps that + 1 from overflowing. The min and max over all four corners give an
  // axis-aligned box even when the yaw turns the extent.
  for (const std::int64_t cx : {std::int64_t{west}, std::int64_t{east} + 1}) {
    for (const std::int64_t cy : {std::int64_t{south}, std::int64_t{north} + 1}) {
      double wx = 0.0;
      double wy = 0.0;
      frame.unitsToWorld(static_cast<double>(cx) * 100.0, static_cast<double>(cy) * 100.0, wx, wy);
      lowX = std::min(lowX, wx / 1000.0);
      highX = std::max(highX, wx / 1000.0);
      lowY = std::min(lowY, wy / 1000.0);
      highY = std::max(highY, wy / 1000.0);
    }
  }
  std::cout << "extent: cells x " << west << " to " << east << ", y " << south << " to " << north
            << "; world box x " << metres(lowX) << " to " << metres(highX) << ", y " << metres(lowY)
            << " to " << metres(highY) << "\n";
  const CellCounts counts = countCells(map);
  std::cout << "cells: " << counts.free << " free, " << counts.occupied << " occupied, "
            << counts.unknown << " unknown\n";
  std::cout << "ROS reading: negate " << (frame.negate ? 1 : 0) << ", occupied_thresh "
            << exactDecimal(frame.occupiedThresh) << ", free_thresh "
            << exactDecimal(frame.freeThresh) << ", mode " << rosModeName(frame.mode) << "\n";
  // An empty source is printed as plain.
  std::cout << "frame from: " << (frame.source.empty() ? std::string("plain") : frame.source)
            << "\n";
}

void setupInfo(CLI::App& app, int& exitCode) {
  // The path is held by a shared pointer that the callback also holds. CLI11 writes the parsed
  // argument into it after this function has returned, and the callback reads it then.
  auto path = std::make_shared<std::string>();
  auto* sub = app.add_subcommand("info", "Size, cell size, origin, extent and cell counts of a map");
  sub->add_option("MAP", *path, "map file to read")->required();
  // exitCode is captured by reference, so the caller's int must outlive parsing. A failed load
  // sets kExitBadInput and prints nothing.
  sub->callback([path, &exitCode] {
    GridMap map(100, 1, 0.5);
    if (!loadInputMap(*path, map)) {
      exitCode = kExitBadInput;
      return;
    }
    printInfo(map);
    exitCode = 0;
  });
}

// Initialising this namespace-scope flag calls registerCommand, so the info subcommand is
// registered without any other code naming this function.
const bool infoRegistered = registerCommand(&setupInfo);

}  // namespace
}  // namespace vintrel::cli

#pragma once

#include <cstdint>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// How a cell changed from the map before to the map after.
enum class ChangeKind : std::uint8_t {
  Unchanged = 0,
  NewObstacle,      // free before, occupied after
  ObstacleGone,     // occupied before, free after
  NewlyExplored,    // unknown before, known after
  NoLongerKnown,    // known before, unknown after
};

// The name a report uses: "new obstacle", "obstacle gone", "newly explored", "no longer known".
const char* changeName(ChangeKind kind);

// A connected group of cells (eight neighbours) that changed the same way.
struct ChangeBlob {
  ChangeKind kind = ChangeKind::Unchanged;
  std::int64_t cells = 0;
  double area = 0.0;  // square metres
  // The world box of the blob's cells, metres.
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  // The blob's cell box in the before map's cells, inclusive.
  int west = 0, east = 0, south = 0, north = 0;
};

// The differences of two maps in the before map's frame, over the box covering both.
struct MapDifferences {
  CellBox box;                     // in the before map's cells
  std::vector<ChangeKind> kinds;   // row after row from the south-west corner
  std::vector<ChangeBlob> blobs;   // the ones kept, largest first
  std::vector<std::int32_t> blobOf;  // per cell: index into blobs, or -1
};

// What counts as a change worth reporting.
struct DiffOptions {
  // Blobs smaller than this (square metres) are left out; and, unless it is 0, so are blobs one
  // cell thin everywhere (no cell with all eight neighbours in the blob): the noise along walls.
  double minArea = 0.1;
};

// Classes every cell of both maps (the after map is resampled into the before map's frame; it is
// expected to stand in the same world already) and groups the changes into blobs. False when the
// box covering both holds more cells than the budget.
bool diffMaps(const GridMap& before, const GridMap& after, const DiffOptions& options,
              MapDifferences& out);

// The picture of the differences, row 0 at the top (north), 3 bytes a pixel: the before map in
// grey (obstacles dark, free light, unknown between), new obstacles red, obstacles gone green,
// newly explored blue; cells of blobs left out are drawn as the before map.
std::vector<std::uint8_t> diffPicture(const GridMap& before, const MapDifferences& diff);

}  // namespace vintrel

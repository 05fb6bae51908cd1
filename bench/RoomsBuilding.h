#pragma once

// The building of rooms and corridors the Voronoi and route benchmarks (and the route tests) run
// on.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// A building of size x size cells: blocks of 200 cells between corridors 8 cells wide, each block
// four rooms with walls 2 cells thick and a door 6 cells wide onto a corridor, a few pillars and
// tables in every room; free 0.0, walls 1.0, and unknown (0.5) beyond the outer wall.
inline std::unique_ptr<GridMap> roomsAndCorridors(int size) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  constexpr int kBlock = 200, kCorridor = 8, kWall = 2, kDoor = 6;
  std::vector<double> row(static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double v = 0.0;
      const bool outer = x < kWall || y < kWall || x >= size - kWall || y >= size - kWall;
      const int bx = x % kBlock, by = y % kBlock;
      const bool inCorridor = bx < kCorridor || by < kCorridor;
      if (outer) {
        v = 1.0;
      } else if (!inCorridor) {
        // Block-local coordinates of the rooms: kCorridor .. kBlock - 1, split at the middle.
        const int lx = bx - kCorridor, ly = by - kCorridor;
        const int span = kBlock - kCorridor, half = span / 2;
        const bool wallX = lx < kWall || (lx >= half - kWall / 2 && lx < half + kWall / 2) ||
                           lx >= span - kWall;
        const bool wallY = ly < kWall || (ly >= half - kWall / 2 && ly < half + kWall / 2) ||
                           ly >= span - kWall;
        // Doors: through the outer walls of the block, in the middle of each room's side.
        const int roomX = lx < half ? lx : lx - half, roomY = ly < half ? ly : ly - half;
        const bool doorX =
            (lx < kWall || lx >= span - kWall) && std::abs(roomY - half / 2) < kDoor / 2;
        const bool doorY =
            (ly < kWall || ly >= span - kWall) && std::abs(roomX - half / 2) < kDoor / 2;
        const bool pillar = roomX >= 20 && roomX < 24 && roomY >= 20 && roomY < 24;
        const bool table = roomX >= 55 && roomX < 75 && roomY >= 60 && roomY < 66;
        if (((wallX || wallY) && !doorX && !doorY) || pillar || table) v = 1.0;
      }
      row[static_cast<std::size_t>(x)] = v;
    }
    for (int x = 0; x < size; ++x) map->set(row[static_cast<std::size_t>(x)], x, y);
  }
  return map;
}

// Writes the building at a size as a compact map file (the benchmarks' --write-rooms), for seeing
// how time grows with the size; 1 with a message when it cannot.
inline int writeRooms(int size, const std::string& path) {
  if (size < 8 || size > 20000 || !roomsAndCorridors(size)->saveCompact(path)) {
    std::fprintf(stderr, "cannot write a building of size %d to %s\n", size, path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vintrel

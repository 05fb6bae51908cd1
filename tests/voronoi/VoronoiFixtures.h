#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/GridMap.h"
#include "support/RealMaps.h"
#include "support/TempDir.h"

namespace vintrel::testing {

// A map drawn as text, top row north: '#' 1.0, '.' 0.0, 'o' 0.5, 'x' 0.7; row r of H lands on
// y = H - 1 - r, column c on x = c. Unlisted characters stay unwritten (the default 0.5).
inline GridMap mapFromRows(const std::vector<std::string>& rows) {
  GridMap map(100, 1, 0.5);
  const int height = static_cast<int>(rows.size());
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
      const int y = height - 1 - r;
      switch (rows[r][c]) {
        case '#': map.set(1.0, c, y); break;
        case '.': map.set(0.0, c, y); break;
        case 'o': map.set(0.5, c, y); break;
        case 'x': map.set(0.7, c, y); break;
        default: break;
      }
    }
  }
  return map;
}

// A map made like the application's current map: tile size 100, growth 1, default 0.5.
inline GridMap blankMap() { return GridMap(100, 1, 0.5); }

// The cells x0 .. x0 + width - 1, y0 .. y0 + height - 1 of a map, moved to start at (0, 0). A cell
// holding the default is first written with another value, so the crop's extent is the whole
// window (as a loaded map's is) and not just the box of its non-default cells.
inline GridMap cropOf(const GridMap& source, int x0, int y0, int width, int height) {
  GridMap crop(100, 1, source.defaultValue());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double v = source.get(x0 + x, y0 + y);
      crop.set(v == crop.defaultValue() ? 0.25 : v, x, y);
      if (v == crop.defaultValue()) crop.set(v, x, y);
    }
  return crop;
}

// A building: blocks of `block` cells between corridors `corridor` cells wide, each block four
// rooms with walls two cells thick and a door `door` cells wide in the middle of each room's side
// onto a corridor, a pillar in each room; walls 1.0, free 0.0, placed from (x0, y0).
inline GridMap building(int size, int block, int corridor, int door, int x0, int y0) {
  GridMap map = blankMap();
  constexpr int kWall = 2;
  const int span = block - corridor, half = span / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool outer = x < kWall || y < kWall || x >= size - kWall || y >= size - kWall;
      const int lx = x % block - corridor, ly = y % block - corridor;
      bool wall = outer;
      if (!outer && lx >= 0 && ly >= 0) {
        const bool wallX = lx < kWall || (lx >= half - 1 && lx <= half) || lx >= span - kWall;
        const bool wallY = ly < kWall || (ly >= half - 1 && ly <= half) || ly >= span - kWall;
        const int roomX = lx < half ? lx : lx - half, roomY = ly < half ? ly : ly - half;
        const bool doorX = (lx < kWall || lx >= span - kWall) && std::abs(roomY - half / 2) < door;
        const bool doorY = (ly < kWall || ly >= span - kWall) && std::abs(roomX - half / 2) < door;
        const bool pillar = roomX == half / 3 && roomY == half / 3;
        wall = ((wallX || wallY) && !doorX && !doorY) || pillar;
      }
      map.set(wall ? 1.0 : 0.0, x0 + x, y0 + y);
    }
  return map;
}

// The compact file a grid saves as, for byte-for-byte comparison.
inline std::string compactText(const FloatGrid& grid) {
  TempDir dir;
  const std::string path = dir.file("graph.map");
  if (!grid.saveCompact(path)) {
    ADD_FAILURE() << "cannot save the graph";
    return {};
  }
  return TempDir::read(path);
}

}  // namespace vintrel::testing

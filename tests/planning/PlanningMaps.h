#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "grid/GridMap.h"
#include "support/RealMaps.h"

namespace vintrel::testing {

// A map drawn as text, top row first: '.' free 0.0, '#' obstacle 1.0, '?' unknown 0.5 (written),
// 'o' 0.6, 'l' a low but non-zero value 0.3. Row r of H becomes y = H - 1 - r.
inline std::unique_ptr<GridMap> mapFromRows(const std::vector<std::string>& rows) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  const int h = int(rows.size());
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < int(rows[r].size()); ++c) {
      double v = 0.0;
      switch (rows[r][c]) {
        case '#': v = 1.0; break;
        case '?': v = 0.5; break;
        case 'o': v = 0.6; break;
        case 'l': v = 0.3; break;
        default: v = 0.0; break;
      }
      // Write a non-default value first so that the cell counts in the extent.
      map->set(0.0, c, h - 1 - r);
      map->set(v, c, h - 1 - r);
    }
  }
  return map;
}

// A free rectangle of width x height cells at the origin.
inline std::unique_ptr<GridMap> freeMap(int width, int height) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) map->set(0.0, x, y);
  return map;
}

}  // namespace vintrel::testing

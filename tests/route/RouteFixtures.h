#pragma once

// Maps and an independent reading of a graph for the route tests: the eroded free space by brute
// force over discs (not the distance transform), its parts by a plain flood fill, and a graph's
// parts by union-find.

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "grid/GridMap.h"
#include "route/RouteGraph.h"

namespace vintrel::testing {

// A map of width x height cells, all free, walled by `wall` around (plain frame unless changed).
inline std::unique_ptr<GridMap> boxMap(int width, int height) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      map->set((x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 1.0 : 0.0, x, y);
  return map;
}

inline void fillRect(GridMap& map, int x0, int y0, int x1, int y1, double value) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) map.set(value, x, y);
}

// Two rooms of 40 x 40 free cells side by side, a wall 2 cells thick between them with one door
// of doorCells cells.
inline std::unique_ptr<GridMap> twoRooms(int doorCells) {
  auto map = boxMap(86, 44);
  fillRect(*map, 42, 1, 43, 42, 1.0);
  fillRect(*map, 42, 22 - doorCells / 2, 43, 22 - doorCells / 2 + doorCells - 1, 0.0);
  return map;
}

// The eroded free space as the route graph defines it, by brute force: a cell of the extent whose
// centre lies at a squared distance of at least (c + 1/2)^2 + 1/2 cells from the centre of every
// obstacle cell (occupied, unknown, or beyond the extent), c the clearance in cells.
struct Eroded {
  int west = 0, south = 0, width = 0, height = 0;
  std::vector<char> inside;
  std::vector<int> part;  // 8-connected parts, -1 outside
  int parts = 0;

  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           inside[static_cast<std::size_t>(y * width + x)] != 0;
  }
};

inline Eroded erodedFreeSpace(const GridMap& map, double clearanceCells) {
  Eroded e;
  e.west = map.extent(DIR_WEST);
  e.south = map.extent(DIR_SOUTH);
  e.width = map.extent(DIR_EAST) - e.west + 1;
  e.height = map.extent(DIR_NORTH) - e.south + 1;
  const double least = (clearanceCells + 0.5) * (clearanceCells + 0.5) + 0.5;
  const int reach = static_cast<int>(std::ceil(std::sqrt(least)));
  e.inside.assign(static_cast<std::size_t>(e.width * e.height), 0);
  const auto blocked = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= e.width || y >= e.height) return true;
    return !(map.get(e.west + x, e.south + y) < 0.5);
  };
  for (int y = 0; y < e.height; ++y)
    for (int x = 0; x < e.width; ++x) {
      bool clear = true;
      for (int dy = -reach; dy <= reach && clear; ++dy)
        for (int dx = -reach; dx <= reach && clear; ++dx)
          if (dx * dx + dy * dy < least && blocked(x + dx, y + dy)) clear = false;
      e.inside[static_cast<std::size_t>(y * e.width + x)] = clear ? 1 : 0;
    }
  e.part.assign(e.inside.size(), -1);
  for (int y = 0; y < e.height; ++y)
    for (int x = 0; x < e.width; ++x) {
      if (!e.at(x, y) || e.part[static_cast<std::size_t>(y * e.width + x)] >= 0) continue;
      std::deque<std::pair<int, int>> queue{{x, y}};
      e.part[static_cast<std::size_t>(y * e.width + x)] = e.parts;
      while (!queue.empty()) {
        const auto [cx, cy] = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (!e.at(nx, ny) || e.part[static_cast<std::size_t>(ny * e.width + nx)] >= 0) continue;
            e.part[static_cast<std::size_t>(ny * e.width + nx)] = e.parts;
            queue.emplace_back(nx, ny);
          }
      }
      ++e.parts;
    }
  return e;
}

// The cell of the extent (local) a world point of the map lies in, from the frame's own numbers.
inline void worldToCell(const GridMap& map, double wx, double wy, int& x, int& y) {
  const MapFrame& f = map.frame();
  const double dx = wx - f.originX, dy = wy - f.originY;
  const double mx = std::cos(f.yaw) * dx + std::sin(f.yaw) * dy;
  const double my = -std::sin(f.yaw) * dx + std::cos(f.yaw) * dy;
  x = static_cast<int>(std::floor(mx / f.resolution)) - map.extent(DIR_WEST);
  y = static_cast<int>(std::floor(my / f.resolution)) - map.extent(DIR_SOUTH);
}

// The connected parts of a graph's nodes, its edges taken both ways.
inline std::vector<std::size_t> graphParts(const RouteGraph& graph) {
  std::vector<std::size_t> parent(graph.nodes.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto find = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::unordered_map<std::uint32_t, std::size_t> index;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) index.emplace(graph.nodes[i].id, i);
  for (const RouteEdge& edge : graph.edges) {
    const auto a = index.find(edge.start), b = index.find(edge.end);
    if (a != index.end() && b != index.end()) parent[find(a->second)] = find(b->second);
  }
  std::vector<std::size_t> part(graph.nodes.size());
  for (std::size_t i = 0; i < part.size(); ++i) part[i] = find(i);
  return part;
}

}  // namespace vintrel::testing

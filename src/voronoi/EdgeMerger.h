#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "grid/Grid3D.h"
#include "voronoi/LineWalk.h"
#include "voronoi/SiteEdges.h"

namespace vintrel {

// Draws each site's edges into the graph in order, each distinct edge once.
class EdgeMerger {
  // Applies the edges of each site in order: an edge already drawn between the same end points is
  // skipped (five remembered end points per cell), every other edge is drawn into the graph.
 public:
  explicit EdgeMerger(FloatGrid& graph) : graph_(graph) {}

  void apply(const std::vector<SiteEdges::Edge>& edges) {
    for (const SiteEdges::Edge& e : edges) {
      if (drawnBefore(e)) continue;
      record(e.x1, e.y1, e.x2, e.y2);
      record(e.x2, e.y2, e.x1, e.y1);
      walkLine(truncToInt(e.x1), truncToInt(e.y1), truncToInt(e.x2), truncToInt(e.y2), true,
               [&](int x, int y) {
                 graph_.set(kEdgeValue, x, y);
                 return true;
               });
    }
  }

 private:
  static constexpr double kEdgeValue = 0.5;
  static constexpr double kFreeSlot = 0.5;  // a drawn-segment slot whose x holds this is free
  static constexpr int kSlots = 5;
  using Slots = std::array<double, 2 * kSlots>;

  static std::uint64_t key(double x, double y) {
    return (std::uint64_t{static_cast<std::uint32_t>(truncToInt(x))} << 32) |
           static_cast<std::uint32_t>(truncToInt(y));
  }

  bool drawnBefore(const SiteEdges::Edge& e) const {
    const auto found = slots_.find(key(e.x1, e.y1));
    if (found == slots_.end()) return e.x2 == kFreeSlot && e.y2 == kFreeSlot;
    for (int s = 0; s < kSlots; ++s)
      if (found->second[2 * s] == e.x2 && found->second[2 * s + 1] == e.y2) return true;
    return false;
  }

  void record(double atX, double atY, double x, double y) {
    auto [it, inserted] = slots_.try_emplace(key(atX, atY));
    if (inserted) it->second.fill(kFreeSlot);
    for (int s = 0; s < kSlots; ++s) {
      if (it->second[2 * s] == kFreeSlot) {
        it->second[2 * s] = x;
        it->second[2 * s + 1] = y;
        return;
      }
    }
  }

  FloatGrid& graph_;
  std::unordered_map<std::uint64_t, Slots> slots_;
};

}  // namespace vintrel

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "route/ClearanceMap.h"

namespace vintrel {

// The medial axis of the free space eroded by a clearance: a curve one cell thick, 8-connected,
// with the same connected parts and holes as the eroded free space.
class MedialAxis {
 public:
  // Border marks the cells on the extent's edge, whose neighbours need a bounds check; NodeCell and
  // Filled are the graph tracer's marks of the cells that belong to a node and of the cells its
  // count of the free space's parts has reached.
  enum Flag : std::uint8_t {
    Eroded = 1,
    Skeleton = 2,
    Anchor = 4,
    Queued = 8,
    Visited = 16,
    Border = 32,
    NodeCell = 64,
    Filled = 128,
  };

  // The eroded free space holds the cells whose centre lies at least clearanceCells + 1/2 from
  // every obstacle centre with a margin: the squared distance is at least
  // (clearanceCells + 1/2)^2 + 1/2, so that the straight step between two 8-neighbours of it keeps
  // the clearance too (a point of a step of length l <= sqrt 2 lies at least sqrt(r^2 - l^2/4)
  // from an obstacle both ends are r from). The clearance map of the map is made on the way (its
  // features feed the axis as the transform makes them); false, with error, when it cannot be.
  bool build(const GridMap& map, const ObstacleRules& rules, double clearanceCells,
             ClearanceMap& clearance, std::string& error);

  bool has(std::size_t i, Flag flag) const { return (flags_[i] & flag) != 0; }
  void set(std::size_t i, Flag flag) { flags_[i] |= flag; }
  void unset(std::size_t i, Flag flag) { flags_[i] &= static_cast<std::uint8_t>(~flag); }
  bool skeleton(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ &&
           has(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x),
               Skeleton);
  }
  // The number of skeleton cells among the 8 neighbours.
  int neighbours(int x, int y) const;
  // The skeleton cells among the 8 neighbours of cell i, bit k for the neighbour at offset(k)
  // (counter-clockwise from east). A set bit always names a cell of the extent.
  std::uint8_t neighbourhood(std::size_t i) const {
    if ((flags_[i] & Border) != 0) return borderNeighbourhood(i);
    const std::uint8_t* c = flags_.data() + i;
    const std::ptrdiff_t w = width_;
    const auto bit = [](std::uint8_t value, int k) {
      return static_cast<unsigned>((value & Skeleton) >> 1) << k;
    };
    return static_cast<std::uint8_t>(bit(c[1], 0) | bit(c[w + 1], 1) | bit(c[w], 2) |
                                     bit(c[w - 1], 3) | bit(c[-1], 4) | bit(c[-w - 1], 5) |
                                     bit(c[-w], 6) | bit(c[-w + 1], 7));
  }
  // Gives the flags' memory back once the graph is traced.
  void release() { flags_ = {}; }
  // The step in the flat index to neighbour k.
  std::ptrdiff_t offset(int k) const { return offsets_[k]; }

 private:
  std::uint8_t borderNeighbourhood(std::size_t i) const;
  void addRow(const ClearanceMap& clearance, int y, const std::int32_t* featureX,
              const std::int32_t* featureY);
  void markAnchor(std::size_t p, std::size_t q, int px, int py, int qx, int qy, double fpx,
                  double fpy, double fqx, double fqy);
  void thin(const ClearanceMap& clearance);
  void removeRedundantCells(const ClearanceMap& clearance);

  int width_ = 0;
  int height_ = 0;
  double least_ = 0.0;     // the squared distance a cell of the eroded free space has at least
  double spreadSq_ = 0.0;  // features farther apart than this have a ridge between them
  std::ptrdiff_t offsets_[8] = {};
  std::vector<std::uint8_t> flags_;
  std::vector<std::int32_t> previousX_, previousY_;  // the features of the row below
};

}  // namespace vintrel

#pragma once

#include <cstdint>
#include <unordered_map>

#include "grid/Grid3D.h"
#include "planning/PointList.h"

namespace vintrel {

// A list of valued points, at most one per cell, with a grid of every cell ever inserted.
class IndexedPointList {
 public:
  IndexedPointList() : members_(32, 1, 0, 1) {}
  IndexedPointList(const IndexedPointList&) = delete;
  IndexedPointList& operator=(const IndexedPointList&) = delete;

  // Appends the point, replacing the cell's earlier entry; the cell moves to the tail.
  void insertOrReplace(int x, int y, double value);
  // Takes the cell's entry out; false when it has none.
  bool removeCell(int x, int y);
  // Empties the list and forgets every cell.
  void clear();

  bool isMember(int x, int y) const { return members_.get(x, y) != 0; }
  int getCount() const { return list_.getCount(); }
  void resetIterator() { list_.resetIterator(); }
  bool next(ValuedPoint& out) { return list_.next(out); }
  const PointList<ValuedPoint>& list() const { return list_; }

 private:
  static std::uint64_t cellKey(int x, int y) {
    return (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y);
  }

  PointList<ValuedPoint> list_{APPEND};
  IntQuadGrid members_;
  // Where each cell's entry is, so a replacement does not walk the list.
  std::unordered_map<std::uint64_t, PointList<ValuedPoint>::Node*> nodes_;
};

}  // namespace vintrel

/*
 * Keeps valued points in a list, one per cell, with a map from cell to list node and a grid of
 * cells ever inserted.
 */
#include "planning/IndexedPointList.h"

namespace vintrel {

void IndexedPointList::insertOrReplace(int x, int y, double value) {
  if (members_.get(x, y) == 0) {
    members_.set(1, x, y);
  } else {
    // A marked cell may already be removed, so removeCell finds no node and the point is just
    // appended.
    removeCell(x, y);
  }
  nodes_[cellKey(x, y)] = list_.insert(ValuedPoint{x, y, value});
}

bool IndexedPointList::removeCell(int x, int y) {
  const auto found = nodes_.find(cellKey(x, y));
  if (found == nodes_.end()) return false;
  list_.remove(found->second);
  nodes_.erase(found);
  return true;
}

void IndexedPointList::clear() {
  list_.clear();
  nodes_.clear();
  members_.clear();
}

}  // namespace vintrel

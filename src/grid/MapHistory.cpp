/*
 * Turns a map's cell edits into undoable steps. begin makes the history the map's recorder, so
 * each write reports the cell's old value through beforeChange, and commit then reads each
 * recorded cell's new value, drops cells back at their old value and pushes the step. Frame
 * changes and whole-map replacements are steps of their own that keep frames or the other map
 * instead of cells. Undo and redo move position_ through the deque, writing before or after values
 * or swapping maps. Every such call commits an open step first.
 */
#include "grid/MapHistory.h"

#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel {

namespace {

// x fills the high 32 bits and y the low; the casts to uint32 keep negative coordinates distinct,
// so (-1, 2) and (2, -1) get different keys.
std::uint64_t cellKey(int x, int y) {
  return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y);
}

}  // namespace

// Detaches from a map still being recorded, so that map stops reporting writes to this history
// once it is destroyed.
MapHistory::~MapHistory() {
  if (map_) map_->setRecorder(nullptr);
}

std::size_t MapHistory::stepBytes(std::size_t cells) {
  return sizeof(Step) + cells * sizeof(CellChange);
}

std::size_t MapHistory::frameStepBytes() {
  return sizeof(Step) + sizeof(FrameChange);
}

MapHistory::Step::Step() = default;
MapHistory::Step::Step(Step&&) noexcept = default;
MapHistory::Step& MapHistory::Step::operator=(Step&&) noexcept = default;
MapHistory::Step::~Step() = default;

// Recomputed on each use rather than stored, so a step whose kept map changes (swapWith) must be
// re-counted around the change.
std::size_t MapHistory::bytesOf(const Step& step) {
  if (step.other) return sizeof(Step) + static_cast<std::size_t>(step.other->heldBytes());
  std::size_t bytes = stepBytes(step.cells.size());
  if (step.frame)
    bytes += sizeof(FrameChange) + step.frame->before.source.capacity() + step.frame->after.source.capacity();
  return bytes;
}

MapHistory::Bounds MapHistory::boundsOf(const GridMap& map) {
  if (map.isEmpty()) return Bounds{};
  return Bounds{false, map.extent(DIR_WEST), map.extent(DIR_SOUTH), map.extent(DIR_EAST),
                map.extent(DIR_NORTH)};
}

// Undo and redo call this after writing the cells back, so the extent a stroke widened shrinks
// again even though those writes may have grown it.
void MapHistory::restoreBounds(GridMap& map, const Bounds& bounds) {
  if (boundsOf(map) == bounds) return;
  // The map held these bounds before, so its tiles already span them.
  if (bounds.empty)
    map.forgetExtent();
  else
    map.setExtent(bounds.west, bounds.south, bounds.east, bounds.north);
}

void MapHistory::begin(GridMap& map) {
  if (map_) commit();
  map_ = &map;
  openBounds_ = boundsOf(map);
  open_.clear();
  seenBits_.clear();
  seenBeyond_.clear();
  seenWidth_ = seenHeight_ = 0;
  if (!map.isEmpty()) {
    seenWest_ = map.extent(DIR_WEST);
    seenSouth_ = map.extent(DIR_SOUTH);
    // The bitmap spans the extent at begin: west -2, east 3, south 0, north 1 gives width 6,
    // height 2, 12 bits in one word; 64-bit sums keep extents near the int limits from
    // overflowing.
    seenWidth_ = std::int64_t{map.extent(DIR_EAST)} - seenWest_ + 1;
    seenHeight_ = std::int64_t{map.extent(DIR_NORTH)} - seenSouth_ + 1;
  }
  map.setRecorder(this);
}

// A cell inside the begin extent is bit dy * width + dx, so (1, 1) with west -2, south 0 and width
// 6 is bit 9; the words are allocated only on the first such write.
bool MapHistory::firstWrite(int x, int y) {
  const std::int64_t dx = std::int64_t{x} - seenWest_, dy = std::int64_t{y} - seenSouth_;
  if (dx >= 0 && dx < seenWidth_ && dy >= 0 && dy < seenHeight_) {
    if (seenBits_.empty()) seenBits_.assign(static_cast<std::size_t>((seenWidth_ * seenHeight_ + 63) / 64), 0);
    const auto bit = static_cast<std::size_t>(dy * seenWidth_ + dx);
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if (seenBits_[bit / 64] & mask) return false;
    seenBits_[bit / 64] |= mask;
    return true;
  }
  return seenBeyond_.insert(cellKey(x, y)).second;
}

// Both before and after start as the old value; commit fills in after.
void MapHistory::beforeChange(int x, int y, double oldValue) {
  // Only the first write of a cell in a step knows the value it had before the step.
  if (firstWrite(x, y)) open_.push_back(CellChange{x, y, oldValue, oldValue});
}

bool MapHistory::commit() {
  if (!map_) return false;
  GridMap& map = *map_;
  // Detached before reading the new values, so a map write during commit is not recorded.
  map.setRecorder(nullptr);
  map_ = nullptr;
  // Filtered in place, so that a large step never lives twice in memory.
  for (CellChange& change : open_) change.after = map.get(change.x, change.y);
  std::erase_if(open_, [](const CellChange& change) { return change.after == change.before; });
  Step step;
  step.cells = std::move(open_);
  step.boundsBefore = openBounds_;
  step.boundsAfter = boundsOf(map);
  // Assigning {} makes the moved-from vector empty, as its state after a move is not specified.
  open_ = {};
  seenBits_ = {};
  seenBeyond_ = {};
  // Nothing changed: no step is pushed, so the redo steps survive.
  if (step.cells.empty() && step.boundsBefore == step.boundsAfter) return false;
  // A capacity more than a quarter above the size is given back: 100 cells in 200 slots shrink,
  // 100 in 120 do not.
  if (step.cells.capacity() > step.cells.size() + step.cells.size() / 4) step.cells.shrink_to_fit();
  push(std::move(step));
  return true;
}

bool MapHistory::changeFrame(GridMap& map, const MapFrame& frame) {
  if (map_) commit();
  // Only place and reading settings are compared: a frame differing only in source or
  // declaredBounds is not set and returns false.
  const MapFrame& before = map.frame();
  if (before.samePlaceAs(frame) && before.negate == frame.negate && before.mode == frame.mode &&
      before.occupiedThresh == frame.occupiedThresh && before.freeThresh == frame.freeThresh)
    return false;
  Step step;
  step.frame = std::make_unique<FrameChange>(FrameChange{before, frame});
  map.setFrame(frame);
  push(std::move(step));
  return true;
}

// The new step ends the redo steps and becomes the newest.
void MapHistory::push(Step&& step) {
  while (steps_.size() > position_) {
    bytes_ -= bytesOf(steps_.back());
    steps_.pop_back();
  }
  // The saved state was among the redo steps just dropped, so no undo or redo can reach it.
  if (savedPosition_ > static_cast<std::int64_t>(position_)) savedPosition_ = -1;
  bytes_ += bytesOf(step);
  steps_.push_back(std::move(step));
  position_ = steps_.size();
  dropOldestOverCap();
}

void MapHistory::replaceWhole(GridMap& map, GridMap&& replacement, bool sameWorld) {
  if (map_) commit();
  Step step;
  step.sameWorld = sameWorld;
  step.other = std::make_unique<GridMap>(std::move(map));
  map = std::move(replacement);
  // Neither map keeps this history as its recorder.
  step.other->setRecorder(nullptr);
  map.setRecorder(nullptr);
  push(std::move(step));
}

void MapHistory::dropOldestOverCap() {
  // Stops at one step, so the newest is kept however large. position_ equals the step count here,
  // as push has just set it.
  while (bytes_ > capBytes_ && steps_.size() > 1) {
    bytes_ -= bytesOf(steps_.front());
    steps_.pop_front();
    --position_;
    // The saved state went with the dropped step when it was the state before it.
    savedPosition_ = savedPosition_ > 0 ? savedPosition_ - 1 : -1;
  }
}

bool MapHistory::swapWith(GridMap& map, Step& step) {
  // The kept map changes places with the live one, so the step's bytes are counted before and
  // after the swap.
  bytes_ -= bytesOf(step);
  std::swap(map, *step.other);
  bytes_ += bytesOf(step);
  return true;
}

bool MapHistory::undo(GridMap& map) {
  if (map_) commit();
  if (!canUndo()) return false;
  Step& step = steps_[--position_];
  if (step.other) return swapWith(map, step);
  for (auto it = step.cells.rbegin(); it != step.cells.rend(); ++it) map.set(it->before, it->x, it->y);
  // A frame step has no cells and default (empty) bounds; restoring those would clear the extent,
  // so only cell steps restore bounds.
  if (!step.frame) restoreBounds(map, step.boundsBefore);
  if (step.frame) map.setFrame(step.frame->before);
  return true;
}

bool MapHistory::redo(GridMap& map) {
  if (map_) commit();
  if (!canRedo()) return false;
  Step& step = steps_[position_++];
  if (step.other) return swapWith(map, step);
  for (const CellChange& change : step.cells) map.set(change.after, change.x, change.y);
  if (!step.frame) restoreBounds(map, step.boundsAfter);
  if (step.frame) map.setFrame(step.frame->after);
  return true;
}

void MapHistory::abandon() {
  if (!map_) return;
  GridMap& map = *map_;
  map.setRecorder(nullptr);
  map_ = nullptr;
  // Only a cell the map holds another value for is written back: its tile exists, as the value
  // got there, so restoring it allocates nothing.
  for (const CellChange& change : open_)
    if (map.get(change.x, change.y) != change.before) map.set(change.before, change.x, change.y);
  // The extent a half-done command widened goes back to the one at begin.
  restoreBounds(map, openBounds_);
  open_ = {};
  seenBits_ = {};
  seenBeyond_ = {};
}

void MapHistory::clear() {
  if (map_) {
    map_->setRecorder(nullptr);
    map_ = nullptr;
  }
  steps_.clear();
  open_.clear();
  seenBits_ = {};
  seenBeyond_ = {};
  position_ = 0;
  // With position_ also 0, atSaved holds until the next step.
  savedPosition_ = 0;
  bytes_ = 0;
}

}  // namespace vintrel

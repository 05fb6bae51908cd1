#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

#include "grid/MapFrame.h"

namespace vintrel {

class GridMap;

// Told of every cell a map is about to change, with the value it holds before the change.
class CellChangeRecorder {
 public:
  virtual ~CellChangeRecorder() = default;
  virtual void beforeChange(int x, int y, double oldValue) = 0;
};

// The undo history of one map: each step keeps only the cells it changed (their values before
// and after), so that a point edit costs bytes and not a copy of the map. Steps are recorded
// between begin and commit while the history listens to the map's writes; undo and redo write
// the kept values back. The history keeps within a memory cap by dropping its oldest steps, never
// the newest one, so a single step larger than the cap can still be undone once.
class MapHistory : public CellChangeRecorder {
 public:
  static constexpr std::size_t kDefaultCapBytes = std::size_t{512} << 20;

  explicit MapHistory(std::size_t capBytes = kDefaultCapBytes) : capBytes_(capBytes) {}
  ~MapHistory() override;
  MapHistory(const MapHistory&) = delete;
  MapHistory& operator=(const MapHistory&) = delete;

  // Starts a step on the map (a step still open is committed first): its writes are recorded
  // until commit.
  void begin(GridMap& map);
  // Ends the step: cells that came back to their old value are dropped, and an empty step is not
  // kept. The redo steps are dropped when the step changed anything. True when it did.
  bool commit();
  bool recording() const { return map_ != nullptr; }
  // Ends the open step without keeping it: the cells it changed get their old values back, so
  // the map is as it was at begin (a command that failed half-way, out of memory).
  void abandon();

  bool canUndo() const { return position_ > 0; }
  bool canRedo() const { return position_ < steps_.size(); }
  // True when the step undo (or redo) would take back replaces the whole map (a crop, a turn).
  bool undoReplacesWhole() const { return canUndo() && steps_[position_ - 1].other != nullptr; }
  bool redoReplacesWhole() const { return canRedo() && steps_[position_].other != nullptr; }
  // Writes the step's old (undo) or new (redo) values back into the map; false with nothing to do.
  bool undo(GridMap& map);
  bool redo(GridMap& map);

  // Sets the map's frame (cell size, origin, yaw, reading settings) as one step of its own that
  // keeps the frames before and after, not the cells. False when the frame is the same.
  bool changeFrame(GridMap& map, const MapFrame& frame);
  // Replaces the whole map by another (a crop, a turn) as one step: the map becomes the
  // replacement and the step keeps the old map, frame included, counted against the cap at its
  // held bytes. Undo and redo swap the two. A step still open is committed first.
  // sameWorld says whether the replacement's cells stand in the old map's world (a crop or a
  // turn) or not (a flip mirrors it), for whatever is placed on the map when undo or redo swap.
  void replaceWhole(GridMap& map, GridMap&& replacement, bool sameWorld = true);
  // Whether the whole-map step undo (or redo) would take back keeps the world.
  bool undoKeepsWorld() const { return !undoReplacesWhole() || steps_[position_ - 1].sameWorld; }
  bool redoKeepsWorld() const { return !redoReplacesWhole() || steps_[position_].sameWorld; }

  // Forgets every step (a new or loaded map starts a new history); the map counts as saved.
  void clear();
  // The map as it is now is the saved one.
  void markSaved() { savedPosition_ = static_cast<std::int64_t>(position_); }
  // True when undo and redo have brought the map back to what was last saved.
  bool atSaved() const { return savedPosition_ == static_cast<std::int64_t>(position_); }

  std::size_t stepCount() const { return steps_.size(); }
  std::size_t bytes() const { return bytes_; }
  std::size_t capBytes() const { return capBytes_; }
  // Bytes one step of the given number of changed cells costs.
  static std::size_t stepBytes(std::size_t cells);
  // Bytes a step that changes the frame costs, besides the text of its frames' sources.
  static std::size_t frameStepBytes();

  void beforeChange(int x, int y, double oldValue) override;

 private:
  struct CellChange {
    int x;
    int y;
    double before;
    double after;
  };
  struct FrameChange {
    MapFrame before;
    MapFrame after;
  };
  // The map's extent (its bounds) before or after a step; empty for a map with no cells yet.
  struct Bounds {
    bool empty = true;
    int west = 0, south = 0, east = 0, north = 0;
    bool operator==(const Bounds&) const = default;
  };
  static Bounds boundsOf(const GridMap& map);
  static void restoreBounds(GridMap& map, const Bounds& bounds);
  // A step keeps the cells it changed, or (alone) the frame it changed, or, for a whole-map
  // replacement, the other map; a cell step pays for neither.
  struct Step {
    std::vector<CellChange> cells;
    // A cell step gives the map its size back too (a stroke past the edge widened it).
    Bounds boundsBefore;
    Bounds boundsAfter;
    std::unique_ptr<FrameChange> frame;
    std::unique_ptr<GridMap> other;
    bool sameWorld = true;
    Step();
    Step(Step&&) noexcept;
    Step& operator=(Step&&) noexcept;
    ~Step();
  };
  // Undo or redo of a whole-map step: the map and the kept one change places.
  bool swapWith(GridMap& map, Step& step);

  static std::size_t bytesOf(const Step& step);
  void push(Step&& step);
  void dropOldestOverCap();

  std::size_t capBytes_;
  std::deque<Step> steps_;
  std::size_t position_ = 0;           // steps_[0, position_) are done, the rest undone
  std::int64_t savedPosition_ = 0;     // -1: the saved state is no longer in the history
  std::size_t bytes_ = 0;
  // Marks a cell written in the open step; false when it was already.
  bool firstWrite(int x, int y);

  GridMap* map_ = nullptr;             // the map being recorded, between begin and commit
  Bounds openBounds_;                  // its bounds at begin
  std::vector<CellChange> open_;
  // The cells the open step wrote: a bit per cell over the map's extent at begin (made on the
  // first write), a set for cells beyond it.
  std::int64_t seenWest_ = 0, seenSouth_ = 0, seenWidth_ = 0, seenHeight_ = 0;
  std::vector<std::uint64_t> seenBits_;
  std::unordered_set<std::uint64_t> seenBeyond_;
};

}  // namespace vintrel

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintrel {

// One recorded robot run, read as a grid of 32-bit integers: column t holds the x cell (row 0),
// the y cell (row 1) and the heading (row 2) of timestep t; every other cell reads 0.
//
// The records live in one flat array of three integers per timestep rather than in tiles of
// one cell each, so a run of millions of records takes memory in proportion to its file, and
// reading a cell never writes anything (the animation thread and a paint read a run at once).
class RobotRun {
 public:
  // Rows of a column: x cell, y cell, heading.
  static constexpr int kRows = 3;
  // A run never holds more timesteps than this (1.2 GB of records); longer files stop there.
  static constexpr int kMaxRecords = 100'000'000;

  RobotRun() = default;

  // The cell's value; 0 outside the records and for any layer but 0.
  std::int32_t get(int x, int y, int layer = 0) const {
    if (layer != 0 || y < 0 || y >= kRows || x < 0 || x >= recordCount()) return 0;
    return cells_[static_cast<std::size_t>(x) * kRows + static_cast<std::size_t>(y)];
  }

  // Writes a cell of rows 0 to 2 in a column 0 or later (layer 0), adding zero records up to it.
  // False, with nothing changed, anywhere else or past kMaxRecords.
  bool set(std::int32_t value, int x, int y, int layer = 0);

  // Adds the next timestep. False, with nothing added, once the run holds kMaxRecords.
  bool appendRecord(std::int32_t xCell, std::int32_t yCell, std::int32_t heading);

  // The box of the cells ever written with a value other than 0, by direction code (-1 for any
  // other code); all four are 0 while there is none. DIR_EAST is the run's last timestep.
  int extent(int dir) const;
  int lastTimestep() const { return extentEast_; }
  bool isEmpty() const { return empty_; }

  int recordCount() const { return static_cast<int>(cells_.size() / kRows); }
  std::int32_t defaultValue() const { return 0; }
  int layers() const { return 1; }

  // Gives back the spare room left by reading (call once the file is read).
  void shrinkToFit() { cells_.shrink_to_fit(); }
  // Bytes held by the records.
  std::size_t memoryBytes() const { return cells_.capacity() * sizeof(std::int32_t); }

 private:
  void widenExtent(int x, int y);

  std::vector<std::int32_t> cells_;  // kRows integers per timestep, timestep 0 first
  int extentEast_ = 0;
  int extentWest_ = 0;
  int extentNorth_ = 0;
  int extentSouth_ = 0;
  bool empty_ = true;
};

}  // namespace vintrel

#pragma once

#include <array>
#include <istream>

namespace vintrel {

class RobotRun;

// The box of every cell position read since the last reset: max x, max y, min x, min y (cells).
// It counts as unset while all four are 0.
using RunBounds = std::array<int, 4>;

// Reads the records of a .run file (x and y in millimetres and a heading, three numbers each,
// separated by any white space) into the run, from its next timestep on, and widens the bounds
// by each position. Reading ends at the end of the input, at a token that is not a finite
// number, at a number whose cell does not fit an int, or when the run is full; an incomplete
// last record is dropped. Returns the number of records read.
int readRunFile(std::istream& in, RobotRun& run, RunBounds& bounds);

// Takes the position (xCells, yCells), already scaled to cells but not truncated, into the
// bounds; an unset box becomes the position's single cell.
void widenRunBounds(RunBounds& bounds, double xCells, double yCells);

}  // namespace vintrel

#pragma once

#include <array>
#include <istream>
#include <string>

#include "grid/MapFrame.h"
#include "grid/ReadStop.h"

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
// The same over a map with a frame: x and y are millimetres of the map's world, placed on the
// map's cells (trunc of the path units x 0.01, as above). Identical to the above in the plain frame.
int readRunFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame);
// The same, telling where the reading ended when it stopped before the end of the file (a token
// that is not a number, a record cut short or out of range, or a full run).
int readRunFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame,
                ReadStop& stop);

// Reads a trajectory in the TUM format ("timestamp x y z qx qy qz qw" a line, metres, lines
// starting with '#' and blank lines skipped) into the run: each position goes to the map cell
// that holds it in the frame (rounded down), the heading is the yaw in degrees relative to the
// map, stored as trunc(degrees x 0.01) as a .run heading is. Reading ends at the end, at a line
// that is not eight finite numbers, at a cell that does not fit an int, or when the run is full.
// Returns the number of records read.
int readTumFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame);
int readTumFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame,
                ReadStop& stop);

// True for the names of TUM trajectories: ".tum" or ".txt".
bool isTumTrajectoryName(const std::string& path);

// Takes the position (xCells, yCells), already scaled to cells but not truncated, into the
// bounds; an unset box becomes the position's single cell.
void widenRunBounds(RunBounds& bounds, double xCells, double yCells);

}  // namespace vintrel

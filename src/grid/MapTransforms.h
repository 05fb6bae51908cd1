#pragma once

#include <optional>
#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// Operations that make a new map out of a whole map: crop, pad, quarter turns, flips and turns by
// any angle. Each keeps the map a map of the same world: the world position of every kept cell
// stays where it was, because the cells keep their coordinates (crop, pad) or the frame's yaw
// follows the turn (turns). The result replaces `out` (cleared first, given the source's default
// value and frame); the source is never changed. On failure error holds one line and out is
// cleared.
//
// The conventions: cell (x, y) covers [x, x + 1) x [y, y + 1) cells of the map's axes, x east and
// y north, its corner (x, y) at world origin + R(yaw) (x, y) * resolution.

// How a turn treats the frame.
enum class TurnFrame {
  // The world stays: every cell keeps its world position, the yaw changes by minus the turn and
  // the origin stays. A node that ignores yaw then sees the map turned back.
  SameWorld,
  // The yaw stays: the picture turns in the world about the centre of the map's extent, whose
  // world position stays; other cells move. For nodes that ignore yaw, and for straightening a
  // map so that its walls run along the world's axes.
  KeepYaw,
};

// The smallest box holding every cell of the extent that is not unknown (0.5 or not a number),
// grown by margin cells on each side but never beyond the extent (a crop never pads); empty when
// there is no such cell.
std::optional<CellBox> knownBox(const GridMap& map, int margin);

// The map's extent as a box; empty for a map without one.
std::optional<CellBox> extentBox(const GridMap& map);

// Makes out hold exactly the cells of box (inclusive), the same coordinates and frame: cells of
// the box outside the source's extent are unknown. Crop (a box inside the extent) and pad (a box
// around it) are both this. False when the box is reversed or spans more cells than the budget.
bool cropToBox(const GridMap& map, const CellBox& box, GridMap& out, std::string& error);

// Pads the extent by the given number of unknown cells on each side (each >= 0).
bool padMap(const GridMap& map, int west, int east, int south, int north, GridMap& out,
            std::string& error);

// Turns the picture by quarters x 90 degrees anticlockwise (1, 2 or 3; others are taken modulo 4).
// Cell (x, y) becomes (-y - 1, x) for one quarter, exactly: four quarter turns give back the map
// and its frame.
bool turnQuarters(const GridMap& map, int quarters, TurnFrame rule, GridMap& out,
                  std::string& error);

// Mirrors the picture left to right (horizontal) or top to bottom, within its extent. A mirror
// image is not a map of the same world: the frame stays, so the extent covers the same place of
// the world and each cell lands at its mirror place across the extent's centre line.
enum class FlipAxis { Horizontal, Vertical };
bool flipMap(const GridMap& map, FlipAxis axis, GridMap& out, std::string& error);

// Turns the picture by degrees anticlockwise, taking for each new cell the old cell under its
// centre (nearest-cell resampling); new cells over no old cell are unknown. The new extent is the
// box around the turned old extent.
bool turnByAngle(const GridMap& map, double degrees, TurnFrame rule, GridMap& out,
                 std::string& error);


}  // namespace vintrel

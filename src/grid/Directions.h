#pragma once

namespace vintrel {

// Codes that name the sides of a grid's bounds and extent and of the viewport's window.
constexpr int DIR_EAST = 1008;          // +x side
constexpr int DIR_WEST = 1009;          // -x side
constexpr int DIR_NORTH = 1010;         // +y side
constexpr int DIR_SOUTH = 1011;         // -y side
constexpr int DIR_TOP_LAYER = 1012;     // highest layer
constexpr int DIR_BOTTOM_LAYER = 1013;  // lowest layer

}  // namespace vintrel

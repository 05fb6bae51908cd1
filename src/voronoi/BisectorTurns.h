#pragma once

#include <cstdint>

namespace vintrel {

// The rotation a perpendicular bisector applies to its two half-lengths, as LineSegment::setBisector
// computes it from the direction of the joining segment: the bisector's folded angle and the cosines
// and sines of -angle and -(angle - 180).
struct BisectorTurn {
  double angle;
  double c1, s1, c2, s2;
};

// Which turn the bisector of two points takes, from their difference (second - first) alone. A
// joining direction's angle is kept in whole thousandths of a degree, so there are at most 360,003
// keys: the thousandths themselves, and one each for the exact horizontal and vertical.
std::int32_t turnKey(int dx, int dy);

// The turn of a key, bit for bit as setBisector computes it. Turns are remembered process-wide the
// first time one is needed (its cosines and sines are most of the cost of a bisector), safely
// from any thread.
BisectorTurn turnOfKey(std::int32_t key);

}  // namespace vintrel

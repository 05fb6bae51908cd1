#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "planning/LineSampling.h"

namespace vintrel {
namespace {

// The integer cell of a whole coordinate is the double division's, for every rounding: near the
// cell edges (just below and at multiples of the scale), on both sides of zero, for the scales the
// planners use and the largest the short way takes, and past the int range (clamped alike).
TEST(LineSampling, WholeCoordinateCellsMatchTheDivision) {
  std::mt19937_64 random(5);
  for (const std::int64_t scale : {std::int64_t{1}, std::int64_t{3}, std::int64_t{100}, std::int64_t{999},
                                   std::int64_t{1} << 20, (std::int64_t{1} << 20) + 1}) {
    for (const CellRounding rounding : {CellRounding::Floor, CellRounding::Truncate}) {
      const auto expectSame = [&](double units) {
        ASSERT_EQ(cellOfWholeCoordinate(units, scale, rounding), cellOfCoordinate(units, scale, rounding))
            << units << " / " << scale;
      };
      for (std::int64_t cell = -3; cell <= 3; ++cell)
        for (std::int64_t off = -2; off <= 2; ++off) expectSame(double(cell * scale + off));
      std::uniform_int_distribution<std::int64_t> cell(-(std::int64_t{1} << 31), std::int64_t{1} << 31);
      for (int i = 0; i < 20000; ++i) {
        const std::int64_t c = cell(random);
        for (std::int64_t off : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, scale - 1})
          expectSame(double(c * scale + off));
      }
      // Past the range the short way takes, and the ends of the int range.
      for (const double units : {0x1p52, -0x1p52, 0x1p52 - 1.0, 0x1p60, -0x1p60, 2147483647.0 * double(scale),
                                 -2147483648.0 * double(scale) - 1.0})
        expectSame(units);
    }
  }
}

}  // namespace
}  // namespace vintrel

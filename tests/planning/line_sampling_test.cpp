#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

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

// The planners' line walk as it was first written, every coordinate's cell by its own division:
// the walk must visit the very same cells, in the same order, and stop at the same one.
bool literalSampleLine(int x1, int y1, int x2, int y2, int scale, CellRounding rounding,
                       std::vector<std::pair<int, int>>& cells, std::size_t stopAfter) {
  const std::int64_t s = scale;
  double X1 = double(std::int64_t{x1} * s), Y1 = double(std::int64_t{y1} * s);
  double X2 = double(std::int64_t{x2} * s), Y2 = double(std::int64_t{y2} * s);
  const bool axisAligned = y1 == y2 || x1 == x2;
  const double m = axisAligned ? 0.0 : (Y2 - Y1) / (X2 - X1);
  const double b = axisAligned ? Y1 : Y1 - std::trunc(X1 * m);
  const auto visit = [&](double X, double Y) {
    cells.emplace_back(cellOfWholeCoordinate(X, s, rounding), cellOfWholeCoordinate(Y, s, rounding));
    return cells.size() < stopAfter;
  };
  bool swapped = false;
  if (std::fabs(X2 - X1) <= std::fabs(Y2 - Y1)) {
    if (Y2 < Y1) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
      swapped = true;
    }
    for (double Y = Y1; Y <= Y2; Y += double(s))
      if (!visit(axisAligned ? X1 : std::trunc((Y - b) / m), Y)) break;
  } else {
    if (X2 < X1) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
      swapped = true;
    }
    for (double X = X1; X <= X2; X += double(s))
      if (!visit(X, axisAligned ? Y1 : std::trunc(X * m) + b)) break;
  }
  return swapped;
}

// Lines of every slope and direction around the origin (where the roundings differ), far out on
// both sides, and at the int range's ends, for the planners' scales, the largest the short way
// takes and past it: the walk's cells, its stop and its direction are the literal walk's.
TEST(LineSampling, WalkMatchesTheLiteralWalk) {
  std::mt19937 random(17);
  for (const int scale : {1, 7, 100, 999, 1 << 20, (1 << 20) + 1, 1 << 26}) {
    for (const CellRounding rounding : {CellRounding::Floor, CellRounding::Truncate}) {
      const auto expectSame = [&](int x1, int y1, int x2, int y2, std::size_t stopAfter) {
        std::vector<std::pair<int, int>> walked, literal;
        const bool swapped = sampleLine(x1, y1, x2, y2, scale, rounding, [&](int x, int y) {
          walked.emplace_back(x, y);
          return walked.size() < stopAfter;
        });
        const bool literalSwapped = literalSampleLine(x1, y1, x2, y2, scale, rounding, literal, stopAfter);
        ASSERT_EQ(swapped, literalSwapped) << x1 << "," << y1 << " -> " << x2 << "," << y2 << " / " << scale;
        ASSERT_EQ(walked, literal) << x1 << "," << y1 << " -> " << x2 << "," << y2 << " / " << scale;
      };
      for (int x1 = -3; x1 <= 3; ++x1)
        for (int y1 = -3; y1 <= 3; ++y1)
          for (int x2 = -4; x2 <= 4; x2 += 2)
            for (int y2 = -4; y2 <= 4; y2 += 2) expectSame(x1, y1, x2, y2, SIZE_MAX);
      std::uniform_int_distribution<int> place(-2000000000, 2000000000), step(-90, 90);
      std::uniform_int_distribution<std::size_t> stop(1, 60);
      for (int i = 0; i < 400; ++i) {
        const int x1 = i % 4 == 0 ? step(random) : place(random), y1 = i % 4 == 0 ? step(random) : place(random);
        expectSame(x1, y1, x1 + step(random), y1 + step(random), i % 2 ? stop(random) : SIZE_MAX);
      }
      constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
      expectSame(kMax - 5, kMax - 30, kMax, kMax, SIZE_MAX);
      expectSame(kMin, kMin + 3, kMin + 40, kMin, SIZE_MAX);
      expectSame(kMin + 2, kMax - 1, kMin, kMax, SIZE_MAX);
    }
  }
}

// A line's sample in one row or column of its longer axis is the walk's sample there; rows or
// columns the walk does not reach have none, nor has a walk whose cells are not counted.
TEST(LineSampling, SampleAtARowOrColumnIsTheWalksSampleThere) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> place(-2000000000, 2000000000), step(-90, 90);
  for (const int scale : {1, 100, 1 << 20, (1 << 20) + 1}) {
    for (const CellRounding rounding : {CellRounding::Floor, CellRounding::Truncate}) {
      for (int i = 0; i < 300; ++i) {
        const int x1 = i % 3 == 0 ? step(random) : place(random), y1 = i % 3 == 0 ? step(random) : place(random);
        const int x2 = x1 + step(random), y2 = y1 + (i % 7 == 0 ? 0 : step(random));
        const LineWalk line(x1, y1, x2, y2, scale, rounding);
        std::vector<std::pair<int, int>> walked;
        line.walk([&](int x, int y) {
          walked.emplace_back(x, y);
          return true;
        });
        const auto majorOf = [&](const std::pair<int, int>& cell) { return line.steep() ? cell.second : cell.first; };
        const std::int64_t first = majorOf(walked.front()), last = majorOf(walked.back());
        for (std::int64_t major = first - 2; major <= last + 2; ++major) {
          int x = 0, y = 0;
          const bool sampled = line.sampleAt(major, x, y);
          if (scale > (1 << 20) || major < first || major > last) {
            EXPECT_FALSE(sampled) << x1 << "," << y1 << " -> " << x2 << "," << y2 << " at " << major;
            continue;
          }
          ASSERT_TRUE(sampled) << x1 << "," << y1 << " -> " << x2 << "," << y2 << " at " << major;
          EXPECT_EQ(std::make_pair(x, y), walked[static_cast<std::size_t>(major - first)])
              << x1 << "," << y1 << " -> " << x2 << "," << y2 << " / " << scale;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vintrel

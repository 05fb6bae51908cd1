#include "grid/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vintrel {
namespace {

// Fixed decimals as the C library writes them, except that nothing that rounds to zero keeps a
// minus sign; values that round away from zero keep theirs.
TEST(FormatFixed, WritesFixedDecimalsAndNeverANegativeZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 3, "0.000"},
      {-0.0, 3, "0.000"},
      {-1e-12, 3, "0.000"},
      {-0.00049, 3, "0.000"},
      {-0.0006, 3, "-0.001"},
      {-1e-12, 0, "0"},
      {-0.4, 0, "0"},
      {-0.6, 0, "-1"},
      {-2.5e-7, 6, "0.000000"},
      {-2.6e-6, 6, "-0.000003"},
      {1.23456, 2, "1.23"},
      {-1.23456, 4, "-1.2346"},
      {-10.0, 1, "-10.0"},
      {1e20, 1, "100000000000000000000.0"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  // The largest double and the most decimals fit whole.
  EXPECT_EQ(formatFixed(-std::numeric_limits<double>::max(), 20).size(), 1u + 309u + 1u + 20u);
}

}  // namespace
}  // namespace vintrel

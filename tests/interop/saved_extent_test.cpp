/*
 * Checks restoreSavedExtent against one header line per case, written to a temporary file next to
 * a map whose only occupied cell is (1, 1). Each case gives the expected return value and the four
 * extents afterwards. Judging by the cases, the first four numbers read as north, south, east,
 * west: "3 -2 4 0" yields west 0, east 4, south -2, north 3. A header that leaves out the cell,
 * reverses north and south, is not numeric, is oversized or is empty returns false and leaves the
 * extent at the cell alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "InteropFixtures.h"
#include "interop/SavedExtent.h"

namespace vintrel {
namespace {

struct ExtentCase {
  const char* name;
  std::string file;
  bool restored;
  int west, east, south, north;  // the extent afterwards
};

class SavedExtentTest : public ::testing::TestWithParam<ExtentCase> {};

// The map holds one occupied cell at (1, 1), as a compact file with an unknown border reads.
TEST_P(SavedExtentTest, WidensToTheHeaderOnlyWhenItHoldsTheMap) {
  const ExtentCase& c = GetParam();
  testing::TempFolder folder;
  testing::writeText(folder.file("saved.map"), c.file);
  // The default value is 0.5, so every cell not set reads 0.5.
  GridMap map(100, 1, 0.5);
  map.set(1.0, 1, 1);
  EXPECT_EQ(restoreSavedExtent(folder.file("saved.map"), map), c.restored);
  EXPECT_EQ(map.extent(DIR_WEST), c.west);
  EXPECT_EQ(map.extent(DIR_EAST), c.east);
  EXPECT_EQ(map.extent(DIR_SOUTH), c.south);
  EXPECT_EQ(map.extent(DIR_NORTH), c.north);
  // Values never change: the corners still read the default, the cell its value.
  EXPECT_EQ(map.get(c.west, c.south), c.west == 1 && c.south == 1 ? 1.0 : 0.5);
  // When the extent is the lone cell, both corners are (1, 1) and so read 1.0 rather than the
  // default.
  EXPECT_EQ(map.get(c.east, c.north), c.east == 1 && c.north == 1 ? 1.0 : 0.5);
  EXPECT_EQ(map.get(1, 1), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    SavedExtent, SavedExtentTest,
    ::testing::Values(
        ExtentCase{"HeaderAroundTheCell", "3 -2 4 0 0 100\n", true, 0, 4, -2, 3},
        ExtentCase{"HeaderIsTheCell", "1 1 1 1 0 100\n", true, 1, 1, 1, 1},
        ExtentCase{"HeaderMissesTheCell", "0 -2 4 0 0 100\n", false, 1, 1, 1, 1},
        ExtentCase{"HeaderUpsideDown", "-2 3 4 0 0 100\n", false, 1, 1, 1, 1},
        ExtentCase{"HeaderNotNumbers", "north south\n", false, 1, 1, 1, 1},
        ExtentCase{"HeaderBeyondTheBudget", "2000000000 -2000000000 2000000000 -2000000000 0 100\n",
                   false, 1, 1, 1, 1},
        ExtentCase{"EmptyFile", "", false, 1, 1, 1, 1}),
    [](const ::testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vintrel

/*
 * Checks how a cell value maps to a colour, and the picture writeMapImage draws from a GridMap.
 * cellColour gives 254 grey for 0, black for 1 and 127 for 0.5. Values more than slightly outside
 * 0 to 1, and NaN, become pure red. The picture has one pixel per cell of the map's extent, with
 * the north row at the top. A failed write must leave the folder empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "InteropFixtures.h"
#include "interop/ImageFiles.h"
#include "interop/MapImage.h"

namespace vintrel {
namespace {

struct ColourCase {
  double value;
  int red;
  int green;
  int blue;
};

class CellColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(CellColourTest, MatchesTheWindowsGreyLevels) {
  const ColourCase& c = GetParam();
  const CellColour colour = cellColour(c.value);
  EXPECT_EQ(colour.red, c.red) << c.value;
  EXPECT_EQ(colour.green, c.green) << c.value;
  EXPECT_EQ(colour.blue, c.blue) << c.value;
}

// The cases pin the grey table's ends, its middle and two points between. They also check that
// values just past 0 or 1 still truncate to an end entry.
INSTANTIATE_TEST_SUITE_P(
    MapImage, CellColourTest,
    ::testing::Values(ColourCase{0.0, 254, 254, 254}, ColourCase{0.5, 127, 127, 127},
                      ColourCase{1.0, 0, 0, 0}, ColourCase{0.8, 51, 51, 51},
                      ColourCase{0.999, 2, 2, 2},
                      // just outside 0..1 the index still truncates into the table
                      ColourCase{-0.005, 254, 254, 254}, ColourCase{1.005, 0, 0, 0},
                      // beyond it: red
                      ColourCase{-0.01, 255, 0, 0}, ColourCase{1.01, 255, 0, 0},
                      ColourCase{7.0, 255, 0, 0}, ColourCase{-1e300, 255, 0, 0},
                      ColourCase{std::numeric_limits<double>::quiet_NaN(), 255, 0, 0}));

// Cells set at columns -2 to 1 and rows 1 to 3 give a 4 x 3 image. Column 0 is the west edge and
// row 0 is map row 3, so the south-west value 2 lands red at (0, 2).
TEST(MapImage, OnePixelPerCellOfTheExtentNorthRowOnTop) {
  GridMap map;
  map.set(1.0, -2, 3);  // north-west corner
  map.set(0.0, 1, 3);   // north-east corner
  map.set(2.0, -2, 1);  // south-west corner, out of range
  testing::TempFolder folder;
  std::string error;
  ASSERT_TRUE(writeMapImage(folder.file("map.png"), map, error)) << error;
  RgbaImage image;
  ASSERT_TRUE(readRgbaImage(folder.file("map.png"), 1000, image, error)) << error;
  ASSERT_EQ(image.width, 4);
  ASSERT_EQ(image.height, 3);
  auto rgb = [&](int column, int row) {
    const std::uint8_t* p = image.pixel(column, row);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(rgb(0, 0), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(rgb(3, 0), (std::vector<int>{254, 254, 254, 255}));
  EXPECT_EQ(rgb(0, 2), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(rgb(1, 1), (std::vector<int>{127, 127, 127, 255}));  // never written: the default
}

// The folder does not exist, so the write fails. The error must say "cannot write", and the
// temporary folder must hold no partial file.
TEST(MapImage, UnwritableFileIsReportedAndNothingLeftBehind) {
  GridMap map;
  map.set(1.0, 0, 0);
  testing::TempFolder folder;
  std::string error;
  EXPECT_FALSE(writeMapImage(folder.file("no/such/folder/map.png"), map, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(testing::folderOf(folder)));
}

}  // namespace
}  // namespace vintrel

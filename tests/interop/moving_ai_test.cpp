/*
 * Checks readMovingAi, which loads a grid benchmark text map (header lines, then one text row per
 * grid row) into a GridMap. The cases cover the header variants and cell characters, the clearing
 * of what the map held before, and refusal of malformed files with a one-line error and the map
 * left as it was. They also cover the cell budget and a cell-by-cell comparison against real
 * benchmark files. Each test writes its file into a TempFolder and reads it back from there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "InteropFixtures.h"
#include "interop/MovingAi.h"

namespace vintrel {
namespace {

using testing::TempFolder;
using testing::writeText;

// name becomes the gtest case suffix through the lambda given to INSTANTIATE_TEST_SUITE_P, so each
// must be a distinct identifier made of letters, digits and underscores.
struct GridCase {
  const char* name;
  std::string text;
};

// Two rows of three: top row "@.T", bottom row ".GS" in every header variant.
class HeaderVariantTest : public ::testing::TestWithParam<GridCase> {};

// The first text row is the northern one, so "@.T" lands at y = 1 and ".GS" at y = 0. '@' and 'T'
// read as 1.0, while '.', 'G' and 'S' read as 0.0. Columns run east from x = 0, giving extents
// 0..2 from west to east and 0..1 from south to north.
TEST_P(HeaderVariantTest, TopRowIsNorthAndTerrainBecomesValues) {
  TempFolder folder;
  writeText(folder.file("grid.map"), GetParam().text);
  GridMap map;
  std::string error;
  ASSERT_TRUE(readMovingAi(folder.file("grid.map"), map, error)) << error;
  EXPECT_EQ(map.get(0, 1), 1.0);
  EXPECT_EQ(map.get(1, 1), 0.0);
  EXPECT_EQ(map.get(2, 1), 1.0);
  EXPECT_EQ(map.get(0, 0), 0.0);
  EXPECT_EQ(map.get(1, 0), 0.0);
  EXPECT_EQ(map.get(2, 0), 0.0);
  EXPECT_EQ(map.extent(DIR_WEST), 0);
  EXPECT_EQ(map.extent(DIR_EAST), 2);
  EXPECT_EQ(map.extent(DIR_SOUTH), 0);
  EXPECT_EQ(map.extent(DIR_NORTH), 1);
}

// Every variant must give the same cells. Without a "map" line the rows follow the free and
// obstacle lines directly. CRLF endings and a missing final newline change nothing. Declared
// characters ('x' free, '#' obstacle) work alongside 'T', 'G' and 'S'.
INSTANTIATE_TEST_SUITE_P(
    MovingAi, HeaderVariantTest,
    ::testing::Values(GridCase{"Octile", "type octile\nheight 2\nwidth 3\nmap\n@.T\n.GS\n"},
                      GridCase{"FreeObstacleLines", "height 2\nwidth 3\nfree .\nobstacle @\n@.T\n.GS\n"},
                      GridCase{"WindowsLineEnds", "type octile\r\nheight 2\r\nwidth 3\r\nmap\r\n@.T\r\n.GS\r\n"},
                      GridCase{"NoFinalLineEnd", "type octile\nheight 2\nwidth 3\nmap\n@.T\n.GS"},
                      GridCase{"DeclaredCharacters",
                               "height 2\nwidth 3\nfree x\nobstacle #\nmap\n#xT\nxGS\n"}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// 'O' and 'W' both read as occupied, like '@', while '.' stays free.
TEST(MovingAi, WaterAndOutOfBoundsAreOccupied) {
  TempFolder folder;
  writeText(folder.file("grid.map"), "type octile\nheight 1\nwidth 4\nmap\nOW.@\n");
  GridMap map;
  std::string error;
  ASSERT_TRUE(readMovingAi(folder.file("grid.map"), map, error)) << error;
  EXPECT_EQ(map.get(0, 0), 1.0);
  EXPECT_EQ(map.get(1, 0), 1.0);
  EXPECT_EQ(map.get(2, 0), 0.0);
  EXPECT_EQ(map.get(3, 0), 1.0);
}

TEST(MovingAi, ReplacesWhatTheMapHeld) {
  TempFolder folder;
  writeText(folder.file("grid.map"), "type octile\nheight 1\nwidth 1\nmap\n.\n");
  GridMap map;
  map.set(1.0, -40, 70);
  std::string error;
  ASSERT_TRUE(readMovingAi(folder.file("grid.map"), map, error)) << error;
  EXPECT_EQ(map.get(-40, 70), 0.5);
  EXPECT_EQ(map.extent(DIR_WEST), 0);
  EXPECT_EQ(map.extent(DIR_NORTH), 0);
}

// errorPart is a substring the error message must contain. Rows are counted from 1 in messages, as
// "row 1" for the short first row shows.
struct BadGrid {
  const char* name;
  std::string text;
  const char* errorPart;
};

class BadGridTest : public ::testing::TestWithParam<BadGrid> {};

// The map is marked before the failed read and checked after it, so a refusal must leave the
// earlier contents in place. The error must also fit on one line.
TEST_P(BadGridTest, IsRefusedAndTheMapKept) {
  TempFolder folder;
  writeText(folder.file("grid.map"), GetParam().text);
  GridMap map;
  testing::markMap(map);
  std::string error;
  EXPECT_FALSE(readMovingAi(folder.file("grid.map"), map, error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  testing::expectMarkedOnly(map);
}

// The size checks are separate cases: 99999999999 exceeds int, "12 apples" has trailing text, and
// 2000000000 by 2000000000 passes each bound alone but is refused as a whole. MissingRows expects
// "2 rows", the number actually present, and the PGM text fails at the header.
INSTANTIATE_TEST_SUITE_P(
    MovingAi, BadGridTest,
    ::testing::Values(
        BadGrid{"ShortRow", "type octile\nheight 2\nwidth 3\nmap\n@.\n...\n", "row 1"},
        BadGrid{"LongRow", "type octile\nheight 2\nwidth 3\nmap\n...\n....\n", "row 2"},
        BadGrid{"MissingRows", "type octile\nheight 3\nwidth 3\nmap\n...\n...\n", "2 rows"},
        BadGrid{"ExtraRows", "type octile\nheight 1\nwidth 3\nmap\n...\n...\n", "more rows"},
        BadGrid{"UnknownCharacter", "type octile\nheight 1\nwidth 3\nmap\n.?.\n", "'?'"},
        BadGrid{"NoHeight", "type octile\nwidth 3\nmap\n...\n", "height and width"},
        BadGrid{"ZeroWidth", "type octile\nheight 1\nwidth 0\nmap\n\n", "width"},
        BadGrid{"NegativeHeight", "type octile\nheight -4\nwidth 3\nmap\n", "height"},
        BadGrid{"HeightNotANumber", "type octile\nheight nan\nwidth 3\nmap\n", "height"},
        BadGrid{"HeightBeyondInt", "type octile\nheight 99999999999\nwidth 3\nmap\n", "height"},
        BadGrid{"HeightWithJunk", "type octile\nheight 12 apples\nwidth 3\nmap\n", "height"},
        BadGrid{"AbsurdSize", "type octile\nheight 2000000000\nwidth 2000000000\nmap\n",
                "larger than a map"},
        BadGrid{"HeaderOnly", "type octile\nheight 1\nwidth 1\n", "rows"},
        BadGrid{"NotABenchmarkMap", "P5\n2 2\n255\nabcd", "header"},
        BadGrid{"EmptyFile", "", "ends before"}),
    [](const ::testing::TestParamInfo<BadGrid>& info) { return std::string(info.param.name); });

TEST(MovingAi, MissingFileIsReported) {
  TempFolder folder;
  GridMap map;
  std::string error;
  EXPECT_FALSE(readMovingAi(folder.file("absent.map"), map, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The grid has 2 x 3 = 6 cells against a budget of 5, so it is refused even though it is well
// formed.
TEST(MovingAi, GridAboveTheCellBudgetIsRefused) {
  TempFolder folder;
  writeText(folder.file("grid.map"), "type octile\nheight 2\nwidth 3\nmap\n...\n...\n");
  GridMap map(1, 0, 0.5);
  map.setCellBudget(5);
  std::string error;
  EXPECT_FALSE(readMovingAi(folder.file("grid.map"), map, error));
  EXPECT_NE(error.find("larger than a map"), std::string::npos) << error;
}

// The real benchmark maps: sizes from their headers, and every cell against its character.
class RealGridTest : public ::testing::TestWithParam<const char*> {};

// The header and rows are parsed here independently of readMovingAi. Rows are the lines starting
// with '.', '@' or 'T', and file row r is compared with cell (c, height - 1 - r).
TEST_P(RealGridTest, EveryCellMatchesItsCharacter) {
  const std::string path = testing::realMapPath(std::string("movingai/") + GetParam());
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  int height = 0;
  int width = 0;
  std::vector<std::string> rows;
  while (std::getline(in, line)) {
    if (line.rfind("height ", 0) == 0) height = std::stoi(line.substr(7));
    else if (line.rfind("width ", 0) == 0) width = std::stoi(line.substr(6));
    else if (!line.empty() && (line[0] == '.' || line[0] == '@' || line[0] == 'T')) rows.push_back(line);
  }
  ASSERT_EQ(static_cast<int>(rows.size()), height);
  GridMap map(100, 1, 0.5);
  std::string error;
  ASSERT_TRUE(readMovingAi(path, map, error)) << error;
  // Both extents start at 0, so east + 1 and north + 1 are the width and height from the header.
  EXPECT_EQ(map.extent(DIR_EAST) + 1, width);
  EXPECT_EQ(map.extent(DIR_NORTH) + 1, height);
  int mismatches = 0;
  int obstacles = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const bool blocked = rows[r][c] == '@' || rows[r][c] == 'T';
      obstacles += blocked;
      if (map.get(c, height - 1 - r) != (blocked ? 1.0 : 0.0)) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Requiring at least one obstacle keeps the comparison from passing on a map read as all free.
  EXPECT_GT(obstacles, 0);
}

INSTANTIATE_TEST_SUITE_P(MovingAi, RealGridTest,
                         ::testing::Values("brc202d.map", "maze512-1-0.map", "random512-10-0.map"));

}  // namespace
}  // namespace vintrel

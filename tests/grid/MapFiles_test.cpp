/*
 * Tests the compact text format of saveCompact and loadCompact, and the point-list reader and
 * writer. A compact file starts with the north, south, east and west extents, then the top layer
 * index and the tile size. It continues with one line per row from north to south, each value
 * printed with %g and a trailing space. Loading checks the header before touching the map.
 */
#include "grid/MapFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::TempDir;

// The blank extent is -1..1 by 0..0, so the body is one row of three defaults. Loading replaces
// the earlier (7, 7) write, and since all values are the default the map ends empty.
TEST(CompactFile, BlankMapSavesItsExtentAndLoadsBackEmpty) {
  TempDir dir;
  GridMap map;
  map.makeBlank(150, 350, 100);
  const std::string path = dir.file("blank.map");
  ASSERT_TRUE(map.saveCompact(path));
  EXPECT_EQ(TempDir::read(path), "0 0 1 -1 0 100\n0.5 0.5 0.5 \n");

  GridMap loaded;
  loaded.set(0.0, 7, 7);
  ASSERT_TRUE(loaded.loadCompact(path));
  EXPECT_TRUE(loaded.isEmpty());
  EXPECT_EQ(loaded.get(7, 7), 0.5);
  for (int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) EXPECT_EQ(loaded.extent(dir), 0);
}

// In "2 -1 4 -3", north 2 comes from (-3, 2), south -1 from (4, -1), east is 4 and west is -3. %g
// keeps six significant digits, so 0.123456789 returns as 0.123457.
TEST(CompactFile, RoundTripKeepsValuesAsPrintedWithSixDigits) {
  TempDir dir;
  GridMap map;
  map.set(0.123456789, -3, 2);
  map.set(1.0, 4, -1);
  map.set(1e-7, 0, 0);
  const std::string path = dir.file("m.map");
  ASSERT_TRUE(map.saveCompact(path));
  const std::string text = TempDir::read(path);
  EXPECT_EQ(text.substr(0, text.find('\n')), "2 -1 4 -3 0 100");
  EXPECT_NE(text.find("0.123457 "), std::string::npos);
  EXPECT_NE(text.find("1e-07 "), std::string::npos);
  GridMap loaded;
  ASSERT_TRUE(loaded.loadCompact(path));
  EXPECT_EQ(loaded.get(-3, 2), 0.123457);
  EXPECT_EQ(loaded.get(4, -1), 1.0);
  EXPECT_EQ(loaded.extent(DIR_WEST), -3);
  EXPECT_EQ(loaded.extent(DIR_NORTH), 2);
}

// Header "1 0 0 0 0 50" means rows y = 1 then y = 0 at x = 0, with tile size 50. Top layer 3 means
// four layers, and each cell's values follow in layer order.
TEST(CompactFile, HeaderDecidesTileSizeAndLayers) {
  TempDir dir;
  GridMap map;
  ASSERT_TRUE(map.loadCompact(dir.write("t.map", "1 0 0 0 0 50\n1.7 \n0.2\n")));
  EXPECT_EQ(map.tileSize(), 50);
  EXPECT_EQ(map.get(0, 1), 1.7);  // no clamping in the compact format
  EXPECT_EQ(map.get(0, 0), 0.2);

  GridMap layered;
  ASSERT_TRUE(layered.loadCompact(dir.write("l.map", "0 0 0 0 3 10\n0.1 0.2 0.3 0.4\n")));
  EXPECT_EQ(layered.layers(), 4);
  for (int layer = 0; layer < 4; ++layer)
    EXPECT_DOUBLE_EQ(layered.get(0, 0, layer), 0.1 * (layer + 1));
}

// Reading stops at the first token that is not a finite number, including 1e999, which strtod
// makes infinite. Earlier cells keep their values, later ones read 0.5, and the load still
// succeeds.
TEST(CompactFile, ShortOrBrokenBodiesKeepWhatWasRead) {
  TempDir dir;
  struct Case {
    const char* text;
    double atMinus1, at0, at1;
  } cases[] = {
      {"0 0 1 -1 0 100\n0.1 0.2", 0.1, 0.2, 0.5},
      {"0 0 1 -1 0 100\n0.1 x 0.3", 0.1, 0.5, 0.5},
      {"0 0 1 -1 0 100\n0.1 nan 0.3", 0.1, 0.5, 0.5},
      {"0 0 1 -1 0 100\n0.1 0.2 inf", 0.1, 0.2, 0.5},
      {"0 0 1 -1 0 100\n0.1 1e999 0.3", 0.1, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    GridMap map;
    ASSERT_TRUE(map.loadCompact(dir.write("b.map", c.text))) << c.text;
    EXPECT_EQ(map.get(-1, 0), c.atMinus1) << c.text;
    EXPECT_EQ(map.get(0, 0), c.at0) << c.text;
    EXPECT_EQ(map.get(1, 0), c.at1) << c.text;
  }
}

// 311 by 97 cells come from a fixed seed, so runs repeat. The text exceeds 3 << 16 = 196,608
// bytes. Expected values are strtod of each token, in body order: north row first, west to east.
TEST(CompactFile, LargeFilesReadEveryTokenAsTheCLibraryDoesAndWriteItsText) {
  // Far more text than the reader buffers at a time, so that tokens of every kind straddle the
  // buffer's refills; odd blanks between them.
  const char* tokens[] = {"0",        "1",        "0.5",   "0.123457", "1e-07", "-0.25", "7",
                          "12345678901234567", "0.000000000000000001", "3.", "+2",  "1E+06",
                          "99.0001"};
  const char* blanks[] = {" ", "  ", "\t", "\r\n "};
  const int width = 311;
  const int height = 97;
  std::string text = std::to_string(height - 1) + " 0 " + std::to_string(width - 1) + " 0 0 100\n";
  std::vector<double> expected;
  std::mt19937 random(3);
  for (int cell = 0; cell < width * height; ++cell) {
    const char* token = tokens[random() % std::size(tokens)];
    text += token;
    text += blanks[random() % std::size(blanks)];
    expected.push_back(std::strtod(token, nullptr));
  }
  ASSERT_GT(text.size(), std::size_t{3} << 16);
  TempDir dir;
  GridMap map;
  ASSERT_TRUE(map.loadCompact(dir.write("big.map", text)));
  std::size_t k = 0;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x, ++k) ASSERT_EQ(map.get(x, y), expected[k]) << x << ' ' << y;

  // Written back, each value is the C library's %g text.
  const std::string saved = dir.file("saved.map");
  ASSERT_TRUE(map.saveCompact(saved));
  // The expected text uses snprintf's "%g " for every cell in the extent, so the saved body must
  // match the C library byte for byte.
  std::string printed = std::to_string(map.extent(DIR_NORTH)) + " " +
                        std::to_string(map.extent(DIR_SOUTH)) + " " +
                        std::to_string(map.extent(DIR_EAST)) + " " +
                        std::to_string(map.extent(DIR_WEST)) + " 0 100\n";
  for (int y = map.extent(DIR_NORTH); y >= map.extent(DIR_SOUTH); --y) {
    for (int x = map.extent(DIR_WEST); x <= map.extent(DIR_EAST); ++x) {
      char number[64];
      std::snprintf(number, sizeof number, "%g ", map.get(x, y));
      printed += number;
    }
    printed += '\n';
  }
  EXPECT_EQ(TempDir::read(saved), printed);
}

// Every header here is rejected and the map keeps its (3, 3) value and tile size 100. A missing
// file and an empty path fail too.
TEST(CompactFile, BadHeadersAreRefusedBeforeTheGridChanges) {
  TempDir dir;
  const char* headers[] = {
      "",                                  // empty file
      "0 0 0 0 0 0\n0.1",                  // tile size below 1
      "0 0 0 0 0 -4\n0.1",                 //
      "0 0 0 0 x 100\n0.1",                // not a number
      "0 0 0 0 0 99999999999\n0.1",        // does not fit 32 bits
      "0 0 0 0 -1 100\n0.1",               // no layers
      "0 0 0 0 999999 100\n0.1",           // absurd layer count
      "0 0 0 0 0 2000000000\n0.1",         // one tile far past the cell budget
  };
  for (const char* header : headers) {
    GridMap map;
    map.set(0.25, 3, 3);
    EXPECT_FALSE(map.loadCompact(dir.write("h.map", header))) << header;
    EXPECT_EQ(map.get(3, 3), 0.25) << header;
    EXPECT_EQ(map.tileSize(), 100) << header;
  }
  GridMap map;
  EXPECT_FALSE(map.loadCompact(dir.file("missing.map")));
  EXPECT_FALSE(map.loadCompact(""));
}

// Extents 40,000 apart with no body stay within nine 100 by 100 tiles. The hostile first cell,
// (-2,000,000,000, 2,000,000,000), needs growth past the budget, so the load fails.
TEST(CompactFile, FarApartExtentsWithAShortBodyAllocateOnlyWhatIsWritten) {
  TempDir dir;
  GridMap map;
  ASSERT_TRUE(map.loadCompact(dir.write("far.map", "20000 -20000 20000 -20000 0 100\n")));
  EXPECT_LE(map.allocatedCells(), 100 * 100 * 9);
  // A body whose first cell lies far beyond the budget's reach is refused, not allocated.
  GridMap hostile;
  EXPECT_FALSE(hostile.loadCompact(
      dir.write("hostile.map", "2000000000 0 0 -2000000000 0 100\n0.1 0.2 0.3\n")));
  EXPECT_LE(hostile.allocatedCells(), GridMap::kDefaultCellBudget);
}

// Saving fails into a missing folder, to an empty path and onto a directory, which is left in
// place. A good save overwrites the old file and leaves exactly one regular file.
TEST(CompactFile, SavingNeverDestroysTheOldFileOnFailure) {
  TempDir dir;
  GridMap map;
  map.set(0.0, 0, 0);
  EXPECT_FALSE(map.saveCompact(dir.file("no/such/folder/m.map")));
  EXPECT_FALSE(map.saveCompact(""));
  const std::string folderPath = dir.file("folder.map");
  std::filesystem::create_directory(folderPath);
  EXPECT_FALSE(map.saveCompact(folderPath));
  EXPECT_TRUE(std::filesystem::is_directory(folderPath));
  // A successful save replaces the file, leaving no temporary behind.
  const std::string path = dir.write("keep.map", "old");
  ASSERT_TRUE(map.saveCompact(path));
  EXPECT_NE(TempDir::read(path), "old");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("")))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// Each triple is x y value. Coordinates truncate toward zero (10.9 to 10, -3.9 to -3), and values
// clamp into 0..1 (1.7 to 1.0, -0.2 to 0.0).
TEST(PointList, ReadsTriplesClampingValuesAndTruncatingCoordinates) {
  GridMap map;
  map.set(0.3, 100, 100);
  std::istringstream in("10.9 -3.9 1.7\n-1 0 -0.2\n5 5 0.25");  // no final line end
  ASSERT_TRUE(readPointList(map, in));
  EXPECT_EQ(map.get(10, -3), 1.0);
  EXPECT_EQ(map.get(-1, 0), 0.0);
  EXPECT_EQ(map.get(5, 5), 0.25);
  EXPECT_EQ(map.get(100, 100), 0.3);  // cells already there stay
}

// The result is true here exactly when a triple was stored before the stop. 3e9 exceeds int, and
// -2147483649.5 truncates below INT_MIN; each ends the read as a word does.
TEST(PointList, StopsAtTheFirstTokenThatIsNotAUsableNumber) {
  struct Case {
    const char* text;
    bool stored;
    double atOne;  // value at (1, 1) afterwards
  } cases[] = {
      {"", false, 0.5},
      {"1 1", false, 0.5},
      {"1 1 0.2 x 2 2 0.3", true, 0.2},
      {"nan 1 0.2", false, 0.5},
      {"1 1 inf", false, 0.5},
      {"1 1 0.2 3e9 1 0.1", true, 0.2},        // x does not fit a cell index
      {"1 1 0.2 1 -2147483649.5 0.1", true, 0.2},
      {"1e308 1 0.2", false, 0.5},
  };
  for (const auto& c : cases) {
    GridMap map;
    std::istringstream in(c.text);
    EXPECT_EQ(readPointList(map, in), c.stored) << c.text;
    EXPECT_EQ(map.get(1, 1), c.atOne) << c.text;
    EXPECT_LE(map.allocatedCells(), 1'000'000) << c.text;
  }
}

TEST(PointList, WritesTheExtentColumnByColumnFromTheNorth) {
  GridMap map;
  map.makeBlank(10000, 10000, 100);
  std::ostringstream out;
  writePointList(map, out);
  std::istringstream lines(out.str());
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 10201u);
  EXPECT_EQ(all[0], "-50 50 0.5");
  EXPECT_EQ(all[1], "-50 49 0.5");
  EXPECT_EQ(all[101], "-49 50 0.5");
}

}  // namespace
}  // namespace vintrel

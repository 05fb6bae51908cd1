#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "grid/Directions.h"
#include "runs/RobotRun.h"
#include "runs/RunFile.h"

namespace vintrel {
namespace {

struct Read {
  RobotRun run;
  RunBounds bounds{};
  int count = 0;
};

Read readText(const std::string& text) {
  Read result;
  std::istringstream in(text);
  result.count = readRunFile(in, result.run, result.bounds);
  return result;
}

// The (x, y, heading) cells of every record.
std::vector<std::vector<int>> cellsOf(const RobotRun& run) {
  std::vector<std::vector<int>> cells;
  for (int t = 0; t < run.recordCount(); ++t) cells.push_back({run.get(t, 0), run.get(t, 1), run.get(t, 2)});
  return cells;
}

TEST(RunFile, TwoRecordExampleAfterAReset) {
  RobotRun run;
  RunBounds bounds{};
  std::istringstream first("0 0 0\n");
  ASSERT_EQ(readRunFile(first, run, bounds), 1);
  EXPECT_EQ(bounds, (RunBounds{0, 0, 0, 0})) << "an all-zero first record leaves the bounds unset";
  std::istringstream second("350 -120 90\n");
  ASSERT_EQ(readRunFile(second, run, bounds), 1);
  EXPECT_EQ(cellsOf(run), (std::vector<std::vector<int>>{{0, 0, 0}, {3, -1, 0}}));
  EXPECT_EQ(run.lastTimestep(), 1);
  EXPECT_EQ(bounds, (RunBounds{3, -1, 3, -1}));
}

struct ReadCase {
  const char* name;
  const char* text;
  std::vector<std::vector<int>> cells;
};

TEST(RunFile, RecordsAndWhereReadingStops) {
  const ReadCase cases[] = {
      {"last line without a break", "100 200 300\n400 500 600", {{1, 2, 3}, {4, 5, 6}}},
      {"incomplete last record dropped", "100 200 300\n400 500", {{1, 2, 3}}},
      {"only the order of numbers counts", "100\n200\n300 400\t500 600", {{1, 2, 3}, {4, 5, 6}}},
      {"truncation towards zero", "-150 99.9 -99.9\n1.5e3 -2e2 250", {{-1, 0, 0}, {15, -2, 2}}},
      {"a word ends the reading", "100 200 300\nabc 1 2\n400 500 600\n", {{1, 2, 3}}},
      {"nan ends the reading", "100 200 300\n400 nan 600\n", {{1, 2, 3}}},
      {"inf ends the reading", "100 200 300\n400 500 -inf\n", {{1, 2, 3}}},
      {"a cell beyond an int ends the reading", "100 200 300\n1e12 0 0\n400 500 600\n", {{1, 2, 3}}},
      {"a huge heading ends the reading", "100 200 1e300\n", {}},
      {"largest cells that fit", "214748364799 -214748364850 0\n", {{2147483647, -2147483648, 0}}},
      {"empty file", "", {}},
      {"blanks only", " \n\t\n", {}},
  };
  for (const ReadCase& c : cases) {
    const Read r = readText(c.text);
    EXPECT_EQ(r.count, static_cast<int>(c.cells.size())) << c.name;
    EXPECT_EQ(cellsOf(r.run), c.cells) << c.name;
  }
}

TEST(RunFile, LastTimestepIsTheLastRecordWithANonZeroCell) {
  // Within 100 mm of 0 and headings within +-100: every cell 0, so the run ends at timestep 0.
  std::string nearOrigin;
  for (int i = 0; i < 50; ++i) nearOrigin += std::to_string(i - 25) + " 99.5 -99\n";
  const Read still = readText(nearOrigin);
  EXPECT_EQ(still.count, 50);
  EXPECT_EQ(still.run.lastTimestep(), 0);
  EXPECT_TRUE(still.run.isEmpty());

  // Trailing zero records are counted but end the run before them; a heading alone counts.
  const Read trailing = readText("500 500 0\n0 0 200\n0 0 0\n0 0 0\n");
  EXPECT_EQ(trailing.count, 4);
  EXPECT_EQ(trailing.run.recordCount(), 4);
  EXPECT_EQ(trailing.run.lastTimestep(), 1);
}

TEST(RunFile, BoundsTakeEveryPositionSinceTheReset) {
  const Read r = readText("350 -120 0\n-1250 480 0\n990 -99 0\n");
  // x' = 3.5, -12.5, 9.9 and y' = -1.2, 4.8, -0.99, each truncated when it widens the box.
  EXPECT_EQ(r.bounds, (RunBounds{9, 4, -12, -1}));
}

TEST(RunFile, BoundsCountAsUnsetWhileAllFourAreZero) {
  RunBounds bounds{};
  widenRunBounds(bounds, 0.5, -0.7);  // truncates to the single cell (0, 0): still unset
  EXPECT_EQ(bounds, (RunBounds{0, 0, 0, 0}));
  widenRunBounds(bounds, 7.2, 3.9);
  EXPECT_EQ(bounds, (RunBounds{7, 3, 7, 3}));
  widenRunBounds(bounds, 7.9, 2.5);  // 7.9 > 7 widens, but still to trunc 7
  EXPECT_EQ(bounds, (RunBounds{7, 3, 7, 2}));
}

TEST(RobotRunGrid, ReadsLikeAGridOfThreeRows) {
  RobotRun run;
  ASSERT_TRUE(run.appendRecord(4, -5, 6));
  ASSERT_TRUE(run.appendRecord(0, 0, 0));
  EXPECT_EQ(run.get(0, 0), 4);
  EXPECT_EQ(run.get(0, 1), -5);
  EXPECT_EQ(run.get(0, 2), 6);
  for (auto [x, y, layer] : {std::tuple{-1, 0, 0}, {0, 3, 0}, {0, -1, 0}, {2, 0, 0}, {0, 0, 1}})
    EXPECT_EQ(run.get(x, y, layer), 0) << x << "," << y << "," << layer;
  EXPECT_EQ(run.extent(DIR_EAST), 0);
  EXPECT_EQ(run.extent(DIR_NORTH), 2);
  EXPECT_EQ(run.extent(DIR_SOUTH), 0);
  EXPECT_EQ(run.extent(DIR_TOP_LAYER), -1);

  // Writing further out adds zero records up to the cell; outside the three rows is refused.
  EXPECT_TRUE(run.set(9, 5, 1));
  EXPECT_EQ(run.recordCount(), 6);
  EXPECT_EQ(run.get(4, 1), 0);
  EXPECT_EQ(run.get(5, 1), 9);
  EXPECT_EQ(run.lastTimestep(), 5);
  EXPECT_FALSE(run.set(1, 0, 3));
  EXPECT_FALSE(run.set(1, -1, 0));
  EXPECT_FALSE(run.set(1, 0, 0, 1));
  EXPECT_FALSE(run.set(1, RobotRun::kMaxRecords, 0));
  EXPECT_EQ(run.recordCount(), 6);
}

TEST(RobotRunGrid, RecordsTakeTwelveBytesEachOnceRead) {
  // A long file: the records end up in one array of three ints per timestep, nothing else.
  constexpr int kRecords = 300'000;
  std::string text;
  text.reserve(kRecords * 16);
  for (int t = 0; t < kRecords; ++t) text += std::to_string(t % 1000 * 100) + " 250 -90\n";
  Read r = readText(text);
  ASSERT_EQ(r.count, kRecords);
  r.run.shrinkToFit();
  EXPECT_EQ(r.run.memoryBytes(), size_t(kRecords) * 3 * sizeof(int32_t));
  EXPECT_EQ(r.run.get(kRecords - 1, 0), (kRecords - 1) % 1000);
  EXPECT_EQ(r.run.lastTimestep(), kRecords - 1);
}

// Where the reading of a run or a TUM trajectory ended, for the user's warning.
struct StopCase {
  const char* text;
  bool tum;
  int records;
  bool early;
  bool atNonNumber;
  std::uint64_t offset;
  const char* phrase;  // part of the warning line, or "" when none is given
};

TEST(RunFile, TellsWhereAReadingStoppedEarly) {
  const std::vector<StopCase> cases = {
      {"0 0 0\n100 100 10\n", false, 2, false, false, 0, ""},
      {"0 0 0\n100 100 10\n5 6", false, 2, true, false, 20, "the file ends at byte 20"},
      {"0 0 0\n100 x 10\n", false, 1, true, true, 10, "byte 10 starts a value that is not a number"},
      {"0 0 0\n1e300 0 0\n", false, 1, true, true, 6, "a record out of range (byte 6)"},
      {"# t x y z qx qy qz qw\n1 0 0 0 0 0 0 1\n", true, 1, false, false, 0, ""},
      {"1 0 0 0 0 0 0 1\n2 0 0 0 0 0 1\n3 0 0 0 0 0 0 1\n", true, 1, true, true, 16,
       "a line that is not eight numbers (byte 16)"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.text);
    RobotRun run;
    RunBounds bounds{};
    ReadStop stop;
    std::istringstream in(c.text);
    const int count = c.tum ? readTumFile(in, run, bounds, MapFrame{}, stop)
                            : readRunFile(in, run, bounds, MapFrame{}, stop);
    EXPECT_EQ(count, c.records);
    EXPECT_EQ(stop.read, std::uint64_t(c.records));
    EXPECT_EQ(stop.early, c.early);
    if (!c.early) {
      EXPECT_EQ(stop.describe("r", "records"), "");
      continue;
    }
    EXPECT_EQ(stop.atNonNumber, c.atNonNumber);
    EXPECT_EQ(stop.offset, c.offset);
    const std::string line = stop.describe("r.run", "records");
    EXPECT_NE(line.find("stopped after " + std::to_string(c.records) + " records"), std::string::npos) << line;
    EXPECT_NE(line.find(c.phrase), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vintrel

namespace vintrel {
namespace {

// On a framed map a pose belongs to the cell that holds it, in a .run as in a TUM file: -30 mm on
// 5 cm cells is cell -1 (it was 0 in a .run and -1 in TUM). A frameless map keeps truncation.
TEST(RunFile, FramedMapsPutAPoseInTheCellThatHoldsIt) {
  MapFrame framed;
  framed.resolution = 0.05;
  RobotRun run;
  RunBounds bounds{};
  std::istringstream record("-30 -30 0\n70 -60 0\n");
  ASSERT_EQ(readRunFile(record, run, bounds, framed), 2);
  RobotRun tum;
  RunBounds tumBounds{};
  std::istringstream pose("0 -0.03 -0.03 0 0 0 0 1\n0 0.07 -0.06 0 0 0 0 1\n");
  ASSERT_EQ(readTumFile(pose, tum, tumBounds, framed), 2);
  // Path units are 100 a cell: -30 mm is -60 units, the cell that holds it -1.
  EXPECT_EQ(cellsOf(run), (std::vector<std::vector<int>>{{-1, -1, 0}, {1, -2, 0}}));
  EXPECT_EQ(cellsOf(run), cellsOf(tum));
  EXPECT_EQ(bounds, tumBounds);
  RobotRun plain;
  RunBounds plainBounds{};
  std::istringstream same("-30 -30 0\n");
  ASSERT_EQ(readRunFile(same, plain, plainBounds, MapFrame{}), 1);
  EXPECT_EQ(cellsOf(plain), (std::vector<std::vector<int>>{{0, 0, 0}}));
}

}  // namespace
}  // namespace vintrel

/*
 * Drives the command-line tool through runCli on files in a TempDir and checks what it writes to
 * disk, stdout and stderr for the new, convert, compare, average, grow, line and fill subcommands.
 * Inputs are point lists ("x y value" lines) or compact .map files, and results are read back
 * through the load helper. Exit status 2 marks a bad command line or input, 1 an operation that
 * failed and 0 success. A refused call must leave no output file behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

// Loads through loadMapFile and records a test failure with the loader's message instead of
// stopping, so after a failed load the caller still gets whatever the map holds.
GridMap load(const std::string& path) {
  GridMap map;
  std::string error;
  EXPECT_TRUE(loadMapFile(path, map, error)) << error;
  return map;
}

TEST(MapCli, NewWritesABlankMapInEitherFormat) {
  TempDir dir;
  CliResult r = runCli({"new", "--height", "150", "--width", "350", "--square", "100",
                        dir.file("blank.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Width 350 over squares of 100 gives three columns and height 150 gives one row. The point list
  // shows them as x -1, 0 and 1 at y 0, and every cell starts at 0.5.
  EXPECT_EQ(TempDir::read(dir.file("blank.map")), "0 0 1 -1 0 100\n0.5 0.5 0.5 \n");
  r = runCli({"new", "--height", "150", "--width", "350", "--square", "100",
              dir.file("blank.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TempDir::read(dir.file("blank.txt")), "-1 0 0.5\n0 0 0.5\n1 0 0.5\n");

  // Each refused size exits with 2, and this first one also proves that no file was created.
  r = runCli({"new", "--height", "50", "--width", "10000", "--square", "100", dir.file("x.map")});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.map")));
  r = runCli({"new", "--height", "100", "--width", "100", "--square", "0", dir.file("x.map")});
  EXPECT_EQ(r.status, 2);
}

TEST(MapCli, ConvertCompareAndAverageWorkOnFiles) {
  TempDir dir;
  const std::string a = dir.write("a.txt", "0 0 0\n1 0 1\n");
  const std::string b = dir.write("b.txt", "0 0 1\n1 0 0\n");
  ASSERT_EQ(runCli({"convert", a, dir.file("a.map")}).status, 0);
  ASSERT_EQ(runCli({"convert", b, dir.file("b.map")}).status, 0);

  // a holds 0 then 1 and b holds 1 then 0, so the two maps are exactly opposed.
  CliResult r = runCli({"compare", "--correlate", dir.file("a.map"), dir.file("b.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1.00000\n");  // -1 shown without its sign
  r = runCli({"compare", "--match-all", a, dir.file("b.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both cells differ by a full 1 between a and b, giving 2.
  EXPECT_EQ(r.out, "2.00000\n");
  r = runCli({"compare", "--match-obstacles", a, dir.file("a.map")});
  EXPECT_EQ(r.out, "0.00000\n");

  // The second map is always read as a compact file: a point list there is refused.
  r = runCli({"compare", "--match-all", dir.file("a.map"), b});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(r.err.empty());

  const std::string c = dir.write("c.txt", "0 0 0.4\n");
  ASSERT_EQ(runCli({"convert", c, dir.file("c.map")}).status, 0);
  // c holds only cell (0, 0). Unlike compare's second argument, average's inputs may mix point
  // lists and compact files.
  r = runCli({"average", dir.file("avg.map"), a, dir.file("b.map"), dir.file("c.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  GridMap avg = load(dir.file("avg.map"));
  EXPECT_NEAR(avg.get(0, 0), (0.0 + 1.0 + 0.4) / 3.0, 1e-5);
  // c has no cell at (1, 0), so it counts as 0.5 there: (1 + 0 + 0.5) / 3 = 0.5.
  EXPECT_NEAR(avg.get(1, 0), (1.0 + 0.0 + 0.5) / 3.0, 1e-5);
}

TEST(MapCli, CorrelationOfAUniformMapIsReportedAsUndefined) {
  TempDir dir;
  const std::string flat = dir.write("flat.txt", "0 0 0.2\n1 0 0.2\n");
  ASSERT_EQ(runCli({"convert", flat, dir.file("flat.map")}).status, 0);
  CliResult r = runCli({"compare", "--correlate", flat, dir.file("flat.map")});
  // Equal values everywhere leave nothing to correlate, so this is a failed operation (1) rather
  // than a bad command line (2).
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("undefined"), std::string::npos);
}

TEST(MapCli, GrowLineAndFillEditFiles) {
  TempDir dir;
  std::string text;
  // Builds a 13 x 13 point list in which every cell is 0 except the obstacle at (6, 6).
  for (int x = 0; x <= 12; ++x)
    for (int y = 0; y <= 12; ++y)
      text += std::to_string(x) + " " + std::to_string(y) + (x == 6 && y == 6 ? " 1\n" : " 0\n");
  const std::string in = dir.write("room.txt", text);

  CliResult r = runCli({"grow", in, dir.file("grown.map"), "--distance", "110", "--lowest", "0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  GridMap grown = load(dir.file("grown.map"));
  // The grown obstacle reaches (8, 6) but stops before (9, 6).
  EXPECT_EQ(grown.get(8, 6), 1.0);
  EXPECT_EQ(grown.get(9, 6), 0.0);
  EXPECT_EQ(grown.get(12, 6), 0.5);  // unknown cells beyond the map count as obstacles at 0.5

  r = runCli({"line", in, dir.file("line.map"), "0", "0", "3", "1", "--value", "0.7"});
  ASSERT_EQ(r.status, 0) << r.err;
  GridMap line = load(dir.file("line.map"));
  EXPECT_NEAR(line.get(2, 0), 0.7, 1e-9);
  EXPECT_NEAR(line.get(3, 1), 0.7, 1e-9);
  // From (0, 0) to (3, 1) the drawn cells step up to row 1 before column 3, so (3, 0) stays free.
  EXPECT_EQ(line.get(3, 0), 0.0);

  r = runCli({"fill", in, dir.file("fill.map"), "0", "0", "--value", "0.3", "--tolerance", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The fill starts in free space and spreads over every cell equal to 0, so the printed span
  // reaches 0 and 12. The obstacle differs by more than tolerance 0 and keeps 1.
  EXPECT_EQ(r.out, "0 12 12 0\n");
  GridMap fill = load(dir.file("fill.map"));
  EXPECT_NEAR(fill.get(12, 12), 0.3, 1e-9);
  EXPECT_EQ(fill.get(6, 6), 1.0);
}

TEST(MapCli, BadInputGivesOneLineAndStatusTwoAndWritesNothing) {
  TempDir dir;
  const std::string in = dir.write("m.txt", "0 0 0\n");
  const std::string out = dir.file("out.map");
  // Covers missing and unreadable input, grow distances of 0 and far too large, a line ending far
  // off the map, a line value of 2, a negative tolerance, compare with no measure flag and an
  // unknown subcommand.
  const std::vector<std::vector<std::string>> calls = {
      {"convert", dir.file("missing.map"), out},
      {"convert", dir.write("junk.txt", "hello"), out},
      {"grow", in, out, "--distance", "0", "--lowest", "0.5"},
      {"grow", in, out, "--distance", "999999999", "--lowest", "0.5"},
      {"line", in, out, "0", "0", "99999999", "0", "--value", "1"},
      {"line", in, out, "0", "0", "1", "0", "--value", "2"},
      {"fill", in, out, "0", "0", "--value", "0.5", "--tolerance", "-1"},
      {"compare", in, in},
      {"nosuchcommand"},
  };
  for (const auto& call : calls) {
    CliResult r = runCli(call);
    EXPECT_EQ(r.status, 2) << call[0] << " " << r.err;
    // Exactly one newline in stderr means a single-line message.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << call[0] << ": " << r.err;
    // All calls share one output path. If any call wrote it, this check would fail for that call
    // and for every call after it.
    EXPECT_FALSE(std::filesystem::exists(out)) << call[0];
  }
  // An output that cannot be written is a failed operation.
  CliResult r = runCli({"convert", in, dir.file("no/folder/x.map")});
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace vintrel

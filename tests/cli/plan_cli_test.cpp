/*
 * Runs the plan, length and validity subcommands on a 20 x 6 point-list room whose wall at column
 * 9 leaves only row 0 open. plan reads start and goal pairs from a .gol file, prints how many
 * paths could not be completed and writes the segments to a .pat file, which length and validity
 * then read. Unusable input exits with 2 and writes nothing. Planning in which no pair succeeds
 * exits with 1, and an unknown or missing subcommand exits with 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

// A 20 x 6 free room (point list) with a wall from (9, 1) to (9, 5).
std::string writeRoom(TempDir& dir) {
  std::string text;
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 6; ++y) text += std::to_string(x) + " " + std::to_string(y) + (x == 9 && y >= 1 ? " 1\n" : " 0\n");
  return dir.write("room.txt", text);
}

TEST(PlanCli, PlansGoalPairsAndWritesTheSegments) {
  TempDir dir;
  const std::string map = writeRoom(dir);
  // Both pairs start at (100, 300). The first crosses the wall; the second ends at x 5000, past
  // the room's columns, and is the one not completed.
  const std::string goals = dir.write("pairs.gol", "100 300 1800 300 100 300 5000 300 ");
  CliResult r = runCli({"plan", map, goals, dir.file("out.pat"), "--keep-off", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "From a total of 2 paths\n 1 could not be completed\n");
  const std::string paths = TempDir::read(dir.file("out.pat"));
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.rfind("100 300 ", 0), 0u);  // starts at the start

  r = runCli({"length", map, dir.file("out.pat")});
  ASSERT_EQ(r.status, 0) << r.err;
  const double length = std::stod(r.out);
  EXPECT_GT(length, 1700.0);  // around the wall: longer than the straight 1700
  EXPECT_LT(length, 2300.0);
  r = runCli({"validity", map, dir.file("out.pat")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected count assumes each written segment is four numbers, each followed by a space.
  EXPECT_EQ(r.out, "Number of paths = " + std::to_string(std::count(paths.begin(), paths.end(), ' ') / 4) +
                       "\nNumber of invalid paths = 0\n");
}

TEST(PlanCli, LengthAndValidityOfAGivenPathFile) {
  TempDir dir;
  const std::string map = writeRoom(dir);
  const std::string paths = dir.write("p.pat", "0 0 300 400\n100 300 1800 300");
  CliResult r = runCli({"length", map, paths});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first path, from 0 0 to 300 400, is 500 long (a 3-4-5 triangle) and the second is 1700,
  // giving 2200.
  EXPECT_EQ(r.out, "2200.00000\n");
  r = runCli({"validity", map, paths});
  // The second path runs straight through the wall at x 9, so it is the invalid one.
  EXPECT_EQ(r.out, "Number of paths = 2\nNumber of invalid paths = 1\n");
}

TEST(PlanCli, BadInputIsRefusedWithStatusTwo) {
  TempDir dir;
  const std::string map = writeRoom(dir);
  const std::string goals = dir.write("pairs.gol", "100 300 1800 300 ");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"plan", map, dir.write("pairs.GOL", "1 2 3 4"), dir.file("o.pat")}, "File must have extension .gol"},
      {{"plan", map, dir.file("missing.gol"), dir.file("o.pat")}, "cannot open"},
      {{"plan", dir.file("missing.txt"), goals, dir.file("o.pat")}, ""},
      {{"plan", map, goals, dir.file("o.pat"), "--keep-off", "-5"}, "keep-off"},
      {{"length", map, dir.write("empty.pat", "garbage")}, "No Path to measure"},
      {{"validity", map, dir.write("short.pat", "1 2 3")}, "No Path to measure"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(c.args);
    // Every case fails as bad input, and none of them creates o.pat.
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[2];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.pat")));
}

TEST(PlanCli, HostileGoalNumbersAreCountedAsFailedNotFollowed) {
  TempDir dir;
  const std::string map = writeRoom(dir);
  // Three groups of four numbers, holding values at both int limits and one value too large for an
  // int; only the middle group lies in the room.
  const std::string goals =
      dir.write("h.gol", "-2147483648 -2147483648 2147483647 2147483647 100 300 1800 300 99999999999 1 2 3");
  const CliResult r = runCli({"plan", map, goals, dir.file("o.pat"), "--keep-off", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "From a total of 2 paths\n 1 could not be completed\n");
}

// Work that failed as a whole ends with status 1 and its reason on stderr, and leaves no output.
TEST(PlanCli, EveryPairFailingIsAFailure) {
  TempDir dir;
  const std::string map = writeRoom(dir);
  const std::string goals = dir.write("far.gol", "100 300 5000 300 100 300 1800 9000 ");
  const CliResult r = runCli({"plan", map, goals, dir.file("o.pat"), "--keep-off", "0"});
  // Both goals lie outside the room, one at 5000 in x and the other at 9000 in y.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "From a total of 2 paths\n 2 could not be completed\n");
  EXPECT_NE(r.err.find("no pair could be planned"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.pat")));
}

// A first word that names no subcommand is named back, with the command-line status.
TEST(PlanCli, UnknownSubcommandIsNamed) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"bogus"}, {"--strict", "bogus", "x.map"}}) {
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown subcommand 'bogus'"), std::string::npos) << r.err;
  }
  const CliResult none = runCli({});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("A subcommand is required"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace vintrel

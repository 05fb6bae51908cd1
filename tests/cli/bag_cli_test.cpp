/*
 * Runs the command-line tool on bag files and checks its stdout, stderr, exit status and written
 * files. Before each test, the fixture writes one square recording twice: as an MCAP file and as a
 * sqlite3 bag folder. It also writes a text map of cells around that recording. The tests list
 * pose sources, extract TUM trajectories, cut a bag short, build a run report and render a run.
 * Accepted runs end with status 0, and refused inputs with status 2.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bags/BagScenes.h"
#include "bags/BagWriter.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using namespace vintrel::testing;

// The square bag in both storages, and a map around it: free cells from (9, 19) m to (13, 23) m
// with a wall of occupied cells at x = 12.5 m (column 125), unknown elsewhere.
class BagCli : public ::testing::Test {
 protected:
  void SetUp() override {
    mcap = files.file("square.mcap");
    // The MCAP is built from the same topics and messages as the db3 bag, so both storages must
    // give identical output.
    writeFile(mcap, mcapFile(squareTopics(), squareMessages(), {"zstd", true, 64, true, true}));
    std::filesystem::create_directory(files.file("db3bag"));
    // The db3 bag is a folder holding one .db3 file plus a metadata file that names it; db3 points
    // at the folder, not the file.
    writeDb3(files.file("db3bag/db3bag_0.db3"), squareTopics(), squareMessages(), true);
    writeMetadata(files.file("db3bag"), "sqlite3", {"db3bag_0.db3"}, "MESSAGE");
    db3 = files.file("db3bag");
    std::string text;
    // This writes "x y value" lines over columns 90..130 and rows 190..230, which is 41 x 41 =
    // 1681 cells; only column 125 gets 1.
    for (int x = 90; x <= 130; ++x)
      for (int y = 190; y <= 230; ++y) text += std::to_string(x) + " " + std::to_string(y) + (x == 125 ? " 1\n" : " 0\n");
    map = files.write("map.txt", text);
  }
  TempDir files;
  std::string mcap, db3, map;
};

TEST_F(BagCli, ListsTrajectorySources) {
  for (const std::string& bag : {mcap, db3}) {
    // The listing gives one line per pose source: name, type, message count, first and last stamp.
    const auto r = runCli({"trajectory", bag, "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The same expected text holds for both storages, so the MCAP and sqlite3 readers must agree
    // line for line.
    EXPECT_EQ(r.out,
              "/amcl_pose  geometry_msgs/msg/PoseWithCovarianceStamped  17  1700000000.000000000  1700000016.000000000\n"
              "/odom  nav_msgs/msg/Odometry  161  1700000000.000000000  1700000016.000000000\n"
              "tf map base_link  tf  161  1700000000.000000000  1700000016.000000000\n"
              "tf map laser  tf  161  1700000000.000000000  1700000016.000000000\n"
              "tf map odom  tf  17  1700000000.000000000  1700000016.000000000\n");
  }
}

TEST_F(BagCli, WritesTumLinesInFullPrecision) {
  const std::string out = files.file("odom.tum");
  auto r = runCli({"trajectory", mcap, out, "--topic", "/odom"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = TempDir::read(out);
  std::istringstream lines(text);
  std::string line;
  int k = 0;
  while (std::getline(lines, line)) {
    double x, y, yaw;
    squarePosition(k, x, y, yaw);
    const Yaw q = yawQuaternion(yaw);
    char expected[300];
    // The stamp is 1700000000 s plus k tenths; for example, k = 23 gives "1700000002.300000000"
    // and k = 160 gives "1700000016.000000000". %.17g prints each double in full, so equality
    // needs bit-exact values.
    std::snprintf(expected, sizeof expected, "17000000%02d.%d00000000 %.17g %.17g 0 0 0 %.17g %.17g", k / 10, k % 10, x, y,
                  q.qz, q.qw);
    EXPECT_EQ(line, expected) << k;
    ++k;
  }
  EXPECT_EQ(k, kSquareMessages);

  r = runCli({"trajectory", db3, out, "--tf", "map", "base_link"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 56 characters cover the 37-character first line and 19 characters of the second stamp. The
  // first pose is (10, 20) with the identity rotation.
  EXPECT_EQ(TempDir::read(out).substr(0, 56), "1700000000.000000000 10 20 0 0 0 0 1\n1700000000.10000000");

  // Mistakes: no source, both, a topic that is not there, a bag that is not one.
  EXPECT_EQ(runCli({"trajectory", mcap, out}).status, 2);
  // Naming both --topic and --tf is refused just like naming neither.
  EXPECT_EQ(runCli({"trajectory", mcap, out, "--topic", "/odom", "--tf", "map", "odom"}).status, 2);
  r = runCli({"trajectory", mcap, out, "--topic", "/nothing"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the bag has no topic /nothing"), std::string::npos) << r.err;
  // /scan is present in the bag, but its type is not a pose type, so the message differs from the
  // missing-topic case.
  r = runCli({"trajectory", mcap, out, "--topic", "/scan"});
  EXPECT_NE(r.err.find("holds sensor_msgs/msg/LaserScan, not poses"), std::string::npos) << r.err;
  r = runCli({"trajectory", map, out, "--topic", "/odom"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is not a ROS 2 bag"), std::string::npos) << r.err;
}

// A cut recording writes what it read and warns where it stopped.
TEST_F(BagCli, CutRecordingWarns) {
  const std::string whole = TempDir::read(mcap);
  // Keeping two thirds of the bytes makes the reader hit end of file partway through the records.
  const std::string cut = files.write("cut.mcap", whole.substr(0, whole.size() * 2 / 3));
  const std::string out = files.file("cut.tum");
  const auto r = runCli({"trajectory", cut, out, "--topic", "/odom"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The warning names the cut file and the byte offset where reading stopped.
  EXPECT_NE(r.err.find("warning: " + cut + " at byte"), std::string::npos) << r.err;
  // More than 1000 bytes of TUM shows that the poses read before the cut were still written.
  EXPECT_GT(TempDir::read(out).size(), 1000u);
  // --strict goes before the subcommand and turns the same warning into status 2.
  EXPECT_EQ(runCli({"--strict", "trajectory", cut, out, "--topic", "/odom"}).status, 2);
}

TEST_F(BagCli, RunReportOfBagsAndTum) {
  const std::string tum = files.file("map.tum");
  // The TUM file is the same run from the same TF pair, so the report and --compare see two copies
  // of one trajectory.
  ASSERT_EQ(runCli({"trajectory", mcap, tum, "--tf", "map", "base_link"}).status, 0);
  const std::string csv = files.file("report.csv");
  const auto r = runCli({"run-report", map, mcap, tum, "--tf", "map", "base_link", "--csv", csv, "--compare"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 161 poses over 16 s covering 8 m gives 8 / 16 = 0.5 m/s mean speed.
  const std::string expected =
      "  poses: 161\n  duration: 16.000 s\n  distance: 8.000 m\n  mean speed: 0.500 m/s\n"
      "  top speed: 0.500 m/s at ";  // the time of a constant speed's rounding noise
  const std::string rest =
      // The east side (x = 12 m, column 120) passes five cells from the wall, from 4 s on.
      "  least clearance: 0.500 m at 4.000 s, at (12.000, 20.000)\n"
      "  over unknown cells: 0.000 s, 0.000 m\n  keepout entries: 0\n";
  // The report opens with the bag's path on its own line, followed by its statistics block.
  EXPECT_EQ(r.out.substr(0, mcap.size() + 1 + expected.size()), mcap + "\n" + expected) << r.out;
  EXPECT_NE(r.out.find(tum + "\n" + expected), std::string::npos) << r.out;
  // The first " s\n" before "least clearance" must be followed by the whole rest of the block.
  EXPECT_EQ(r.out.find(" s\n" + rest), r.out.find(" s\n  least clearance")) << r.out;
  // The bag's block ends before the TUM file's block begins.
  EXPECT_NE(r.out.find(rest + tum + "\n"), std::string::npos) << r.out;
  // Aligning a copy of the same run must match all 161 poses with zero error.
  EXPECT_NE(r.out.find(tum + " against " + mcap + ": 161 poses matched, position error after alignment RMSE 0.0000 m"),
            std::string::npos)
      << r.out;
  const std::string table = TempDir::read(csv);
  // The first CSV line is the column header.
  EXPECT_EQ(table.substr(0, table.find('\n')), "run,time,x,y,yaw,speed,clearance");
  // The bag's row at 4 s lies on the east side at (12, 20), the least-clearance point of the
  // report above.
  EXPECT_NE(table.find(mcap + ",4.000000000,12,20,"), std::string::npos);

  // A bag given to run-report without a trajectory source is refused with a hint.
  auto bad = runCli({"run-report", map, mcap});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("is a bag: name its trajectory with --topic TOPIC or --tf PARENT CHILD"), std::string::npos)
      << bad.err;
}

TEST_F(BagCli, RenderShowsABagsRun) {
  const std::string png = files.file("run.png");
  auto r = runCli({"render", map, png, "--size", "200x200", "--mode", "run", "--runs", db3, "--topic", "/amcl_pose"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(TempDir::read(png).size(), 100u);
  // The same run from TF paints the same picture as from its TUM file.
  const std::string tum = files.file("amcl.tum");
  ASSERT_EQ(runCli({"trajectory", db3, tum, "--topic", "/amcl_pose"}).status, 0);
  const std::string png2 = files.file("tum.png");
  ASSERT_EQ(runCli({"render", map, png2, "--size", "200x200", "--mode", "run", "--runs", tum}).status, 0);
  // The PNGs must be byte-identical.
  EXPECT_EQ(TempDir::read(png), TempDir::read(png2));
  // A bag passed to --runs without --topic or --tf is refused.
  r = runCli({"render", map, png, "--runs", db3});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is a bag"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vintrel

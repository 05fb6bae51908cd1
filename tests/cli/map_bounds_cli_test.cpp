#include <gtest/gtest.h>

#include <string>

#include "support/RealMaps.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::realMapPath;
using testing::runCli;
using testing::TempDir;

// A padded ROS map written compact keeps its padding: info printed 564 x 606 for Willow padded by
// 20 cells (its unknown border was lost on reading) and mask made a mask of that size at origin 0,
// which the window's Load Mask refused for the same map. The sample map and its header agree.
TEST(MapBoundsCli, APaddedCompactMapKeepsItsSizeThroughInfoAndMask) {
  TempDir dir;
  const std::string willow = realMapPath("ros/willow-2010-02-18-0.10.yaml");
  CliResult r = runCli({"pad", willow, dir.file("p.map"), "--cells", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = runCli({"info", dir.file("p.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("size: 606 x 648 cells"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("origin: x -2.000000 m, y -2.000000 m"), std::string::npos) << r.out;
  const std::string zones = dir.write("zones.txt", "box 1 1 3 3\n");
  r = runCli({"mask", dir.file("p.map"), zones, dir.file("keep.yaml"), "--keepout"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string mask = TempDir::read(dir.file("keep.yaml"));
  EXPECT_NE(mask.find("origin: [-2.000000, -2.000000, 0.000000]"), std::string::npos) << mask;
  EXPECT_EQ(TempDir::read(dir.file("keep.pgm")).rfind("P5\n606 648\n", 0), 0u);

  r = runCli({"info", std::string(VINTREL_SOURCE_DIR) + "/examples/willow.map"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("size: 566 x 608 cells"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vintrel

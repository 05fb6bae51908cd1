#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "grid/MapFrame.h"
#include "runs/RobotRun.h"
#include "runs/RunFile.h"

namespace vintrel {
namespace {

MapFrame slamFrame() {
  MapFrame frame;
  frame.resolution = 0.05;
  frame.originX = -10.3;
  frame.originY = 4.27;
  frame.yaw = 0.6;
  return frame;
}

// The world position, in metres, of a point a fraction of the way into a cell.
void worldMetresOf(const MapFrame& frame, int cx, int cy, double fx, double fy, double& x,
                   double& y) {
  frame.unitsToWorld((cx + fx) * 100.0, (cy + fy) * 100.0, x, y);
  x /= 1000.0;
  y /= 1000.0;
}

std::string tumLine(double t, double x, double y, double yaw) {
  char text[200];
  std::snprintf(text, sizeof text, "%.6f %.9f %.9f 0.0 0 0 %.9f %.9f\n", t, x, y,
                std::sin(yaw / 2), std::cos(yaw / 2));
  return text;
}

// Each position lands on the cell of the map that holds it, whatever the map's cell size,
// origin and yaw; the heading is taken relative to the map.
TEST(TumFile, PositionsLandOnTheCellsTheyName) {
  const std::vector<std::pair<int, int>> cells{{0, 0}, {-206, 85}, {13, -4}, {-1, -1}, {400, 12}};
  for (const MapFrame& frame : {MapFrame{}, slamFrame()}) {
    std::string text = "# timestamp tx ty tz qx qy qz qw\n\n";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      double x = 0.0;
      double y = 0.0;
      // Near a corner and in the middle, so that rounding toward zero would show.
      const double inside = i % 2 == 0 ? 0.5 : 0.02;
      worldMetresOf(frame, cells[i].first, cells[i].second, inside, 1.0 - inside, x, y);
      text += tumLine(1700000000.0 + 0.1 * static_cast<double>(i), x, y, frame.yaw + 2.0);
    }
    RobotRun run;
    RunBounds bounds{};
    std::istringstream in(text);
    ASSERT_EQ(readTumFile(in, run, bounds, frame), static_cast<int>(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const int t = static_cast<int>(i);
      EXPECT_EQ(run.get(t, 0), cells[i].first) << "record " << i;
      EXPECT_EQ(run.get(t, 1), cells[i].second) << "record " << i;
      EXPECT_EQ(run.get(t, 2), 1) << "115 degrees relative to the map: trunc(1.15)";
    }
    EXPECT_EQ(bounds, (RunBounds{400, 85, -206, -4}));
  }
}

TEST(TumFile, StopsAtALineThatIsNotEightNumbers) {
  const struct {
    const char* name;
    std::string badLine;
  } cases[] = {{"Seven", "3 1 1 0 0 0 1\n"},
               {"Nine", "3 1 1 0 0 0 0 1 5\n"},
               {"Word", "3 1 one 0 0 0 0 1\n"},
               {"Infinite", "3 inf 1 0 0 0 0 1\n"},
               {"OutsideTheCells", "3 1e300 1 0 0 0 0 1\n"}};
  for (const auto& c : cases) {
    std::istringstream in("1 0.25 0.35 0 0 0 0 1\n# comment\n" + c.badLine +
                          "4 0.5 0.5 0 0 0 0 1\n");
    RobotRun run;
    RunBounds bounds{};
    EXPECT_EQ(readTumFile(in, run, bounds, MapFrame{}), 1) << c.name;
    EXPECT_EQ(run.get(0, 0), 2) << c.name;
    EXPECT_EQ(run.get(0, 1), 3) << c.name;
  }
}

TEST(TumFile, IsKnownByItsName) {
  EXPECT_TRUE(isTumTrajectoryName("robot.tum"));
  EXPECT_TRUE(isTumTrajectoryName("dir/traj.txt"));
  EXPECT_FALSE(isTumTrajectoryName("robot.run"));
}

// A .run file over a map with a frame gives millimetres of the map's world.
TEST(RunFileInAFrame, MillimetresOfTheWorldLandOnTheMapsCells) {
  const MapFrame frame = slamFrame();
  double x = 0.0;
  double y = 0.0;
  frame.unitsToWorld(13 * 100.0 + 50.0, 85 * 100.0 + 50.0, x, y);
  std::ostringstream text;
  text.precision(12);
  text << x << " " << y << " 9000\n";
  std::istringstream in(text.str());
  RobotRun run;
  RunBounds bounds{};
  ASSERT_EQ(readRunFile(in, run, bounds, frame), 1);
  EXPECT_EQ(run.get(0, 0), 13);
  EXPECT_EQ(run.get(0, 1), 85);
  EXPECT_EQ(run.get(0, 2), 90);
}

}  // namespace
}  // namespace vintrel

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "grid/GridMap.h"
#include "runs/RunReport.h"

namespace vintrel {
namespace {

constexpr std::int64_t kTenth = 100'000'000;

// A 10 m x 10 m map of 0.1 m cells, free but for a wall of occupied cells in column 50 (centres at
// x = 5.05 m) and a band of unknown cells in columns 35 to 37.
GridMap corridorMap() {
  GridMap map(100, 1, 0.5);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) map.set(x == 50 ? 1.0 : (x >= 35 && x <= 37 ? 0.5 : 0.0), x, y);
  return map;
}

GridMap maskOver(int fromColumn, int toColumn, int code) {
  GridMap mask(100, 1, 0.0);
  for (int y = 0; y < 100; ++y)
    for (int x = fromColumn; x <= toColumn; ++x) mask.set(code / 100.0, x, y);
  return mask;
}

// Along y = 5.05 m from x = 0.05 m at 1 m/s, a pose each tenth of a second: pose k in cell k.
std::vector<TimedPose> straightRun(int poses) {
  std::vector<TimedPose> run;
  for (int k = 0; k < poses; ++k) run.push_back(TimedPose{5 * kTenth + k * kTenth, 0.05 + 0.1 * k, 5.05, 0.0});
  return run;
}

TEST(RunReport, MeasuresTheRunOverTheMapAndMasks) {
  const GridMap map = corridorMap();
  const GridMap keepout = maskOver(20, 29, 100);
  const GridMap speed = maskOver(0, 9, 50);
  RunReportOptions options;
  options.keepout = &keepout;
  options.speedMask = &speed;
  options.speedRule = SpeedLimitRule{true, 0.0, 1.0, 1.0};  // code 50: half of 1 m/s
  RunReport r;
  std::string error;
  ASSERT_TRUE(makeRunReport(straightRun(41), map, options, r, error)) << error;
  EXPECT_EQ(r.poses, 41u);
  EXPECT_NEAR(r.duration, 4.0, 1e-12);
  EXPECT_NEAR(r.distance, 4.0, 1e-9);
  EXPECT_NEAR(r.meanSpeed, 1.0, 1e-9);
  EXPECT_NEAR(r.topSpeed, 1.0, 1e-9);
  // The last pose, in cell 40, is ten cells from the wall.
  ASSERT_TRUE(r.clearanceKnown);
  EXPECT_NEAR(r.leastClearance, 1.0, 1e-12);
  EXPECT_NEAR(r.leastClearanceTime, 4.0, 1e-12);
  EXPECT_NEAR(r.leastClearanceX, 4.05, 1e-12);
  EXPECT_NEAR(r.clearances[0], 5.0, 1e-12);
  // Steps that start in columns 35, 36 and 37.
  EXPECT_NEAR(r.unknownTime, 0.3, 1e-9);
  EXPECT_NEAR(r.unknownDistance, 0.3, 1e-9);
  ASSERT_EQ(r.keepoutEntries.size(), 1u);
  EXPECT_NEAR(r.keepoutEntries[0].start, 2.0, 1e-12);
  EXPECT_NEAR(r.keepoutEntries[0].duration, 1.0, 1e-12);
  EXPECT_NEAR(r.keepoutEntries[0].x, 2.05, 1e-12);
  // Ten steps of 0.1 s in the zone, all at twice its limit: a quarter of the run.
  EXPECT_NEAR(r.speedZoneTime, 1.0, 1e-9);
  EXPECT_NEAR(r.overLimitTime, 1.0, 1e-9);
  EXPECT_NEAR(r.overLimitShare, 0.25, 1e-9);
  const std::string text = describeRunReport("run", r);
  EXPECT_NE(text.find("least clearance: 1.000 m at 4.000 s, at (4.050, 5.050)"), std::string::npos) << text;
  EXPECT_NE(text.find("at 2.000 s, at (2.050, 5.050), for 1.000 s"), std::string::npos) << text;
  EXPECT_NE(text.find("(25.0% of the run)"), std::string::npos) << text;
}

TEST(RunReport, ReachFrameAndRefusals) {
  GridMap map = corridorMap();
  RunReportOptions options;
  options.clearanceReach = 0.5;
  RunReport r;
  std::string error;
  ASSERT_TRUE(makeRunReport(straightRun(20), map, options, r, error)) << error;
  EXPECT_FALSE(r.clearanceKnown);  // the wall is 3.1 m from the nearest pose
  EXPECT_NEAR(r.clearances[5], 0.5, 1e-12);

  // The same run in a framed map: the world moved by the origin, the cells the same.
  MapFrame frame;
  frame.resolution = 0.1;
  frame.originX = -3.0;
  frame.originY = 7.0;
  map.setFrame(frame);
  auto moved = straightRun(41);
  for (TimedPose& p : moved) {
    p.x -= 3.0;
    p.y += 7.0;
  }
  ASSERT_TRUE(makeRunReport(moved, map, RunReportOptions{}, r, error)) << error;
  EXPECT_NEAR(r.leastClearance, 1.0, 1e-9);
  EXPECT_NEAR(r.unknownTime, 0.3, 1e-9);

  auto backwards = straightRun(5);
  backwards[3].stamp = 0;
  EXPECT_FALSE(makeRunReport(backwards, map, RunReportOptions{}, r, error));
  EXPECT_EQ(error, "the stamps of pose 4 run backwards");
  EXPECT_FALSE(makeRunReport(straightRun(1), map, RunReportOptions{}, r, error));
  auto far = straightRun(5);
  far[2].x = 1e300;
  EXPECT_FALSE(makeRunReport(far, map, RunReportOptions{}, r, error));
  far[2].x = 5e6;  // within int cells, but the window of cells to search is too large
  EXPECT_FALSE(makeRunReport(far, map, RunReportOptions{}, r, error));
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

TEST(RunReport, CompareAlignsRigidlyByStamp) {
  // A loop, and the same loop turned by 0.4 rad and shifted by (1, -2), recorded twice as often
  // (the poses between on the reference's straight steps, which matching interpolates along).
  std::vector<TimedPose> reference, other;
  const double c = std::cos(0.4), s = std::sin(0.4);
  const auto loop = [](int k, double& x, double& y) {
    x = 3 * std::cos(k * 0.05);
    y = 2 * std::sin(k * 0.05);
  };
  for (int k = 0; k < 200; ++k) {
    double x, y;
    loop(k, x, y);
    reference.push_back(TimedPose{k * kTenth, x, y, 0});
  }
  for (int j = 0; j < 399; ++j) {
    double x0, y0, x1, y1;
    loop(j / 2, x0, y0);
    loop((j + 1) / 2, x1, y1);
    const double x = 0.5 * (x0 + x1), y = 0.5 * (y0 + y1);
    other.push_back(TimedPose{j * kTenth / 2, c * x - s * y + 1, s * x + c * y - 2, 0});
  }
  RunComparison cmp;
  std::string error;
  ASSERT_TRUE(compareRuns(reference, other, cmp, error)) << error;
  EXPECT_EQ(cmp.matched, 200u);
  EXPECT_LT(cmp.rmse, 1e-9);
  EXPECT_LT(cmp.max, 1e-9);
  EXPECT_NEAR(cmp.turn, -0.4, 1e-9);

  // Every other pose pushed 0.1 m off the loop's centre line and back: errors of about 0.1 m.
  other.clear();
  for (int k = 0; k < 200; ++k) {
    const double a = k * 0.05;
    const double push = (k % 2 ? 0.1 : -0.1);
    other.push_back(TimedPose{k * kTenth, 3 * std::cos(a), 2 * std::sin(a) + push, 0});
  }
  ASSERT_TRUE(compareRuns(reference, other, cmp, error)) << error;
  EXPECT_EQ(cmp.matched, 200u);
  EXPECT_NEAR(cmp.rmse, 0.1, 2e-3);
  EXPECT_NEAR(cmp.max, 0.1, 2e-3);
  EXPECT_FALSE(compareRuns(reference, {other[0]}, cmp, error));
}

}  // namespace
}  // namespace vintrel

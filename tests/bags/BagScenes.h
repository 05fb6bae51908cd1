#pragma once

// The recordings the bag tests write, with the numbers they hold worked out by hand.

#include <cmath>
#include <string>
#include <vector>

#include "BagWriter.h"

namespace vintrel::testing {

constexpr std::int64_t kStart = 1'700'000'000'000'000'000;  // ns
constexpr std::int64_t kTenth = 100'000'000;                 // ns

// A square of 2 m sides driven at 0.5 m/s from (0, 0) anticlockwise, odometry at 10 Hz: 161
// messages, 16 s, 8 m. Message k is at 0.05 k metres along the perimeter.
inline void squarePosition(int k, double& x, double& y, double& yaw) {
  const double s = 0.05 * k;
  const int side = std::min(3, static_cast<int>(s / 2.0));
  const double along = s - 2.0 * side;
  const double pi = 3.14159265358979323846;
  switch (side) {
    case 0: x = along; y = 0; break;
    case 1: x = 2; y = along; break;
    case 2: x = 2 - along; y = 2; break;
    default: x = 0; y = 2 - along; break;
  }
  yaw = side * pi / 2;
}
constexpr int kSquareMessages = 161;
// The odometry message written big-endian, and one whose frame needs padding before the pose.
constexpr int kBigEndianMessage = 7;

inline std::vector<TopicOut> squareTopics() {
  return {{"/odom", "nav_msgs/msg/Odometry"},
          {"/scan", "sensor_msgs/msg/LaserScan"},
          {"/amcl_pose", "geometry_msgs/msg/PoseWithCovarianceStamped"},
          {"/tf", "tf2_msgs/msg/TFMessage"},
          {"/tf_static", "tf2_msgs/msg/TFMessage"}};
}

// Odometry in "odom", a laser topic of junk between, localisation at 1 Hz in "map" (the odom
// frame sits at (10, 20) in the map), TF for both links and a static laser mount.
inline std::vector<MessageOut> squareMessages() {
  std::vector<MessageOut> out;
  out.push_back({"/tf_static", kStart, tfMessage({{kStart, "base_link", "laser", 0.2, 0, 0, 0}})});
  for (int k = 0; k < kSquareMessages; ++k) {
    double x, y, yaw;
    squarePosition(k, x, y, yaw);
    const std::int64_t t = kStart + k * kTenth;
    out.push_back({"/odom", t, odometryMessage(t, "odom", "base_link", x, y, yaw, k == kBigEndianMessage)});
    out.push_back({"/scan", t, std::string(300 + k, char(0xEE))});
    out.push_back({"/tf", t, tfMessage({{t, "/odom", "base_link", x, y, 0, yaw}})});
    if (k % 10 == 0) {
      out.push_back({"/amcl_pose", t, poseWithCovarianceMessage(t, "map", 10 + x, 20 + y, yaw)});
      out.push_back({"/tf", t, tfMessage({{t, "map", "odom", 10, 20, 0, 0}})});
    }
  }
  return out;
}

}  // namespace vintrel::testing

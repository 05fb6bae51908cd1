#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bags/BagTypes.h"

namespace vintrel::bags {

// The message types a trajectory comes from; every other type is skipped undecoded.
enum class PoseMessageType { None, Odometry, PoseStamped, PoseWithCovarianceStamped, TfMessage, Path };

// The type named by a topic's type string ("nav_msgs/msg/Odometry"; the older "nav_msgs/Odometry"
// too), None for any other.
PoseMessageType poseMessageTypeOf(const std::string& type);

// A pose out of a message: the header's stamp and frame, the child frame (Odometry's and a
// transform's child_frame_id; empty otherwise) and the pose of the child in the frame.
struct FramedPose {
  std::int64_t stamp = 0;
  std::string frame;
  std::string child;
  Pose3 pose;
};

// Decodes an Odometry, PoseStamped or PoseWithCovarianceStamped message. On failure error says
// what is wrong and where.
bool decodePoseMessage(PoseMessageType type, const std::uint8_t* data, std::size_t size,
                       FramedPose& out, std::string& error);
// Decodes a tf2_msgs/TFMessage: one FramedPose per transform (frame = parent, child = child).
bool decodeTfMessage(const std::uint8_t* data, std::size_t size, std::vector<FramedPose>& out,
                     std::string& error);
// Decodes a nav_msgs/Path: its header (stamp and frame in head) and its poses.
bool decodePath(const std::uint8_t* data, std::size_t size, FramedPose& head,
                std::vector<FramedPose>& poses, std::string& error);

// Frame names with and without a leading '/' are the same frame.
std::string normalFrameName(const std::string& name);

}  // namespace vintrel::bags

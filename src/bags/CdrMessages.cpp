/*
 * Decodes the ROS 2 messages a trajectory is built from out of their CDR bytes. Each decoder opens
 * a CdrReader, reads the std_msgs header and then the pose fields in wire order. It relies on the
 * reader's sticky failure: after a failed read the reader stays failed, and finish checks it once
 * at the end, turning the reader's reason into the error line. Sequence counts are checked against
 * the least bytes an element takes before any element is read.
 */
#include "bags/CdrMessages.h"

#include "bags/CdrReader.h"

namespace vintrel::bags {

namespace {

// The least bytes one element of a sequence takes: a TransformStamped's header (8 stamp bytes, a
// 4-byte string length), child string length and seven float64s; a PoseStamped's header and pose.
constexpr std::size_t kLeastTransformBytes = 8 + 4 + 4 + 7 * 8;
// Strings count only their 4-byte length, the least they take, and padding is left out, so 72 and
// 68 bytes are lower bounds.
constexpr std::size_t kLeastPoseStampedBytes = 8 + 4 + 7 * 8;

void readHeader(CdrReader& cdr, std::int64_t& stamp, std::string& frame) {
  const std::int32_t sec = cdr.i32();
  const std::uint32_t nanosec = cdr.u32();
  // sec 3 and nanosec 500000000 give 3500000000 ns; a negative sec gives a stamp before the epoch.
  stamp = std::int64_t(sec) * 1'000'000'000 + std::int64_t(nanosec);
  // Stripping the leading '/' here makes every decoded frame compare equal to its bare form.
  frame = normalFrameName(cdr.string());
}

void readPose(CdrReader& cdr, Pose3& pose) {
  pose.x = cdr.f64();
  pose.y = cdr.f64();
  pose.z = cdr.f64();
  pose.qx = cdr.f64();
  pose.qy = cdr.f64();
  pose.qz = cdr.f64();
  pose.qw = cdr.f64();
}

bool finish(const CdrReader& cdr, const char* what, std::string& error) {
  if (cdr.ok()) return true;
  error = std::string(what) + ": " + cdr.failure();
  return false;
}

}  // namespace

std::string normalFrameName(const std::string& name) {
  // Only one leading slash is removed: "//map" becomes "/map".
  return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

PoseMessageType poseMessageTypeOf(const std::string& type) {
  std::string name = type;
  // Erasing 4 characters at "/msg/" keeps its last slash, so "nav_msgs/msg/Odometry" becomes
  // "nav_msgs/Odometry"; only the first "/msg/" is removed.
  if (const auto at = name.find("/msg/"); at != std::string::npos) name.erase(at, 4);
  if (name == "nav_msgs/Odometry") return PoseMessageType::Odometry;
  if (name == "geometry_msgs/PoseStamped") return PoseMessageType::PoseStamped;
  if (name == "geometry_msgs/PoseWithCovarianceStamped") return PoseMessageType::PoseWithCovarianceStamped;
  if (name == "tf2_msgs/TFMessage") return PoseMessageType::TfMessage;
  if (name == "nav_msgs/Path") return PoseMessageType::Path;
  return PoseMessageType::None;
}

bool decodePoseMessage(PoseMessageType type, const std::uint8_t* data, std::size_t size,
                       FramedPose& out, std::string& error) {
  CdrReader cdr;
  if (!cdr.open(data, size, error)) return false;
  readHeader(cdr, out.stamp, out.frame);
  // child is cleared so that a reused FramedPose keeps no child from an earlier message; only
  // Odometry carries a child_frame_id, between the header and the pose.
  out.child.clear();
  if (type == PoseMessageType::Odometry) out.child = normalFrameName(cdr.string());
  readPose(cdr, out.pose);
  // The covariance and the twist that follow carry nothing a trajectory needs, but a message
  // must hold them whole to count as read.
  if (type == PoseMessageType::PoseWithCovarianceStamped) cdr.skipF64(36);
  // After its pose, Odometry holds the pose covariance (36), the twist (6) and the twist
  // covariance (36); PoseStamped ends with its pose.
  if (type == PoseMessageType::Odometry) cdr.skipF64(36 + 6 + 36);
  return finish(cdr, "a pose message", error);
}

bool decodeTfMessage(const std::uint8_t* data, std::size_t size, std::vector<FramedPose>& out,
                     std::string& error) {
  // out is cleared first, so it holds only this message's transforms, even on failure.
  out.clear();
  CdrReader cdr;
  if (!cdr.open(data, size, error)) return false;
  const std::uint32_t count = cdr.sequenceCount(kLeastTransformBytes);
  for (std::uint32_t i = 0; i < count && cdr.ok(); ++i) {
    FramedPose transform;
    readHeader(cdr, transform.stamp, transform.frame);
    transform.child = normalFrameName(cdr.string());
    readPose(cdr, transform.pose);
    // A transform cut short is not kept; the loop stops on the reader's failure and finish reports
    // it.
    if (cdr.ok()) out.push_back(std::move(transform));
  }
  return finish(cdr, "a TF message", error);
}

bool decodePath(const std::uint8_t* data, std::size_t size, FramedPose& head,
                std::vector<FramedPose>& poses, std::string& error) {
  poses.clear();
  CdrReader cdr;
  if (!cdr.open(data, size, error)) return false;
  readHeader(cdr, head.stamp, head.frame);
  // The count is checked against the bytes left before the loop, so a corrupt count fails at once
  // instead of looping.
  const std::uint32_t count = cdr.sequenceCount(kLeastPoseStampedBytes);
  for (std::uint32_t i = 0; i < count && cdr.ok(); ++i) {
    FramedPose pose;
    readHeader(cdr, pose.stamp, pose.frame);
    readPose(cdr, pose.pose);
    if (cdr.ok()) poses.push_back(std::move(pose));
  }
  return finish(cdr, "a path message", error);
}

}  // namespace vintrel::bags

// Any bytes as each of the decoded message types: decoding fails with a message or gives fields
// read from within the message, never a crash; a sequence never outgrows the bytes it came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bags/CdrMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vintrel::bags;
  std::string error;
  FramedPose pose;
  for (const PoseMessageType type :
       {PoseMessageType::Odometry, PoseMessageType::PoseStamped, PoseMessageType::PoseWithCovarianceStamped}) {
    error.clear();
    if (!decodePoseMessage(type, data, size, pose, error) && error.empty()) std::abort();
    if (pose.frame.size() > size || pose.child.size() > size) std::abort();
  }
  std::vector<FramedPose> many;
  if (!decodeTfMessage(data, size, many, error) && error.empty()) std::abort();
  // Each transform takes at least 72 bytes of the message.
  if (many.size() * 72 > size) std::abort();
  FramedPose head;
  if (!decodePath(data, size, head, many, error) && error.empty()) std::abort();
  if (many.size() * 68 > size) std::abort();
  return 0;
}

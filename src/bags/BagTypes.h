#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vintrel::bags {

// A position (metres) and orientation (unit quaternion) of one frame in another.
struct Pose3 {
  double x = 0.0, y = 0.0, z = 0.0;
  double qx = 0.0, qy = 0.0, qz = 0.0, qw = 1.0;
};

// A pose at the stamp of the message that carried it (nanoseconds since the epoch).
struct StampedPose {
  std::int64_t stamp = 0;
  Pose3 pose;
};

// One topic of a bag: its name, message type and how many messages it holds (as far as known).
struct BagTopic {
  std::string name;
  std::string type;
  std::uint64_t count = 0;
};

// How a reading ended when it did not reach the end of the bag: a recording cut short, a record
// that cannot be read, a stamp running backwards. Everything read before it is kept.
struct BagStop {
  bool early = false;
  std::string reason;  // one line: where (file and byte or message) and why

  void stopAt(const std::string& why) {
    if (early) return;  // the first stop is the one that matters
    early = true;
    reason = why;
  }
};

// One message handed out by a storage reader; data points into the reader's buffer and is valid
// during the call only.
struct BagMessage {
  const std::string* topic = nullptr;
  const std::string* type = nullptr;  // the topic's message type (empty when the file names none)
  std::int64_t logTime = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Receives the messages of the wanted topics in the order of the storage; false ends the reading.
using MessageVisitor = std::function<bool(const BagMessage&)>;

}  // namespace vintrel::bags

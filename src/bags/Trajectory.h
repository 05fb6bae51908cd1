#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bags/Bag.h"
#include "bags/BagTypes.h"

namespace vintrel::bags {

// Where a trajectory comes from: a topic of poses (odometry, pose, pose with covariance, path) or
// a chain of TF links from a parent frame down to a child frame.
struct TrajectorySource {
  bool isTf = false;
  std::string topic;   // the topic (empty for TF)
  std::string type;    // the topic's message type ("tf" for a chain)
  std::string frame;   // the frame the poses are in: the header's frame_id, or the chain's parent
  std::string child;   // the frame that moves: child_frame_id, or the chain's child
  std::uint64_t count = 0;   // poses it gives (messages of the fastest link for a chain)
  std::int64_t first = 0;    // first and last stamp, nanoseconds
  std::int64_t last = 0;

  // "/odom" or "tf map base_link".
  std::string label() const;
};

// What to read: a topic, or the TF chain from parent to child.
struct TrajectoryRequest {
  std::string topic;
  std::string parent;
  std::string child;
  bool isTf() const { return topic.empty(); }
};

// Every trajectory a bag offers, by reading its pose topics and TF once. A reading cut short
// lists what came before it and says why in stop.
bool listTrajectorySources(Bag& bag, std::vector<TrajectorySource>& sources, BagStop& stop,
                           std::string& error);

// The source to offer first for a map whose frame is mapFrame: the TF chain from mapFrame to
// base_link or base_footprint, else a pose topic in mapFrame (localisation's), else another TF
// chain from mapFrame, else odometry (note then says that it drifts), else the first. -1 for none.
int bestTrajectorySource(const std::vector<TrajectorySource>& sources, const std::string& mapFrame,
                         std::string& note);

// The poses of a source, stamped with their messages' header stamps, in order. A TF chain gives
// one pose for each transform of its fastest moving link, the other moving links interpolated at
// its stamp (where they span it) and the static ones as they stand. A message that does not
// decode or a stamp that runs backwards ends the reading there (stop says where); errors that
// leave nothing to read (no such topic, no such chain, a loop) return false with error.
bool readTrajectory(Bag& bag, const TrajectoryRequest& request, std::vector<StampedPose>& poses,
                    BagStop& stop, std::string& error);

// A stamp as seconds with nine decimals ("1700000000.050000000"), exactly.
std::string stampText(std::int64_t stamp);

}  // namespace vintrel::bags

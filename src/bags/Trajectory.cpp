/*
 * Turns a bag's pose topics and TF messages into lists of stamped poses. listTrajectorySources
 * scans the topics and TF once to describe what can be read, bestTrajectorySource picks one source
 * for a map frame, and readTrajectory reads it. Reading is either one topic's messages in order,
 * or a TF chain: a first pass builds a TfTree to find the chain, and a second pass gathers each
 * link's samples and composes them at the driving link's stamps. A failed decode or a stamp that
 * runs backwards ends reading through BagStop and keeps what came before.
 */
#include "bags/Trajectory.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "bags/CdrMessages.h"
#include "bags/PoseMath.h"
#include "bags/TfTree.h"

namespace vintrel::bags {

namespace {

// The topics TF travels on (recorders keep the names as published).
const std::set<std::string> kTfTopics = {"/tf", "/tf_static", "tf", "tf_static"};

bool isTfMessage(const BagMessage& m) {
  return m.type && poseMessageTypeOf(*m.type) == PoseMessageType::TfMessage;
}

// Matches both "/tf_static" and "tf_static".
bool isStaticTf(const std::string& topic) { return topic.ends_with("tf_static"); }

std::string messageAt(const std::string& topic, std::uint64_t index) {
  // One-based for people: index 0 on /odom reads "/odom message 1".
  return topic + " message " + std::to_string(index + 1);
}

// Reads the bag's TF messages in order and hands each one's transforms to visit, with its topic
// and its place on the topic (0 for the first); a message that does not decode stops the reading
// there, as does visit returning false.
using TfVisit = std::function<bool(const std::string& topic, std::uint64_t index,
                                   const std::vector<FramedPose>& transforms)>;
bool readTfMessages(Bag& bag, const TfVisit& visit, BagStop& stop, std::string& error) {
  // The counter is per topic and only counts TF-typed messages; other types on these topics are
  // skipped without a number.
  std::map<std::string, std::uint64_t> seen;
  std::vector<FramedPose> transforms;
  return bag.readMessages(kTfTopics, [&](const BagMessage& m) {
    if (!isTfMessage(m)) return true;
    const std::uint64_t index = seen[*m.topic]++;
    std::string why;
    // transforms is reused across messages and refilled by each decode.
    if (!decodeTfMessage(m.data, m.size, transforms, why)) {
      stop.stopAt(messageAt(*m.topic, index) + ": " + why);
      return false;
    }
    return visit(*m.topic, index, transforms);
  }, stop, error);
}

// The TF tree of the bag's TF topics.
bool collectTfTree(Bag& bag, TfTree& tree, BagStop& stop, std::string& error) {
  return readTfMessages(bag, [&](const std::string& topic, std::uint64_t, const std::vector<FramedPose>& transforms) {
    // A transform counts as static by the topic it came on, not by anything in the message.
    for (const FramedPose& t : transforms) tree.add(t.frame, t.child, t.stamp, isStaticTf(topic));
    return true;
  }, stop, error);
}

struct Sample {
  std::int64_t stamp = 0;
  Pose3 pose;
};

// The pose of a moving link at a stamp within its samples' span, interpolated between the two
// samples around it; false outside the span.
bool poseAt(const std::vector<Sample>& samples, std::int64_t stamp, Pose3& pose) {
  // Outside the span, or with no samples, there is no pose; nothing is extrapolated.
  if (samples.empty() || stamp < samples.front().stamp || stamp > samples.back().stamp) return false;
  const auto after = std::lower_bound(samples.begin(), samples.end(), stamp,
                                      [](const Sample& s, std::int64_t t) { return s.stamp < t; });
  // lower_bound finds the first sample at or after the stamp, which exists because stamp ≤ back.
  // If it is not an exact match, then stamp > front, so after is not the first sample and before
  // is valid.
  if (after->stamp == stamp) {
    pose = after->pose;
    return true;
  }
  const auto before = after - 1;
  // For example, samples at 100 and 300 and stamp 150 give f = 50 / 200 = 0.25. Equal stamps are
  // merged during collection, so the divisor is never zero.
  const double f = double(stamp - before->stamp) / double(after->stamp - before->stamp);
  pose = interpolate(before->pose, after->pose, f);
  return true;
}

bool readTfTrajectory(Bag& bag, const TrajectoryRequest& request, std::vector<StampedPose>& poses,
                      BagStop& stop, std::string& error) {
  TfTree tree;
  // The tree pass has its own stop, so a cut there does not mark the result; its reason is only
  // added to the error when no chain is found.
  BagStop treeStop;
  if (!collectTfTree(bag, tree, treeStop, error)) return false;
  std::vector<const TfTree::Link*> chain;
  const std::string parent = normalFrameName(request.parent);
  const std::string child = normalFrameName(request.child);
  if (!tree.chain(parent, child, chain, error)) {
    if (treeStop.early) error += " (" + treeStop.reason + ")";
    return false;
  }
  // The samples of each link on the chain, in stamp order.
  std::map<std::pair<std::string, std::string>, std::size_t> slot;
  // slot maps each chain link's (parent, child) to its place in the chain, so the second pass can
  // route each transform to its link.
  for (std::size_t i = 0; i < chain.size(); ++i) slot[{chain[i]->parent, chain[i]->child}] = i;
  std::vector<std::vector<Sample>> samples(chain.size());
  std::vector<bool> ended(chain.size(), false);
  const auto collect = [&](const std::string& topic, std::uint64_t index, const std::vector<FramedPose>& transforms) {
    for (const FramedPose& t : transforms) {
      const auto at = slot.find({t.frame, t.child});
      // Once a link's stamps have run backwards, its later transforms are ignored, while the other
      // links keep collecting.
      if (at == slot.end() || ended[at->second]) continue;
      std::vector<Sample>& link = samples[at->second];
      if (chain[at->second]->isStatic) {
        // A static link holds for all time: its latest value stands.
        link.assign(1, Sample{t.stamp, t.pose});
        continue;
      }
      if (!link.empty() && t.stamp < link.back().stamp) {
        // The link stops here; the chain is composed from what came before.
        stop.stopAt(messageAt(topic, index) + ": the stamps of " + t.frame + " -> " + t.child +
                    " run backwards (" + stampText(t.stamp) + " after " + stampText(link.back().stamp) + ")");
        ended[at->second] = true;
        continue;
      }
      // An equal stamp replaces the last pose, which keeps the stamps strictly increasing for
      // poseAt.
      if (!link.empty() && t.stamp == link.back().stamp) link.back().pose = t.pose;
      else link.push_back(Sample{t.stamp, t.pose});
    }
    return true;
  };
  // A second full pass over the TF topics; this one uses the caller's stop.
  if (!readTfMessages(bag, collect, stop, error)) return false;
  // The fastest moving link drives; with none moving the chain is one pose.
  std::size_t driver = chain.size();
  for (std::size_t i = 0; i < chain.size(); ++i)
    if (!chain[i]->isStatic && (driver == chain.size() || samples[i].size() > samples[driver].size())) driver = i;
  poses.clear();
  std::vector<std::int64_t> stamps;
  if (driver == chain.size()) {
    // With only static links there is one pose, at the latest stamp any of them carries, or 0 if
    // none has data.
    std::int64_t latest = 0;
    for (const auto& link : samples)
      if (!link.empty()) latest = std::max(latest, link.back().stamp);
    stamps.push_back(latest);
  } else {
    for (const Sample& s : samples[driver]) stamps.push_back(s.stamp);
  }
  for (const std::int64_t stamp : stamps) {
    Pose3 pose;
    bool ok = true;
    // Links are composed parent to child. A link with no data at a stamp (a static link never
    // seen, or a moving link whose span misses the stamp) drops the whole pose at that stamp.
    for (std::size_t i = 0; i < chain.size() && ok; ++i) {
      Pose3 link;
      if (chain[i]->isStatic) {
        ok = !samples[i].empty();
        if (ok) link = samples[i].front().pose;
      } else {
        ok = poseAt(samples[i], stamp, link);
      }
      // Each link is normalised before compose, whose turning formula needs a unit quaternion.
      if (ok) pose = i == 0 ? normalised(link) : compose(pose, normalised(link));
    }
    if (ok) poses.push_back(StampedPose{stamp, normalised(pose)});
  }
  return true;
}

// False with error when the topic holds no poses; reading stops at its first message of another type.
bool readTopicTrajectory(Bag& bag, const std::string& topic, std::vector<StampedPose>& poses, BagStop& stop,
                         std::string& error) {
  poses.clear();
  std::uint64_t index = 0;
  FramedPose pose;
  std::vector<FramedPose> path;
  bool notPoses = false;
  const bool read = bag.readMessages({topic}, [&](const BagMessage& m) {
    const PoseMessageType type = m.type ? poseMessageTypeOf(*m.type) : PoseMessageType::None;
    // The first message that is not a pose type, or has no type, fails the whole read with an
    // error, not a stop.
    if (type == PoseMessageType::None || type == PoseMessageType::TfMessage) {
      error = "the topic " + topic + " holds " + (m.type && !m.type->empty() ? *m.type : "messages of no stated type") +
              ", not poses";
      notPoses = true;
      return false;
    }
    std::string why;
    const std::string at = messageAt(topic, index++);
    if (type == PoseMessageType::Path) {
      // A path is a whole trajectory: the latest one stands.
      if (!decodePath(m.data, m.size, pose, path, why)) {
        stop.stopAt(at + ": " + why);
        return false;
      }
      poses.clear();
      for (const FramedPose& p : path) {
        // Poses stamped 0 take the path header's stamp: a path stamped 50 with unset pose stamps
        // gives every pose 50.
        const std::int64_t stamp = p.stamp != 0 ? p.stamp : pose.stamp;
        if (!poses.empty() && stamp < poses.back().stamp) break;  // a plan's stamps may be left unset
        poses.push_back(StampedPose{stamp, normalised(p.pose)});
      }
      return true;
    }
    if (!decodePoseMessage(type, m.data, m.size, pose, why)) {
      stop.stopAt(at + ": " + why);
      return false;
    }
    // A backwards stamp stops the reading; equal stamps stay as separate poses here, unlike on a
    // TF link.
    if (!poses.empty() && pose.stamp < poses.back().stamp) {
      stop.stopAt(at + ": the stamps run backwards (" + stampText(pose.stamp) + " after " +
                  stampText(poses.back().stamp) + ")");
      return false;
    }
    poses.push_back(StampedPose{pose.stamp, normalised(pose.pose)});
    return true;
  }, stop, error);
  // notPoses makes the wrong-type case fail whatever readMessages returns, while a stop after a
  // failed decode keeps the poses read so far.
  return read && !notPoses;
}

}  // namespace

std::string TrajectorySource::label() const { return isTf ? "tf " + frame + " " + child : topic; }

std::string stampText(std::int64_t stamp) {
  const bool negative = stamp < 0;
  // Written from the magnitude as unsigned, so that the most negative stamp prints too.
  const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(stamp) : std::uint64_t(stamp);
  // 40 bytes hold a sign, up to 20 digits, the point and nine decimals.
  char text[40];
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%09" PRIu64, negative ? "-" : "", magnitude / 1'000'000'000u,
                magnitude % 1'000'000'000u);
  return text;
}

bool listTrajectorySources(Bag& bag, std::vector<TrajectorySource>& sources, BagStop& stop,
                           std::string& error) {
  sources.clear();
  std::vector<BagTopic> topics;
  if (!bag.listTopics(topics, stop, error)) return false;
  std::set<std::string> poseTopics;
  std::map<std::string, TrajectorySource> byTopic;
  for (const BagTopic& topic : topics) {
    const PoseMessageType type = poseMessageTypeOf(topic.type);
    if (type == PoseMessageType::None || type == PoseMessageType::TfMessage) continue;
    poseTopics.insert(topic.name);
    // byTopic is keyed by name, so topic sources come out in name order.
    TrajectorySource& source = byTopic[topic.name];
    source.topic = topic.name;
    source.type = topic.type;
  }
  if (!poseTopics.empty()) {
    std::map<std::string, PoseMessageType> types;
    for (const BagTopic& topic : topics) types[topic.name] = poseMessageTypeOf(topic.type);
    FramedPose pose;
    std::vector<FramedPose> path;
    std::map<std::string, std::uint64_t> seen;
    if (!bag.readMessages(poseTopics, [&](const BagMessage& m) {
          const std::uint64_t index = seen[*m.topic]++;
          TrajectorySource& source = byTopic[*m.topic];
          const PoseMessageType type = types[*m.topic];
          std::string why;
          const bool ok = type == PoseMessageType::Path ? decodePath(m.data, m.size, pose, path, why)
                                                        : decodePoseMessage(type, m.data, m.size, pose, why);
          if (!ok) {
            stop.stopAt(messageAt(*m.topic, index) + ": " + why);
            return false;
          }
          // The first message sets frame, child and first stamp; later ones only move last. For a
          // path, count counts messages, not the poses inside them.
          if (source.count == 0) {
            source.frame = pose.frame;
            source.child = pose.child;
            source.first = pose.stamp;
          }
          source.last = pose.stamp;
          ++source.count;
          return true;
        }, stop, error))
      return false;
  }
  // Topic sources come first, then TF chains in movingChains order.
  for (auto& [name, source] : byTopic) sources.push_back(std::move(source));
  TfTree tree;
  if (!collectTfTree(bag, tree, stop, error)) return false;
  for (const auto& [root, child] : tree.movingChains()) {
    std::vector<const TfTree::Link*> chain;
    std::string ignored;
    // A chain that cannot be walked is left out without an error.
    if (!tree.chain(root, child, chain, ignored)) continue;
    TrajectorySource source;
    source.isTf = true;
    source.type = "tf";
    source.frame = root;
    source.child = child;
    bool firstMoving = true;
    for (const TfTree::Link* link : chain) {
      if (link->isStatic) continue;
      // The fastest link gives the count; the stamps are where every moving link has data.
      source.count = std::max(source.count, link->count);
      // For example, moving links spanning 10–90 and 20–100 give first 20 and last 90; links that
      // never overlap give first > last.
      source.first = firstMoving ? link->first : std::max(source.first, link->first);
      source.last = firstMoving ? link->last : std::min(source.last, link->last);
      firstMoving = false;
    }
    sources.push_back(std::move(source));
  }
  return true;
}

int bestTrajectorySource(const std::vector<TrajectorySource>& sources, const std::string& mapFrame,
                         std::string& note) {
  note.clear();
  // Gives the first matching index in list order, or -1.
  const auto find = [&](auto predicate) -> int {
    for (std::size_t i = 0; i < sources.size(); ++i)
      if (predicate(sources[i])) return static_cast<int>(i);
    return -1;
  };
  const std::string map = normalFrameName(mapFrame);
  for (const char* body : {"base_link", "base_footprint"}) {
    const int found = find([&](const TrajectorySource& s) { return s.isTf && s.frame == map && s.child == body; });
    if (found >= 0) return found;
  }
  for (const PoseMessageType wanted : {PoseMessageType::PoseWithCovarianceStamped, PoseMessageType::PoseStamped}) {
    const int found = find([&](const TrajectorySource& s) {
      return !s.isTf && s.frame == map && poseMessageTypeOf(s.type) == wanted;
    });
    if (found >= 0) return found;
  }
  const int tf = find([&](const TrajectorySource& s) { return s.isTf && s.frame == map; });
  if (tf >= 0) return tf;
  const int odometry = find([](const TrajectorySource& s) {
    return !s.isTf && poseMessageTypeOf(s.type) == PoseMessageType::Odometry;
  });
  if (odometry >= 0) {
    note = "odometry drifts: the run may wander off the map's walls over time";
    return odometry;
  }
  // The last resort is simply the first source in list order.
  return sources.empty() ? -1 : 0;
}

bool readTrajectory(Bag& bag, const TrajectoryRequest& request, std::vector<StampedPose>& poses,
                    BagStop& stop, std::string& error) {
  poses.clear();
  // A request with an empty topic means a TF chain.
  if (request.isTf()) return readTfTrajectory(bag, request, poses, stop, error);
  if (!readTopicTrajectory(bag, request.topic, poses, stop, error)) return false;
  // An empty result with no early stop may mean the topic does not exist; a stopped read keeps its
  // empty result, and stop says why.
  if (poses.empty() && !stop.early) {
    // Nothing came: say whether the topic is missing or merely empty.
    std::vector<BagTopic> topics;
    BagStop listStop;
    // Listing uses its own stop, so only the listing's error can reach the caller here.
    if (!bag.listTopics(topics, listStop, error)) return false;
    const bool known = std::any_of(topics.begin(), topics.end(),
                                   [&](const BagTopic& t) { return t.name == request.topic; });
    if (!known) {
      error = "the bag has no topic " + request.topic;
      return false;
    }
  }
  return true;
}

}  // namespace vintrel::bags

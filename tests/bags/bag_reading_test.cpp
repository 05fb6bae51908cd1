#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "BagScenes.h"
#include "BagWriter.h"
#include "bags/Bag.h"
#include "bags/McapReader.h"
#include "bags/PoseMath.h"
#include "bags/Trajectory.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using namespace vintrel::testing;
using bags::Bag;
using bags::BagStop;
using bags::StampedPose;

std::vector<StampedPose> readTopic(const std::string& path, const std::string& topic, BagStop& stop,
                                   std::string& error) {
  std::vector<StampedPose> poses;
  auto bag = Bag::open(path, error);
  if (!bag) return poses;
  bags::TrajectoryRequest request;
  request.topic = topic;
  if (!bags::readTrajectory(*bag, request, poses, stop, error)) poses.clear();
  return poses;
}

void expectSquare(const std::vector<StampedPose>& poses, int count) {
  ASSERT_EQ(static_cast<int>(poses.size()), count);
  for (int k = 0; k < count; ++k) {
    double x, y, yaw;
    squarePosition(k, x, y, yaw);
    EXPECT_EQ(poses[k].stamp, kStart + k * kTenth) << k;
    EXPECT_DOUBLE_EQ(poses[k].pose.x, x) << k;
    EXPECT_DOUBLE_EQ(poses[k].pose.y, y) << k;
    EXPECT_NEAR(std::remainder(bags::yawOf(poses[k].pose) - yaw, 2 * M_PI), 0.0, 1e-12) << k;
  }
}

struct Storage {
  const char* name;
  std::string (*write)(const TempDir& dir);
};

// The poses of child in parent through the bag's TF tree; fails the test when they cannot be read.
std::vector<StampedPose> tfTrajectory(Bag& bag, const std::string& parent, const std::string& child, BagStop& stop) {
  bags::TrajectoryRequest request;
  request.parent = parent;
  request.child = child;
  std::vector<StampedPose> poses;
  std::string error;
  EXPECT_TRUE(bags::readTrajectory(bag, request, poses, stop, error)) << error;
  return poses;
}

std::string mcapWith(const TempDir& dir, const std::string& name, const McapOptions& options) {
  const std::string path = dir.file(name);
  writeFile(path, mcapFile(squareTopics(), squareMessages(), options));
  return path;
}

const Storage kStorages[] = {
    {"mcap, chunks uncompressed, summary",
     [](const TempDir& d) { return mcapWith(d, "a.mcap", {"", true, 37, true, true}); }},
    {"mcap, zstd chunks, summary", [](const TempDir& d) { return mcapWith(d, "a.mcap", {"zstd", true, 37, true, true}); }},
    {"mcap, lz4 chunks, summary", [](const TempDir& d) { return mcapWith(d, "a.mcap", {"lz4", true, 37, true, true}); }},
    {"mcap, zstd chunks, no summary", [](const TempDir& d) { return mcapWith(d, "a.mcap", {"zstd", true, 37, false, true}); }},
    {"mcap, lz4 chunks, no summary, no message indexes",
     [](const TempDir& d) { return mcapWith(d, "a.mcap", {"lz4", true, 37, false, false}); }},
    {"mcap, summary, chunk index without message indexes",
     [](const TempDir& d) { return mcapWith(d, "a.mcap", {"zstd", true, 37, true, false}); }},
    {"mcap, no chunks, summary", [](const TempDir& d) { return mcapWith(d, "a.mcap", {"", false, 0, true, false}); }},
    {"mcap, no chunks, no summary", [](const TempDir& d) { return mcapWith(d, "a.mcap", {"", false, 0, false, false}); }},
    {"mcap bag folder",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.file("bag"));
       writeFile(d.file("bag/bag_0.mcap"), mcapFile(squareTopics(), squareMessages(), {"zstd", true, 100, true, true}));
       writeMetadata(d.file("bag"), "mcap", {"bag_0.mcap"});
       return d.file("bag");
     }},
    {"db3", [](const TempDir& d) {
       writeDb3(d.file("a.db3"), squareTopics(), squareMessages());
       return d.file("a.db3");
     }},
    {"db3, messages compressed one by one",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.file("bag"));
       writeDb3(d.file("bag/bag_0.db3"), squareTopics(), squareMessages(), true);
       writeMetadata(d.file("bag"), "sqlite3", {"bag_0.db3"}, "MESSAGE");
       return d.file("bag");
     }},
    {"db3 split over three files",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.file("bag"));
       const auto all = squareMessages();
       const std::size_t third = all.size() / 3;
       writeDb3(d.file("bag/bag_0.db3"), squareTopics(), {all.begin(), all.begin() + third});
       writeDb3(d.file("bag/bag_1.db3"), {squareTopics()[3], squareTopics()[0], squareTopics()[2], squareTopics()[1]},
                {all.begin() + third, all.begin() + 2 * third});
       writeDb3(d.file("bag/bag_2.db3"), squareTopics(), {all.begin() + 2 * third, all.end()});
       writeMetadata(d.file("bag"), "sqlite3", {"bag_0.db3", "bag_1.db3", "bag_2.db3"});
       return d.file("bag");
     }},
};

// Every storage gives the square exactly, the big-endian message and the padded fields included,
// and lists the topics with their counts.
TEST(BagReading, EveryStorageGivesTheSquare) {
  for (const Storage& storage : kStorages) {
    SCOPED_TRACE(storage.name);
    TempDir dir;
    const std::string path = storage.write(dir);
    BagStop stop;
    std::string error;
    const auto poses = readTopic(path, "/odom", stop, error);
    EXPECT_EQ(error, "");
    expectSquare(poses, kSquareMessages);
    // A recording with no summary has no footer either: it was cut short, and says so.
    const bool cut = std::string(storage.name).find("no summary") != std::string::npos;
    EXPECT_EQ(stop.early, cut) << stop.reason;
    auto bag = Bag::open(path, error);
    ASSERT_TRUE(bag) << error;
    std::vector<bags::BagTopic> topics;
    BagStop listStop;
    ASSERT_TRUE(bag->listTopics(topics, listStop, error));
    ASSERT_EQ(topics.size(), 5u);
    EXPECT_EQ(topics[1].name, "/odom");
    EXPECT_EQ(topics[1].type, "nav_msgs/msg/Odometry");
    EXPECT_EQ(topics[1].count, std::uint64_t(kSquareMessages));
    EXPECT_EQ(topics[3].name, "/tf");
    EXPECT_EQ(topics[3].count, std::uint64_t(kSquareMessages + 17));
  }
}

// Localisation's pose topic and the TF chain map -> odom -> base_link (and on to the laser's
// static mount) agree with the odometry moved by the odom frame's place in the map.
TEST(BagReading, TfChainsAndPoseTopicsInTheMapFrame) {
  TempDir dir;
  const std::string path = mcapWith(dir, "a.mcap", {"zstd", true, 64, true, true});
  std::string error;
  auto bag = Bag::open(path, error);
  ASSERT_TRUE(bag) << error;
  BagStop stop;
  std::vector<StampedPose> poses = tfTrajectory(*bag, "map", "laser", stop);
  EXPECT_FALSE(stop.early) << stop.reason;
  // map -> odom holds from 0 to 16 s, the chain's span: every odometry stamp is inside.
  ASSERT_EQ(static_cast<int>(poses.size()), kSquareMessages);
  for (int k = 0; k < kSquareMessages; k += 13) {
    double x, y, yaw;
    squarePosition(k, x, y, yaw);
    EXPECT_EQ(poses[k].stamp, kStart + k * kTenth);
    EXPECT_NEAR(poses[k].pose.x, 10 + x + 0.2 * std::cos(yaw), 1e-12) << k;
    EXPECT_NEAR(poses[k].pose.y, 20 + y + 0.2 * std::sin(yaw), 1e-12) << k;
  }
  bags::TrajectoryRequest amcl;
  amcl.topic = "/amcl_pose";
  ASSERT_TRUE(bags::readTrajectory(*bag, amcl, poses, stop, error)) << error;
  ASSERT_EQ(poses.size(), 17u);
  EXPECT_DOUBLE_EQ(poses[4].pose.x, 10 + 2.0);
  EXPECT_DOUBLE_EQ(poses[4].pose.y, 20 + 0.0);
  EXPECT_EQ(poses[4].stamp, kStart + 40 * kTenth);
}

// A chain whose slow link moves and turns: map -> odom goes from (1, 2) facing east at 0 s to
// (1.5, 2) facing north at 10 s; odom -> base_link runs along x at 0.5 m/s at 10 Hz; the laser is
// mounted 0.2 m ahead. At 5 s: map -> odom is (1.25, 2) at 45 degrees, base_link is 2.5 m along
// odom's x, so base_link is at (1.25 + 2.5 cos 45, 2 + 2.5 sin 45) and the laser 0.2 m further.
TEST(BagReading, ChainInterpolatesTheSlowLinkBySlerp) {
  std::vector<MessageOut> messages;
  const std::int64_t s = 1'000'000'000;
  messages.push_back({"/tf_static", kStart, tfMessage({{kStart, "base_link", "laser", 0.2, 0, 0, 0}})});
  messages.push_back({"/tf", kStart, tfMessage({{kStart, "map", "odom", 1, 2, 0, 0}})});
  for (int k = 0; k <= 100; ++k)
    messages.push_back({"/tf", kStart + k * kTenth, tfMessage({{kStart + k * kTenth, "odom", "base_link", 0.05 * k, 0, 0, 0}})});
  messages.push_back({"/tf", kStart + 10 * s, tfMessage({{kStart + 10 * s, "map", "odom", 1.5, 2, 0, M_PI / 2}})});
  TempDir dir;
  const std::string path = dir.file("chain.db3");
  ASSERT_TRUE(writeDb3(path, {{"/tf", "tf2_msgs/msg/TFMessage"}, {"/tf_static", "tf2_msgs/msg/TFMessage"}}, messages));
  std::string error;
  auto bag = Bag::open(path, error);
  ASSERT_TRUE(bag) << error;
  BagStop stop;
  const std::vector<StampedPose> poses = tfTrajectory(*bag, "/map", "laser", stop);
  ASSERT_EQ(poses.size(), 101u);
  const double c = std::sqrt(0.5);
  EXPECT_EQ(poses[50].stamp, kStart + 5 * s);
  EXPECT_NEAR(poses[50].pose.x, 1.25 + 2.7 * c, 1e-12);
  EXPECT_NEAR(poses[50].pose.y, 2 + 2.7 * c, 1e-12);
  EXPECT_NEAR(bags::yawOf(poses[50].pose), M_PI / 4, 1e-12);
  // At 2.5 s, a quarter of the way: odom at (1.125, 2) turned 22.5 degrees, base_link 1.25 m out.
  EXPECT_NEAR(poses[25].pose.x, 1.125 + 1.45 * std::cos(M_PI / 8), 1e-12);
  EXPECT_NEAR(poses[25].pose.y, 2 + 1.45 * std::sin(M_PI / 8), 1e-12);

  std::vector<bags::TrajectorySource> sources;
  ASSERT_TRUE(bags::listTrajectorySources(*bag, sources, stop, error)) << error;
  ASSERT_EQ(sources.size(), 3u);  // map -> odom, map -> base_link, map -> laser
  std::string note;
  const int best = bags::bestTrajectorySource(sources, "map", note);
  ASSERT_GE(best, 0);
  EXPECT_EQ(sources[best].label(), "tf map base_link");
  EXPECT_EQ(sources[best].count, 101u);
  EXPECT_EQ(sources[best].first, kStart);
  EXPECT_EQ(sources[best].last, kStart + 10 * s);
  EXPECT_EQ(note, "");
}

// Without TF to the map, localisation's topic comes first; with odometry alone, a note.
TEST(BagReading, BestSourcePrefersTheMapFrame) {
  TempDir dir;
  std::vector<MessageOut> all = squareMessages();
  std::vector<MessageOut> noTf, odometryOnly;
  for (const MessageOut& m : all) {
    if (m.topic != "/tf" && m.topic != "/tf_static") noTf.push_back(m);
    if (m.topic == "/odom") odometryOnly.push_back(m);
  }
  writeFile(dir.file("a.mcap"), mcapFile(squareTopics(), noTf, {"lz4", true, 40, true, true}));
  writeFile(dir.file("b.mcap"), mcapFile({squareTopics()[0]}, odometryOnly, {"", true, 40, false, true}));
  std::string error, note;
  std::vector<bags::TrajectorySource> sources;
  BagStop stop;
  auto a = Bag::open(dir.file("a.mcap"), error);
  ASSERT_TRUE(a && bags::listTrajectorySources(*a, sources, stop, error)) << error;
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[bags::bestTrajectorySource(sources, "map", note)].label(), "/amcl_pose");
  EXPECT_EQ(sources[0].frame, "map");
  EXPECT_EQ(sources[0].count, 17u);
  EXPECT_EQ(sources[1].frame, "odom");
  EXPECT_EQ(sources[1].child, "base_link");
  EXPECT_EQ(sources[1].last, kStart + 160 * kTenth);
  auto b = Bag::open(dir.file("b.mcap"), error);
  ASSERT_TRUE(b && bags::listTrajectorySources(*b, sources, stop, error)) << error;
  EXPECT_EQ(sources[bags::bestTrajectorySource(sources, "map", note)].label(), "/odom");
  EXPECT_NE(note.find("drifts"), std::string::npos);
}

// With a chunk index, chunks that hold no wanted channel are not read at all.
TEST(BagReading, IndexedReadingSkipsChunksOfOtherTopics) {
  std::vector<MessageOut> messages;
  const auto all = squareMessages();
  for (const MessageOut& m : all)
    if (m.topic == "/scan") messages.push_back(m);
  for (const MessageOut& m : all)
    if (m.topic == "/odom") messages.push_back(m);
  TempDir dir;
  writeFile(dir.file("a.mcap"), mcapFile(squareTopics(), messages, {"zstd", true, 20, true, true}));
  std::string error;
  bags::McapReader reader;
  ASSERT_TRUE(reader.open(dir.file("a.mcap"), error)) << error;
  ASSERT_TRUE(reader.hasChunkIndex());
  int count = 0;
  BagStop stop;
  ASSERT_TRUE(reader.readMessages({"/odom"}, [&](const bags::BagMessage&) { return ++count, true; }, stop, error));
  EXPECT_EQ(count, kSquareMessages);
  // 322 messages in chunks of 20: the first 8 hold only /scan, one holds both, 8 only /odom.
  EXPECT_EQ(reader.chunksRead(), 9u);
}

}  // namespace
}  // namespace vintrel

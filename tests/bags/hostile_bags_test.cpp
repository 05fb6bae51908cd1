#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BagScenes.h"
#include "BagWriter.h"
#include "bags/Bag.h"
#include "bags/CdrMessages.h"
#include "bags/McapReader.h"
#include "bags/Trajectory.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using namespace vintrel::testing;
using bags::Bag;
using bags::BagStop;

// The odometry poses of a bag's bytes, with how the reading ended.
struct Outcome {
  bool opened = false;
  bool read = false;
  std::size_t poses = 0;
  BagStop stop;
  std::string error;
};

Outcome readOdometry(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.file(name);
  writeFile(path, bytes);
  Outcome out;
  auto bag = Bag::open(path, out.error);
  out.opened = bag != nullptr;
  if (!bag) return out;
  bags::TrajectoryRequest request;
  request.topic = "/odom";
  std::vector<bags::StampedPose> poses;
  out.read = bags::readTrajectory(*bag, request, poses, out.stop, out.error);
  out.poses = poses.size();
  return out;
}

// Odometry alone, one message a record: the byte where each message's record ends is known.
std::vector<MessageOut> odometryOnly() {
  std::vector<MessageOut> out;
  for (const MessageOut& m : squareMessages())
    if (m.topic == "/odom") out.push_back(m);
  return out;
}

// A recording killed at any byte keeps every message whose record was complete before the cut,
// whether its messages were loose or in an uncompressed chunk, and says where it stopped.
TEST(HostileBags, RecordingCutAnywhereKeepsWhatCameBefore) {
  const auto messages = odometryOnly();
  const std::vector<TopicOut> topics = {squareTopics()[0]};
  for (const bool chunked : {false, true}) {
    const std::string whole = mcapFile(topics, messages, {"", chunked, 1000, false, false});
    // Where each message record ends: its data is the last thing in it.
    std::vector<std::size_t> ends;
    std::size_t from = 0;
    for (const MessageOut& m : messages) {
      const std::size_t at = whole.find(m.data, from);
      ASSERT_NE(at, std::string::npos);
      ends.push_back(at + m.data.size());
      from = ends.back();
    }
    for (const std::size_t cut : {ends[0] - 1, ends[0], ends[0] + 5, ends[40] + 1, ends[159], whole.size() - 3}) {
      SCOPED_TRACE(std::string(chunked ? "chunked, " : "loose, ") + "cut at " + std::to_string(cut));
      TempDir dir;
      const Outcome out = readOdometry(dir, "cut.mcap", whole.substr(0, cut));
      ASSERT_TRUE(out.opened) << out.error;
      EXPECT_TRUE(out.read) << out.error;
      std::size_t complete = 0;
      while (complete < ends.size() && ends[complete] <= cut) ++complete;
      EXPECT_EQ(out.poses, complete);
      EXPECT_TRUE(out.stop.early);
      EXPECT_NE(out.stop.reason.find("cut.mcap at byte"), std::string::npos) << out.stop.reason;
    }
  }
}

// A zstd or LZ4 chunk cut short gives what decompresses from its start and says where.
TEST(HostileBags, CompressedChunkCutShort) {
  for (const char* codec : {"zstd", "lz4"}) {
    SCOPED_TRACE(codec);
    const std::string whole = mcapFile(squareTopics(), squareMessages(), {codec, true, 300, true, true});
    // The second chunk starts after the first; cut in the middle of the file.
    TempDir dir;
    const Outcome out = readOdometry(dir, "cut.mcap", whole.substr(0, whole.size() / 2));
    ASSERT_TRUE(out.opened) << out.error;
    EXPECT_TRUE(out.stop.early);
    EXPECT_NE(out.stop.reason.find("cut short"), std::string::npos) << out.stop.reason;
    // At least the first chunk's odometry (every third message of the first 300 is odometry).
    EXPECT_GE(out.poses, 90u);
    EXPECT_LT(out.poses, std::size_t(kSquareMessages));
  }
}

// Replaces the bytes at the first place where `from` appears.
std::string patched(std::string bytes, const std::string& from, const std::string& to) {
  const std::size_t at = bytes.find(from);
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

std::string le64(std::uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string le32(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The first chunk's record of a file written with chunks: where its length field sits.
std::size_t firstChunk(const std::string& file) {
  std::size_t at = 8;  // after the magic: the header record, then the first chunk
  at += 9 + static_cast<std::size_t>(std::uint8_t(file[at + 1]));
  return at;
}

struct HostileCase {
  const char* name;
  std::string (*bytes)();
  const char* says;     // a part of the error or the stop's reason
  bool refused;         // the bag does not open at all
};

const HostileCase kHostile[] = {
    {"a chunk whose stated size runs past the file",
     [] {
       std::string f = mcapFile(squareTopics(), squareMessages(), {"zstd", true, 50, false, true});
       f.replace(firstChunk(f) + 1, 8, le64(1ull << 40));
       return f;
     },
     "cut short", false},
    {"a chunk that decompresses to more than it states",
     [] {
       std::string f = mcapFile(squareTopics(), squareMessages(), {"zstd", true, 50, false, true});
       // uncompressed_size sits after the record header and the two times
       const std::size_t at = firstChunk(f) + 9 + 16;
       std::uint64_t stated = 0;
       std::memcpy(&stated, f.data() + at, 8);
       f.replace(at, 8, le64(stated / 2));
       return f;
     },
     "more than its stated size", false},
    {"an LZ4 chunk that states a larger size than it holds",
     [] {
       std::string f = mcapFile(squareTopics(), squareMessages(), {"lz4", true, 50, false, true});
       const std::size_t at = firstChunk(f) + 9 + 16;
       std::uint64_t stated = 0;
       std::memcpy(&stated, f.data() + at, 8);
       f.replace(at, 8, le64(stated + 1000));
       return f;
     },
     "not the", false},
    {"a chunk of more than the reader holds",
     [] {
       std::string f = mcapFile(squareTopics(), squareMessages(), {"zstd", true, 50, false, true});
       f.replace(firstChunk(f) + 9 + 16, 8, le64(1ull << 50));
       return f;
     },
     "more than the reader holds", false},
    {"a chunk compressed with an unknown codec",
     [] { return patched(mcapFile(squareTopics(), squareMessages(), {"zstd", true, 50, false, true}), "zstd", "brot"); },
     "\"brot\"", false},
    {"a chunk index pointing past the file",
     [] {
       std::string f = mcapFile(squareTopics(), squareMessages(), {"", true, 50, true, true});
       // The footer names the summary's start; the first chunk index record in the summary
       // has its chunk_start_offset after the two times.
       std::uint64_t at = 0;
       std::memcpy(&at, f.data() + f.size() - 8 - 29 + 9, 8);
       while (f[at] != 0x08) {
         std::uint64_t length = 0;
         std::memcpy(&length, f.data() + at + 1, 8);
         at += 9 + length;
       }
       f.replace(at + 9 + 16, 8, le64(f.size() + 100));
       return f;
     },
     "past the end of the file", false},
    {"a string length past its message",
     [] {
       auto messages = squareMessages();
       for (auto& m : messages)
         if (m.topic == "/odom" && m.logTime == kStart + 20 * kTenth) m.data.replace(12, 4, le32(100000));
       return mcapFile(squareTopics(), messages, {"", true, 50, true, true});
     },
     "string length of 100000 past the end", false},
    {"a message cut short",
     [] {
       auto messages = squareMessages();
       for (auto& m : messages)
         if (m.topic == "/odom" && m.logTime == kStart + 20 * kTenth) m.data.resize(60);
       return mcapFile(squareTopics(), messages, {"lz4", true, 50, true, true});
     },
     "cut short", false},
    {"a message in another encoding",
     [] {
       auto messages = squareMessages();
       for (auto& m : messages)
         if (m.topic == "/odom" && m.logTime == kStart + 20 * kTenth) m.data[1] = 0x03;
       return mcapFile(squareTopics(), messages, {"", false, 0, true, false});
     },
     "other than plain CDR", false},
    {"not a bag at all", [] { return std::string("P5\n2 2\n255\n\1\2\3\4"); }, "is not a ROS 2 bag", true},
    {"an MCAP magic and nothing else", [] { return std::string("\x89MCAP0\r\n", 8); }, "without its footer", false},
};

TEST(HostileBags, MalformedMcapEndsWithAMessage) {
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Outcome out = readOdometry(dir, "bad.mcap", c.bytes());
    EXPECT_EQ(out.opened, !c.refused);
    const std::string said = out.error + out.stop.reason;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_LT(out.poses, std::size_t(kSquareMessages));
  }
}

// Stamps that run backwards end the topic there; the poses before are kept.
TEST(HostileBags, StampsRunningBackwards) {
  auto messages = odometryOnly();
  messages[100].data = odometryMessage(kStart + 5 * kTenth, "odom", "base_link", 0, 0, 0);
  TempDir dir;
  const Outcome out = readOdometry(dir, "back.mcap", mcapFile({squareTopics()[0]}, messages, {"zstd", true, 30, true, true}));
  EXPECT_TRUE(out.read);
  EXPECT_EQ(out.poses, 100u);
  EXPECT_NE(out.stop.reason.find("/odom message 101: the stamps run backwards (1700000000.500000000 after "
                                 "1700000009.900000000)"),
            std::string::npos)
      << out.stop.reason;
}

// A TF tree with a loop, and a frame with two parents: refused with the frame named.
TEST(HostileBags, TfLoopsAndTwoParents) {
  const struct {
    std::vector<TfOut> links;
    const char* says;
  } cases[] = {
      {{{kStart, "map", "odom", 0, 0, 0, 0}, {kStart, "odom", "base_link", 0, 0, 0, 0}, {kStart, "base_link", "odom", 0, 0, 0, 0}},
       "two parents"},
      {{{kStart, "a", "b", 0, 0, 0, 0}, {kStart, "b", "c", 0, 0, 0, 0}, {kStart, "c", "a", 0, 0, 0, 0}}, "loop"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("tf.mcap");
    std::vector<MessageOut> messages;
    for (int k = 0; k < 5; ++k) {
      std::vector<TfOut> links = c.links;
      for (TfOut& link : links) link.stampNs += k * kTenth;
      messages.push_back({"/tf", kStart + k * kTenth, tfMessage(links)});
    }
    writeFile(path, mcapFile({squareTopics()[3]}, messages, {"", true, 10, true, true}));
    std::string error;
    auto bag = Bag::open(path, error);
    ASSERT_TRUE(bag) << error;
    bags::TrajectoryRequest request;
    request.parent = c.links[0].parent == "map" ? "map" : "a";
    request.child = c.links[0].parent == "map" ? "base_link" : "c";
    std::vector<bags::StampedPose> poses;
    BagStop stop;
    EXPECT_FALSE(bags::readTrajectory(*bag, request, poses, stop, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    std::vector<bags::TrajectorySource> sources;
    EXPECT_TRUE(bags::listTrajectorySources(*bag, sources, stop, error));
  }
}

// A sqlite3 database that is not a bag, and a bag folder with a storage file missing.
TEST(HostileBags, DatabasesThatAreNotBags) {
  TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("other.db3").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE people(name TEXT); INSERT INTO people VALUES('x');", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string error;
  EXPECT_FALSE(Bag::open(dir.file("other.db3"), error));
  EXPECT_NE(error.find("is not a ROS 2 bag: no topics and messages tables"), std::string::npos) << error;

  std::filesystem::create_directory(dir.file("bag"));
  writeDb3(dir.file("bag/bag_0.db3"), squareTopics(), squareMessages());
  writeMetadata(dir.file("bag"), "sqlite3", {"bag_0.db3", "bag_1.db3"});
  EXPECT_FALSE(Bag::open(dir.file("bag"), error));
  EXPECT_NE(error.find("bag_1.db3"), std::string::npos) << error;

  writeMetadata(dir.file("bag"), "sqlite3", {"bag_0.db3"}, "FILE");
  EXPECT_FALSE(Bag::open(dir.file("bag"), error));
  EXPECT_NE(error.find("compressed whole"), std::string::npos) << error;

  // A corrupt message compressed on its own ends the reading there.
  std::vector<MessageOut> messages = odometryOnly();
  writeDb3(dir.file("z.db3"), {squareTopics()[0]}, messages, true);
  sqlite3_open(dir.file("z.db3").c_str(), &db);
  sqlite3_exec(db, "UPDATE messages SET data = x'28B52FFD2040FFFFFFFF' WHERE id = 31;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  auto bag = Bag::open(dir.file("z.db3"), error);
  ASSERT_TRUE(bag) << error;
  bags::TrajectoryRequest request;
  request.topic = "/odom";
  std::vector<bags::StampedPose> poses;
  BagStop stop;
  EXPECT_TRUE(bags::readTrajectory(*bag, request, poses, stop, error));
  EXPECT_EQ(poses.size(), 30u);
  EXPECT_NE(stop.reason.find("z.db3 at message 31"), std::string::npos) << stop.reason;
}

// The CDR decoders on their own: byte order, padding, and hostile counts and lengths.
TEST(HostileBags, CdrFieldsAndTheirFaults) {
  // The worked example: frame "map" puts position.x at 16 after the header, "odom" at 24.
  for (const bool big : {false, true}) {
    const std::string odom = odometryMessage(kStart, "odom", "base_link", 1.5, -2.25, 0.5, big);
    bags::FramedPose pose;
    std::string error;
    ASSERT_TRUE(bags::decodePoseMessage(bags::PoseMessageType::Odometry,
                                        reinterpret_cast<const std::uint8_t*>(odom.data()), odom.size(), pose, error))
        << error;
    EXPECT_EQ(pose.frame, "odom");
    EXPECT_EQ(pose.child, "base_link");
    EXPECT_EQ(pose.stamp, kStart);
    EXPECT_EQ(pose.pose.x, 1.5);
    EXPECT_EQ(pose.pose.y, -2.25);
    EXPECT_DOUBLE_EQ(pose.pose.qz, std::sin(0.25));
  }
  const std::string amcl = poseWithCovarianceMessage(kStart, "map", 3, 4, 0);
  EXPECT_EQ(amcl.size(), 4u + 360u);
  double x = 0;
  std::memcpy(&x, amcl.data() + 4 + 16, 8);
  EXPECT_EQ(x, 3.0);  // the writer agrees with the worked example
  const auto u8 = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
  std::vector<bags::FramedPose> transforms;
  std::string error;
  std::string tf = tfMessage({{kStart, "map", "odom", 1, 2, 3, 0}});
  ASSERT_TRUE(bags::decodeTfMessage(u8(tf), tf.size(), transforms, error)) << error;
  ASSERT_EQ(transforms.size(), 1u);
  EXPECT_EQ(transforms[0].pose.z, 3.0);
  tf.replace(4, 4, le32(1000000));
  EXPECT_FALSE(bags::decodeTfMessage(u8(tf), tf.size(), transforms, error));
  EXPECT_NE(error.find("a sequence of 1000000 elements larger than the bytes left"), std::string::npos) << error;
  std::string unterminated = poseWithCovarianceMessage(kStart, "map", 3, 4, 0);
  unterminated[19] = 'x';  // the NUL of "map"
  bags::FramedPose pose;
  EXPECT_FALSE(bags::decodePoseMessage(bags::PoseMessageType::PoseWithCovarianceStamped, u8(unterminated),
                                       unterminated.size(), pose, error));
  EXPECT_NE(error.find("terminating NUL"), std::string::npos) << error;
  EXPECT_FALSE(bags::decodePoseMessage(bags::PoseMessageType::PoseStamped, u8(amcl), 3, pose, error));
}

}  // namespace
}  // namespace vintrel

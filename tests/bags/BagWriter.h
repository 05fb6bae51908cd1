/*
 * Builds the bytes of ROS 2 recordings. CdrOut serialises fields with CDR alignment, and the
 * message helpers use it to assemble odometry, pose-with-covariance and TF payloads. McapBytes
 * lays out MCAP records, which mcapFile arranges into a header, plain or chunked message records
 * with optional message indexes, and an optional summary and footer. writeDb3 puts the same
 * messages into a sqlite3 file, writeMetadata adds the YAML that makes a folder a bag, and
 * writeFile saves any bytes. The container writers treat payloads as opaque, so one MessageOut
 * list feeds every storage.
 */
#pragma once

// Writes ROS 2 bags for the tests straight from the published formats: CDR messages, MCAP files
// (chunked or not, compressed with zstd or LZ4 or not, with or without a summary and chunk index)
// and sqlite3 databases, with a metadata.yaml for bag folders. It shares no code with the readers
// under test: a misreading of the format shows as a difference from the numbers written here.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <lz4frame.h>
#include <sqlite3.h>
#include <zstd.h>

namespace vintrel::testing {

// A CDR message under construction: the encapsulation header, then fields padded to their size
// counted from the end of the header.
class CdrOut {
 public:
  // The second header byte is 0x01 for little-endian CDR and 0x00 for big-endian; the last two
  // bytes are options, left zero.
  explicit CdrOut(bool bigEndian = false) : big_(bigEndian) {
    bytes_ = {0x00, char(big_ ? 0x00 : 0x01), 0x00, 0x00};
  }
  CdrOut& u32(std::uint32_t v) { return put(&v, 4); }
  CdrOut& i32(std::int32_t v) { return put(&v, 4); }
  CdrOut& f64(double v) { return put(&v, 8); }
  // The length counts the trailing NUL and is aligned to 4, while the characters are not aligned:
  // "odom" is written as length 5 and 5 bytes.
  CdrOut& str(const std::string& s) {
    u32(std::uint32_t(s.size() + 1));
    bytes_ += s;
    bytes_.push_back('\0');
    return *this;
  }
  // A std_msgs Header: stamp seconds as int32, nanoseconds as uint32, then the frame id.
  CdrOut& header(std::int32_t sec, std::uint32_t nsec, const std::string& frame) {
    return i32(sec).u32(nsec).str(frame);
  }
  CdrOut& pose(double x, double y, double z, double qx, double qy, double qz, double qw) {
    return f64(x).f64(y).f64(z).f64(qx).f64(qy).f64(qz).f64(qw);
  }
  // Fills covariance and twist fields, which the readers are not expected to use.
  CdrOut& zeros(int count) {
    for (int i = 0; i < count; ++i) f64(0.0);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  // Padding is counted from the end of the 4-byte header. In odometry, "odom" ends the body at 17,
  // the child length pads to 20, and "base_link" ends at 34, so the first pose double needs 6
  // padding bytes to reach 40. The value is copied in host order and reversed for big-endian
  // output, which assumes a little-endian host.
  CdrOut& put(const void* value, std::size_t n) {
    while ((bytes_.size() - 4) % n != 0) bytes_.push_back('\0');
    // Eight bytes hold the largest field.
    char raw[8];
    std::memcpy(raw, value, n);
    if (big_)
      for (std::size_t i = n; i-- > 0;) bytes_.push_back(raw[i]);
    else
      bytes_.append(raw, n);
    return *this;
  }
  bool big_;
  std::string bytes_;
};

// A yaw as a quaternion about z.
struct Yaw {
  double qz, qw;
};
// A rotation of yaw about z: for yaw = pi/2, qz = qw = sqrt(0.5).
inline Yaw yawQuaternion(double yaw) { return {std::sin(yaw / 2), std::cos(yaw / 2)}; }

inline std::string odometryMessage(std::int64_t stampNs, const std::string& frame, const std::string& child,
                                   double x, double y, double yaw, bool bigEndian = false) {
  const Yaw q = yawQuaternion(yaw);
  CdrOut m(bigEndian);
  // 1'500'000'000 ns splits into 1 s and 500'000'000 ns.
  m.header(std::int32_t(stampNs / 1000000000), std::uint32_t(stampNs % 1000000000), frame).str(child);
  // Pose, its 36-value covariance, the 6 twist values, then the twist's 36-value covariance, as
  // nav_msgs/Odometry orders them.
  m.pose(x, y, 0, 0, 0, q.qz, q.qw).zeros(36).zeros(6).zeros(36);
  return m.bytes();
}

inline std::string poseWithCovarianceMessage(std::int64_t stampNs, const std::string& frame, double x, double y,
                                             double yaw) {
  const Yaw q = yawQuaternion(yaw);
  // Always little-endian.
  CdrOut m;
  m.header(std::int32_t(stampNs / 1000000000), std::uint32_t(stampNs % 1000000000), frame);
  m.pose(x, y, 0, 0, 0, q.qz, q.qw).zeros(36);
  return m.bytes();
}

struct TfOut {
  std::int64_t stampNs;
  std::string parent, child;
  double x, y, z, yaw;
};

inline std::string tfMessage(const std::vector<TfOut>& transforms) {
  CdrOut m;
  // TFMessage is a sequence of transforms: its u32 count, then each TransformStamped in turn.
  m.u32(std::uint32_t(transforms.size()));
  for (const TfOut& t : transforms) {
    const Yaw q = yawQuaternion(t.yaw);
    m.header(std::int32_t(t.stampNs / 1000000000), std::uint32_t(t.stampNs % 1000000000), t.parent).str(t.child);
    // Translation x, y, z, then a quaternion with x and y zero; put aligns the first double after
    // the child frame string.
    m.f64(t.x).f64(t.y).f64(t.z).f64(0).f64(0).f64(q.qz).f64(q.qw);
  }
  return m.bytes();
}

// One message as a bag holds it.
struct MessageOut {
  std::string topic;
  // Nanoseconds; mcapFile writes it as both log and publish time.
  std::int64_t logTime;
  std::string data;
};

struct TopicOut {
  std::string name, type;
};

// Little-endian fields of MCAP records.
class McapBytes {
 public:
  // Unlike CdrOut, MCAP fields are packed with no alignment.
  McapBytes& u8(std::uint8_t v) { return raw(&v, 1); }
  McapBytes& u16(std::uint16_t v) { return raw(&v, 2); }
  McapBytes& u32(std::uint32_t v) { return raw(&v, 4); }
  McapBytes& u64(std::uint64_t v) { return raw(&v, 8); }
  // MCAP strings carry a u32 length and no NUL.
  McapBytes& str(const std::string& s) {
    u32(std::uint32_t(s.size()));
    out += s;
    return *this;
  }
  McapBytes& bytes(const std::string& s) {
    out += s;
    return *this;
  }
  // Every MCAP record is an opcode byte, a u64 content length, then the content.
  McapBytes& record(std::uint8_t op, const std::string& content) {
    u8(op).u64(content.size());
    out += content;
    return *this;
  }
  std::string out;

 private:
  McapBytes& raw(const void* p, std::size_t n) {
    out.append(static_cast<const char*>(p), n);  // the test machine is little-endian
    return *this;
  }
};

struct McapOptions {
  // Used only for chunks, as are messagesPerChunk and messageIndexes.
  std::string compression;   // "", "zstd" or "lz4"
  bool chunked = true;
  int messagesPerChunk = 50;
  bool summary = true;       // Data End, summary with chunk index and statistics, footer
  bool messageIndexes = true;
};

inline std::string compressed(const std::string& data, const std::string& how) {
  if (how == "zstd") {
    // zstd at level 3; the buffer is cut to the size actually written.
    std::string out(ZSTD_compressBound(data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
  }
  if (how == "lz4") {
    // A whole LZ4 frame with default preferences.
    std::string out(LZ4F_compressFrameBound(data.size(), nullptr), '\0');
    out.resize(LZ4F_compressFrame(out.data(), out.size(), data.data(), data.size(), nullptr));
    return out;
  }
  // An empty or unknown name leaves the data as it is.
  return data;
}

// An MCAP file's bytes: topics become schemas and channels (ids from 1), messages in order.
inline std::string mcapFile(const std::vector<TopicOut>& topics, const std::vector<MessageOut>& messages,
                            const McapOptions& options) {
  McapBytes file;
  // The MCAP magic, written again after the footer.
  file.bytes(std::string("\x89MCAP0\r\n", 8));
  // Header record: the profile "ros2" and a library string.
  file.record(0x01, McapBytes().str("ros2").str("vintrel-test-writer").out);
  std::map<std::string, std::uint16_t> ids;
  std::string definitions;  // schema and channel records
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const std::uint16_t id = std::uint16_t(i + 1);
    ids[topics[i].name] = id;
    McapBytes s;
    // Schema id equals channel id (i + 1); the encoding is "ros2msg" and the schema data is empty.
    s.record(0x03, McapBytes().u16(id).str(topics[i].type).str("ros2msg").str("").out);
    McapBytes c;
    // Channel record: id, schema id, topic, "cdr" message encoding, and an empty metadata map
    // (byte length 0).
    c.record(0x04, McapBytes().u16(id).u16(id).str(topics[i].name).str("cdr").u32(0).out);
    definitions += s.out + c.out;
  }
  std::map<std::uint16_t, std::uint64_t> counts;
  std::string chunkIndexes;
  std::uint64_t chunkCount = 0;
  // Message record: channel, sequence, log time, publish time, and payload. ids.at throws for a
  // topic that is not listed.
  const auto messageRecord = [&](const MessageOut& m, std::uint32_t sequence) {
    McapBytes r;
    r.record(0x05, McapBytes().u16(ids.at(m.topic)).u32(sequence).u64(std::uint64_t(m.logTime))
                       .u64(std::uint64_t(m.logTime)).bytes(m.data).out);
    return r.out;
  };
  // Unchunked: definitions and messages go straight into the data section, and the sequence is the
  // message's position.
  if (!options.chunked) {
    file.bytes(definitions);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      file.bytes(messageRecord(messages[i], std::uint32_t(i)));
      ++counts[ids.at(messages[i].topic)];
    }
  } else {
    // The first == 0 test writes one chunk even with no messages, so the definitions still appear;
    // the break below ends that case. squareMessages has 1 + 161 * 3 + 17 * 2 = 518 messages,
    // which makes exactly 14 chunks of 37.
    for (std::size_t first = 0; first < messages.size() || first == 0; first += std::size_t(options.messagesPerChunk)) {
      // Schemas and channels go only into the first chunk.
      std::string records = first == 0 ? definitions : "";
      std::map<std::uint16_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> index;
      std::int64_t start = 0, end = 0;
      const std::size_t last = std::min(messages.size(), first + std::size_t(options.messagesPerChunk));
      for (std::size_t i = first; i < last; ++i) {
        const std::uint16_t id = ids.at(messages[i].topic);
        // The offset is taken before appending, so it points at the record's opcode within the
        // uncompressed records.
        index[id].push_back({std::uint64_t(messages[i].logTime), records.size()});
        records += messageRecord(messages[i], std::uint32_t(i));
        ++counts[id];
        // Start and end come from the first and last message, which assumes the messages are in
        // time order.
        if (i == first) start = messages[i].logTime;
        end = messages[i].logTime;
      }
      const std::string body = compressed(records, options.compression);
      McapBytes chunk;
      // Chunk record: start, end, uncompressed size, a CRC of 0 (none computed), the compression
      // name, the compressed size, and the body.
      chunk.record(0x06, McapBytes().u64(std::uint64_t(start)).u64(std::uint64_t(end)).u64(records.size()).u32(0)
                             .str(options.compression).u64(body.size()).bytes(body).out);
      const std::uint64_t chunkAt = file.out.size();
      file.bytes(chunk.out);
      McapBytes indexOffsets;
      // The message index records follow the chunk; their total length goes into the chunk index.
      std::uint64_t indexStart = file.out.size();
      if (options.messageIndexes) {
        for (const auto& [id, entries] : index) {
          McapBytes array;
          for (const auto& [time, offset] : entries) array.u64(time).u64(offset);
          // Maps each channel to the file offset of its message index record.
          indexOffsets.u16(id).u64(file.out.size());
          // Message Index record: channel, the byte length of the array, then 16-byte (time,
          // offset) pairs.
          file.record(0x07, McapBytes().u16(id).u32(std::uint32_t(array.out.size())).bytes(array.out).out);
        }
      }
      McapBytes ci;
      // Chunk Index: the chunk's time span, its offset, and its full record length, then the
      // offsets map with its byte length, the message index length, and the compression with both
      // sizes.
      ci.record(0x08, McapBytes().u64(std::uint64_t(start)).u64(std::uint64_t(end)).u64(chunkAt).u64(chunk.out.size())
                          .u32(std::uint32_t(indexOffsets.out.size())).bytes(indexOffsets.out)
                          .u64(file.out.size() - indexStart).str(options.compression).u64(body.size())
                          .u64(records.size()).out);
      chunkIndexes += ci.out;
      ++chunkCount;
      if (messages.empty()) break;
    }
  }
  // Without a summary there is no Data End, footer or closing magic.
  if (!options.summary) return file.out;  // a recording cut short at a record's end
  file.record(0x0F, McapBytes().u32(0).out);
  // The footer points here, at the first summary record.
  const std::uint64_t summaryStart = file.out.size();
  McapBytes stats;
  McapBytes countMap;
  for (const auto& [id, n] : counts) countMap.u16(id).u64(n);
  // Statistics record: message count, u16 schema count, u32 channel count, zero attachments and
  // metadata, chunk count, the first and last log time (0 when empty), and per-channel counts with
  // their byte length.
  stats.record(0x0B, McapBytes().u64(messages.size()).u16(std::uint16_t(topics.size())).u32(std::uint32_t(topics.size()))
                         .u32(0).u32(0).u32(std::uint32_t(chunkCount))
                         .u64(messages.empty() ? 0 : std::uint64_t(messages.front().logTime))
                         .u64(messages.empty() ? 0 : std::uint64_t(messages.back().logTime))
                         .u32(std::uint32_t(countMap.out.size())).bytes(countMap.out).out);
  // The summary repeats the definitions, then lists the chunk indexes, then the statistics.
  file.bytes(definitions).bytes(chunkIndexes).bytes(stats.out);
  // Footer: summary start, a summary offset start of 0 (no offset section), and a CRC of 0.
  file.record(0x02, McapBytes().u64(summaryStart).u64(0).u32(0).out);
  file.bytes(std::string("\x89MCAP0\r\n", 8));
  return file.out;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A sqlite3 storage file as the recorder makes it; zstdMessages compresses each message alone.
inline bool writeDb3(const std::string& path, const std::vector<TopicOut>& topics,
                     const std::vector<MessageOut>& messages, bool zstdMessages = false) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  // The tables follow the rosbag2 sqlite3 layout. The trailing BEGIN opens one transaction that
  // the COMMIT below closes.
  bool ok = sqlite3_exec(db,
      "CREATE TABLE schema(schema_version INTEGER PRIMARY KEY, ros_distro TEXT NOT NULL);"
      "CREATE TABLE metadata(id INTEGER PRIMARY KEY, metadata_version INTEGER NOT NULL, metadata TEXT NOT NULL);"
      "CREATE TABLE topics(id INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,"
      " serialization_format TEXT NOT NULL, offered_qos_profiles TEXT NOT NULL, type_description_hash TEXT NOT NULL);"
      "CREATE TABLE messages(id INTEGER PRIMARY KEY, topic_id INTEGER NOT NULL, timestamp INTEGER NOT NULL,"
      " data BLOB NOT NULL);"
      "CREATE INDEX timestamp_idx ON messages (timestamp ASC);"
      "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
  std::map<std::string, int> ids;
  sqlite3_stmt* t = nullptr;
  // Every topic is stored as "cdr" with an empty QoS profile and type hash.
  sqlite3_prepare_v2(db, "INSERT INTO topics VALUES(?, ?, ?, 'cdr', '', '')", -1, &t, nullptr);
  for (std::size_t i = 0; i < topics.size(); ++i) {
    // Ids start at 3 and skip, as they may after topics were dropped: nothing may assume 1, 2, ...
    const int id = int(3 + 2 * i);
    ids[topics[i].name] = id;
    sqlite3_bind_int(t, 1, id);
    sqlite3_bind_text(t, 2, topics[i].name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(t, 3, topics[i].type.c_str(), -1, SQLITE_TRANSIENT);
    // Once a step fails, ok stays false, but the later inserts still run.
    ok = ok && sqlite3_step(t) == SQLITE_DONE;
    sqlite3_reset(t);
  }
  sqlite3_finalize(t);
  sqlite3_stmt* m = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO messages(topic_id, timestamp, data) VALUES(?, ?, ?)", -1, &m, nullptr);
  for (const MessageOut& message : messages) {
    // Pairs with writeMetadata's "MESSAGE" mode, in which each row's blob is a separate zstd
    // frame.
    const std::string data = zstdMessages ? compressed(message.data, "zstd") : message.data;
    sqlite3_bind_int(m, 1, ids.at(message.topic));
    sqlite3_bind_int64(m, 2, message.logTime);
    // SQLITE_TRANSIENT makes sqlite copy the bytes before data, a local, goes out of scope.
    sqlite3_bind_blob(m, 3, data.data(), int(data.size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(m) == SQLITE_DONE;
    sqlite3_reset(m);
  }
  sqlite3_finalize(m);
  ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// A bag folder's metadata.yaml naming its storage files in order.
inline void writeMetadata(const std::string& folder, const std::string& storage, const std::vector<std::string>& files,
                          const std::string& compressionMode = "") {
  // Duration, start time and message count are written as zero and the topic list is empty, so a
  // reader has to count from the storage files.
  std::string text = "rosbag2_bagfile_information:\n  version: 8\n  storage_identifier: " + storage +
                     "\n  relative_file_paths:\n";
  for (const std::string& f : files) text += "    - " + f + "\n";
  text += "  duration:\n    nanoseconds: 0\n  starting_time:\n    nanoseconds_since_epoch: 0\n  message_count: 0\n"
          "  topics_with_message_count: []\n  compression_format: \"" +
          std::string(compressionMode.empty() ? "" : "zstd") + "\"\n  compression_mode: \"" + compressionMode + "\"\n";
  writeFile(folder + "/metadata.yaml", text);
}

}  // namespace vintrel::testing

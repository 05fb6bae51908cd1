#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bags/BagStorage.h"
#include "bags/Decompressor.h"
#include "bags/PositionalFile.h"

namespace vintrel::bags {

// Reads the records of an MCAP file. With a summary that indexes the chunks, only the chunks
// that hold a wanted channel are read; without one (a recording cut short has none) the file is
// streamed from the front and reading stops, keeping every complete message before it, at the
// first record that runs past the end or cannot be read. Memory holds one chunk at a time,
// whatever the file's size.
class McapReader : public BagStorage {
 public:
  // The largest chunk (compressed or not) and the largest loose record the reader holds.
  static constexpr std::uint64_t kMaxRecordBytes = 256ull << 20;

  // Checks the magic and reads the footer and summary when there are any.
  bool open(const std::string& path, std::string& error);

  bool listTopics(std::vector<BagTopic>& topics, BagStop& stop, std::string& error) override;
  bool readMessages(const std::set<std::string>& wanted, const MessageVisitor& visit, BagStop& stop,
                    std::string& error) override;

  // Whether the summary indexes the chunks (reading then skips chunks of other channels).
  bool hasChunkIndex() const { return !chunkIndex_.empty(); }
  bool hasSummary() const { return hasSummary_; }
  // Chunks decompressed by the last readMessages (skipped ones not counted).
  std::uint64_t chunksRead() const { return chunksRead_; }

 private:
  struct Channel {
    std::string topic;
    std::string type;
    std::uint16_t schema = 0;
    bool wanted = false;
  };
  struct ChunkEntry {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::vector<std::uint16_t> channels;  // empty when the index names none
  };
  // What the current reading does with each message.
  struct Pass {
    const std::set<std::string>* wanted = nullptr;
    const MessageVisitor* visit = nullptr;
    std::map<std::uint16_t, std::uint64_t>* counts = nullptr;  // counting instead of visiting
    BagStop* stop = nullptr;
    bool ended = false;  // the visitor asked to stop
  };

  void readSummary();
  bool parseSummary(const std::vector<std::uint8_t>& bytes);
  void addSchema(const std::uint8_t* data, std::size_t size);
  void addChannel(const std::uint8_t* data, std::size_t size, const Pass* pass);
  void message(const std::uint8_t* data, std::size_t size, Pass& pass);
  // Reads the chunk record whose content (maybe cut short by the file's end) is in content_.
  bool chunk(std::uint64_t at, bool truncated, Pass& pass);
  bool stream(Pass& pass);
  bool indexed(Pass& pass);
  std::string topicType(const Channel& channel) const;
  std::string where(std::uint64_t offset) const;

  std::string path_;
  PositionalFile file_;
  Decompressor decompressor_;
  std::map<std::uint16_t, std::string> schemas_;
  std::map<std::uint16_t, Channel> channels_;
  std::vector<ChunkEntry> chunkIndex_;
  std::map<std::uint16_t, std::uint64_t> statisticsCounts_;
  bool hasSummary_ = false;
  bool hasStatistics_ = false;
  std::uint64_t chunksRead_ = 0;
  std::vector<std::uint8_t> content_;
  std::vector<std::uint8_t> records_;
};

}  // namespace vintrel::bags

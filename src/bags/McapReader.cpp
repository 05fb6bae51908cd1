/*
 * Reads MCAP files through a PositionalFile. open checks the leading magic, then readSummary tries
 * the footer at the file's end. When it leads to a summary that parses, the schemas, channels, a
 * chunk index sorted by offset and per-channel statistics counts are kept; otherwise all of them
 * are dropped and only the data section is used. readMessages marks each known channel as wanted
 * or not. indexed then reads only the indexed chunks that may hold a wanted channel, while stream
 * walks every record from byte 8. Both hand chunks to chunk, which decompresses them into records_
 * and passes each inner record on, following the Pass's choice of counting or visiting.
 */
#include "bags/McapReader.h"

#include <algorithm>
#include <cstring>

#include "bags/ByteCursor.h"

namespace vintrel::bags {

namespace {

// The file's first 8 bytes must equal these, and a complete file also ends with them.
constexpr std::uint8_t kMagic[8] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};
// A record header is a 1-byte opcode followed by an 8-byte little-endian content length.
constexpr std::uint64_t kRecordHeader = 9;  // opcode and length
// The footer's content is two uint64 offsets followed by 4 more bytes, 20 in all.
constexpr std::uint64_t kFooterRecord = kRecordHeader + 20;

// Records with any other opcode are skipped by their length.
enum Opcode : std::uint8_t {
  kHeader = 0x01,
  kFooter = 0x02,
  kSchema = 0x03,
  kChannel = 0x04,
  kMessage = 0x05,
  kChunk = 0x06,
  kChunkIndex = 0x08,
  kStatistics = 0x0B,
  kDataEnd = 0x0F,
};

// Assembled byte by byte, so the result does not depend on the host's byte order.
std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= std::uint64_t(p[i]) << (8 * i);
  return value;
}

}  // namespace

std::string McapReader::where(std::uint64_t offset) const {
  return path_ + " at byte " + std::to_string(offset);
}

bool McapReader::open(const std::string& path, std::string& error) {
  path_ = path;
  if (!file_.open(path, error)) return false;
  std::uint8_t magic[8];
  if (!file_.read(0, 8, magic) || std::memcmp(magic, kMagic, 8) != 0) {
    error = path + " is not an MCAP file (no MCAP magic at its start)";
    return false;
  }
  // A missing or broken summary is not an error: open still succeeds and reading streams the file.
  readSummary();
  return true;
}

void McapReader::readSummary() {
  const std::uint64_t size = file_.size();
  // The smallest file with both magics and a footer is 8 + 8 + 29 = 45 bytes.
  if (size < 8 + 8 + kFooterRecord) return;
  std::vector<std::uint8_t> tail;
  // Reads the footer record and the trailing magic, the last 37 bytes of the file.
  if (!file_.read(size - 8 - kFooterRecord, kFooterRecord + 8, tail)) return;
  if (std::memcmp(tail.data() + kFooterRecord, kMagic, 8) != 0 || tail[0] != kFooter ||
      le64(tail.data() + 1) != 20)
    return;
  const std::uint64_t footerAt = size - 8 - kFooterRecord;
  const std::uint64_t summaryStart = le64(tail.data() + 9);
  const std::uint64_t offsetsStart = le64(tail.data() + 17);
  // A summary start of 0 means the file has no summary section.
  if (summaryStart == 0) return;
  // The summary ends where the offsets section starts, or at the footer when there is none. For
  // example, footer at 1000, summary at 600 and offsets at 900 read 300 bytes.
  const std::uint64_t summaryEnd = offsetsStart != 0 ? offsetsStart : footerAt;
  // Offsets out of order or out of bounds, or a summary larger than kMaxRecordBytes, leave the
  // summary unread.
  if (summaryStart < 8 || summaryStart > summaryEnd || summaryEnd > footerAt ||
      summaryEnd - summaryStart > kMaxRecordBytes)
    return;
  std::vector<std::uint8_t> bytes;
  if (!file_.read(summaryStart, static_cast<std::size_t>(summaryEnd - summaryStart), bytes)) return;
  // A summary that does not parse is ignored: the data section still holds everything.
  if (!parseSummary(bytes)) {
    // Clearing leaves no partial index, so hasChunkIndex is false and readMessages streams the
    // file.
    schemas_.clear();
    channels_.clear();
    chunkIndex_.clear();
    statisticsCounts_.clear();
    hasStatistics_ = false;
    return;
  }
  hasSummary_ = true;
  // Sorting by offset makes indexed read chunks in file order.
  std::sort(chunkIndex_.begin(), chunkIndex_.end(),
            [](const ChunkEntry& a, const ChunkEntry& b) { return a.offset < b.offset; });
}

bool McapReader::parseSummary(const std::vector<std::uint8_t>& bytes) {
  ByteCursor records(bytes.data(), bytes.size());
  while (records.left() > 0) {
    const std::uint8_t op = records.u8();
    const std::uint64_t length = records.u64();
    // One record running past the summary's end fails the whole parse.
    if (!records.ok() || length > records.left()) return false;
    const std::uint8_t* content = records.here();
    const std::size_t n = static_cast<std::size_t>(length);
    // The outer cursor moves by the full length, so fields this parser does not read at the end of
    // a record are skipped.
    records.skip(length);
    ByteCursor c(content, n);
    if (op == kSchema) {
      addSchema(content, n);
    } else if (op == kChannel) {
      // Without a pass, wanted stays false until readMessages sets it.
      addChannel(content, n, nullptr);
    } else if (op == kChunkIndex) {
      ChunkEntry entry;
      c.u64();  // message_start_time
      c.u64();  // message_end_time
      entry.offset = c.u64();
      entry.length = c.u64();
      const std::uint32_t mapBytes = c.u32();
      // Each map entry is a uint16 channel id plus a uint64 offset, 10 bytes: 30 map bytes name 3
      // channels.
      if (!c.ok() || mapBytes > c.left() || mapBytes % 10 != 0) return false;
      for (std::uint32_t i = 0; i < mapBytes / 10; ++i) {
        entry.channels.push_back(c.u16());
        c.u64();
      }
      if (!c.ok()) return false;
      chunkIndex_.push_back(std::move(entry));
    } else if (op == kStatistics) {
      c.u64();  // message_count
      c.u16();  // schema_count
      c.u32();  // channel_count
      c.u32();  // attachment_count
      c.u32();  // metadata_count
      c.u32();  // chunk_count
      c.u64();  // message_start_time
      c.u64();  // message_end_time
      const std::uint32_t mapBytes = c.u32();
      if (!c.ok() || mapBytes > c.left() || mapBytes % 10 != 0) return false;
      for (std::uint32_t i = 0; i < mapBytes / 10; ++i) {
        const std::uint16_t channel = c.u16();
        // A repeated channel id keeps its last count.
        statisticsCounts_[channel] = c.u64();
      }
      // Each statistics record sets the flag again, so the last one decides.
      hasStatistics_ = c.ok();
    }
  }
  return records.ok();
}

void McapReader::addSchema(const std::uint8_t* data, std::size_t size) {
  ByteCursor c(data, size);
  const std::uint16_t id = c.u16();
  std::string name = c.string();
  // Id 0 is never stored, so a channel whose schema id is 0 gets an empty type. A repeated id
  // replaces the earlier name.
  if (c.ok() && id != 0) schemas_[id] = std::move(name);
}

void McapReader::addChannel(const std::uint8_t* data, std::size_t size, const Pass* pass) {
  ByteCursor c(data, size);
  const std::uint16_t id = c.u16();
  Channel channel;
  channel.schema = c.u16();
  channel.topic = c.string();
  if (!c.ok()) return;
  // The type is taken when the channel is seen; a schema arriving later does not update it.
  channel.type = topicType(channel);
  // A channel record replaces any earlier one with the same id, so wanted is computed again here;
  // it is false without a wanted set.
  if (pass && pass->wanted) channel.wanted = pass->wanted->count(channel.topic) > 0;
  channels_[id] = std::move(channel);
}

void McapReader::message(const std::uint8_t* data, std::size_t size, Pass& pass) {
  // The fixed fields are a uint16 channel id, a uint32 sequence and two uint64 times, 22 bytes;
  // the log time is at byte 6.
  if (size < 22) return;  // not even its fixed fields: not a message to hand out
  const std::uint16_t id = std::uint16_t(data[0] | (data[1] << 8));
  if (pass.counts) {
    // Counting includes ids that have no channel record; listTopics uses only the ids it knows.
    ++(*pass.counts)[id];
    return;
  }
  const auto channel = channels_.find(id);
  if (channel == channels_.end() || !channel->second.wanted) return;
  BagMessage m;
  m.topic = &channel->second.topic;
  m.type = &channel->second.type;
  m.logTime = static_cast<std::int64_t>(le64(data + 6));
  m.data = data + 22;
  m.size = size - 22;
  // ended stops the record loops here, in stream and in indexed.
  if (!(*pass.visit)(m)) pass.ended = true;
}

bool McapReader::chunk(std::uint64_t at, bool truncated, Pass& pass) {
  ByteCursor c(content_.data(), content_.size());
  c.u64();  // message_start_time
  c.u64();  // message_end_time
  const std::uint64_t uncompressedSize = c.u64();
  c.u32();  // uncompressed_crc
  const std::string compression = c.string();
  const std::uint64_t recordsLength = c.u64();
  if (!c.ok()) {
    pass.stop->stopAt(where(at) + ": a chunk " + (truncated ? "cut short by the end of the file" : "too short for its fields"));
    return false;
  }
  // A complete chunk's records must fill exactly the rest of its content.
  if (!truncated && recordsLength != c.left()) {
    pass.stop->stopAt(where(at) + ": a chunk whose records' length (" + std::to_string(recordsLength) +
                      ") differs from what its record holds");
    return false;
  }
  // The stated size is checked before the decompressor is asked to reach it.
  if (uncompressedSize > kMaxRecordBytes) {
    pass.stop->stopAt(where(at) + ": a chunk of " + std::to_string(uncompressedSize) +
                      " bytes, more than the reader holds");
    return false;
  }
  Decompressor::Codec codec = Decompressor::Codec::None;
  if (compression == "zstd") codec = Decompressor::Codec::Zstd;
  else if (compression == "lz4") codec = Decompressor::Codec::Lz4;
  else if (!compression.empty()) {
    pass.stop->stopAt(where(at) + ": a chunk compressed with \"" + compression + "\", which is not read");
    return false;
  }
  // A truncated chunk passes on only the bytes actually present in the file.
  const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(recordsLength, c.left()));
  std::string error;
  if (!decompressor_.decompress(codec, c.here(), available, uncompressedSize, truncated, records_, error)) {
    pass.stop->stopAt(where(at) + ": " + error);
    return false;
  }
  ++chunksRead_;
  ByteCursor r(records_.data(), records_.size());
  while (r.left() > 0 && !pass.ended) {
    const std::size_t recordAt = r.offset();
    const std::uint8_t op = r.u8();
    const std::uint64_t length = r.u64();
    if (!r.ok() || length > r.left()) {
      pass.stop->stopAt(where(at) + ": " +
                        (truncated ? std::string("a chunk cut short by the end of the file")
                                   : "a record at byte " + std::to_string(recordAt) +
                                         " of the chunk runs past the chunk's end"));
      return false;
    }
    const std::uint8_t* content = r.here();
    const std::size_t n = static_cast<std::size_t>(length);
    r.skip(length);
    // Channels and schemas inside a chunk are registered when met, so later messages can find
    // them.
    if (op == kMessage) message(content, n, pass);
    else if (op == kChannel) addChannel(content, n, &pass);
    else if (op == kSchema) addSchema(content, n);
  }
  // The complete records of a cut-short chunk have already been handed out before this is
  // reported.
  if (truncated) {
    pass.stop->stopAt(where(at) + ": a chunk cut short by the end of the file");
    return false;
  }
  return true;
}

bool McapReader::stream(Pass& pass) {
  const std::uint64_t size = file_.size();
  std::uint64_t at = 8;
  std::uint8_t head[kRecordHeader];
  while (!pass.ended) {
    // The file ended exactly at a record boundary but had no footer.
    if (at == size) {
      pass.stop->stopAt(where(at) + ": the file ends without its footer (a recording cut short)");
      return true;
    }
    if (size - at < kRecordHeader || !file_.read(at, kRecordHeader, head)) {
      pass.stop->stopAt(where(at) + ": the file ends within a record (a recording cut short)");
      return true;
    }
    const std::uint8_t op = head[0];
    const std::uint64_t length = le64(head + 1);
    const std::uint64_t left = size - at - kRecordHeader;
    // Only a chunk may be cut short; the part of it that is present is still decoded.
    const bool truncated = length > left;
    // A footer or data-end record ends the data section.
    if (op == kFooter || op == kDataEnd) return true;
    if (truncated && op != kChunk) {
      pass.stop->stopAt(where(at) + ": a record of " + std::to_string(length) +
                        " bytes runs past the end of the file (a recording cut short)");
      return true;
    }
    // Records with other opcodes are passed over by their length without being read.
    const bool wantedContent = op == kChunk || op == kSchema || op == kChannel || op == kMessage;
    if (wantedContent) {
      const std::uint64_t take = std::min(length, left);
      if (take > kMaxRecordBytes) {
        pass.stop->stopAt(where(at) + ": a record of " + std::to_string(length) +
                          " bytes, more than the reader holds");
        return true;
      }
      // A loose message is read only for a channel that is wanted (or counted).
      bool read = true;
      // Only the 2-byte channel id is read first, so an unwanted message costs no full read.
      if (op == kMessage && !pass.counts) {
        std::uint8_t id[2];
        read = length >= 2 && file_.read(at + kRecordHeader, 2, id);
        if (read) {
          const auto channel = channels_.find(std::uint16_t(id[0] | (id[1] << 8)));
          read = channel != channels_.end() && channel->second.wanted;
        }
      }
      if (read) {
        if (!file_.read(at + kRecordHeader, static_cast<std::size_t>(take), content_)) {
          pass.stop->stopAt(where(at) + ": the file could not be read");
          return true;
        }
        if (op == kChunk) {
          if (!chunk(at, truncated, pass)) return true;
        } else if (op == kSchema) {
          addSchema(content_.data(), content_.size());
        } else if (op == kChannel) {
          addChannel(content_.data(), content_.size(), &pass);
        } else {
          message(content_.data(), content_.size(), pass);
        }
      }
    }
    // A truncated chunk always returns above, so the declared length here lies within the file.
    at += kRecordHeader + length;
  }
  return true;
}

bool McapReader::indexed(Pass& pass) {
  const std::uint64_t size = file_.size();
  std::uint8_t head[kRecordHeader];
  for (const ChunkEntry& entry : chunkIndex_) {
    if (pass.ended) break;
    // A chunk is skipped only when every channel it lists is known and unwanted; an unknown id is
    // read just in case. A counting pass reads every chunk.
    if (!entry.channels.empty() && !pass.counts) {
      const bool any = std::any_of(entry.channels.begin(), entry.channels.end(), [&](std::uint16_t id) {
        const auto channel = channels_.find(id);
        return channel == channels_.end() || channel->second.wanted;
      });
      if (!any) continue;
    }
    const std::uint64_t at = entry.offset;
    // Checks the index entry's bounds against the file before trusting it.
    if (at < 8 || at > size || entry.length < kRecordHeader || entry.length > size - at ||
        !file_.read(at, kRecordHeader, head)) {
      pass.stop->stopAt(where(at) + ": the chunk index points past the end of the file");
      return true;
    }
    const std::uint64_t length = le64(head + 1);
    // The entry must point at a chunk record whose own length agrees with the index.
    if (head[0] != kChunk || length != entry.length - kRecordHeader) {
      pass.stop->stopAt(where(at) + ": the chunk index points at no chunk");
      return true;
    }
    if (length > kMaxRecordBytes) {
      pass.stop->stopAt(where(at) + ": a chunk of " + std::to_string(length) +
                        " bytes, more than the reader holds");
      return true;
    }
    if (!file_.read(at + kRecordHeader, static_cast<std::size_t>(length), content_)) {
      pass.stop->stopAt(where(at) + ": the file could not be read");
      return true;
    }
    if (!chunk(at, false, pass)) return true;
  }
  return true;
}

std::string McapReader::topicType(const Channel& channel) const {
  const auto schema = schemas_.find(channel.schema);
  return schema == schemas_.end() ? std::string() : schema->second;
}

bool McapReader::listTopics(std::vector<BagTopic>& topics, BagStop& stop, std::string&) {
  topics.clear();
  std::map<std::uint16_t, std::uint64_t> counts;
  // Statistics counts are used when present; otherwise a counting pass streams the whole file.
  if (hasStatistics_) {
    counts = statisticsCounts_;
  } else {
    Pass pass;
    pass.counts = &counts;
    pass.stop = &stop;
    chunksRead_ = 0;
    stream(pass);
  }
  // Channels of the same topic (a recording restarted) add up.
  std::map<std::string, BagTopic> byName;
  for (const auto& [id, channel] : channels_) {
    BagTopic& topic = byName[channel.topic];
    topic.name = channel.topic;
    // The first non-empty type wins, taken in channel id order.
    if (topic.type.empty()) topic.type = channel.type;
    const auto count = counts.find(id);
    if (count != counts.end()) topic.count += count->second;
  }
  // byName is ordered, so the topics come out sorted by name.
  for (auto& [name, topic] : byName) topics.push_back(std::move(topic));
  return true;
}

bool McapReader::readMessages(const std::set<std::string>& wanted, const MessageVisitor& visit,
                              BagStop& stop, std::string&) {
  // Flags are set before reading, so indexed can skip chunks from the first one on.
  for (auto& [id, channel] : channels_) channel.wanted = wanted.count(channel.topic) > 0;
  Pass pass;
  pass.wanted = &wanted;
  pass.visit = &visit;
  pass.stop = &stop;
  chunksRead_ = 0;
  return hasChunkIndex() ? indexed(pass) : stream(pass);
}

}  // namespace vintrel::bags

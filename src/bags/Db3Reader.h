#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bags/BagStorage.h"
#include "bags/Decompressor.h"

struct sqlite3;

namespace vintrel::bags {

// Reads a bag's sqlite3 storage file: the topics table and the messages of the wanted topics in
// the order they were recorded. Messages compressed one by one (zstd frames) are decompressed;
// a database without the two tables is refused as not a bag.
class Db3Reader : public BagStorage {
 public:
  // The largest message the reader decompresses.
  static constexpr std::uint64_t kMaxMessageBytes = 256ull << 20;

  Db3Reader() = default;
  ~Db3Reader() override;
  Db3Reader(const Db3Reader&) = delete;
  Db3Reader& operator=(const Db3Reader&) = delete;

  // Opens the file read-only and checks that it is a bag.
  bool open(const std::string& path, std::string& error);

  bool listTopics(std::vector<BagTopic>& topics, BagStop& stop, std::string& error) override;
  bool readMessages(const std::set<std::string>& wanted, const MessageVisitor& visit, BagStop& stop,
                    std::string& error) override;

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  Decompressor decompressor_;
  std::vector<std::uint8_t> message_;
};

}  // namespace vintrel::bags

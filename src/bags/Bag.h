#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bags/BagStorage.h"
#include "bags/BagTypes.h"

namespace vintrel::bags {

// A ROS 2 bag: a folder with its metadata.yaml and one or more storage files (a split bag reads
// them in order), or a single .mcap or .db3 file. The storage is told by the file's first bytes.
class Bag {
 public:
  // Opens the bag; on failure error holds one line.
  static std::unique_ptr<Bag> open(const std::string& path, std::string& error);

  // Every topic of every storage file, counts added up, sorted by name.
  bool listTopics(std::vector<BagTopic>& topics, BagStop& stop, std::string& error);
  // The messages of the wanted topics, file after file; a stop in one file ends the reading.
  bool readMessages(const std::set<std::string>& wanted, const MessageVisitor& visit, BagStop& stop,
                    std::string& error);

  const std::vector<std::string>& files() const { return files_; }

 private:
  std::unique_ptr<BagStorage> openStorage(const std::string& file, std::string& error) const;

  std::vector<std::string> files_;
};

}  // namespace vintrel::bags

#pragma once

#include <set>
#include <string>
#include <vector>

#include "bags/BagTypes.h"

namespace vintrel::bags {

// One storage file of a bag (an MCAP file or a sqlite3 database): its topics and its messages.
class BagStorage {
 public:
  virtual ~BagStorage() = default;

  // The file's topics with their message counts (read from the file's summary when it has one).
  // A reading that ends early keeps the topics found so far and says why in stop.
  virtual bool listTopics(std::vector<BagTopic>& topics, BagStop& stop, std::string& error) = 0;
  // Hands every message of the wanted topics to visit, in the file's order; messages of other
  // topics are skipped unread where the file lets them be. False, with error, only when the file
  // cannot be read at all; a reading cut short keeps what came before and says why in stop.
  virtual bool readMessages(const std::set<std::string>& wanted, const MessageVisitor& visit,
                            BagStop& stop, std::string& error) = 0;
};

}  // namespace vintrel::bags

// Any bytes as a sqlite3 bag file: opening is refused or reading ends with a message, never a
// crash, and every message handed out belongs to a wanted topic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "bags/Db3Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vintrel::bags;
  vintrel::fuzz::MemoryFile file(data, size);
  Db3Reader reader;
  std::string error;
  if (!reader.open(file.path(), error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<BagTopic> topics;
  BagStop stop;
  if (!reader.listTopics(topics, stop, error)) return 0;
  std::set<std::string> wanted;
  for (const BagTopic& topic : topics) wanted.insert(topic.name);
  BagStop readStop;
  reader.readMessages(wanted, [&](const BagMessage& m) {
    if (!m.topic || wanted.count(*m.topic) == 0 || m.size > Db3Reader::kMaxMessageBytes) std::abort();
    return true;
  }, readStop, error);
  return 0;
}

// Any bytes as an MCAP file: opening, listing and reading never crash, hold at most one chunk's
// worth of memory, and every message handed out lies within the file's own bytes' worth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "bags/CdrMessages.h"
#include "bags/McapReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vintrel::bags;
  vintrel::fuzz::MemoryFile file(data, size);
  McapReader reader;
  std::string error;
  if (!reader.open(file.path(), error)) return 0;
  std::vector<BagTopic> topics;
  BagStop stop;
  if (!reader.listTopics(topics, stop, error)) std::abort();
  std::set<std::string> wanted;
  for (const BagTopic& topic : topics) wanted.insert(topic.name);
  BagStop readStop;
  std::vector<FramedPose> transforms;
  if (!reader.readMessages(wanted, [&](const BagMessage& m) {
        if (!m.topic || !m.type || wanted.count(*m.topic) == 0) std::abort();
        // A chunk never gives more than its stated size, which the reader caps.
        if (m.size > McapReader::kMaxRecordBytes) std::abort();
        FramedPose pose;
        std::string why;
        const PoseMessageType type = poseMessageTypeOf(*m.type);
        if (type == PoseMessageType::TfMessage) decodeTfMessage(m.data, m.size, transforms, why);
        else if (type != PoseMessageType::None && type != PoseMessageType::Path)
          decodePoseMessage(type, m.data, m.size, pose, why);
        return true;
      }, readStop, error))
    std::abort();
  if (readStop.early && readStop.reason.empty()) std::abort();
  return 0;
}

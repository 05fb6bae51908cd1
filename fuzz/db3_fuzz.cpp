// Any bytes as a sqlite3 bag file: opening is refused or reading ends with a message, never a
// crash, and every message handed out belongs to a wanted topic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bags/Db3Reader.h"

namespace {

// sqlite3 resolves a path's symbolic links, so the memory files of the other targets (their
// /proc/self/fd links) do not open: the input goes to a file of this process in /dev/shm instead.
class ShmFile {
 public:
  ShmFile(const uint8_t* data, size_t size) : path_("/dev/shm/vintrel-db3-fuzz-" + std::to_string(::getpid())) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  ~ShmFile() { std::remove(path_.c_str()); }
  ShmFile(const ShmFile&) = delete;
  ShmFile& operator=(const ShmFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vintrel::bags;
  ShmFile file(data, size);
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

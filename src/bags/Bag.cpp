/*
 * Opens a ROS 2 bag given as a folder or as a single storage file. It collects the storage file
 * paths and checks up front that each one opens with a reader chosen by the file's first bytes.
 * listTopics and readMessages then open each file afresh, in list order, with a new McapReader or
 * Db3Reader. listTopics merges the topics by name; readMessages passes messages to the caller's
 * visitor until the files end, a stop is recorded or the visitor declines. The list of file paths
 * is the only state kept between calls.
 */
#include "bags/Bag.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <yaml-cpp/yaml.h>

#include "bags/Db3Reader.h"
#include "bags/McapReader.h"

namespace vintrel::bags {

namespace {

namespace fs = std::filesystem;

// A metadata.yaml is a few kilobytes; anything much larger is not one.
constexpr std::uintmax_t kMaxMetadataBytes = 16u << 20;

bool readMetadata(const fs::path& folder, std::vector<std::string>& files, std::string& error) {
  const fs::path metadata = folder / "metadata.yaml";
  std::error_code ec;
  // A file_size failure covers a missing metadata.yaml and any other reason the file cannot be
  // sized.
  const auto size = fs::file_size(metadata, ec);
  if (ec) {
    error = folder.string() + " is not a bag folder (no metadata.yaml)";
    return false;
  }
  // The limit is 16 MiB (16 << 20 bytes) and is checked before the YAML parser loads the file.
  if (size > kMaxMetadataBytes) {
    error = metadata.string() + " is too large to be a bag's metadata";
    return false;
  }
  try {
    const YAML::Node root = YAML::LoadFile(metadata.string());
    const YAML::Node info = root["rosbag2_bagfile_information"];
    if (!info || !info.IsMap()) {
      error = metadata.string() + " has no rosbag2_bagfile_information";
      return false;
    }
    // A missing compression_mode counts as empty; any value other than the two spellings of FILE
    // passes.
    const std::string mode = info["compression_mode"] ? info["compression_mode"].as<std::string>() : "";
    if (mode == "FILE" || mode == "file") {
      error = metadata.string() + ": storage files compressed whole are not read; decompress them "
              "first (zstd -d on each .zstd file and drop the suffix in relative_file_paths)";
      return false;
    }
    const YAML::Node paths = info["relative_file_paths"];
    if (paths && paths.IsSequence()) {
      // Each entry is taken relative to the folder; an entry that is not a string throws and is
      // reported by the catch below.
      for (const YAML::Node& entry : paths) {
        const fs::path file = folder / entry.as<std::string>();
        files.push_back(file.string());
      }
    }
  } catch (const YAML::Exception& e) {
    error = metadata.string() + ": " + e.what();
    return false;
  }
  // An absent, non-sequence or empty relative_file_paths falls back to scanning the folder.
  if (files.empty()) {
    // Without a list, every storage file of the folder in name order (a split bag's _0, _1, ...).
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      // A folder that cannot be listed yields no entries, which ends in the error below.
      const std::string ext = entry.path().extension().string();
      if (ext == ".mcap" || ext == ".db3") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
  }
  if (files.empty()) {
    error = folder.string() + " holds no storage file";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Bag> Bag::open(const std::string& path, std::string& error) {
  auto bag = std::unique_ptr<Bag>(new Bag());
  std::error_code ec;
  // is_directory and is_regular_file take ec, so a path that cannot be examined fails both and
  // falls to the error branch.
  if (fs::is_directory(path, ec)) {
    if (!readMetadata(path, bag->files_, error)) return nullptr;
  } else if (fs::is_regular_file(path, ec)) {
    // A plain file is the whole bag; openStorage decides its kind.
    bag->files_.push_back(path);
  } else {
    error = "cannot open " + path;
    return nullptr;
  }
  // Each file must open now, so that a bad bag is refused before any reading.
  for (const std::string& file : bag->files_)
    if (!bag->openStorage(file, error)) return nullptr;
  return bag;
}

std::unique_ptr<BagStorage> Bag::openStorage(const std::string& file, std::string& error) const {
  // Zeroed first, so any byte a short file does not supply compares as zero.
  char head[16] = {};
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      error = "cannot open " + file;
      return nullptr;
    }
    in.read(head, sizeof head);
  }
  // The first 8 bytes are compared with the MCAP magic.
  if (std::memcmp(head, "\x89MCAP0\r\n", 8) == 0) {
    auto reader = std::make_unique<McapReader>();
    if (!reader->open(file, error)) return nullptr;
    return reader;
  }
  // The SQLite header is 15 characters and a NUL, so comparing 16 bytes, the literal's terminator
  // included, checks the whole header.
  if (std::memcmp(head, "SQLite format 3", 16) == 0) {
    auto reader = std::make_unique<Db3Reader>();
    if (!reader->open(file, error)) return nullptr;
    return reader;
  }
  error = file + " is not a ROS 2 bag (neither an MCAP file nor a sqlite3 database)";
  return nullptr;
}

bool Bag::listTopics(std::vector<BagTopic>& topics, BagStop& stop, std::string& error) {
  // A std::map merges the same topic across split files and yields the topics sorted by name.
  std::map<std::string, BagTopic> byName;
  for (const std::string& file : files_) {
    auto storage = openStorage(file, error);
    if (!storage) return false;
    std::vector<BagTopic> some;
    if (!storage->listTopics(some, stop, error)) return false;
    for (BagTopic& topic : some) {
      BagTopic& into = byName[topic.name];
      into.name = topic.name;
      // The first file that names a type sets it, and counts from every file add up: 10 messages
      // in _0 and 4 in _1 report 14.
      if (into.type.empty()) into.type = topic.type;
      into.count += topic.count;
    }
    // A stop ends the listing after that file's partial topics are merged; they are still
    // returned, with true.
    if (stop.early) break;
  }
  // topics is replaced only on success; a failure above leaves it as it was.
  topics.clear();
  for (auto& [name, topic] : byName) topics.push_back(std::move(topic));
  return true;
}

bool Bag::readMessages(const std::set<std::string>& wanted, const MessageVisitor& visit,
                       BagStop& stop, std::string& error) {
  bool ended = false;
  // The wrapper notes when the caller's visitor returns false, so the loop below does not open the
  // next file.
  const MessageVisitor watch = [&](const BagMessage& m) {
    if (visit(m)) return true;
    ended = true;
    return false;
  };
  for (const std::string& file : files_) {
    auto storage = openStorage(file, error);
    if (!storage) return false;
    if (!storage->readMessages(wanted, watch, stop, error)) return false;
    // By the storage's contract a reading cut short still returns true, so these flags are what
    // end the walk over files.
    if (stop.early || ended) break;
  }
  return true;
}

}  // namespace vintrel::bags

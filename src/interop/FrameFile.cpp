#include "interop/FrameFile.h"

#include "grid/InputFile.h"
#include "grid/ReadStop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "grid/AtomicFile.h"
#include "grid/CompactWriter.h"
#include "grid/GridMemory.h"
#include "interop/RosYamlFields.h"
#include "interop/SavedExtent.h"

namespace vintrel {

namespace {

// A frame file is a handful of lines; anything much longer is not one.
constexpr std::uintmax_t kMaxFrameFileBytes = 1u << 16;

// A map whose bounds its file declared keeps them through a frame file: without one, a compact
// map is only as large as the cells written into it.
bool needsFrameFile(const MapFrame& frame) {
  return !frame.isPlain() || !frame.hasDefaultRosSettings() || frame.declaredBounds;
}

// The check a frame file keeps of the compact map written with it: its length and FNV-1a hash.
// A save cut off between the two renames leaves new cells beside the old frame file, whose
// check then no longer fits: the pair is refused rather than read in the wrong place.
struct MapCheck {
  std::uint64_t bytes = 0;
  std::uint64_t hash = 14695981039346656037ull;
  void add(const char* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      hash ^= static_cast<unsigned char>(data[i]);
      hash *= 1099511628211ull;
    }
    bytes += count;
  }
  std::string text() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(bytes) + " " + hex;
  }
};

// Passes what is written on to another buffer, adding it to the check.
class CheckingBuffer : public std::streambuf {
 public:
  explicit CheckingBuffer(std::streambuf* target) : target_(target) {}
  const MapCheck& check() const { return check_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    check_.add(&ch, 1);
    return target_->sputc(ch);
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    check_.add(data, static_cast<std::size_t>(count));
    return target_->sputn(data, count);
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
  MapCheck check_;
};

// The check of a file as it is on the disk; false when it cannot be read.
bool checkOfFile(const std::string& path, MapCheck& check) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> chunk(std::size_t{1} << 20);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    check.add(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  return in.eof();
}

std::string frameText(const MapFrame& frame, const std::string& mapCheck) {
  std::ostringstream text;
  text << "# Cell size in metres, world position [x, y, yaw] of the corner of cell (0, 0), and the\n"
       << "# ROS reading settings of the compact map beside this file.\n"
       << "resolution: " << exactDecimal(frame.resolution) << "\n"
       << "origin: [" << exactDecimal(frame.originX) << ", " << exactDecimal(frame.originY) << ", "
       << exactDecimal(frame.yaw) << "]\n"
       << "negate: " << (frame.negate ? 1 : 0) << "\n"
       << "occupied_thresh: " << exactDecimal(frame.occupiedThresh) << "\n"
       << "free_thresh: " << exactDecimal(frame.freeThresh) << "\n"
       << "mode: " << rosModeName(frame.mode) << "\n";
  if (!mapCheck.empty())
    text << "# The length and hash of the map file saved with this frame.\n"
         << "map_check: \"" << mapCheck << "\"\n";
  return text.str();
}

}  // namespace

std::string frameFilePathFor(const std::string& mapPath) {
  std::string stem = mapPath;
  if (stem.ends_with(".map")) stem.resize(stem.size() - 4);
  return stem + ".frame.yaml";
}

bool readFrameBeside(const std::string& mapPath, MapFrame& frame, std::string& error) {
  const std::string framePath = frameFilePathFor(mapPath);
  std::error_code code;
  if (!std::filesystem::exists(framePath, code)) return true;
  return readFrameFile(framePath, frame, error);
}

bool writeFrameBeside(const std::string& mapPath, const MapFrame& frame, std::string& error) {
  const std::string framePath = frameFilePathFor(mapPath);
  if (needsFrameFile(frame)) return writeFrameFile(framePath, frame, error);
  std::error_code code;
  std::filesystem::remove(framePath, code);
  if (!code) return true;
  error = "cannot remove the old frame file " + framePath;
  return false;
}

bool readFrameFile(const std::string& path, MapFrame& frame, std::string& error) {
  std::error_code code;
  const auto size = std::filesystem::file_size(path, code);
  if (code) {
    error = "cannot open the frame file " + path;
    return false;
  }
  if (size > kMaxFrameFileBytes) {
    error = "the frame file " + path + " is too large for a frame";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    error = "cannot read the frame file " + path;
    return false;
  }
  MapFrame read;
  std::string reason;
  try {
    const YAML::Node root = YAML::Load(text);
    if (root.IsMap() && readFrameFields(root, read, reason)) {
      read.source = "frame file " + path;
      frame = read;
      return true;
    }
    if (reason.empty()) reason = "not a frame";
  } catch (const std::exception& e) {
    reason = e.what();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
  } catch (...) {
    reason = "not a frame";
  }
  error = "the frame file " + path + " does not parse: " + reason;
  return false;
}

bool writeFrameFile(const std::string& path, const MapFrame& frame, std::string& error) {
  const std::string bytes = frameText(frame, "");
  if (writeFileAtomically(path, [&](std::ostream& out) {
        out << bytes;
        return static_cast<bool>(out);
      }))
    return true;
  error = "cannot write " + path;
  return false;
}

namespace {

// True when the frame file beside a compact map has no check (written before checks were kept)
// or one that fits the map file as it is.
bool mapCheckFits(const std::string& path, std::string& error) {
  const std::string framePath = frameFilePathFor(path);
  std::string stated;
  try {
    const YAML::Node root = YAML::LoadFile(framePath);
    if (!root.IsMap() || !root["map_check"]) return true;
    stated = root["map_check"].as<std::string>();
  } catch (...) {
    return true;  // the frame itself was read already; a check that does not parse is none
  }
  MapCheck actual;
  if (checkOfFile(path, actual) && actual.text() == stated) return true;
  error = "the frame file " + framePath + " was saved with another version of " + path +
          " (a save was cut off): the map is not read in a frame that may not be its own";
  return false;
}

}  // namespace

bool loadCompactMap(const std::string& path, GridMap& map, std::string& error) {
  std::string warning;
  return loadCompactMap(path, map, error, warning);
}

bool loadCompactMap(const std::string& path, GridMap& map, std::string& error,
                    std::string& warning) {
  warning.clear();
  if (!checkInputFile(path, error)) return false;
  MapFrame frame;
  const std::string frameless = "compact map " + path + " (no frame file: 0.1 m cells at the origin)";
  frame.source = frameless;
  if (!readFrameBeside(path, frame, error)) return false;
  const bool framed = frame.source != frameless;
  if (framed && !mapCheckFits(path, error)) return false;
  ReadStop stop;
  if (!map.loadCompact(path, stop)) {
    error = "cannot read the map file " + path;
    return false;
  }
  warning = stop.describe(path, "cells");
  // With a frame file the header's box is the map's bounds, unknown border included.
  if (framed && !restoreSavedExtent(path, map)) {
    error = "the map file " + path + " declares a box that its cells or a map do not fit";
    return false;
  }
  frame.declaredBounds = framed;
  map.setFrame(frame);
  return true;
}

bool saveCompactMap(const std::string& path, const GridMap& map, std::string& error) {
  if (!map.canWalkExtent()) {
    error = "cannot write " + path + ": " + spanTooLarge(map.cellBudget());
    return false;
  }
  // Both files are written and flushed beside their names first; the map is renamed into place
  // before its frame file, which carries the map's check: a crash between the two leaves new
  // cells beside a frame file that does not fit them, and the pair is refused, never read with
  // the old frame (a wrong yaw after a turn).
  PreparedFile cells;
  MapCheck check;
  if (!cells.prepare(path,
                     [&](std::ostream& out) {
                       CheckingBuffer buffer(out.rdbuf());
                       std::ostream checked(&buffer);
                       const bool ok = writeCompactGridTo(map, checked) && checked.flush();
                       check = buffer.check();
                       return ok && static_cast<bool>(out);
                     },
                     error))
    return false;
  const std::string framePath = frameFilePathFor(path);
  if (!needsFrameFile(map.frame())) {
    if (!cells.commit(error)) return false;
    std::error_code code;
    std::filesystem::remove(framePath, code);
    if (!code) return true;
    error = "cannot remove the old frame file " + framePath;
    return false;
  }
  const std::string text = frameText(map.frame(), check.text());
  PreparedFile frame;
  if (!frame.prepare(framePath,
                     [&](std::ostream& out) {
                       out << text;
                       return static_cast<bool>(out);
                     },
                     error))
    return false;
  return cells.commit(error) && frame.commit(error);
}

}  // namespace vintrel

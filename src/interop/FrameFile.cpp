#include "interop/FrameFile.h"

#include "grid/InputFile.h"
#include "grid/ReadStop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "grid/AtomicFile.h"
#include "interop/RosYamlFields.h"

namespace vintrel {

namespace {

// A frame file is a handful of lines; anything much longer is not one.
constexpr std::uintmax_t kMaxFrameFileBytes = 1u << 16;

bool needsFrameFile(const MapFrame& frame) {
  return !frame.isPlain() || !frame.hasDefaultRosSettings();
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
  const std::string bytes = text.str();
  if (writeFileAtomically(path, [&](std::ostream& out) {
        out << bytes;
        return static_cast<bool>(out);
      }))
    return true;
  error = "cannot write " + path;
  return false;
}

bool loadCompactMap(const std::string& path, GridMap& map, std::string& error) {
  std::string warning;
  return loadCompactMap(path, map, error, warning);
}

bool loadCompactMap(const std::string& path, GridMap& map, std::string& error,
                    std::string& warning) {
  warning.clear();
  if (!checkInputFile(path, error)) return false;
  MapFrame frame;
  frame.source = "compact map " + path + " (no frame file: 0.1 m cells at the origin)";
  if (!readFrameBeside(path, frame, error)) return false;
  ReadStop stop;
  if (!map.loadCompact(path, stop)) {
    error = "cannot read the map file " + path;
    return false;
  }
  warning = stop.describe(path, "cells");
  map.setFrame(frame);
  return true;
}

bool saveCompactMap(const std::string& path, const GridMap& map, std::string& error) {
  if (!map.saveCompact(path, error)) return false;
  return writeFrameBeside(path, map.frame(), error);
}

}  // namespace vintrel

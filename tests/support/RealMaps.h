#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "grid/GridMap.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"

namespace vintrel::testing {

// The real maps the tests read live in tests/data/ of the repository (VINTREL_DATA_DIR): the
// Willow Garage office as a ROS map pair, and three grid benchmark maps.

// The path of a real map, relative to the data folder; the test fails (never passes silently)
// when the file is missing.
inline std::string realMapPath(const std::string& relative) {
  const std::filesystem::path path = std::filesystem::path(VINTREL_DATA_DIR) / relative;
  if (!std::filesystem::exists(path))
    ADD_FAILURE() << "the real test map " << path << " is missing (VINTREL_DATA_DIR)";
  return path.string();
}

// Reads a real map into `map`: a ".yaml" or ".pgm" as a ROS map, anything else as a grid
// benchmark map. The test fails, with the reason, when it cannot.
inline bool loadRealMap(const std::string& relative, GridMap& map) {
  const std::string path = realMapPath(relative);
  std::string error;
  std::string warning;
  const bool ros = path.ends_with(".yaml") || path.ends_with(".pgm");
  if (!(ros ? readRosMap(path, map, error, warning) : readMovingAi(path, map, error))) {
    ADD_FAILURE() << "cannot read " << path << ": " << error;
    return false;
  }
  return true;
}

// The same into a map made like the application's (tile size 100, growth 1, default 0.5).
inline std::unique_ptr<GridMap> loadRealMap(const std::string& relative) {
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  if (!loadRealMap(relative, *map)) return nullptr;
  return map;
}

}  // namespace vintrel::testing

#pragma once

#include <yaml-cpp/yaml.h>

#include <string>

#include "grid/MapFrame.h"

namespace vintrel {

// Reads the frame fields of a ROS map description or a frame file (resolution, origin, negate,
// occupied_thresh, free_thresh and the optional mode) into the frame and checks them; on failure
// error holds one line. May throw YAML exceptions, which the callers catch.
bool readFrameFields(const YAML::Node& root, MapFrame& frame, std::string& error);

}  // namespace vintrel

#pragma once

#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// Costmap filter masks of the navigation stack, drawn over a map: each holds a code per cell of the
// map's extent and has the map's frame. In memory a mask is a GridMap of the map's cells and
// frame whose values are code / 100 (default 0: no zone).
//  - keepout: code 100 for a no-go cell, 0 for the rest; written trinary, no-go cells occupied
//    (black, 0) and the rest free (254), so that the map server reads 100 and 0;
//  - speed: a code 1..100 per zone cell, 0 for no limit; written in scale mode with free_thresh 0
//    and occupied_thresh 1, each code as the grey level 255 - round(2.55 * code), which the map
//    server's scale conversion turns back into exactly that code.
// Beside the mask's .yaml a parameter file NAME.filter.yaml names the filter for the costmap
// filter info server: its type (0 keepout, 1 speed limit in percent, 2 absolute speed limit) and
// base and multiplier (a speed limit is base + multiplier * code).
enum class MaskKind { Keepout, Speed };

struct FilterInfo {
  MaskKind kind = MaskKind::Keepout;
  bool percent = true;  // speed masks: limits in percent of the robot's speed, else in m/s
  double base = 0.0;
  double multiplier = 1.0;
};

// The code a mask cell holds (0..100).
int maskCode(double value);
// The value a mask cell holds for a code (clamped to 0..100).
double maskValue(int code);

// A mask of no zones over the map: the map's frame, its extent (every cell code 0). False for an
// empty map or one too large to walk.
bool makeMaskFor(const GridMap& map, GridMap& mask, std::string& error);

// The parameter file beside a mask's .yaml: "keepout.yaml" -> "keepout.filter.yaml".
std::string filterInfoPathFor(const std::string& maskYamlPath);

// Writes the mask as a ROS map pair (the .yaml and a .pgm beside it) and its parameter file, each
// through a temporary file renamed into place. On failure error holds one line.
bool writeFilterMask(const std::string& yamlPath, const GridMap& mask, const FilterInfo& info,
                     std::string& error);

// Reads a mask of the given kind written for the map: refused, with a message saying what
// differs, when its resolution, origin, yaw or size differ from the map's. The mask comes back in
// the map's cells and frame. The parameter file, when there is one, fills info (its kind stays
// the one asked). On failure error holds one line and mask is untouched.
bool readFilterMask(const std::string& yamlPath, const GridMap& map, MaskKind kind,
                    GridMap& mask, FilterInfo& info, std::string& error);

}  // namespace vintrel

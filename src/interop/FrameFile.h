#pragma once

#include <string>

#include "grid/GridMap.h"
#include "grid/MapFrame.h"

namespace vintrel {

// A compact map keeps its six-integer header; its frame, when it is not the plain one, lives in a
// small YAML file beside it: "NAME.map" has "NAME.frame.yaml" holding resolution, origin
// [x, y, yaw], negate, occupied_thresh, free_thresh and mode as a ROS map description does.
// A point list keeps its frame the same way, beside its whole name ("cells.txt.frame.yaml").

// The name of the frame file of a map file: "office.map" -> "office.frame.yaml", any other
// name with ".frame.yaml" added.
std::string frameFilePathFor(const std::string& mapPath);

// Reads the frame file beside a map file into frame when there is one (true without one).
bool readFrameBeside(const std::string& mapPath, MapFrame& frame, std::string& error);

// Writes the frame file beside a map file unless the frame is plain; a plain frame removes a
// frame file left from an earlier save.
bool writeFrameBeside(const std::string& mapPath, const MapFrame& frame, std::string& error);

// Reads a frame file; on failure error holds one line.
bool readFrameFile(const std::string& path, MapFrame& frame, std::string& error);

// Writes a frame file through a temporary file renamed into place.
bool writeFrameFile(const std::string& path, const MapFrame& frame, std::string& error);

// Reads a compact map and the frame file beside it (the plain frame when there is none). A frame
// file that does not parse loads nothing. On failure error holds one line and the map is
// untouched when the frame was at fault.
bool loadCompactMap(const std::string& path, GridMap& map, std::string& error);
// The same, with warning set when the reading stopped before the end of the data (how much was
// read and where it stopped).
bool loadCompactMap(const std::string& path, GridMap& map, std::string& error,
                    std::string& warning);

// Writes a compact map and, unless its frame is plain, its frame file; a frame file left from an
// earlier save of a map with another frame is removed.
bool saveCompactMap(const std::string& path, const GridMap& map, std::string& error);

}  // namespace vintrel

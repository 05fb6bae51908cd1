#pragma once

#include <string>

#include "grid/GridMap.h"
#include "interop/RosMap.h"

namespace vintrel {

// The one place that picks a map reader or writer by the file's name, for the window and the
// batch tool alike: ".map" compact, ".yaml" or ".yml" (and a bare ".pgm" or ".png" to read) ROS
// map_server maps, ".png" a picture, anything else a point list. Every extension but ".map" is
// matched without regard to case ("OUT.YAML" is a ROS map).

// True when the name ends in ".map" exactly (case matters): the compact format.
bool isCompactMapName(const std::string& path);

// True for the names of ROS map_server maps: a .yaml description, or a bare image read with the
// map server's defaults.
bool isRosMapName(const std::string& path);
// True for the names of a ROS map's description: ".yaml" or ".yml", any case.
bool isRosYamlName(const std::string& path);
// True for ".png" and ".pgm" names, any case.
bool isPngName(const std::string& path);
bool isPgmName(const std::string& path);

// Reads a map file the way Load Map does, chosen by the name, with its frame: a ROS map's from
// its .yaml, a compact map's from the frame file beside it (see FrameFile.h), otherwise the plain
// frame. On failure error holds one line. warning receives a notice that does not stop the load
// (a cell size other than 0.1 m).
bool loadMapFile(const std::string& path, GridMap& map, std::string& error);
bool loadMapFile(const std::string& path, GridMap& map, std::string& error, std::string& warning);

// Saves a map by its name: ".map" compact (with its frame file unless the frame is plain), ".yaml"
// or ".yml" a ROS map of the map's frame whose pixels follow rosMode (its .pgm beside it), ".png" a
// picture, anything else a point list (atomically). A bare ".pgm" is refused. The window saves ROS
// maps in scale mode, the batch tool in trinary mode; a map read in scale or raw mode keeps it.
bool saveMapFile(const std::string& path, const GridMap& map, RosWriteMode rosMode,
                 std::string& error);

}  // namespace vintrel

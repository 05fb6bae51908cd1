#pragma once

#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// How a map's values become the pixels of a ROS map image.
enum class RosWriteMode {
  Trinary,  // occupied 0, free 254, unknown 205, as the ROS map saver writes them
  Scale,    // free 254, occupied 0, the values in between on the linear scale between thresholds
};

// Reads a ROS map_server map given by its .yaml (which names the image) or by a bare .pgm/.png
// image (read with map_server's defaults) into the map, which is cleared first. The image's
// bottom-left pixel lands on the cell of the origin and rows go north; the map's extent is the
// whole image. The map's frame becomes the description's (resolution, origin with yaw, negate,
// thresholds, mode), its origin moved to cell (0, 0); any cell size is read one pixel a cell.
// warning is left empty (loaders of other formats fill theirs). On failure error holds one line and the map is
// untouched. Never throws.
bool readRosMap(const std::string& path, GridMap& map, std::string& error, std::string& warning);

// The same, decoding the whole image first with the general decoder, the way images that cannot
// be read a row at a time are read (binary 8-bit PGM and 8-bit PNG go row by row straight into
// the map's tiles). For comparing the two.
bool readRosMapDecodingWholeImage(const std::string& path, GridMap& map, std::string& error,
                                  std::string& warning);

// Writes the map's extent as a ROS map: the .yaml named and an image beside it with the same name
// ending in .pgm, each written through a temporary file renamed into place. The map's frame gives
// the resolution, negate, thresholds and the origin (the world position of the extent's
// south-west corner, yaw included); a map read in scale or raw mode is written in that mode, any
// other in the mode asked. In scale mode the map server reads no grey level as unknown, only a
// transparent pixel: a map with unknown cells (0.5) is then written as a .png with alpha instead.
// On failure error holds one line. Never throws.
bool writeRosMap(const std::string& yamlPath, const GridMap& map, RosWriteMode mode,
                 std::string& error);

// The name of the .pgm image that writeRosMap writes beside a .yaml (a map with a .png image
// has that name ending in .png instead).
std::string rosImagePathFor(const std::string& yamlPath);

// The mode in which a map says all it holds: trinary when every cell of its extent is exactly
// 0, 0.5 or 1 (free, unknown, occupied), otherwise the mode wanted.
RosWriteMode rosWriteModeFor(const GridMap& map, RosWriteMode wanted);

}  // namespace vintrel

#pragma once

#include <cstdint>
#include <string>

#include "grid/GridMap.h"

namespace vintrel {

// The colour the window paints a cell value in, as 8-bit red, green and blue: grey level
// trunc((100 - i) * 2.55) for the index i = trunc(v * 100) when 0 <= i <= 100, else red.
struct CellColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};
CellColour cellColour(double value);

// Writes the map's extent as a PNG picture, one pixel per cell, north row at the top, in the
// colours of cellColour; through a temporary file renamed into place. On failure error holds
// one line. Never throws.
bool writeMapImage(const std::string& pngPath, const GridMap& map, std::string& error);

}  // namespace vintrel

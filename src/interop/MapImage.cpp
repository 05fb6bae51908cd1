/*
 * Paints a map as a PNG. cellColour turns a cell value into the window's grey, or red when the
 * value is out of range. writeMapImage walks the map's extent from the north row down, fills an
 * RGB buffer, encodes it and writes the bytes atomically. It checks between rows whether the work
 * was cancelled.
 */
#include "interop/MapImage.h"

#include <cmath>
#include <limits>
#include <vector>

#include "grid/AtomicFile.h"
#include "grid/CellReader.h"
#include "grid/FileWork.h"
#include "interop/ImageFiles.h"

namespace vintrel {

CellColour cellColour(double value) {
  const double scaled = value * 100.0;
  // Out of range (and not a number): the index would leave the grey table, so red.
  if (!(scaled > -1.0 && scaled < 101.0)) return CellColour{255, 0, 0};
  // With 0.5, index 50 gives (100 - 50) * 2.55 = 127.5, truncated to 127. A scaled value between
  // -1 and 0 truncates to index 0 and shows as white.
  const int index = static_cast<int>(scaled);
  const auto level = static_cast<std::uint8_t>((100 - index) * 2.55);
  return CellColour{level, level, level};
}

bool writeMapImage(const std::string& pngPath, const GridMap& map, std::string& error) {
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  const std::int64_t width = std::int64_t{east} - west + 1;
  const std::int64_t height = std::int64_t{north} - south + 1;
  // The sizes must fit in int for the encoder, and canWalk must accept them within the budget,
  // both before the buffer is sized.
  if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max() ||
      !map.canWalk(width, height)) {
    error = "the map is too large for an image: " + spanTooLarge(map.cellBudget());
    return false;
  }
  if (!checkOutputFile(pngPath, error)) return false;
  // Three bytes per cell, red then green then blue, with the cell count taken in 64 bits.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 3);
  std::size_t index = 0;
  // A save runs on a worker while the window paints the same map: read through a cursor of our own.
  CellReader<GridMap> cells(map);
  for (std::int64_t y = north; y >= south; --y) {
    // Progress is the number of rows done out of height; a false return stops the save before
    // anything is written.
    if (!continueFileWork(static_cast<std::uint64_t>(north - y), static_cast<std::uint64_t>(height))) {
      error = "the save of " + pngPath + " was cancelled";
      return false;
    }
    for (std::int64_t x = west; x <= east; ++x) {
      const CellColour colour = cellColour(cells.get(static_cast<int>(x), static_cast<int>(y)));
      pixels[index++] = colour.red;
      pixels[index++] = colour.green;
      pixels[index++] = colour.blue;
    }
  }
  std::string bytes;
  if (!encodeImage(static_cast<int>(width), static_cast<int>(height), "RGB", pixels, "PNG", bytes,
                   error))
    return false;
  // Only the finished encoded bytes reach the file, so a cancel or an encoding failure never
  // touches it.
  return writeBytesAtomically(pngPath, bytes, error);
}

}  // namespace vintrel

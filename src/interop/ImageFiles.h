#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vintrel {

// An image decoded to 8 bits per channel, red, green, blue and alpha; row 0 is the top row.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, row after row

  const std::uint8_t* pixel(int column, int row) const {
    return pixels.data() + (static_cast<std::size_t>(row) * width + column) * 4;
  }
};

// Reads a PNM (PGM, PPM, PBM) or PNG file. The image's size is taken from its header before any
// pixel is decoded; an image of more than maxPixels pixels, or of more than its file's bytes can
// hold, is refused. A path that is not a regular file is refused. Never throws; on
// failure error holds one line and image is unchanged.
bool readRgbaImage(const std::string& path, std::int64_t maxPixels, RgbaImage& image,
                   std::string& error);

// Encodes 8-bit pixels laid out by channels ("I" grey, "RGB" colour), row 0 at the top, into an
// image file format ("PGM" binary, "PNG"). Never throws.
bool encodeImage(int width, int height, const std::string& channels,
                 const std::vector<std::uint8_t>& pixels, const std::string& format,
                 std::string& bytes, std::string& error);

// Writes bytes to a file through a temporary file renamed into place; error holds one line with
// the system's reason on failure.
bool writeBytesAtomically(const std::string& path, const std::string& bytes);
bool writeBytesAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace vintrel

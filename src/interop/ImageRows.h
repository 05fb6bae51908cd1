#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace vintrel {

// Reads an image a row at a time, top row first, without holding the whole image: binary 8-bit
// PGM (parsed here) and 8-bit PNG that is not interlaced (through libpng), the images ROS maps
// come in. A large map's image then goes straight into the map's tiles. Other images (plain-text
// or 16-bit PNM, PPM, PBM, 16-bit or interlaced PNG) are left to readRgbaImage.
class ImageRowReader {
 public:
  // How open ended: the reader is ready, the image is one readRgbaImage must decode, or the file
  // was refused (error holds one line).
  enum class Opening { Ready, NotStreamed, Refused };

  virtual ~ImageRowReader() = default;

  // Opens the image and reads its header, with the same checks as readRgbaImage: a regular file,
  // no more than maxPixels pixels, and a file long enough for the pixels its header gives (so
  // nothing is allocated for pixels a short file cannot hold). Never throws.
  static std::unique_ptr<ImageRowReader> open(const std::string& path, std::int64_t maxPixels,
                                              Opening& opening, std::string& error);

  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes per pixel of the rows read: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
  int channels() const { return channels_; }

  // Reads the next row into row (width() * channels() bytes). False, with error holding one line,
  // when the file ends early or is corrupt. Never throws.
  virtual bool readRow(std::uint8_t* row, std::string& error) = 0;

 protected:
  int width_ = 0;
  int height_ = 0;
  int channels_ = 1;
  std::string path_;  // for errors
};

// Writes an 8-bit PNG of grey (1 channel) or RGBA (4 channels) pixels to out a row at a time,
// top row first: fillRow(row, pixels) gives the pixels of each row (width * channels bytes) as it
// is written, so no copy of the whole image is made. False, error holding one line, on failure.
bool writePngRows(std::ostream& out, int width, int height, int channels,
                  const std::function<void(int row, std::uint8_t* pixels)>& fillRow,
                  std::string& error);

}  // namespace vintrel

#include "interop/ImageFiles.h"

#include <Magick++.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "grid/AtomicFile.h"
#include "grid/InputFile.h"

namespace vintrel {

namespace {

// GraphicsMagick wants one initialisation per process before its first use.
void initImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// Only the formats a map comes in are decoded; anything else is refused by its first bytes, so no
// other decoder of the library ever sees outside data.
bool isSupportedFormat(const std::string& bytes) {
  static const std::string kPng("\x89PNG\r\n\x1a\n", 8);
  if (bytes.compare(0, kPng.size(), kPng) == 0) return true;
  return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
}

// The whole file, refused when larger than any image of maxPixels pixels can be: 16-bit RGBA
// samples, or the widest plain-text PNM samples, take at most 24 bytes a pixel.
bool readWholeFile(const std::string& path, std::int64_t maxPixels, std::string& bytes,
                   std::string& error) {
  std::string reason;
  if (!checkInputFile(path, reason)) {
    error = "cannot open the image " + path + " (" + reason + ")";
    return false;
  }
  std::error_code code;
  const auto size = std::filesystem::file_size(path, code);
  if (code) {
    error = "cannot open the image " + path;
    return false;
  }
  const std::uint64_t limit = static_cast<std::uint64_t>(maxPixels) * 24u + (1u << 20);
  if (size > limit) {
    error = "the image " + path + " is too large";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the image " + path;
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uint64_t>(in.gcount()) != size) {
    error = "cannot read the image " + path;
    return false;
  }
  return true;
}

// The library's message as one line of an error.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Whether a file of that many bytes can hold the pixels its header gives: a header is a few bytes,
// and decoding allocates for the pixels it promises before it finds that the data are missing.
// PNM data take at least a bit (P4), a byte (P1, P5) or more a pixel; a PNG's compressed data at
// least one byte for every 1032 bytes of rows of 1-bit pixels (the best deflate does).
bool canHoldPixels(const std::string& bytes, std::int64_t width, std::int64_t height) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (bytes[0] != 'P') return width * height <= (size + 64) * 8 * 1032;
  const std::int64_t pixels = width * height;
  switch (bytes[1]) {
    case '1': return pixels <= size;
    case '2': return pixels <= size / 2 + 1;
    case '3': return pixels <= size / 6 + 1;
    case '4': return (width + 7) / 8 * height <= size;
    case '5': return pixels <= size;
    default: return pixels * 3 <= size;
  }
}

// The width and height an image's header gives, read before the library sees the bytes: its
// decoders allocate for the pixels a header promises (even to ping a plain-text PNM), so a few
// bytes could ask for gigabytes. A PNM header is the magic number, then width and height as
// decimal numbers between blanks and # comments; a PNG's first chunk is IHDR with the width and
// height. False when the header is not such a header.
bool headerSize(const std::string& bytes, std::int64_t& width, std::int64_t& height) {
  if (bytes[0] != 'P') {
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
    const auto bigEndian = [&bytes](std::size_t at) {
      std::int64_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
      return value;
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
  }
  std::size_t at = 2;
  const auto number = [&bytes, &at](std::int64_t& value) {
    while (at < bytes.size()) {
      const char c = bytes[at];
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++at;
      } else {
        break;
      }
    }
    if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') return false;
    value = 0;
    for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
      value = value * 10 + (bytes[at] - '0');
      if (value > (std::int64_t{1} << 40)) return false;
    }
    return true;
  };
  return number(width) && number(height);
}

}  // namespace

bool readRgbaImage(const std::string& path, std::int64_t maxPixels, RgbaImage& image,
                   std::string& error) {
  std::string bytes;
  if (!readWholeFile(path, maxPixels, bytes, error)) return false;
  if (!isSupportedFormat(bytes)) {
    error = path + " is not a PGM or PNG image";
    return false;
  }
  std::int64_t declaredWidth = 0, declaredHeight = 0;
  if (!headerSize(bytes, declaredWidth, declaredHeight)) {
    error = "the image " + path + " has no readable header";
    return false;
  }
  if (declaredWidth < 1 || declaredHeight < 1) {
    error = "the image " + path + " has no pixels";
    return false;
  }
  if (declaredWidth > maxPixels || declaredHeight > maxPixels || declaredWidth * declaredHeight > maxPixels) {
    error = "the image " + path + " (" + std::to_string(declaredWidth) + " x " + std::to_string(declaredHeight) +
            " pixels) is larger than a map can hold";
    return false;
  }
  if (!canHoldPixels(bytes, declaredWidth, declaredHeight)) {
    error = "the image " + path + " is shorter than the " + std::to_string(declaredWidth) + " x " +
            std::to_string(declaredHeight) + " pixels its header gives";
    return false;
  }
  initImageLibrary();
  try {
    const Magick::Blob blob(bytes.data(), bytes.size());
    // Warnings (an odd ancillary chunk, say) do not stop a read; errors, truncation among them, do.
    Magick::Image header;
    header.quiet(true);
    header.ping(blob);
    const std::int64_t width = header.columns();
    const std::int64_t height = header.rows();
    if (width < 1 || height < 1) {
      error = "the image " + path + " has no pixels";
      return false;
    }
    if (width > maxPixels || height > maxPixels || width * height > maxPixels) {
      error = "the image " + path + " (" + std::to_string(width) + " x " + std::to_string(height) +
              " pixels) is larger than a map can hold";
      return false;
    }
    if (!canHoldPixels(bytes, width, height)) {
      error = "the image " + path + " is shorter than the " + std::to_string(width) + " x " +
              std::to_string(height) + " pixels its header gives";
      return false;
    }
    Magick::Image decoded;
    decoded.quiet(true);
    decoded.read(blob);
    if (static_cast<std::int64_t>(decoded.columns()) != width ||
        static_cast<std::int64_t>(decoded.rows()) != height) {
      error = "the image " + path + " does not match its header";
      return false;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4);
    decoded.write(0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), "RGBA",
                  Magick::CharPixel, pixels.data());
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels = std::move(pixels);
    return true;
  } catch (const std::exception& e) {
    error = "cannot read the image " + path + ": " + oneLine(e.what());
  } catch (...) {
    error = "cannot read the image " + path;
  }
  return false;
}

bool encodeImage(int width, int height, const std::string& channels,
                 const std::vector<std::uint8_t>& pixels, const std::string& format,
                 std::string& bytes, std::string& error) {
  if (width < 1 || height < 1 ||
      pixels.size() != static_cast<std::size_t>(width) * height * channels.size()) {
    error = "no pixels to write";
    return false;
  }
  initImageLibrary();
  try {
    Magick::Image picture(static_cast<unsigned>(width), static_cast<unsigned>(height), channels,
                          Magick::CharPixel, pixels.data());
    picture.magick(format);
    picture.depth(8);
    if (channels == "I") picture.type(Magick::GrayscaleType);
    Magick::Blob blob;
    picture.write(&blob);
    bytes.assign(static_cast<const char*>(blob.data()), blob.length());
    return true;
  } catch (const std::exception& e) {
    error = "cannot encode the image: " + oneLine(e.what());
  } catch (...) {
    error = "cannot encode the image";
  }
  return false;
}

bool writeBytesAtomically(const std::string& path, const std::string& bytes) {
  std::string error;
  return writeBytesAtomically(path, bytes, error);
}

bool writeBytesAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  return writeFileAtomically(
      path,
      [&bytes](std::ostream& out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
      },
      error);
}

}  // namespace vintrel

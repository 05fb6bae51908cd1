#include "interop/RosMap.h"

#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "grid/AtomicFile.h"
#include "grid/FileWork.h"
#include "grid/InputFile.h"
#include "grid/NumberText.h"
#include "interop/ImageFiles.h"
#include "interop/ImageRows.h"
#include "interop/MapCapacity.h"
#include "interop/RosYamlFields.h"

namespace vintrel {

namespace {

// A map's .yaml is a few lines; anything much longer is not one.
constexpr std::uintmax_t kMaxYamlBytes = 1u << 20;

// Grey image rows read or written at a time: as many as fill a row of tiles, the buffer kept near
// this (a row of tiles filled in a few bands costs no more, and the buffer adds to the peak of a
// load).
constexpr std::size_t kBandBytes = std::size_t{256} << 10;

// Pixel levels the ROS map saver writes.
constexpr std::uint8_t kOccupiedPixel = 0;
constexpr std::uint8_t kFreePixel = 254;
constexpr std::uint8_t kUnknownPixel = 205;

// What a map's .yaml says, with map_server's defaults for a bare image.
struct RosMapInfo {
  std::string imagePath;
  MapFrame frame;
};

std::string lowerCaseExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool isYamlName(const std::string& path) {
  const std::string extension = lowerCaseExtension(path);
  return extension == ".yaml" || extension == ".yml";
}

bool readSmallTextFile(const std::string& path, std::string& text, std::string& error) {
  if (!checkInputFile(path, error)) return false;
  std::error_code code;
  const auto size = std::filesystem::file_size(path, code);
  if (code) {
    error = "cannot open " + path;
    return false;
  }
  if (size > kMaxYamlBytes) {
    error = path + " is too large for a map description";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  text.assign(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool readNumber(const YAML::Node& node, const std::string& name, double& value,
                std::string& error) {
  if (!node || !node.IsScalar()) {
    error = "the map description has no number " + name;
    return false;
  }
  try {
    value = node.as<double>();
  } catch (const YAML::Exception&) {
    error = "the map description's " + name + " is not a number";
    return false;
  }
  if (!std::isfinite(value)) {
    error = "the map description's " + name + " is not a finite number";
    return false;
  }
  return true;
}

bool readNegate(const YAML::Node& node, bool& negate, std::string& error) {
  if (!node || !node.IsScalar()) {
    error = "the map description has no negate";
    return false;
  }
  try {
    negate = node.as<long long>() != 0;
    return true;
  } catch (const YAML::Exception&) {
  }
  try {
    negate = node.as<bool>();
    return true;
  } catch (const YAML::Exception&) {
  }
  error = "the map description's negate is neither 0 nor 1";
  return false;
}

bool readMode(const YAML::Node& node, RosReadMode& mode, std::string& error) {
  if (!node) return true;  // trinary unless the description says otherwise
  const std::string name = node.IsScalar() ? node.Scalar() : std::string();
  if (name == "trinary") {
    mode = RosReadMode::Trinary;
  } else if (name == "scale") {
    mode = RosReadMode::Scale;
  } else if (name == "raw") {
    mode = RosReadMode::Raw;
  } else {
    error = "the map description's mode is not trinary, scale or raw";
    return false;
  }
  return true;
}

}  // namespace

bool readFrameOrigin(const YAML::Node& node, MapFrame& frame, std::string& error) {
  if (!node || !node.IsSequence() || node.size() < 2 || node.size() > 3) {
    error = "the map description's origin is not [x, y, yaw]";
    return false;
  }
  if (!readNumber(node[0], "origin x", frame.originX, error) ||
      !readNumber(node[1], "origin y", frame.originY, error) ||
      (node.size() == 3 && !readNumber(node[2], "origin yaw", frame.yaw, error)))
    return false;
  frame.yaw = normalisedYaw(frame.yaw);
  return true;
}

bool readFrameFields(const YAML::Node& root, MapFrame& frame, std::string& error) {
  if (!(readNumber(root["resolution"], "resolution", frame.resolution, error) &&
        readFrameOrigin(root["origin"], frame, error) &&
        readNegate(root["negate"], frame.negate, error) &&
        readNumber(root["occupied_thresh"], "occupied_thresh", frame.occupiedThresh, error) &&
        readNumber(root["free_thresh"], "free_thresh", frame.freeThresh, error) &&
        readMode(root["mode"], frame.mode, error)))
    return false;
  const std::string reason = checkFrame(frame);
  if (reason.empty()) return true;
  error = reason;
  return false;
}

namespace {

bool readImageName(const YAML::Node& node, const std::string& yamlPath, RosMapInfo& info,
                   std::string& error) {
  if (!node || !node.IsScalar() || node.Scalar().empty()) {
    error = "the map description names no image";
    return false;
  }
  const std::filesystem::path image(node.Scalar());
  info.imagePath = image.is_absolute()
                       ? image.string()
                       : (std::filesystem::path(yamlPath).parent_path() / image).string();
  return true;
}

bool readDescription(const std::string& path, RosMapInfo& info, std::string& error) {
  std::string text;
  if (!readSmallTextFile(path, text, error)) return false;
  try {
    const YAML::Node root = YAML::Load(text);
    if (!root.IsMap()) {
      error = path + " is not a map description";
      return false;
    }
    info.frame.source = "ROS map " + path;
    return readImageName(root["image"], path, info, error) &&
           readFrameFields(root, info.frame, error);
  } catch (const std::exception& e) {
    std::string reason = e.what();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    error = "cannot read " + path + ": " + reason;
  } catch (...) {
    error = "cannot read " + path;
  }
  return false;
}

// The cell of an origin coordinate: truncated toward zero, except that a quotient within
// rounding noise of a whole number is that number (-12.2 / 0.1 is -121.99999999999999, and the
// origin -12.2 m means cell -122).
bool originCell(double origin, double resolution, std::int64_t& cell) {
  double cells = origin / resolution;
  if (!std::isfinite(cells) || std::fabs(cells) > 4.0e9) return false;
  const double nearest = std::nearbyint(cells);
  if (std::fabs(cells - nearest) <= 1e-6) cells = nearest;
  cell = static_cast<std::int64_t>(std::trunc(cells));
  return true;
}

// The cell value of one pixel under the description's mode and thresholds.
double cellValue(const std::uint8_t* rgba, const MapFrame& frame) {
  const double level = (rgba[0] + rgba[1] + rgba[2]) / 3.0;
  if (frame.mode == RosReadMode::Raw) return level / 255.0;
  const double occupancy = frame.negate ? level / 255.0 : (255.0 - level) / 255.0;
  if (occupancy > frame.occupiedThresh) return 1.0;
  if (occupancy < frame.freeThresh) return 0.0;
  if (frame.mode == RosReadMode::Trinary || rgba[3] < 255) return 0.5;
  const double span = frame.occupiedThresh - frame.freeThresh;
  if (!(span > 0.0)) return 0.5;
  return (occupancy - frame.freeThresh) / span;
}

// Gives the corners of the image's box a value other than the default, so that the map's extent is
// the whole image, unknown borders included, and the image comes back whole when the map is
// written out. The map grows to the whole box here, before any pixel is written.
bool markCorners(int west, int south, int east, int north, GridMap& map) {
  const double marker = map.defaultValue() == 0.0 ? 1.0 : 0.0;
  return map.set(marker, west, south) && map.set(marker, east, north) &&
         map.set(marker, west, north) && map.set(marker, east, south);
}

// Clears the map and writes the image into it, bottom-left pixel at (west, south).
bool fillMap(const RgbaImage& image, const RosMapInfo& info, int west, int south, GridMap& map) {
  map.clear();
  const int east = west + image.width - 1;
  const int north = south + image.height - 1;
  bool ok = markCorners(west, south, east, north, map);
  std::vector<double> cells(static_cast<std::size_t>(image.width));
  for (int row = 0; ok && row < image.height; ++row) {
    ok = continueFileWork(static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(image.height));
    if (!ok) break;
    for (int column = 0; column < image.width; ++column)
      cells[static_cast<std::size_t>(column)] = cellValue(image.pixel(column, row), info.frame);
    ok = map.setRow(cells.data(), image.width, west, north - row);
  }
  if (!ok) map.clear();
  return ok;
}

// The cell values of every pixel under one frame: a pixel's value depends only on the sum of its
// red, green and blue levels and on whether it is opaque, so there are 766 x 2 of them.
class PixelValues {
 public:
  explicit PixelValues(const MapFrame& frame) {
    for (int sum = 0; sum <= 765; ++sum) {
      const int red = std::min(sum, 255);
      const int green = std::min(sum - red, 255);
      const auto blue = static_cast<std::uint8_t>(sum - red - green);
      for (const std::uint8_t alpha : {std::uint8_t{255}, std::uint8_t{0}}) {
        const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(red),
                                      static_cast<std::uint8_t>(green), blue, alpha};
        values_[static_cast<std::size_t>(sum * 2 + (alpha < 255 ? 1 : 0))] =
            cellValue(rgba, frame);
      }
    }
  }

  // The value of every opaque grey level: a grey image's 256-entry table.
  std::array<double, 256> greyLevels() const {
    std::array<double, 256> levels{};
    for (std::size_t grey = 0; grey < levels.size(); ++grey) levels[grey] = values_[grey * 6u];
    return levels;
  }

  // One row of pixels of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA) bytes to cell values.
  void convert(const std::uint8_t* row, int width, int channels, double* out) const {
    const auto count = static_cast<std::size_t>(width);
    switch (channels) {
      case 1:
        for (std::size_t i = 0; i < count; ++i) out[i] = values_[row[i] * 6u];
        break;
      case 2:
        for (std::size_t i = 0; i < count; ++i)
          out[i] = values_[row[2 * i] * 6u + (row[2 * i + 1] < 255 ? 1u : 0u)];
        break;
      case 3:
        for (std::size_t i = 0; i < count; ++i)
          out[i] = values_[(row[3 * i] + row[3 * i + 1] + row[3 * i + 2]) * 2u];
        break;
      default:
        for (std::size_t i = 0; i < count; ++i)
          out[i] = values_[(row[4 * i] + row[4 * i + 1] + row[4 * i + 2]) * 2u +
                           (row[4 * i + 3] < 255 ? 1u : 0u)];
        break;
    }
  }

 private:
  std::array<double, 766 * 2> values_{};
};

// Reads the image's rows straight into a new map shaped like the given one, bottom-left pixel at
// (west, south); the map takes the new cells only when every row was read, so a file that ends
// early leaves it as it was. A grey image goes in by bands of rows that end where a row of tiles
// ends, each written tile by tile, its levels a byte a cell through the grey levels' table.
bool fillMapFromRows(ImageRowReader& rows, const RosMapInfo& info, int west, int south,
                     GridMap& map, std::string& error) {
  GridMap fresh(map.tileSize(), 0, map.defaultValue());
  fresh.setCellBudget(map.cellBudget());
  const int east = west + rows.width() - 1;
  const int north = south + rows.height() - 1;
  if (!markCorners(west, south, east, north, fresh)) {
    error = "the map is larger than a map can hold";
    return false;
  }
  const auto width = static_cast<std::size_t>(rows.width());
  const PixelValues values(info.frame);
  const std::array<double, 256> greys = values.greyLevels();
  const int tileSize = fresh.tileSize();
  const int bandRows =
      rows.channels() == 1
          ? static_cast<int>(std::clamp<std::size_t>(kBandBytes / width, 1, static_cast<std::size_t>(tileSize)))
          : 1;
  std::vector<std::uint8_t> pixels(width * static_cast<std::size_t>(rows.channels()) *
                                   static_cast<std::size_t>(bandRows));
  std::vector<double> cells(rows.channels() == 1 ? 0 : width);
  for (int row = 0; row < rows.height();) {
    const int y = north - row;
    // Rows down to the bottom of the row of tiles that holds y, the band at most.
    const int inTile = static_cast<int>(((std::int64_t{y} % tileSize) + tileSize) % tileSize) + 1;
    const int band = std::min({bandRows, inTile, rows.height() - row});
    for (int r = 0; r < band; ++r) {
      if (!continueFileWork(static_cast<std::uint64_t>(row + r),
                            static_cast<std::uint64_t>(rows.height()))) {
        error = "the reading was cancelled";
        return false;
      }
      if (!rows.readRow(pixels.data() + static_cast<std::size_t>(r) * width * rows.channels(), error))
        return false;
    }
    bool stored = false;
    if (rows.channels() == 1) {
      stored = fresh.setRowsLevels(pixels.data(), width, greys.data(), rows.width(), band, west, y);
    } else {
      values.convert(pixels.data(), rows.width(), rows.channels(), cells.data());
      stored = fresh.setRow(cells.data(), rows.width(), west, y);
    }
    if (!stored) {
      error = "the map is larger than a map can hold";
      return false;
    }
    row += band;
  }
  map.takeCells(std::move(fresh));
  return true;
}

// The grey levels that read back as free, unknown and occupied under a frame's settings: the
// ROS map saver's 254, 205 and 0 (mirrored when negated) unless the thresholds move them.
struct ClassPixels {
  std::uint8_t free = kFreePixel;
  std::uint8_t unknown = kUnknownPixel;
  std::uint8_t occupied = kOccupiedPixel;
};

// A level that reads back as the class value under the frame (trinary reading), as close to the
// preferred level as there is one.
bool levelReadingAs(double value, std::uint8_t preferred, const MapFrame& frame,
                    std::uint8_t& level) {
  MapFrame trinary = frame;
  trinary.mode = RosReadMode::Trinary;
  for (int distance = 0; distance < 256; ++distance) {
    for (const int candidate : {preferred - distance, preferred + distance}) {
      if (candidate < 0 || candidate > 255) continue;
      const auto grey = static_cast<std::uint8_t>(candidate);
      const std::uint8_t rgba[4] = {grey, grey, grey, 255};
      if (cellValue(rgba, trinary) == value) {
        level = grey;
        return true;
      }
    }
  }
  return false;
}

bool classPixels(const MapFrame& frame, ClassPixels& pixels, std::string& error) {
  const auto mirrored = [&](std::uint8_t level) {
    return frame.negate ? static_cast<std::uint8_t>(255 - level) : level;
  };
  if (levelReadingAs(0.0, mirrored(kFreePixel), frame, pixels.free) &&
      levelReadingAs(0.5, mirrored(kUnknownPixel), frame, pixels.unknown) &&
      levelReadingAs(1.0, mirrored(kOccupiedPixel), frame, pixels.occupied))
    return true;
  error = "the map's thresholds leave no grey level for free, unknown or occupied cells";
  return false;
}

std::uint8_t trinaryPixel(double value, const ClassPixels& pixels) {
  if (value > 0.5) return pixels.occupied;
  if (value < 0.5) return pixels.free;
  return pixels.unknown;  // 0.5, and a value that is not a number
}

// The pixel that reads back as the value on the linear scale between the free and occupied
// thresholds; the two ends keep the trinary pixels so that they read back exactly.
std::uint8_t scalePixel(double value, const MapFrame& frame, const ClassPixels& pixels) {
  if (std::isnan(value)) value = 0.5;
  if (value <= 0.0) return pixels.free;
  if (value >= 1.0) return pixels.occupied;
  const double occupancy =
      frame.freeThresh + value * (frame.occupiedThresh - frame.freeThresh);
  return static_cast<std::uint8_t>(
      std::lround(255.0 * (frame.negate ? occupancy : 1.0 - occupancy)));
}

// Whether the value is written as unknown.
bool isUnknownValue(double value) { return std::isnan(value) || value == 0.5; }

// Raw images hold the value itself, 0 to 255.
std::uint8_t rawPixel(double value) {
  if (std::isnan(value)) value = 0.5;
  return static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(value, 0.0, 1.0)));
}

// The mode a map is written in: the one asked for, unless the map came in scale or raw mode,
// which keeps its images as they were.
RosReadMode writtenMode(const MapFrame& frame, RosWriteMode asked) {
  if (frame.mode != RosReadMode::Trinary) return frame.mode;
  return asked == RosWriteMode::Scale ? RosReadMode::Scale : RosReadMode::Trinary;
}

// The world position of the corner of cell (west, south): the frame's origin moved along the
// map's turned axes.
void cornerOf(const MapFrame& frame, int west, int south, double& x, double& y) {
  const double mx = west * frame.resolution;
  const double my = south * frame.resolution;
  x = frame.originX + std::cos(frame.yaw) * mx - std::sin(frame.yaw) * my;
  y = frame.originY + std::sin(frame.yaw) * mx + std::cos(frame.yaw) * my;
}


std::string describeMap(const std::string& imageName, int west, int south, RosReadMode mode,
                        const MapFrame& frame) {
  double x = 0.0;
  double y = 0.0;
  cornerOf(frame, west, south, x, y);
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "image" << YAML::Value << imageName;
  out << YAML::Key << "mode" << YAML::Value << rosModeName(mode);
  out << YAML::Key << "resolution" << YAML::Value << exactDecimal(frame.resolution);
  out << YAML::Key << "origin" << YAML::Value << YAML::Flow << YAML::BeginSeq
      << exactDecimal(x) << exactDecimal(y) << exactDecimal(frame.yaw) << YAML::EndSeq;
  out << YAML::Key << "negate" << YAML::Value << (frame.negate ? 1 : 0);
  out << YAML::Key << "occupied_thresh" << YAML::Value
      << (frame.occupiedThresh == 0.65 ? std::string("0.65") : exactDecimal(frame.occupiedThresh));
  out << YAML::Key << "free_thresh" << YAML::Value
      << (frame.freeThresh == 0.196 ? std::string("0.196") : exactDecimal(frame.freeThresh));
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

}  // namespace

std::string rosImagePathFor(const std::string& yamlPath) {
  return std::filesystem::path(yamlPath).replace_extension(".pgm").string();
}

RosWriteMode rosWriteModeFor(const GridMap& map, RosWriteMode wanted) {
  const int west = map.extent(DIR_WEST);
  const std::int64_t width = std::int64_t{map.extent(DIR_EAST)} - west + 1;
  if (width < 1 || width > std::numeric_limits<int>::max()) return wanted;
  std::vector<double> cells(static_cast<std::size_t>(width));
  for (std::int64_t y = map.extent(DIR_SOUTH); y <= map.extent(DIR_NORTH); ++y) {
    map.getRow(cells.data(), static_cast<int>(width), west, static_cast<int>(y));
    for (const double value : cells)
      if (value != 0.0 && value != 0.5 && value != 1.0) return wanted;
  }
  return RosWriteMode::Trinary;
}

namespace {

bool readRosMapWith(const std::string& path, GridMap& map, bool streamRows, std::string& error,
                    std::string& warning) {
  warning.clear();
  RosMapInfo info;
  if (isYamlName(path)) {
    if (!readDescription(path, info, error)) return false;
  } else {
    info.imagePath = path;
  }
  std::unique_ptr<ImageRowReader> rows;
  RgbaImage image;
  ImageRowReader::Opening opening = ImageRowReader::Opening::NotStreamed;
  if (streamRows) rows = ImageRowReader::open(info.imagePath, map.cellBudget(), opening, error);
  if (opening == ImageRowReader::Opening::Refused) return false;
  if (!rows && !readRgbaImage(info.imagePath, map.cellBudget(), image, error)) return false;
  const int width = rows ? rows->width() : image.width;
  const int height = rows ? rows->height() : image.height;
  std::int64_t west = 0;
  std::int64_t south = 0;
  const std::int64_t lowest = std::numeric_limits<int>::min();
  const std::int64_t highest = std::numeric_limits<int>::max();
  MapFrame& frame = info.frame;
  if (frame.source.empty()) frame.source = "ROS image " + path + " (map_server defaults)";
  // The image's bottom-left pixel goes on the cell of the origin, so that a map of 0.1 m cells
  // whose origin is whole cells has the plain frame. A map farther from the world's zero than its
  // own size (a geo-referenced one), which the grid cannot span from cell (0, 0), starts at cell
  // (0, 0) instead, its frame's origin the description's to the last digit.
  const bool hasOriginCell = originCell(frame.originX, frame.resolution, west) &&
                             originCell(frame.originY, frame.resolution, south);
  const bool far = !hasOriginCell || std::max(std::llabs(west), std::llabs(south)) >
                                         std::max<std::int64_t>(width, height);
  const bool onOriginCell = hasOriginCell && west >= lowest && south >= lowest &&
                            west + width - 1 <= highest && south + height - 1 <= highest &&
                            clearedMapCanHold(map, west, south, width, height);
  if (!onOriginCell && far) west = south = 0;
  if (west < lowest || south < lowest || west + width - 1 > highest || south + height - 1 > highest) {
    error = "the map's origin lies outside the cells a map can address";
    return false;
  }
  if (!clearedMapCanHold(map, west, south, width, height)) {
    error = "the map " + path + " is larger than a map can hold";
    return false;
  }
  std::string reason;
  if (!memoryCanHold(map, west, south, width, height, reason)) {
    error = "cannot load " + path + ": " + reason;
    return false;
  }
  if (rows) {
    if (!fillMapFromRows(*rows, info, static_cast<int>(west), static_cast<int>(south), map,
                         error))
      return false;
  } else if (!fillMap(image, info, static_cast<int>(west), static_cast<int>(south), map)) {
    error = "the map " + path + " is larger than a map can hold";
    return false;
  }
  // The image's bottom-left pixel sits on cell (west, south): the frame's origin is the world
  // position of cell (0, 0), which puts that pixel's corner where the description says.
  frame = withCornerAt(frame, static_cast<int>(west), static_cast<int>(south), frame.originX,
                       frame.originY);
  frame.declaredBounds = true;
  map.setFrame(frame);
  return true;
}

}  // namespace

bool readRosMap(const std::string& path, GridMap& map, std::string& error, std::string& warning) {
  return readRosMapWith(path, map, true, error, warning);
}

bool readRosMapDecodingWholeImage(const std::string& path, GridMap& map, std::string& error,
                                  std::string& warning) {
  return readRosMapWith(path, map, false, error, warning);
}

bool writeRosMap(const std::string& yamlPath, const GridMap& map, RosWriteMode mode,
                 std::string& error) {
  if (!isYamlName(yamlPath)) {
    error = "a ROS map is written by the name of its .yaml";
    return false;
  }
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  const std::int64_t width = std::int64_t{east} - west + 1;
  const std::int64_t height = std::int64_t{north} - south + 1;
  if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max() ||
      !map.canWalk(width, height)) {
    error = "the map is too large for an image: " + spanTooLarge(map.cellBudget());
    return false;
  }
  const MapFrame& frame = map.frame();
  const RosReadMode written = writtenMode(frame, mode);
  ClassPixels classes;
  if (!classPixels(frame, classes, error)) return false;
  const auto columns = static_cast<int>(width);
  std::vector<double> cells(static_cast<std::size_t>(width));
  // In scale mode the map server takes only a transparent pixel as unknown.
  bool alpha = false;
  if (written == RosReadMode::Scale) {
    for (int y = north; !alpha && y >= south; --y) {
      map.getRow(cells.data(), columns, west, y);
      alpha = std::any_of(cells.begin(), cells.end(), isUnknownValue);
      if (y == south) break;
    }
  }
  // Through a symbolic link the image goes beside the description the link points to.
  const std::string yamlTarget = saveTargetOf(yamlPath).empty() ? yamlPath : saveTargetOf(yamlPath);
  const std::string imagePath =
      alpha ? std::filesystem::path(yamlTarget).replace_extension(".png").string()
            : rosImagePathFor(yamlTarget);
  // Both targets are checked before anything is written.
  if (!checkOutputFile(yamlPath, error) || !checkOutputFile(imagePath, error)) return false;
  const auto pixelOf = [&](double value) -> std::uint8_t {
    switch (written) {
      case RosReadMode::Scale: return scalePixel(value, frame, classes);
      case RosReadMode::Raw: return rawPixel(value);
      case RosReadMode::Trinary: break;
    }
    return trinaryPixel(value, classes);
  };
  // The image goes out a row at a time as the map's rows are fetched: no copy of the whole image.
  std::string imageError;
  const auto writeImage = [&](std::ostream& out) {
    if (alpha) {
      const std::uint8_t unknownGrey = scalePixel(0.5, frame, classes);
      return writePngRows(
          out, columns, static_cast<int>(height), 4,
          [&](int row, std::uint8_t* pixels) {
            continueFileWork(static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(height));
            map.getRow(cells.data(), columns, west, north - row);
            for (std::size_t x = 0; x < cells.size(); ++x) {
              const bool unknown = isUnknownValue(cells[x]);
              const std::uint8_t grey = unknown ? unknownGrey : pixelOf(cells[x]);
              pixels[4 * x] = pixels[4 * x + 1] = pixels[4 * x + 2] = grey;
              pixels[4 * x + 3] = unknown ? 0 : 255;
            }
          },
          imageError);
    }
    const std::string header =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    // Bands of rows that end where a row of tiles ends, read a tile at a time, each code of the
    // map's table turned into its pixel once.
    const int tileSize = map.tileSize();
    const auto bandRows = static_cast<int>(std::clamp<std::size_t>(
        kBandBytes / cells.size(), 1, static_cast<std::size_t>(tileSize)));
    std::vector<std::uint8_t> pixels(cells.size() * static_cast<std::size_t>(bandRows));
    for (std::int64_t y = north; out && y >= south;) {
      const int inTile = static_cast<int>(((y % tileSize) + tileSize) % tileSize) + 1;
      const int band = static_cast<int>(std::min<std::int64_t>({bandRows, inTile, y - south + 1}));
      for (int r = 0; r < band; ++r)
        if (!continueFileWork(static_cast<std::uint64_t>(north - y + r),
                              static_cast<std::uint64_t>(height)))
          return false;
      map.getRowsBytes(pixels.data(), cells.size(), columns, band, west, static_cast<int>(y), 0,
                       pixelOf);
      out.write(reinterpret_cast<const char*>(pixels.data()),
                static_cast<std::streamsize>(cells.size() * static_cast<std::size_t>(band)));
      y -= band;
    }
    return static_cast<bool>(out);
  };
  std::string description;
  try {
    description = describeMap(std::filesystem::path(imagePath).filename().string(), west, south,
                              written, frame);
  } catch (const std::exception& e) {
    error = std::string("cannot describe the map: ") + e.what();
    return false;
  }
  // Both files are written and flushed beside their names first. The old description is then
  // removed before the image is renamed into place, and the new description is renamed last: a
  // crash part way leaves either the old pair, or an image with no description (which does not
  // load as the map), or the new pair; never an image with the other save's description.
  const auto writeText = [](const std::string& text) {
    return [&text](std::ostream& out) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      return static_cast<bool>(out);
    };
  };
  PreparedFile image;
  PreparedFile yaml;
  if (!image.prepare(imagePath, writeImage, error)) {
    if (!imageError.empty()) error = imageError;
    return false;
  }
  if (!yaml.prepare(yamlPath, writeText(description), error)) return false;
  if (::unlink(yaml.target().c_str()) != 0 && errno != ENOENT) {
    error = "cannot write " + yamlPath + ": " + systemReason(errno);
    return false;
  }
  syncFolderOf(yamlPath);
  return image.commit(error) && yaml.commit(error);
}

}  // namespace vintrel

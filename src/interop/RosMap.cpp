#include "interop/RosMap.h"

#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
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
#include "grid/InputFile.h"
#include "grid/NumberText.h"
#include "interop/ImageFiles.h"
#include "interop/MapCapacity.h"

namespace vintrel {

namespace {

// The system's cell: paths, runs and the planner take 100 mm per cell.
constexpr double kCellMetres = 0.1;
// A map's .yaml is a few lines; anything much longer is not one.
constexpr std::uintmax_t kMaxYamlBytes = 1u << 20;

// Pixel levels the ROS map saver writes.
constexpr std::uint8_t kOccupiedPixel = 0;
constexpr std::uint8_t kFreePixel = 254;
constexpr std::uint8_t kUnknownPixel = 205;
constexpr double kOccupiedThreshold = 0.65;
constexpr double kFreeThreshold = 0.196;

enum class ReadMode { Trinary, Scale, Raw };

// What a map's .yaml says, with map_server's defaults for a bare image.
struct RosMapInfo {
  std::string imagePath;
  double resolution = kCellMetres;
  double originX = 0.0;
  double originY = 0.0;
  bool negate = false;
  double occupiedThreshold = kOccupiedThreshold;
  double freeThreshold = kFreeThreshold;
  ReadMode mode = ReadMode::Trinary;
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

bool readMode(const YAML::Node& node, ReadMode& mode, std::string& error) {
  if (!node) return true;  // trinary unless the description says otherwise
  const std::string name = node.IsScalar() ? node.Scalar() : std::string();
  if (name == "trinary") {
    mode = ReadMode::Trinary;
  } else if (name == "scale") {
    mode = ReadMode::Scale;
  } else if (name == "raw") {
    mode = ReadMode::Raw;
  } else {
    error = "the map description's mode is not trinary, scale or raw";
    return false;
  }
  return true;
}

bool readOrigin(const YAML::Node& node, RosMapInfo& info, std::string& error) {
  if (!node || !node.IsSequence() || node.size() < 2 || node.size() > 3) {
    error = "the map description's origin is not [x, y, yaw]";
    return false;
  }
  double yaw = 0.0;
  return readNumber(node[0], "origin x", info.originX, error) &&
         readNumber(node[1], "origin y", info.originY, error) &&
         (node.size() < 3 || readNumber(node[2], "origin yaw", yaw, error));
}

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

bool checkFields(const RosMapInfo& info, std::string& error) {
  if (!(info.resolution > 0.0)) {
    error = "the map description's resolution is not above 0";
    return false;
  }
  if (!(0.0 <= info.freeThreshold && info.freeThreshold <= info.occupiedThreshold &&
        info.occupiedThreshold <= 1.0)) {
    error = "the map description needs 0 <= free_thresh <= occupied_thresh <= 1";
    return false;
  }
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
    return readImageName(root["image"], path, info, error) &&
           readNumber(root["resolution"], "resolution", info.resolution, error) &&
           readOrigin(root["origin"], info, error) && readNegate(root["negate"], info.negate, error) &&
           readNumber(root["occupied_thresh"], "occupied_thresh", info.occupiedThreshold, error) &&
           readNumber(root["free_thresh"], "free_thresh", info.freeThreshold, error) &&
           readMode(root["mode"], info.mode, error) && checkFields(info, error);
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
double cellValue(const std::uint8_t* rgba, const RosMapInfo& info) {
  const double level = (rgba[0] + rgba[1] + rgba[2]) / 3.0;
  if (info.mode == ReadMode::Raw) return level / 255.0;
  const double occupancy = info.negate ? level / 255.0 : (255.0 - level) / 255.0;
  if (occupancy > info.occupiedThreshold) return 1.0;
  if (occupancy < info.freeThreshold) return 0.0;
  if (info.mode == ReadMode::Trinary || rgba[3] < 255) return 0.5;
  const double span = info.occupiedThreshold - info.freeThreshold;
  if (!(span > 0.0)) return 0.5;
  return (occupancy - info.freeThreshold) / span;
}

// Clears the map and writes the image into it, bottom-left pixel at (west, south). The corners
// are first given a value other than the default so that the map's extent is the whole image,
// unknown borders included, and the image comes back whole when the map is written out.
bool fillMap(const RgbaImage& image, const RosMapInfo& info, int west, int south, GridMap& map) {
  map.clear();
  const int east = west + image.width - 1;
  const int north = south + image.height - 1;
  const double marker = map.defaultValue() == 0.0 ? 1.0 : 0.0;
  bool ok = map.set(marker, west, south) && map.set(marker, east, north) &&
            map.set(marker, west, north) && map.set(marker, east, south);
  for (int row = 0; ok && row < image.height; ++row) {
    const int y = north - row;
    for (int column = 0; ok && column < image.width; ++column)
      ok = map.set(cellValue(image.pixel(column, row), info), west + column, y);
  }
  if (!ok) map.clear();
  return ok;
}

std::string fixedSix(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

std::uint8_t trinaryPixel(double value) {
  if (value > 0.5) return kOccupiedPixel;
  if (value < 0.5) return kFreePixel;
  return kUnknownPixel;  // 0.5, and a value that is not a number
}

// The pixel that reads back as the value on the linear scale between the free and occupied
// thresholds; the two ends keep the trinary pixels so that they read back exactly.
std::uint8_t scalePixel(double value) {
  if (std::isnan(value)) value = 0.5;
  if (value <= 0.0) return kFreePixel;
  if (value >= 1.0) return kOccupiedPixel;
  const double occupancy = kFreeThreshold + value * (kOccupiedThreshold - kFreeThreshold);
  return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - occupancy)));
}

std::string describeMap(const std::string& imageName, int west, int south, RosWriteMode mode) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "image" << YAML::Value << imageName;
  out << YAML::Key << "mode" << YAML::Value
      << (mode == RosWriteMode::Scale ? "scale" : "trinary");
  out << YAML::Key << "resolution" << YAML::Value << fixedSix(kCellMetres);
  out << YAML::Key << "origin" << YAML::Value << YAML::Flow << YAML::BeginSeq
      << fixedSix(west / 10.0) << fixedSix(south / 10.0) << fixedSix(0.0) << YAML::EndSeq;
  out << YAML::Key << "negate" << YAML::Value << 0;
  out << YAML::Key << "occupied_thresh" << YAML::Value << "0.65";
  out << YAML::Key << "free_thresh" << YAML::Value << "0.196";
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

}  // namespace

std::string rosImagePathFor(const std::string& yamlPath) {
  return std::filesystem::path(yamlPath).replace_extension(".pgm").string();
}

bool readRosMap(const std::string& path, GridMap& map, std::string& error, std::string& warning) {
  warning.clear();
  RosMapInfo info;
  if (isYamlName(path)) {
    if (!readDescription(path, info, error)) return false;
  } else {
    info.imagePath = path;
  }
  RgbaImage image;
  if (!readRgbaImage(info.imagePath, map.cellBudget(), image, error)) return false;
  std::int64_t west = 0;
  std::int64_t south = 0;
  const std::int64_t lowest = std::numeric_limits<int>::min();
  const std::int64_t highest = std::numeric_limits<int>::max();
  if (!originCell(info.originX, info.resolution, west) ||
      !originCell(info.originY, info.resolution, south) || west < lowest || south < lowest ||
      west + image.width - 1 > highest || south + image.height - 1 > highest) {
    error = "the map's origin lies outside the cells a map can address";
    return false;
  }
  if (!clearedMapCanHold(map, west, south, image.width, image.height) ||
      !fillMap(image, info, static_cast<int>(west), static_cast<int>(south), map)) {
    error = "the map " + path + " is larger than a map can hold";
    return false;
  }
  if (std::fabs(info.resolution - kCellMetres) > 1e-9)
    warning = "The map's cells are " + formatG6(info.resolution) +
              " m, not 0.1 m: it was read one pixel per 100 mm cell.";
  return true;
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
  // Both targets are checked before anything is made or written.
  const std::string imagePath = rosImagePathFor(yamlPath);
  if (!checkOutputFile(yamlPath, error) || !checkOutputFile(imagePath, error)) return false;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
  std::size_t index = 0;
  for (std::int64_t y = north; y >= south; --y) {
    for (std::int64_t x = west; x <= east; ++x) {
      const double value = map.get(static_cast<int>(x), static_cast<int>(y));
      pixels[index++] = mode == RosWriteMode::Scale ? scalePixel(value) : trinaryPixel(value);
    }
  }
  std::string imageBytes;
  if (!encodeImage(static_cast<int>(width), static_cast<int>(height), "I", pixels, "PGM",
                   imageBytes, error))
    return false;
  std::string description;
  try {
    description = describeMap(std::filesystem::path(imagePath).filename().string(), west, south,
                              mode);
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
  if (!image.prepare(imagePath, writeText(imageBytes), error) ||
      !yaml.prepare(yamlPath, writeText(description), error))
    return false;
  if (::unlink(yamlPath.c_str()) != 0 && errno != ENOENT) {
    error = "cannot write " + yamlPath + ": " + systemReason(errno);
    return false;
  }
  syncFolderOf(yamlPath);
  return image.commit(error) && yaml.commit(error);
}

}  // namespace vintrel

/*
 * Converts between a GridMap of mask codes and the navigation stack's files: a ROS map image with
 * its .yaml, and a filter parameter file. Writing turns each cell's value into a code and each
 * code into a grey level, then prepares all three files before renaming them in a fixed order.
 * Reading loads the image through the ROS map reader and refuses a mask whose frame or size
 * differs from the map's. It then copies the codes cell by cell onto a fresh mask made by
 * makeMaskFor. Values and codes pass through maskCode and maskValue in both directions.
 */
#include "interop/FilterMask.h"

#include <yaml-cpp/yaml.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "grid/AtomicFile.h"
#include "grid/FileNames.h"
#include "grid/MapTransforms.h"
#include "grid/NumberText.h"
#include "interop/ImageFiles.h"
#include "interop/RosMap.h"

namespace vintrel {

namespace {

// In trinary mode with negate 0, a pixel p reads as occupancy (255 - p) / 255. Pixel 0 gives 1.0,
// above occupied_thresh 0.65, so it is no-go; 254 gives about 0.004, below free_thresh 0.196, so
// it is free.
constexpr std::uint8_t kNoGoPixel = 0;
constexpr std::uint8_t kFreePixel = 254;
constexpr std::uintmax_t kMaxInfoBytes = 64 * 1024;

// The filter types of the costmap filter info server.
int filterType(const FilterInfo& info) {
  if (info.kind == MaskKind::Keepout) return 0;
  // Speed masks give type 1 for limits in percent and type 2 for absolute limits. readInfo maps
  // type 2 back to percent false and any other type to true.
  return info.percent ? 1 : 2;
}

std::uint8_t maskPixel(MaskKind kind, int code) {
  // Codes of 50 and up become the no-go pixel; all codes below become the free pixel.
  if (kind == MaskKind::Keepout) return code >= 50 ? kNoGoPixel : kFreePixel;
  // Code 40 gives 2.55 * 40 = 102, so pixel 153; code 0 gives 255 and code 100 gives 0.
  return static_cast<std::uint8_t>(255 - std::lround(2.55 * code));
}

// The world position of the corner of cell (x, y).
void cornerOf(const MapFrame& frame, int x, int y, double& wx, double& wy) {
  // Cell coordinates scaled to metres are rotated by the yaw about the origin. With resolution
  // 0.05 and yaw 0, cell (10, 4) has its corner 0.5 m east and 0.2 m north of the origin.
  const double mx = x * frame.resolution, my = y * frame.resolution;
  wx = frame.originX + std::cos(frame.yaw) * mx - std::sin(frame.yaw) * my;
  wy = frame.originY + std::sin(frame.yaw) * mx + std::cos(frame.yaw) * my;
}

// Rotating by a yaw such as pi leaves residues near 1e-17 where the exact answer is 0; without
// this they would be written as tiny numbers instead of 0.
double withoutNoise(double metres) { return std::fabs(metres) < 1e-9 ? 0.0 : metres; }

std::string describeMask(const std::string& imageName, const CellBox& box, const MapFrame& frame,
                         MaskKind kind) {
  double x = 0.0, y = 0.0;
  // The image covers only the extent box, so its origin is the world corner of the box's
  // south-west cell, not of cell (0, 0).
  cornerOf(frame, box.west, box.south, x, y);
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "image" << YAML::Value << imageName;
  out << YAML::Key << "mode" << YAML::Value << (kind == MaskKind::Keepout ? "trinary" : "scale");
  out << YAML::Key << "resolution" << YAML::Value << exactDecimal(frame.resolution);
  out << YAML::Key << "origin" << YAML::Value << YAML::Flow << YAML::BeginSeq
      << exactDecimal(withoutNoise(x)) << exactDecimal(withoutNoise(y)) << exactDecimal(frame.yaw)
      << YAML::EndSeq;
  out << YAML::Key << "negate" << YAML::Value << 0;
  out << YAML::Key << "occupied_thresh" << YAML::Value
      << (kind == MaskKind::Keepout ? "0.65" : "1.0");
  out << YAML::Key << "free_thresh" << YAML::Value << (kind == MaskKind::Keepout ? "0.196" : "0.0");
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

std::string describeInfo(const FilterInfo& info) {
  const bool keepout = info.kind == MaskKind::Keepout;
  std::ostringstream out;
  out << "costmap_filter_info_server:\n"
      << "  ros__parameters:\n"
      << "    type: " << filterType(info) << "\n"
      << "    filter_info_topic: \"/costmap_filter_info\"\n"
      << "    mask_topic: \"" << (keepout ? "/keepout_filter_mask" : "/speed_filter_mask") << "\"\n"
      << "    base: " << exactDecimal(keepout ? 0.0 : info.base) << "\n"
      << "    multiplier: " << exactDecimal(keepout ? 1.0 : info.multiplier) << "\n";
  return out.str();
}

bool readInfo(const std::string& path, FilterInfo& info, std::string& error) {
  std::error_code ec;
  // A missing parameter file is not an error: info keeps the values it came with.
  if (!std::filesystem::exists(path, ec)) return true;
  if (!std::filesystem::is_regular_file(path, ec) ||
      std::filesystem::file_size(path, ec) > kMaxInfoBytes || ec) {
    error = "the filter parameter file " + path + " is not a small regular file";
    return false;
  }
  try {
    const YAML::Node root = YAML::LoadFile(path);
    const YAML::Node params = root["costmap_filter_info_server"]["ros__parameters"];
    if (!params || !params.IsMap()) {
      error = "the filter parameter file " + path + " holds no costmap_filter_info_server parameters";
      return false;
    }
    // Fields are read into a copy, so a failure part way leaves info as it was, and absent keys
    // keep the incoming values.
    FilterInfo read = info;
    // A type that is not an integer throws inside as<int>, and the throw is reported below as an
    // unreadable file.
    if (params["type"]) read.percent = params["type"].as<int>() != 2;
    if (params["base"]) read.base = params["base"].as<double>();
    if (params["multiplier"]) read.multiplier = params["multiplier"].as<double>();
    // A .nan or .inf parses as a double, so it has to be refused here.
    if (!std::isfinite(read.base) || !std::isfinite(read.multiplier)) {
      error = "the filter parameter file " + path + " holds a base or multiplier that is not a number";
      return false;
    }
    info = read;
  } catch (const std::exception& e) {
    error = "cannot read the filter parameter file " + path + ": " + e.what();
    return false;
  }
  return true;
}

std::string metres(double v) { return formatG6(v) + " m"; }

}  // namespace

int maskCode(double value) {
  if (!std::isfinite(value)) return 0;
  // Values outside 0..1 are clamped first: 0.374 gives 37, 1.7 gives 100, and both -0.2 and NaN
  // give 0.
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 100.0));
}

// maskValue(37) is 0.37, and maskCode(0.37) rounds back to 37, so codes survive the round trip.
double maskValue(int code) { return std::clamp(code, 0, 100) / 100.0; }

bool makeMaskFor(const GridMap& map, GridMap& mask, std::string& error) {
  const auto box = extentBox(map);
  if (!box) {
    error = "the map holds no cells to draw a mask over";
    return false;
  }
  // Only the four corners are written (a mark and then 0), which sets the extent: the tiles between them are made
  // when a zone is painted into them and read as code 0 until then, so a mask of few zones costs
  // little beside a large map.
  GridMap blank(map.tileSize(), 1, 0.0);
  blank.setCellBudget(map.cellBudget());
  // The spans are taken in 64 bits because east - west + 1 can pass the range of int. canWalk
  // checks them against the map's cell budget before any cell is written.
  if (!blank.canWalk(std::int64_t{box->east} - box->west + 1, std::int64_t{box->north} - box->south + 1) ||
      !(blank.set(1.0, box->west, box->south) && blank.set(1.0, box->east, box->north) &&
        blank.set(1.0, box->west, box->north) && blank.set(1.0, box->east, box->south))) {
    error = "the mask would be too large: " + spanTooLarge(map.cellBudget());
    return false;
  }
  for (const auto& [x, y] : {std::pair{box->west, box->south}, std::pair{box->east, box->north},
                             std::pair{box->west, box->north}, std::pair{box->east, box->south}})
    blank.set(0.0, x, y);
  blank.setFrame(map.frame());
  // mask is replaced only on success; on each failure above it keeps whatever it held.
  mask = std::move(blank);
  return true;
}

std::string filterInfoPathFor(const std::string& maskYamlPath) {
  // replace_extension swaps only the last extension: "a/keepout.yml" becomes
  // "a/keepout.filter.yaml".
  return std::filesystem::path(maskYamlPath).replace_extension(".filter.yaml").string();
}

bool writeFilterMask(const std::string& yamlPath, const GridMap& mask, const FilterInfo& info,
                     std::string& error) {
  if (!hasExtension(yamlPath, ".yaml") && !hasExtension(yamlPath, ".yml")) {
    error = "a mask is written by the name of its .yaml";
    return false;
  }
  const auto box = extentBox(mask);
  if (!box) {
    error = "the mask holds no cells";
    return false;
  }
  // The box is inclusive: west 0 and east 9 give a width of 10.
  const std::int64_t width = std::int64_t{box->east} - box->west + 1;
  const std::int64_t height = std::int64_t{box->north} - box->south + 1;
  if (!mask.canWalk(width, height)) {
    error = "the mask is too large for an image: " + spanTooLarge(mask.cellBudget());
    return false;
  }
  if (info.kind == MaskKind::Speed && (!std::isfinite(info.base) || !std::isfinite(info.multiplier))) {
    error = "the speed filter's base and multiplier must be numbers";
    return false;
  }
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width * height));
  // Rows run from north to south because an image's first row is its top, and each row runs west
  // to east. This matches the origin written at the box's south-west corner.
  for (std::int64_t y = box->north; y >= box->south; --y)
    for (std::int64_t x = box->west; x <= box->east; ++x)
      pixels.push_back(maskPixel(info.kind, maskCode(mask.get(static_cast<int>(x), static_cast<int>(y)))));
  const std::string imagePath = rosImagePathFor(yamlPath);
  const std::string infoPath = filterInfoPathFor(yamlPath);
  // All three names are checked before anything is encoded or written, so a refused name leaves
  // every old file in place.
  if (!checkOutputFile(yamlPath, error) || !checkOutputFile(imagePath, error) ||
      !checkOutputFile(infoPath, error))
    return false;
  std::string imageBytes;
  if (!encodeImage(static_cast<int>(width), static_cast<int>(height), "I", pixels, "PGM",
                   imageBytes, error))
    return false;
  std::string description;
  try {
    // Only the image's file name goes into the .yaml, so the image is looked up beside it.
    // Exceptions from the emitter become a one-line error.
    description = describeMask(std::filesystem::path(imagePath).filename().string(), *box,
                               mask.frame(), info.kind);
  } catch (const std::exception& e) {
    error = std::string("cannot describe the mask: ") + e.what();
    return false;
  }
  const std::string infoText = describeInfo(info);
  // The inner writer holds a reference to its text, so each string must outlive the prepare call
  // it is passed to. All three strings are locals of this function.
  const auto writeText = [](const std::string& text) {
    return [&text](std::ostream& out) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      return static_cast<bool>(out);
    };
  };
  // All three are written beside their names before any is renamed into place. The old
  // description is removed before the image is renamed and the new one goes last, so that a
  // crash part way leaves the old mask, a mask without description (which does not load), or the
  // new one: a mask never loads with another save's image.
  PreparedFile image, params, yaml;
  if (!image.prepare(imagePath, writeText(imageBytes), error) ||
      !params.prepare(infoPath, writeText(infoText), error) ||
      !yaml.prepare(yamlPath, writeText(description), error))
    return false;
  // ENOENT means there was no old description to remove, as on a first save.
  if (::unlink(yamlPath.c_str()) != 0 && errno != ENOENT) {
    error = "cannot write " + yamlPath + ": " + std::strerror(errno);
    return false;
  }
  syncFolderOf(yamlPath);
  // The && stops at the first rename that fails, so the files after it keep their old contents.
  return image.commit(error) && params.commit(error) && yaml.commit(error);
}

bool readFilterMask(const std::string& yamlPath, const GridMap& map, MaskKind kind,
                    GridMap& mask, FilterInfo& info, std::string& error) {
  const auto mapBox = extentBox(map);
  if (!mapBox) {
    error = "the map holds no cells for a mask to cover";
    return false;
  }
  GridMap read(map.tileSize(), 1, 0.5);
  read.setCellBudget(map.cellBudget());
  std::string warning;
  if (!readRosMap(yamlPath, read, error, warning)) return false;
  const auto readBox = extentBox(read);
  if (!readBox) {
    error = "the mask " + yamlPath + " holds no cells";
    return false;
  }
  // What differs, in the terms of the two .yaml files.
  const MapFrame& a = read.frame();
  const MapFrame& b = map.frame();
  std::vector<std::string> differences;
  // The corners are computed through sin and cos products, so they are compared with a looser 1e-6
  // m than the 1e-9 used for resolution and yaw.
  if (std::fabs(a.resolution - b.resolution) > 1e-9)
    differences.push_back("its resolution is " + metres(a.resolution) + ", the map's " +
                          metres(b.resolution));
  double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
  // Corners are compared in world terms, so a mask whose box starts at another cell index still
  // fits when that cell lies in the same place.
  cornerOf(a, readBox->west, readBox->south, ax, ay);
  cornerOf(b, mapBox->west, mapBox->south, bx, by);
  if (std::fabs(ax - bx) > 1e-6 || std::fabs(ay - by) > 1e-6)
    differences.push_back("its origin is (" + formatG6(withoutNoise(ax)) + ", " +
                          formatG6(withoutNoise(ay)) + ") m, the map's (" +
                          formatG6(withoutNoise(bx)) + ", " + formatG6(withoutNoise(by)) + ") m");
  if (std::fabs(a.yaw - b.yaw) > 1e-9)
    differences.push_back("its yaw is " + formatG6(a.yaw) + " rad, the map's " + formatG6(b.yaw));
  const std::int64_t aw = std::int64_t{readBox->east} - readBox->west + 1;
  const std::int64_t ah = std::int64_t{readBox->north} - readBox->south + 1;
  const std::int64_t bw = std::int64_t{mapBox->east} - mapBox->west + 1;
  const std::int64_t bh = std::int64_t{mapBox->north} - mapBox->south + 1;
  if (aw != bw || ah != bh)
    differences.push_back("it is " + std::to_string(aw) + " x " + std::to_string(ah) +
                          " cells, the map " + std::to_string(bw) + " x " + std::to_string(bh));
  if (!differences.empty()) {
    error = "the mask " + yamlPath + " does not fit the map: ";
    for (std::size_t i = 0; i < differences.size(); ++i)
      error += (i == 0 ? "" : "; ") + differences[i];
    return false;
  }
  // The requested kind is set before reading, because the file's type only sets percent and cannot
  // change the mask's kind.
  FilterInfo readInfoFields = info;
  readInfoFields.kind = kind;
  if (!readInfo(filterInfoPathFor(yamlPath), readInfoFields, error)) return false;
  GridMap codes;
  // makeMaskFor supplies the map's extent and frame, so codes land in the map's own cell indices.
  if (!makeMaskFor(map, codes, error)) return false;
  // Each cell keeps its offset from the box's south-west cell: with boxes starting at (5, 5) and
  // (0, 0), read cell (7, 6) goes to map cell (2, 1).
  for (std::int64_t j = 0; j < bh; ++j)
    for (std::int64_t i = 0; i < bw; ++i) {
      const double v = read.get(static_cast<int>(readBox->west + i), static_cast<int>(readBox->south + j));
      // A keepout cell counts as no-go only above 0.5, so every grey level lands on one side; a
      // speed cell keeps its code 0..100.
      const int code = kind == MaskKind::Keepout ? (v > 0.5 ? 100 : 0) : maskCode(v);
      // Zero codes are skipped: the mask already reads 0 there, and no tile is made for them.
      if (code != 0)
        codes.set(maskValue(code), static_cast<int>(mapBox->west + i), static_cast<int>(mapBox->south + j));
    }
  // mask and info change only here, after every check has passed.
  mask = std::move(codes);
  info = readInfoFields;
  return true;
}

}  // namespace vintrel

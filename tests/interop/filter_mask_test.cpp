#include "interop/FilterMask.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include "grid/Directions.h"
#include "interop/ImageFiles.h"
#include "interop/ZoneFile.h"
#include "support/TempDir.h"

// A save cut short between its renames: while armed, the rename of a temporary file onto a name
// ending so fails as a full disk would, and every other rename goes to the system's.
namespace {
// Empty means disarmed; otherwise it holds the suffix of the target path whose rename should fail.
std::string failRenameOnto;
}  // namespace

// Defined in the test program with C linkage, so it takes the place of the C library's `rename`;
// unarmed calls are passed on unchanged.
extern "C" int rename(const char* from, const char* to) {
  const std::size_t length = std::strlen(to);
  // A suffix match, where the length check keeps `to + length - size` inside the string. For
  // example, the target "/d/zones.filter.yaml" (20 characters) is compared from its 4th character
  // against the 17 characters of "zones.filter.yaml".
  if (!failRenameOnto.empty() && length >= failRenameOnto.size() &&
      failRenameOnto.compare(0, std::string::npos, to + length - failRenameOnto.size()) == 0) {
    // Failing the way `rename` reports errors, with -1 and errno set, sends the save down its own
    // error path and message.
    errno = ENOSPC;
    return -1;
  }
  using Rename = int (*)(const char*, const char*);
  // `RTLD_NEXT` skips this definition and finds the next `rename`, the system's. The `static`
  // makes the lookup happen once.
  static const auto system = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return system(from, to);
}

namespace vintrel {
namespace {

using testing::TempDir;

// A 21 x 6 map of 0.05 m cells at cells (-4..16, 3..8), origin (-10.3, 4.27), turned by yaw.
GridMap framedMap(double resolution = 0.05, double originX = -10.3, int east = 16, double yaw = 0.6) {
  // The defaults give 21 columns (-4..16) by 6 rows (3..8). Each parameter exists so that a misfit
  // case can change exactly one property.
  GridMap map;
  MapFrame frame;
  frame.resolution = resolution;
  frame.originX = originX;
  frame.originY = 4.27;
  frame.yaw = yaw;
  // The frame is set before any cell is written.
  map.setFrame(frame);
  for (int y = 3; y <= 8; ++y)
    for (int x = -4; x <= east; ++x) map.set(0.0, x, y);
  // One occupied cell, so the map is not uniform.
  map.set(1.0, 2, 5);
  return map;
}

// Every code 0..100 once, row after row.
GridMap everyCode(const GridMap& map) {
  GridMap mask;
  std::string error;
  // The mask takes the map's frame and size, so cells can be addressed with the map's coordinates.
  EXPECT_TRUE(makeMaskFor(map, mask, error)) << error;
  int code = 0;
  for (int y = 3; y <= 8; ++y)
    for (int x = -4; x <= 16 && code <= 100; ++x) mask.set(maskValue(code++), x, y);
  return mask;
}

TEST(FilterMask, SpeedCodesComeBackFromTheMapServersScaleConversionAndFromReading) {
  TempDir dir;
  const GridMap map = framedMap();
  const GridMap mask = everyCode(map);
  FilterInfo info;
  info.kind = MaskKind::Speed;
  info.base = 100.0;
  info.multiplier = -1.0;
  std::string error;
  ASSERT_TRUE(writeFilterMask(dir.file("speed.yaml"), mask, info, error)) << error;

  // The map server: occ = (255 - grey) / 255 between free_thresh 0 and occupied_thresh 1 gives
  // rint(occ * 100). Pixels run west to east from the north row down.
  const YAML::Node yaml = YAML::LoadFile(dir.file("speed.yaml"));
  EXPECT_EQ(yaml["mode"].as<std::string>(), "scale");
  EXPECT_EQ(yaml["free_thresh"].as<double>(), 0.0);
  EXPECT_EQ(yaml["occupied_thresh"].as<double>(), 1.0);
  RgbaImage image;
  ASSERT_TRUE(readRgbaImage(dir.file("speed.pgm"), 1 << 20, image, error)) << error;
  ASSERT_EQ(image.width, 21);
  ASSERT_EQ(image.height, 6);
  for (int row = 0; row < image.height; ++row)
    for (int column = 0; column < image.width; ++column) {
      // Image row 0 is the north row y = 8, and column 0 is x = -4, so pixel (column, row) is cell
      // (column - 4, 8 - row).
      const double occ = (255.0 - image.pixel(column, row)[0]) / 255.0;
      EXPECT_EQ(std::rint(occ * 100.0), maskCode(mask.get(column - 4, 8 - row))) << column << "," << row;
    }

  GridMap back;
  FilterInfo readInfo;
  // The mask is read against the map it was made for, so its frame and size must match that map.
  ASSERT_TRUE(readFilterMask(dir.file("speed.yaml"), map, MaskKind::Speed, back, readInfo, error)) << error;
  for (int y = 3; y <= 8; ++y)
    for (int x = -4; x <= 16; ++x) ASSERT_EQ(maskCode(back.get(x, y)), maskCode(mask.get(x, y))) << x << "," << y;
  EXPECT_TRUE(back.frame().samePlaceAs(map.frame()));
  EXPECT_EQ(readInfo.base, 100.0);
  EXPECT_EQ(readInfo.multiplier, -1.0);
  EXPECT_TRUE(readInfo.percent);
}

TEST(FilterMask, KeepoutCellsAreBlackAndTheRestFreeInATrinaryPair) {
  TempDir dir;
  const GridMap map = framedMap();
  GridMap mask;
  std::string error;
  ASSERT_TRUE(makeMaskFor(map, mask, error));
  mask.set(maskValue(100), -4, 8);
  mask.set(maskValue(100), 16, 3);
  FilterInfo info;
  // A default `FilterInfo` is expected to give a keepout mask, written as a trinary pair.
  ASSERT_TRUE(writeFilterMask(dir.file("keepout.yaml"), mask, info, error)) << error;
  EXPECT_EQ(YAML::LoadFile(dir.file("keepout.yaml"))["mode"].as<std::string>(), "trinary");
  RgbaImage image;
  ASSERT_TRUE(readRgbaImage(dir.file("keepout.pgm"), 1 << 20, image, error));
  // Pixel (0, 0) is the north-west cell (-4, 8), and pixel (20, 5) is the south-east cell (16, 3).
  // The 254 checked next is the free level.
  EXPECT_EQ(image.pixel(0, 0)[0], 0);
  EXPECT_EQ(image.pixel(20, 5)[0], 0);
  EXPECT_EQ(image.pixel(1, 0)[0], 254);
  GridMap back;
  ASSERT_TRUE(readFilterMask(dir.file("keepout.yaml"), map, MaskKind::Keepout, back, info, error)) << error;
  EXPECT_EQ(maskCode(back.get(-4, 8)), 100);
  EXPECT_EQ(maskCode(back.get(16, 3)), 100);
  EXPECT_EQ(maskCode(back.get(0, 5)), 0);
}

// A keepout mask saved over by a speed mask, the save stopping after the new image is in place:
// the name must never load as the old description read over the new image (a keepout of the speed
// image's grey levels). The description goes first and the new one comes last, so the name loads
// nothing until a save completes.
TEST(FilterMask, ASaveCutBetweenItsFilesNeverLoadsTheOldDescriptionWithTheNewImage) {
  TempDir dir;
  const GridMap map = framedMap();
  GridMap keepout;
  std::string error;
  ASSERT_TRUE(makeMaskFor(map, keepout, error));
  keepout.set(maskValue(100), 0, 5);
  FilterInfo info;
  const std::string yaml = dir.file("zones.yaml");
  ASSERT_TRUE(writeFilterMask(yaml, keepout, info, error)) << error;

  const GridMap speed = everyCode(map);
  const FilterInfo speedInfo{MaskKind::Speed, true, 0.0, 1.0};
  // Only the rename onto the parameter file fails. The image's rename goes through, so zones.pgm
  // holds the new image when the save reports failure.
  failRenameOnto = "zones.filter.yaml";
  const bool saved = writeFilterMask(yaml, speed, speedInfo, error);
  // Disarmed before any assertion, so no later save in this or another test meets the failing
  // rename.
  failRenameOnto.clear();
  ASSERT_FALSE(saved);
  EXPECT_NE(error.find("zones.filter.yaml"), std::string::npos) << error;
  ASSERT_TRUE(std::filesystem::exists(dir.file("zones.pgm")));

  GridMap back;
  FilterInfo readInfo;
  // Either outcome is allowed here: nothing loads, or the old keepout loads whole. A mix of the
  // old description and the new image is not allowed.
  if (readFilterMask(yaml, map, MaskKind::Keepout, back, readInfo, error)) {
    for (int y = 3; y <= 8; ++y)
      for (int x = -4; x <= 16; ++x) ASSERT_EQ(back.get(x, y), keepout.get(x, y)) << x << "," << y;
  }
  // The next save completes the pair.
  ASSERT_TRUE(writeFilterMask(yaml, speed, speedInfo, error)) << error;
  ASSERT_TRUE(readFilterMask(yaml, map, MaskKind::Speed, back, readInfo, error)) << error;
  // Cell (-3, 3) is the second cell of the first row, which holds code 1.
  EXPECT_EQ(maskCode(back.get(-3, 3)), 1);
}

// `type` is the filter type the parameter file must name: 0 for keepout, 1 for a speed mask in
// percent, 2 for an absolute speed mask.
struct ParamsCase {
  MaskKind kind;
  bool percent;
  int type;
  const char* topic;
};

TEST(FilterMask, TheParameterFileNamesTheFilterTypeBaseAndMultiplier) {
  for (const ParamsCase& c : {ParamsCase{MaskKind::Keepout, true, 0, "/keepout_filter_mask"},
                              ParamsCase{MaskKind::Speed, true, 1, "/speed_filter_mask"},
                              ParamsCase{MaskKind::Speed, false, 2, "/speed_filter_mask"}}) {
    TempDir dir;
    const GridMap map = framedMap();
    GridMap mask;
    std::string error;
    ASSERT_TRUE(makeMaskFor(map, mask, error));
    FilterInfo info{c.kind, c.percent, 0.25, 0.01};
    ASSERT_TRUE(writeFilterMask(dir.file("m.yaml"), mask, info, error)) << error;
    const YAML::Node params =
        YAML::LoadFile(dir.file("m.filter.yaml"))["costmap_filter_info_server"]["ros__parameters"];
    EXPECT_EQ(params["type"].as<int>(), c.type);
    EXPECT_EQ(params["mask_topic"].as<std::string>(), c.topic);
    // For a keepout mask, base 0 and multiplier 1 are expected whatever `info` holds.
    EXPECT_EQ(params["base"].as<double>(), c.kind == MaskKind::Keepout ? 0.0 : 0.25);
    EXPECT_EQ(params["multiplier"].as<double>(), c.kind == MaskKind::Keepout ? 1.0 : 0.01);
  }
}

struct MisfitCase {
  const char* name;
  GridMap (*other)();
  const char* says;
};

class MaskMisfitTest : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(MaskMisfitTest, AMaskOfAnotherFrameOrSizeIsRefusedSayingWhatDiffers) {
  TempDir dir;
  const GridMap mapOfMask = framedMap();
  GridMap mask;
  std::string error;
  ASSERT_TRUE(makeMaskFor(mapOfMask, mask, error));
  FilterInfo info;
  info.kind = MaskKind::Speed;
  ASSERT_TRUE(writeFilterMask(dir.file("m.yaml"), mask, info, error)) << error;
  GridMap back;
  // A marked cell shows that a refused read leaves the target map as it was.
  back.set(1.0, 0, 0);
  error.clear();
  EXPECT_FALSE(readFilterMask(dir.file("m.yaml"), GetParam().other(), MaskKind::Speed, back, info, error));
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
  EXPECT_EQ(back.get(0, 0), 1.0);  // untouched
}

// Each case changes one property of the map. Size drops the east edge to 15, which gives 20
// columns against the mask's 21. The test names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Differences, MaskMisfitTest,
    ::testing::Values(MisfitCase{"Resolution", [] { return framedMap(0.1); }, "its resolution is 0.05 m, the map's 0.1 m"},
                      MisfitCase{"Origin", [] { return framedMap(0.05, -10.0); }, "its origin is"},
                      MisfitCase{"Size", [] { return framedMap(0.05, -10.3, 15); }, "it is 21 x 6 cells, the map 20 x 6"},
                      MisfitCase{"Yaw", [] { return framedMap(0.05, -10.3, 16, 0.0); }, "its yaw is 0.6 rad"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneFile, BoxesAndPolygonsCoverTheCellsWhoseCentresLieInsideWithTheirCodes) {
  TempDir dir;
  // Plain 0.1 m cells at yaw 0 around the origin: cell (x, y) has its centre at (x + 0.5, y + 0.5) / 10.
  GridMap map = framedMap(0.1, 0.0, 16, 0.0);
  MapFrame frame = map.frame();
  frame.originY = 0.0;
  map.setFrame(frame);
  dir.write("zones.txt",
            "# two zones\ncode 30\nbox 0.0 0.4 0.3 0.6   # cells 0..2, 4..5\n"
            "code 70\npolygon 1.0 0.3  1.4 0.3  1.0 0.8\n");
  std::vector<Zone> zones;
  std::string error;
  ASSERT_TRUE(readZoneFile(dir.file("zones.txt"), zones, error)) << error;
  GridMap mask;
  ASSERT_TRUE(makeMaskFor(map, mask, error));
  rasteriseZones(zones, mask);
  for (int y = 3; y <= 8; ++y)
    for (int x = -4; x <= 16; ++x) {
      // The box spans x 0 to 0.3 and y 0.4 to 0.6 metres. It holds the centres 0.05, 0.15 and 0.25
      // in x (cells 0..2) and 0.45 and 0.55 in y (cells 4..5).
      const bool inBox = x >= 0 && x <= 2 && y >= 4 && y <= 5;
      // The triangle (10, 3) (14, 3) (10, 8) in cells: no centre lies on its edges.
      const double cx = x + 0.5 - 10.0, cy = y + 0.5 - 3.0;
      // Shifted to the triangle's right-angle corner, the hypotenuse runs from (4, 0) to (0, 5),
      // so a centre lies inside when cx < 4 - 4 * cy / 5.
      const bool inTriangle = cx > 0 && cy > 0 && cx < 4.0 - cy * 4.0 / 5.0;
      EXPECT_EQ(maskCode(mask.get(x, y)), inBox ? 30 : inTriangle ? 70 : 0) << x << "," << y;
    }
}

// The zones' cells as they were found before polygons were filled by rows: every cell of the
// zone's box of cells tested against every edge (even-odd rule). Kept as the oracle.
void rasteriseCellByCell(const std::vector<Zone>& zones, GridMap& mask) {
  const MapFrame& frame = mask.frame();
  // The yaw rotation turns world offsets into map axes and back.
  const double c = std::cos(frame.yaw), s = std::sin(frame.yaw), r = frame.resolution;
  // An even-odd ray cast towards +x. An edge counts when its ends lie on opposite sides of y, with
  // the comparison half-open, and its crossing lies to the right of the point.
  const auto insidePolygon = [](const std::vector<double>& p, double x, double y) {
    bool inside = false;
    const std::size_t n = p.size() / 2;
    // `j` trails `i`, so the first edge closes the polygon, running from the last corner to the
    // first.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  };
  for (const Zone& zone : zones) {
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (std::size_t i = 0; i + 1 < zone.points.size(); i += 2) {
      const double dx = zone.points[i] - frame.originX, dy = zone.points[i + 1] - frame.originY;
      // Each corner is turned into the map's axes and divided by the resolution, which puts it in
      // cell units.
      const double mx = (c * dx + s * dy) / r, my = (-s * dx + c * dy) / r;
      minX = std::min(minX, mx);
      maxX = std::max(maxX, mx);
      minY = std::min(minY, my);
      maxY = std::max(maxY, my);
    }
    // The corners' cell box, widened by one cell on each side and clamped to the mask's extent.
    const double west = std::max<double>(mask.extent(DIR_WEST), std::floor(minX) - 1);
    const double east = std::min<double>(mask.extent(DIR_EAST), std::ceil(maxX) + 1);
    const double south = std::max<double>(mask.extent(DIR_SOUTH), std::floor(minY) - 1);
    const double north = std::min<double>(mask.extent(DIR_NORTH), std::ceil(maxY) + 1);
    for (auto y = static_cast<std::int64_t>(south); y <= static_cast<std::int64_t>(north); ++y)
      for (auto x = static_cast<std::int64_t>(west); x <= static_cast<std::int64_t>(east); ++x) {
        // The cell's centre in the map's frame, then turned and shifted into world metres to be
        // tested against the polygon's corners.
        const double mx = (x + 0.5) * r, my = (y + 0.5) * r;
        const double wx = frame.originX + c * mx - s * my, wy = frame.originY + s * mx + c * my;
        if (insidePolygon(zone.points, wx, wy))
          mask.set(maskValue(zone.code), static_cast<int>(x), static_cast<int>(y));
      }
  }
}

// Polygons filled a row at a time cover exactly the cells the cell-by-cell test finds: random
// polygons, crossing themselves or not, with corners anywhere or on the cells' centre lines and
// corners (where ties decide), over frames at yaw 0 and turned.
TEST(ZoneFile, PolygonsFilledByRowsCoverTheCellsACellByCellTestFinds) {
  // A fixed seed gives the same polygons on every run.
  std::mt19937 random(25);
  struct Frame {
    double resolution, originX, originY, yaw;
  };
  for (const Frame& f : {Frame{0.05, -10.3, 4.27, 0.0}, Frame{0.1, 0.0, 0.0, 0.0},
                         Frame{0.05, -1.0, 2.0, 0.5}, Frame{0.025, 3.3, -7.1, -2.9}}) {
    GridMap map;
    MapFrame frame;
    frame.resolution = f.resolution;
    frame.originX = f.originX;
    frame.originY = f.originY;
    frame.yaw = f.yaw;
    map.setFrame(frame);
    // These two cells widen the map to -30..45 by -20..25, the area compared below.
    map.set(0.0, -30, -20);
    map.set(0.0, 45, 25);
    for (int trial = 0; trial < 150; ++trial) {
      // Every third trial has up to 62 corners, and the others up to 10.
      const int corners = 3 + static_cast<int>(random() % (trial % 3 == 0 ? 60 : 8));
      // Corners are put on the grid only at yaw 0, where the cell lines are the world's axes, and
      // only on even trials.
      const bool onGrid = f.yaw == 0.0 && trial % 2 == 0;
      std::uniform_real_distribution<double> along(-35.0, 50.0);
      Zone zone;
      zone.code = 1 + static_cast<int>(random() % 100);
      for (int k = 0; k < corners; ++k) {
        // On the grid: corners on cell corners and centres, in world metres.
        const double u = onGrid ? std::round(along(random) * 2.0) / 2.0 : along(random);
        // Off the grid, v is scaled by 0.6, which keeps it between -21 and 30 cells.
        const double v = onGrid ? std::round(along(random) * 2.0) / 2.0 : along(random) * 0.6;
        zone.points.push_back(f.originX + u * f.resolution);
        zone.points.push_back(f.originY + v * f.resolution);
      }
      GridMap byRows, byCells;
      std::string error;
      ASSERT_TRUE(makeMaskFor(map, byRows, error)) << error;
      ASSERT_TRUE(makeMaskFor(map, byCells, error)) << error;
      rasteriseZones({zone}, byRows);
      rasteriseCellByCell({zone}, byCells);
      int covered = 0;
      for (int y = -20; y <= 25; ++y)
        for (int x = -30; x <= 45; ++x) {
          // The two masks must hold exactly equal values, cell by cell.
          ASSERT_EQ(byRows.get(x, y), byCells.get(x, y))
              << "frame yaw " << f.yaw << ", trial " << trial << ", cell " << x << "," << y;
          covered += byRows.get(x, y) != 0.0;
        }
      // Only the first trial of each frame must cover some cells, so that the comparison is not
      // between two empty masks.
      if (trial == 0) {
        EXPECT_GT(covered, 0);
      }
    }
  }
}

TEST(ZoneFile, RefusesLinesItCannotRead) {
  std::string tooManyCorners = "polygon";
  // 10,001 corners, a count the reader is expected to refuse.
  for (int i = 0; i <= 10000; ++i) tooManyCorners += " " + std::to_string(i % 7) + " " + std::to_string(i % 5);
  tooManyCorners += "\n";
  for (const std::string& text : {std::string("box 1 2 3\n"), std::string("polygon 0 0 1 1\n"),
                                 std::string("code 0\n"), std::string("code 101\n"),
                                 std::string("circle 1 1 1\n"), std::string("box 1 2 3 x\n"),
                                 std::string("box 1 2 3 nan\n"), std::string("code 2.5\n"), tooManyCorners}) {
    TempDir dir;
    dir.write("z.txt", "box 0 0 1 1\n" + text);
    std::vector<Zone> zones;
    std::string error;
    EXPECT_FALSE(readZoneFile(dir.file("z.txt"), zones, error)) << text.substr(0, 40);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vintrel

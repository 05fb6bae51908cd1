// The subcommands that prepare a map for navigation: crop, pad, rotate and mask.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/GridMap.h"
#include "grid/MapTransforms.h"
#include "interop/FilterMask.h"
#include "interop/ZoneFile.h"

namespace vintrel::cli {
namespace {

// The upper bound, in cells, for each padding side and for the crop margin.
constexpr int kMostPadCells = 1000000;
// INT_MIN marks a side option the user left unset, so that side falls back to --cells. After the
// fallback, every side is checked to be 0 or more.
constexpr int kUnsetSide = std::numeric_limits<int>::min();  // a side the user did not name

// The box of cells whose centres lie inside a world box given by two corners in metres, in the
// map's axes (for a turned map: the box along the map's axes around the world box).
bool worldBoxToCells(const GridMap& map, const std::vector<double>& corners, CellBox& box) {
  // corners must hold four values, X1 Y1 X2 Y2. The crop callback calls this only when --box was
  // given, and expected(4) makes it four values long.
  const MapFrame& f = map.frame();
  // Each world corner is shifted by the origin, turned by -yaw into the map's axes and divided by
  // the resolution, which gives map coordinates in cells. The min and max over the four corners
  // bound the box.
  const double c = std::cos(f.yaw), s = std::sin(f.yaw);
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const double wx : {corners[0], corners[2]})
    for (const double wy : {corners[1], corners[3]}) {
      const double dx = wx - f.originX, dy = wy - f.originY;
      const double mx = (c * dx + s * dy) / f.resolution, my = (-s * dx + c * dy) / f.resolution;
      minX = std::min(minX, mx);
      maxX = std::max(maxX, mx);
      minY = std::min(minY, my);
      maxY = std::max(maxY, my);
    }
  // Cell x holds its centre x + 0.5 inside [minX, maxX].
  const double west = std::ceil(minX - 0.5), east = std::floor(maxX - 0.5);
  const double south = std::ceil(minY - 0.5), north = std::floor(maxY - 0.5);
  // For example, resolution 0.05, origin 0, yaw 0 and corners 0 0 1 1 give map x from 0 to 20.
  // That yields west ceil(-0.5) = 0 and east floor(19.5) = 19, so twenty cells. A bound outside
  // int, NaN, or a box too thin to hold a cell centre returns false and leaves box as it was.
  const double low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
  if (!(west >= low && south >= low && east <= high && north <= high) || west > east || south > north)
    return false;
  box = CellBox{static_cast<int>(west), static_cast<int>(east), static_cast<int>(south),
                static_cast<int>(north)};
  return true;
}

// The box is chosen in one of three mutually exclusive ways. --known uses the map's non-unknown
// cells plus the margin, --cells takes cell indices and --box takes world metres. Boxes from
// --cells and --box are clipped to the map's extent, while the known box is used as returned.
void setupCrop(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in, out;
    bool known = false;
    int margin = 0;
    std::vector<int> cells;
    std::vector<double> box;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "crop",
      "Crop a map to a box or to its known area. Every kept cell keeps its world position: the "
      "cells keep their coordinates and frame, and the origin written to a ROS .yaml becomes the "
      "world position of the new south-west corner.");
  sub->add_option("IN", args->in, "map to read")->required();
  sub->add_option("OUT", args->out, "map to write")->required();
  auto* known = sub->add_flag("--known", args->known,
                              "crop to the smallest box holding every cell that is not unknown");
  sub->add_option("--margin", args->margin, "with --known: cells of margin kept on each side (default 0)");
  auto* cells = sub->add_option("--cells", args->cells,
                                "WEST SOUTH EAST NORTH: the box in cells, as `info` gives the extent (cut to the extent)")
                    ->expected(4);
  auto* box = sub->add_option("--box", args->box,
                              "X1 Y1 X2 Y2: two corners of a box in world metres; the cells whose "
                              "centres lie inside are kept")
                  ->expected(4);
  known->excludes(cells)->excludes(box);
  cells->excludes(box);
  sub->callback([args, &exitCode] {
    if (!args->known && args->cells.empty() && args->box.empty()) {
      reportError("name one of --known, --cells, --box");
      exitCode = kExitBadInput;
      return;
    }
    // The margin is checked even without --known, although only knownBox uses it.
    if (args->margin < 0 || args->margin > kMostPadCells) {
      reportError("the margin must lie between 0 and " + std::to_string(kMostPadCells) + " cells");
      exitCode = kExitBadInput;
      return;
    }
    // An empty --box skips this loop.
    for (const double v : args->box)
      if (!std::isfinite(v)) {
        reportError("the box's corners must be numbers");
        exitCode = kExitBadInput;
        return;
      }
    GridMap map;
    if (!loadInputMap(args->in, map)) {
      exitCode = kExitBadInput;
      return;
    }
    CellBox crop;
    if (args->known) {
      const auto found = knownBox(map, args->margin);
      if (!found) {
        reportError("the map holds no known cell to crop to");
        exitCode = kExitFailed;
        return;
      }
      crop = *found;
    } else {
      if (!args->cells.empty()) {
        // The option's order is WEST SOUTH EAST NORTH, but CellBox takes west, east, south, north,
        // hence the swapped indices.
        crop = CellBox{args->cells[0], args->cells[2], args->cells[1], args->cells[3]};
        if (crop.west > crop.east || crop.south > crop.north) {
          reportError("the box is empty: WEST lies east of EAST or SOUTH north of NORTH");
          exitCode = kExitBadInput;
          return;
        }
      }
      // A crop keeps only cells of the map: the box is cut to the map's extent.
      const auto extent = extentBox(map);
      // The short-circuit order matters here. With no --cells, the world box is converted into
      // crop first, and the disjoint tests run only once crop and the extent both exist. A box
      // lying wholly beyond the extent on any side is refused.
      if ((args->cells.empty() && !worldBoxToCells(map, args->box, crop)) || !extent ||
          crop.west > extent->east || crop.east < extent->west || crop.south > extent->north ||
          crop.north < extent->south) {
        reportError("the box holds no cell of the map");
        exitCode = kExitBadInput;
        return;
      }
      // Clips the box to its overlap with the extent. --cells -5 0 10 10 against an extent of x
      // 0..7 and y 0..20 becomes x 0..7 and y 0..10.
      crop = CellBox{std::max(crop.west, extent->west), std::min(crop.east, extent->east),
                     std::max(crop.south, extent->south), std::min(crop.north, extent->north)};
    }
    GridMap out;
    std::string error;
    if (!cropToBox(map, crop, out, error)) {
      // The box was checked above: what fails here is the work (a box too large to hold).
      reportError("cannot crop: " + error);
      exitCode = kExitFailed;
      return;
    }
    exitCode = saveOutputMap(args->out, out) ? 0 : kExitFailed;
  });
}

// The per-side options override --cells. A side left at kUnsetSide takes the --cells value, which
// defaults to 0.
void setupPad(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in, out;
    int all = 0, west = kUnsetSide, east = kUnsetSide, south = kUnsetSide, north = kUnsetSide;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "pad", "Pad a map with unknown cells; the kept cells keep their world positions");
  sub->add_option("IN", args->in, "map to read")->required();
  sub->add_option("OUT", args->out, "map to write")->required();
  sub->add_option("--cells", args->all, "cells added on every side (default 0)");
  sub->add_option("--west", args->west, "cells added on the west side (instead of --cells)");
  sub->add_option("--east", args->east, "cells added on the east side");
  sub->add_option("--south", args->south, "cells added on the south side");
  sub->add_option("--north", args->north, "cells added on the north side");
  sub->callback([args, &exitCode] {
    // The order west, east, south, north matches padMap's arguments. For example, --cells 2 --west
    // 5 gives 5, 2, 2, 2. Each side is checked after the fallback, so a negative --cells is caught
    // on every side it fills.
    int sides[4] = {args->west, args->east, args->south, args->north};
    for (int& side : sides) {
      if (side == kUnsetSide) side = args->all;
      if (side < 0 || side > kMostPadCells) {
        reportError("padding must lie between 0 and " + std::to_string(kMostPadCells) + " cells");
        exitCode = kExitBadInput;
        return;
      }
    }
    GridMap map;
    if (!loadInputMap(args->in, map)) {
      exitCode = kExitBadInput;
      return;
    }
    GridMap out;
    std::string error;
    if (!padMap(map, sides[0], sides[1], sides[2], sides[3], out, error)) {
      reportError("cannot pad: " + error);
      exitCode = kExitFailed;
      return;
    }
    exitCode = saveOutputMap(args->out, out) ? 0 : kExitFailed;
  });
}

void setupRotate(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in, out, flip;
    // NaN marks --degrees as not given, and the callback tests isnan to tell whether a turn was
    // asked for.
    double degrees = std::numeric_limits<double>::quiet_NaN();
    bool keepYaw = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "rotate",
      "Turn a map's picture anticlockwise by --degrees, or mirror it with --flip. By default the "
      "map stays a map of the same world: every cell keeps its world position, the origin (the "
      "world position of cell (0, 0)'s corner) stays and the yaw becomes yaw - degrees, so that a "
      "node that ignores yaw sees the map turned back. With --keep-yaw the yaw stays and the "
      "picture turns in the world about the centre of the map: the new world frame runs along the "
      "turned picture (straightening a map for nodes that ignore yaw; poses in the old map's world "
      "change). Multiples of 90 degrees move cells exactly; other angles take for each new cell the "
      "old cell under its centre, unknown where there is none. A flip mirrors the picture within "
      "its extent and keeps the frame: a mirror image is not the same world, so the extent stays in "
      "place and each cell lands at its mirror place.");
  sub->add_option("IN", args->in, "map to read")->required();
  sub->add_option("OUT", args->out, "map to write")->required();
  auto* degrees = sub->add_option("--degrees", args->degrees, "anticlockwise turn in degrees");
  auto* flip = sub->add_option("--flip", args->flip, "horizontal (left-right) or vertical (top-bottom)")
                   ->check(CLI::IsMember({"horizontal", "vertical"}));
  sub->add_flag("--keep-yaw", args->keepYaw, "keep the yaw; the picture turns about the map's centre");
  degrees->excludes(flip);
  sub->callback([args, &exitCode] {
    const bool turning = !std::isnan(args->degrees);
    if (!turning && args->flip.empty()) {
      reportError("name one of --degrees, --flip");
      exitCode = kExitBadInput;
      return;
    }
    if (!turning && args->keepYaw) {
      reportError("--keep-yaw applies to --degrees only: a flip keeps the map's yaw as it is");
      exitCode = kExitBadInput;
      return;
    }
    // Infinity passes the isnan test above, so it is refused separately here.
    if (turning && !std::isfinite(args->degrees)) {
      reportError("the angle must be a number");
      exitCode = kExitBadInput;
      return;
    }
    GridMap map;
    if (!loadInputMap(args->in, map)) {
      exitCode = kExitBadInput;
      return;
    }
    GridMap out;
    std::string error;
    // The rule goes only to the two turning calls; flipMap is not given it.
    const TurnFrame rule = args->keepYaw ? TurnFrame::KeepYaw : TurnFrame::SameWorld;
    bool ok = false;
    if (!turning) {
      ok = flipMap(map, args->flip == "horizontal" ? FlipAxis::Horizontal : FlipAxis::Vertical, out, error);
    } else if (const double turns = args->degrees / 90.0; turns == std::floor(turns)) {
      ok = turnQuarters(map, static_cast<int>(std::fmod(turns, 4.0)), rule, out, error);
    } else {
      ok = turnByAngle(map, args->degrees, rule, out, error);
    }
    if (!ok) {
      reportError("cannot turn the map: " + error);
      exitCode = kExitFailed;
      return;
    }
    exitCode = saveOutputMap(args->out, out) ? 0 : kExitFailed;
  });
}

// The callback checks its arguments, loads the map, reads the zones, makes the mask from the map,
// fills in the filter info, rasterises the zones and writes the files. The first failure stops the
// remaining steps.
void setupMask(CLI::App& app, int& exitCode) {
  struct Args {
    std::string map, zones, out;
    bool keepout = false, speed = false, absolute = false;
    double base = 0.0, multiplier = 1.0;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "mask",
      "Rasterise the zones of a text file (box X1 Y1 X2 Y2 | polygon X1 Y1 X2 Y2 X3 Y3 ... | code N; "
      "metres of the world) into a costmap filter mask with the map's frame and size: OUT.yaml, "
      "its .pgm and OUT.filter.yaml with the filter's type, base and multiplier. Keepout: zones are "
      "no-go (black), trinary. Speed: each zone holds its code 1..100 (0 = no limit) in scale mode; "
      "the limit is base + multiplier * code, in percent or (--absolute) m/s.");
  sub->add_option("MAP", args->map, "the map the mask is for")->required();
  sub->add_option("ZONES", args->zones, "zone file")->required();
  sub->add_option("OUT", args->out, "mask .yaml to write")->required();
  auto* keepout = sub->add_flag("--keepout", args->keepout, "a keepout mask");
  auto* speed = sub->add_flag("--speed", args->speed, "a speed mask");
  keepout->excludes(speed);
  sub->add_flag("--absolute", args->absolute, "speed limits in m/s instead of percent");
  sub->add_option("--base", args->base, "speed limit base (default 0)");
  sub->add_option("--multiplier", args->multiplier, "speed limit multiplier (default 1)");
  sub->callback([args, &exitCode] {
    if (!args->keepout && !args->speed) {
      reportError("name one of --keepout, --speed");
      exitCode = kExitBadInput;
      return;
    }
    if (!std::isfinite(args->base) || !std::isfinite(args->multiplier)) {
      reportError("the base and the multiplier must be numbers");
      exitCode = kExitBadInput;
      return;
    }
    GridMap map;
    if (!loadInputMap(args->map, map)) {
      exitCode = kExitBadInput;
      return;
    }
    std::vector<Zone> zones;
    std::string error;
    if (!readZoneFile(args->zones, zones, error)) {
      reportError(error);
      exitCode = kExitBadInput;
      return;
    }
    GridMap mask;
    if (!makeMaskFor(map, mask, error)) {
      reportError("cannot make the mask: " + error);
      exitCode = kExitFailed;
      return;
    }
    FilterInfo info;
    info.kind = args->keepout ? MaskKind::Keepout : MaskKind::Speed;
    if (info.kind == MaskKind::Keepout)
      for (Zone& zone : zones) zone.code = 100;
    // percent is true unless --absolute is given. The base and multiplier are stored for both
    // kinds of mask.
    info.percent = !args->absolute;
    info.base = args->base;
    info.multiplier = args->multiplier;
    // The zones are rasterised after the keepout codes are set, so the mask receives the final
    // codes.
    rasteriseZones(zones, mask);
    if (!writeFilterMask(args->out, mask, info, error)) {
      reportError(error);
      exitCode = kExitFailed;
      return;
    }
    exitCode = 0;
  });
}

// The four subcommands share one exitCode, which is set by whichever callback runs.
void setupNavigationCommands(CLI::App& app, int& exitCode) {
  setupCrop(app, exitCode);
  setupPad(app, exitCode);
  setupRotate(app, exitCode);
  setupMask(app, exitCode);
}

// Initialising this flag registers all four navigation subcommands through one setup function.
const bool registered = registerCommand(&setupNavigationCommands);

}  // namespace
}  // namespace vintrel::cli

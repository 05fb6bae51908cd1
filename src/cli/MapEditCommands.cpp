// The map subcommands: new, compare, average, grow, line, fill.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/AlignSupport.h"
#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/GridMap.h"
#include "grid/MapEditing.h"

namespace vintrel::cli {
namespace {

// The upper bound on --square, checked before any frame is built.
constexpr int kLargestSquareMm = 100000;  // a frame's largest cell
// The line tool multiplies each cell coordinate by this before drawLine, which also receives it as
// its step.
constexpr int kLineStep = 100;        // the line tool's units per cell
constexpr int kLongestGrowMm = 100000;  // 100 m: farther keep-offs are not a robot's

// Both bounds are inclusive. NaN fails both comparisons and is rejected.
bool isCellValue(double v) { return v >= 0.0 && v <= 1.0; }

// The comparison result as the window shows it: five decimals, no sign.
std::string fiveDecimals(double value) {
  // The absolute value is printed, so a result of -0.25 appears as 0.25000.
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", std::fabs(value));
  return text;
}

// Options are bound to fields of an Args held by a shared pointer that the callback also holds, so
// the parsed values outlive this function. The callback checks the sizes, builds the frame from
// the square size and then blanks the map.
void setupNew(CLI::App& app, int& exitCode) {
  struct Args {
    int height = 0, width = 0, square = 0;
    std::string out;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("new", "Make a blank map of unknown cells, as New Map does");
  sub->add_option("--height", args->height, "map height in mm")->required();
  sub->add_option("--width", args->width, "map width in mm")->required();
  sub->add_option("--square", args->square, "cell side in mm")->required();
  sub->add_option("OUT", args->out, "map file to write (.map compact, else a point list)")
      ->required();
  sub->callback([args, &exitCode] {
    // The square must be positive and no larger than either side: height 500, width 800 and square
    // 600 are refused.
    if (args->square < 1 || args->height < args->square || args->width < args->square) {
      reportError("Height and Width must be >= square size, and the square size at least 1");
      exitCode = kExitBadInput;
      return;
    }
    if (args->square > kLargestSquareMm) {
      reportError("the square size must be at most 100000 mm (100 m)");
      exitCode = kExitBadInput;
      return;
    }
    // The frame comes from the square size alone and is set before makeBlank fills the map.
    GridMap map;
    map.setFrame(newMapFrame(args->square));
    map.makeBlank(args->height, args->width, args->square);
    // Sizes under two squares give a map of the centre cell alone.
    if (args->height / 2 / args->square == 0 && args->width / 2 / args->square == 0)
      reportWarning("a map of " + std::to_string(args->height) + " x " +
                    std::to_string(args->width) + " mm in squares of " +
                    std::to_string(args->square) + " mm holds the centre cell only");
    // The exit code is 0 only when the write succeeds; the warning above does not change it.
    exitCode = saveOutputMap(args->out, map) ? 0 : kExitFailed;
  });
}

// Three mutually exclusive flags pick the measure. CLI11 rejects any two together, and the
// callback rejects none. A is loaded as an input map. B is loaded either in compact format
// alongside A or, with --align, in any format and resampled into A's frame.
void setupCompare(CLI::App& app, int& exitCode) {
  struct Args {
    bool correlate = false, matchAll = false, matchObstacles = false, align = false;
    std::string a, b;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("compare", "Correlate or match a map with a second map");
  auto* c = sub->add_flag("--correlate", args->correlate, "Pearson correlation");
  auto* m = sub->add_flag("--match-all", args->matchAll, "sum of squared differences");
  auto* o = sub->add_flag("--match-obstacles", args->matchObstacles,
                          "sum of squared differences over occupied areas");
  c->excludes(m)->excludes(o);
  m->excludes(o);
  sub->add_option("A", args->a, "the current map")->required();
  sub->add_option("B", args->b, "the second map (compact format)")->required();
  sub->add_flag("--align", args->align,
                "a map of another frame (any format): aligned and resampled into A's frame");
  sub->callback([args, &exitCode] {
    if (!args->correlate && !args->matchAll && !args->matchObstacles) {
      reportError("name one of --correlate, --match-all, --match-obstacles");
      exitCode = kExitBadInput;
      return;
    }
    GridMap a;
    GridMap b;
    if (!loadInputMap(args->a, a)) {
      exitCode = kExitBadInput;
      return;
    }
    // The aligned loader receives exitCode and is left to set it on failure. Only a failure of the
    // plain loader is turned into kExitBadInput here.
    if (args->align ? !loadAlignedSecondMap(args->b, a, b, exitCode)
                    : !loadSecondMap(args->b, b, a)) {
      if (!args->align) exitCode = kExitBadInput;
      return;
    }
    // Both measures walk the union of the two extents, so that walk must fit within the cell
    // budget before either one runs.
    if (!checkWalk(a, unionOfExtents(a, b), "cannot compare the maps")) {
      exitCode = kExitFailed;
      return;
    }
    if (args->correlate) {
      // correlate returns an empty optional when the correlation is undefined, which the error
      // below reports as a map holding one value in every cell.
      const auto r = a.correlate(b);
      if (!r) {
        reportError("the correlation is undefined: a map holds the same value in every cell");
        exitCode = kExitFailed;
        return;
      }
      std::cout << fiveDecimals(*r) << '\n';
    } else {
      // --match-all passes false, so every cell is matched. --match-obstacles passes true, which
      // limits the match to occupied areas.
      std::cout << fiveDecimals(a.match(b, args->matchObstacles)) << '\n';
    }
    exitCode = 0;
  });
}

// The base is loaded once and each OTHER is folded into it in the order given. Any failed load or
// fold ends the command before OUT is written, so OUT is written only when every map has been
// folded.
void setupAverage(CLI::App& app, int& exitCode) {
  struct Args {
    std::string out, base;
    std::vector<std::string> others;
    bool align = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("average", "Fold maps into a base map as a running mean");
  sub->add_option("OUT", args->out, "map file to write")->required();
  sub->add_option("BASE", args->base, "the map averaged into")->required();
  sub->add_option("OTHER", args->others, "maps to fold in (compact format)")->required();
  sub->add_flag("--align", args->align,
                "maps of other frames (any format): each aligned and resampled into BASE's frame");
  sub->callback([args, &exitCode] {
    GridMap base;
    if (!loadInputMap(args->base, base)) {
      exitCode = kExitBadInput;
      return;
    }
    // Counts the maps already in the base, starting at 1 for the base itself. The first fold
    // passes 1 and the second passes 2; with BASE and three OTHERs, the last fold passes 3.
    int averagedCount = 1;
    for (const auto& path : args->others) {
      GridMap other;
      if (args->align ? !loadAlignedSecondMap(path, base, other, exitCode)
                      : !loadSecondMap(path, other, base)) {
        if (!args->align) exitCode = kExitBadInput;
        return;
      }
      if (!checkWalk(base, unionOfExtents(base, other), "cannot average " + path) ||
          !base.averageInto(other, averagedCount)) {
        exitCode = kExitFailed;
        return;
      }
      ++averagedCount;
    }
    exitCode = saveOutputMap(args->out, base) ? 0 : kExitFailed;
  });
}

// The distance is limited to 1..100000 mm and both bounds must be finite. All of these checks run
// before the map is read, so bad arguments fail without reading the file. --highest defaults to 1.
void setupGrow(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in, out;
    int distance = 0;
    double lowest = 0.0, highest = 1.0;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("grow", "Grow obstacles by a distance in mm (of the map's own cells)");
  sub->add_option("IN", args->in, "map to read")->required();
  sub->add_option("OUT", args->out, "map to write")->required();
  sub->add_option("--distance", args->distance, "distance in mm")->required();
  sub->add_option("--lowest", args->lowest, "lowest obstacle value")->required();
  sub->add_option("--highest", args->highest, "highest obstacle value (default 1)");
  sub->callback([args, &exitCode] {
    if (args->distance < 1 || args->distance > kLongestGrowMm) {
      reportError("the distance must lie between 1 and " + std::to_string(kLongestGrowMm) + " mm");
      exitCode = kExitBadInput;
      return;
    }
    // isfinite rejects NaN and both infinities.
    if (!std::isfinite(args->lowest) || !std::isfinite(args->highest)) {
      reportError("obstacle values must be numbers");
      exitCode = kExitBadInput;
      return;
    }
    GridMap map;
    if (!loadInputMap(args->in, map)) {
      exitCode = kExitBadInput;
      return;
    }
    // The distance is millimetres of the map's world: cells are the map's own size.
    if (!map.growObstacles(static_cast<double>(args->distance), args->lowest, args->highest,
                           map.frame().cellMillimetres())) {
      // A false from growObstacles is reported as one of two causes, naming the map's cell budget.
      reportError("growing the obstacles failed: the distance reaches too far, or " +
                  spanTooLarge(map.cellBudget()));
      exitCode = kExitFailed;
      return;
    }
    exitCode = saveOutputMap(args->out, map) ? 0 : kExitFailed;
  });
}

void setupLine(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in, out;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double value = 0.0;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("line", "Write a value along a line between two cells");
  sub->add_option("IN", args->in, "map to read")->required();
  sub->add_option("OUT", args->out, "map to write")->required();
  sub->add_option("X1", args->x1)->required();
  sub->add_option("Y1", args->y1)->required();
  sub->add_option("X2", args->x2)->required();
  sub->add_option("Y2", args->y2)->required();
  sub->add_option("--value", args->value, "cell value 0..1")->required();
  sub->callback([args, &exitCode] {
    // Each coordinate is multiplied by kLineStep, so its magnitude must stay within INT_MAX / 100
    // for the product to fit an int. With a 32-bit int the limit is 21474836.
    const int limit = std::numeric_limits<int>::max() / kLineStep;
    for (int c : {args->x1, args->y1, args->x2, args->y2}) {
      if (c > limit || c < -limit) {
        reportError("a cell coordinate is too far out");
        exitCode = kExitBadInput;
        return;
      }
    }
    if (!isCellValue(args->value)) {
      reportError("the value must lie between 0 and 1");
      exitCode = kExitBadInput;
      return;
    }
    GridMap map;
    if (!loadInputMap(args->in, map)) {
      exitCode = kExitBadInput;
      return;
    }
    map.drawLine(args->x1 * kLineStep, args->y1 * kLineStep, args->x2 * kLineStep,
                 args->y2 * kLineStep, args->value, kLineStep);
    exitCode = saveOutputMap(args->out, map) ? 0 : kExitFailed;
  });
}

// After the value and tolerance pass their checks, the map must be walkable within its cell budget
// before floodFill changes it. The filled region's bounds are printed only after the map has been
// saved.
void setupFill(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in, out;
    int x = 0, y = 0;
    double value = 0.0, tolerance = 0.0;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("fill", "Flood-fill the region of similar values around a cell");
  sub->add_option("IN", args->in, "map to read")->required();
  sub->add_option("OUT", args->out, "map to write")->required();
  sub->add_option("X", args->x)->required();
  sub->add_option("Y", args->y)->required();
  sub->add_option("--value", args->value, "cell value 0..1")->required();
  sub->add_option("--tolerance", args->tolerance, "similarity band 0..1")->required();
  sub->callback([args, &exitCode] {
    if (!isCellValue(args->value) || !isCellValue(args->tolerance)) {
      reportError("the value and the tolerance must lie between 0 and 1");
      exitCode = kExitBadInput;
      return;
    }
    GridMap map;
    if (!loadInputMap(args->in, map)) {
      exitCode = kExitBadInput;
      return;
    }
    if (!map.canWalkExtent()) {
      reportError("cannot fill: " + spanTooLarge(map.cellBudget()));
      exitCode = kExitFailed;
      return;
    }
    const FillRect rect = floodFill(map, args->x, args->y, args->value, args->tolerance);
    if (!saveOutputMap(args->out, map)) {
      exitCode = kExitFailed;
      return;
    }
    // The bounds are printed in the order minX maxY maxX minY, that is west, north, east, south.
    std::cout << rect.minX << ' ' << rect.maxY << ' ' << rect.maxX << ' ' << rect.minY << '\n';
    exitCode = 0;
  });
}

// All six subcommands write the same exitCode, which is set by whichever callback runs.
void setupMapCommands(CLI::App& app, int& exitCode) {
  setupNew(app, exitCode);
  setupCompare(app, exitCode);
  setupAverage(app, exitCode);
  setupGrow(app, exitCode);
  setupLine(app, exitCode);
  setupFill(app, exitCode);
}

// The six subcommands are registered together through this one setup function.
const bool registered = registerCommand(&setupMapCommands);

}  // namespace
}  // namespace vintrel::cli

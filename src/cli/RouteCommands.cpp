// vintrel-cli route and route-check: route graphs for the navigation stack's route server, made
// from a map's free space and checked against a map.
#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/GridMap.h"
#include "interop/FilterMask.h"
#include "route/RouteCheck.h"
#include "route/RouteGeoJson.h"
#include "route/RouteMaker.h"

namespace vintrel::cli {
namespace {

// The error text in lengthInRange repeats this bound as "1000 m", so the two must change together.
constexpr double kLongestLength = 1000.0;  // metres: no robot's clearance or spacing is longer

// Accepts only finite values from 0 to kLongestLength inclusive, so NaN and infinity fail too. A
// --clearance of 1500 reports "--clearance must lie between 0 and 1000 m" and returns false, and
// the caller then returns with the bad-input status it has already set.
bool lengthInRange(double value, const char* what) {
  if (std::isfinite(value) && value >= 0.0 && value <= kLongestLength) return true;
  reportError(std::string(what) + " must lie between 0 and 1000 m");
  return false;
}

// Reads a keepout or speed mask against the loaded map into mask and info; on failure it reports
// readFilterMask's own error text and returns false.
bool readMask(const std::string& path, const GridMap& map, MaskKind kind, GridMap& mask,
              FilterInfo& info) {
  std::string error;
  if (readFilterMask(path, map, kind, mask, info, error)) return true;
  reportError(error);
  return false;
}

// The options write into a shared Args that the callback captures by value, so the parsed values
// outlive this function and are read only when the subcommand runs.
void setupRoute(CLI::App& app, int& exitCode) {
  struct Args {
    std::string map, out, keepout, speedMask, frame = "map";
    double clearance = 0.0, minBranch = 1.0, spacing = 0.0;
    bool unknownIsFree = false, allParts = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "route", "Make the route graph of a map's free space as GeoJSON for the route server");
  sub->add_option("MAP", args->map, "map file to read")->required();
  sub->add_option("OUT", args->out, "route graph to write (.geojson)")->required();
  sub->add_option("--clearance", args->clearance, "the robot's radius plus a margin, in metres")
      ->required();
  sub->add_option("--min-branch", args->minBranch,
                  "dead-end branches shorter than this are pruned unless they lead into a room "
                  "(metres, default 1)");
  sub->add_option("--spacing", args->spacing, "a node at least every this many metres along a "
                                              "corridor (default 0: only where the shape needs)");
  sub->add_flag("--unknown-is-free", args->unknownIsFree, "unknown cells are free space");
  sub->add_flag("--all-parts", args->allParts,
                "a graph for every part of the free space, not only the largest");
  sub->add_option("--keepout", args->keepout, "a keepout mask (.yaml): its no-go cells are walls");
  sub->add_option("--speed-mask", args->speedMask,
                  "a speed mask (.yaml): each edge gets the lowest limit it crosses");
  sub->add_option("--frame", args->frame, "the nodes' frame name (default map)");
  sub->callback([args, &exitCode] {
    // Set before any check so every early return below ends as bad input; only a failure to make
    // or write the graph sets kExitFailed, and success sets 0.
    exitCode = kExitBadInput;
    if (!lengthInRange(args->clearance, "--clearance") ||
        !lengthInRange(args->minBranch, "--min-branch") ||
        !lengthInRange(args->spacing, "--spacing"))
      return;
    GridMap map(100, 1, 0.5);
    if (!loadInputMap(args->map, map)) return;
    RouteSettings settings;
    settings.clearance = args->clearance;
    settings.minBranch = args->minBranch;
    settings.spacing = args->spacing;
    // The flag is inverted here: without --unknown-is-free, unknown cells count as obstacles.
    settings.unknownIsObstacle = !args->unknownIsFree;
    settings.keepAllParts = args->allParts;
    settings.frame = args->frame;
    // settings keeps only pointers to these grids, so they are declared in the callback's scope to
    // outlive makeRouteGraph.
    GridMap keepout(100, 1, 0.0);
    GridMap speed(100, 1, 0.0);
    FilterInfo info;
    if (!args->keepout.empty()) {
      if (!readMask(args->keepout, map, MaskKind::Keepout, keepout, info)) return;
      settings.keepout = &keepout;
    }
    if (!args->speedMask.empty()) {
      // Cleared so nothing from the keepout read can leak into the speed limits taken below.
      info = FilterInfo{};
      if (!readMask(args->speedMask, map, MaskKind::Speed, speed, info)) return;
      settings.speedMask = &speed;
      // The speed mask's percent, base and multiplier read into info tell makeRouteGraph how to
      // turn the mask's cells into edge limits.
      settings.speed = {info.percent, info.base, info.multiplier};
    }
    RouteGraph graph;
    std::string error;
    RouteSummary summary;
    if (!makeRouteGraph(map, settings, graph, error, &summary)) {
      reportError(error);
      exitCode = kExitFailed;
      return;
    }
    if (!writeRouteGeoJson(args->out, graph, error)) {
      reportError(error);
      exitCode = kExitFailed;
      return;
    }
    std::cout << graph.nodes.size() << " nodes, " << graph.edges.size() << " edges";
    // Printed only when some parts were dropped, that is without --all-parts; with 3 parts and 1
    // kept the line ends "(the largest of 3 parts of the free space)".
    if (summary.parts > summary.partsKept)
      std::cout << " (the largest of " << summary.parts << " parts of the free space)";
    std::cout << "\n";
    exitCode = 0;
  });
}

// Registers route-check, built the same way as route: shared Args, bad input until the graph has
// been read.
void setupRouteCheck(CLI::App& app, int& exitCode) {
  struct Args {
    std::string map, graph, keepout;
    double clearance = 0.0;
    bool unknownIsFree = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "route-check", "Check a route graph against a map: one line per problem and a summary");
  sub->add_option("MAP", args->map, "map file to read")->required();
  sub->add_option("GRAPH", args->graph, "route graph (.geojson)")->required();
  sub->add_option("--clearance", args->clearance, "the least distance an edge keeps, in metres")
      ->required();
  sub->add_flag("--unknown-is-free", args->unknownIsFree, "unknown cells are free space");
  sub->add_option("--keepout", args->keepout, "a keepout mask (.yaml): its no-go cells are walls");
  sub->callback([args, &exitCode] {
    exitCode = kExitBadInput;
    if (!lengthInRange(args->clearance, "--clearance")) return;
    GridMap map(100, 1, 0.5);
    if (!loadInputMap(args->map, map)) return;
    RouteCheckRules rules;
    rules.clearance = args->clearance;
    rules.unknownIsObstacle = !args->unknownIsFree;
    GridMap keepout(100, 1, 0.0);
    FilterInfo info;
    if (!args->keepout.empty()) {
      if (!readMask(args->keepout, map, MaskKind::Keepout, keepout, info)) return;
      rules.keepout = &keepout;
    }
    RouteGraph graph;
    std::string error;
    RouteReadOptions options;
    options.refuseBrokenLinks = false;  // repeated ids and missing nodes are problems to report
    if (!readRouteGeoJson(args->graph, graph, error, options)) {
      reportError(error);
      return;
    }
    std::vector<RouteProblem> problems;
    // A false return is a failure of the check itself and gives kExitFailed; problems found are
    // returned in the list instead.
    if (!checkRouteGraph(map, graph, rules, problems, error)) {
      reportError(error);
      exitCode = kExitFailed;
      return;
    }
    for (const RouteProblem& problem : problems) std::cout << problem.text << "\n";
    std::cout << routeCheckSummary(graph, rules, problems) << "\n";
    // Any reported problem makes the status kExitFailed, so a script can tell a clean graph from
    // one with problems.
    exitCode = problems.empty() ? 0 : kExitFailed;
  });
}

// The bool constants exist only so that registerCommand is called while they are initialized.
const bool registeredRoute = registerCommand(&setupRoute);
const bool registeredRouteCheck = registerCommand(&setupRouteCheck);

}  // namespace
}  // namespace vintrel::cli

// The plan, length and validity subcommands: Load Goals, Get Path Length and Get Path Validity
// in batch.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/InputFile.h"
#include "grid/ReadStop.h"
#include "grid/AtomicFile.h"
#include "planning/GoalPlanner.h"
#include "planning/PathEvaluation.h"
#include "planning/PathFiles.h"
#include "planning/PathStore.h"
#include "planning/PlannedPath.h"

namespace vintrel::cli {
namespace {

// The keep-off dialog's range.
constexpr int kLongestKeepOffMm = 1000;

// Reads the groups of a path or goal file; reports an unreadable file itself, and warns when the
// reading stopped before the end of the file (at a token that is not a whole number, or a group
// cut short).
bool readGroupFile(const std::string& path, const MapFrame& frame, std::vector<Segment>& groups) {
  std::string error;
  if (!checkInputFile(path, error)) {
    reportError(error);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reportError(path + ": cannot open the file");
    return false;
  }
  ReadStop stop;
  groups = readGroups(in, frame, stop);
  if (stop.early) reportWarning(stop.describe(path, "groups of four numbers"));
  return true;
}

struct PlanArgs {
  std::string map, goals, out;
  int keepOff = 100;
};

int plan(const PlanArgs& args) {
  if (args.keepOff < 0 || args.keepOff > kLongestKeepOffMm) {
    reportError("The keep-off distance must lie between 0 and 1000 mm");
    return kExitBadInput;
  }
  if (!args.goals.ends_with(".gol")) {
    reportError("File must have extension .gol");
    return kExitBadInput;
  }
  GridMap map(100, 1, 0.5);
  if (!loadInputMap(args.map, map)) return kExitBadInput;
  std::vector<Segment> pairs;
  if (!readGroupFile(args.goals, map.frame(), pairs)) return kExitBadInput;
  GoalPlanner planner(200);
  planner.setKeepOff(args.keepOff);
  planner.setMap(&map, 100);
  PointList<Segment> goalPairs, segments;
  PlannedPath grid;  // drawn as Load Goals draws; planned segments stay on the map
  grid.setCellBudget(std::max<std::int64_t>(std::int64_t{16} << 20, 2 * map.allocatedCells()));
  const GoalRun run = planGoalPairs(map, planner, pairs, goalPairs, segments, grid);
  if (run.total > 0 && run.failed == run.total) {
    // Nothing was planned: the result says so, and there is no path file to hand on.
    std::cout << goalRunText(run) << '\n';
    reportError("no pair could be planned: " + args.out + " was not written");
    return kExitFailed;
  }
  const bool saved = writeFileAtomically(
      args.out, [&](std::ostream& out) { return writeGroups(out, segments, map.frame()); });
  if (!saved) {
    reportError(args.out + ": cannot write the path file");
    return kExitFailed;
  }
  std::cout << goalRunText(run) << '\n';
  return 0;
}

// Reads the map and the segments of a path file; false (with the status set) when either fails.
bool loadMapAndPaths(const std::string& mapPath, const std::string& pathsPath, GridMap& map,
                     PointList<Segment>& segments, int& status) {
  if (!loadInputMap(mapPath, map)) {
    status = kExitBadInput;
    return false;
  }
  std::vector<Segment> groups;
  if (!readGroupFile(pathsPath, map.frame(), groups)) {
    status = kExitBadInput;
    return false;
  }
  if (groups.empty()) {
    reportError("No Path to measure");
    status = kExitBadInput;
    return false;
  }
  for (const Segment& s : groups) segments.insert(s);
  return true;
}

void setupPlan(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<PlanArgs>();
  auto* sub = app.add_subcommand("plan", "Plan the start/goal pairs of a goal file, as Load Goals does");
  sub->add_option("MAP", args->map, "map file to read")->required();
  sub->add_option("GOALS", args->goals, "goal file (.gol) of start x, start y, goal x, goal y groups")->required();
  sub->add_option("OUT", args->out, "path file (.pat) to write the planned segments to")->required();
  sub->add_option("--keep-off", args->keepOff, "keep-off distance in mm (default 100)");
  sub->callback([args, &exitCode] { exitCode = plan(*args); });
}

void setupEvaluation(CLI::App& app, int& exitCode) {
  struct Args {
    std::string map, paths;
  };
  auto lengthArgs = std::make_shared<Args>();
  auto* length = app.add_subcommand("length", "Total length of a path file's segments, as Get Path Length reports it");
  length->add_option("MAP", lengthArgs->map, "map file to read")->required();
  length->add_option("PATHS", lengthArgs->paths, "path file (.pat)")->required();
  length->callback([lengthArgs, &exitCode] {
    GridMap map(100, 1, 0.5);
    PointList<Segment> segments;
    if (!loadMapAndPaths(lengthArgs->map, lengthArgs->paths, map, segments, exitCode)) return;
    std::cout << formatPathLength(map.frame().unitsToMillimetres(totalPathLength(segments)))
              << '\n';
    exitCode = 0;
  });

  auto validityArgs = std::make_shared<Args>();
  auto* validity = app.add_subcommand("validity", "Count the segments that cross a cell that is not free, as Get Path Validity does");
  validity->add_option("MAP", validityArgs->map, "map file to read")->required();
  validity->add_option("PATHS", validityArgs->paths, "path file (.pat)")->required();
  validity->callback([validityArgs, &exitCode] {
    GridMap map(100, 1, 0.5);
    PointList<Segment> segments;
    if (!loadMapAndPaths(validityArgs->map, validityArgs->paths, map, segments, exitCode)) return;
    std::cout << validityText(segments.getCount(), countInvalidSegments(map, segments)) << '\n';
    exitCode = 0;
  });
}

const bool planRegistered = registerCommand(&setupPlan);
const bool evaluationRegistered = registerCommand(&setupEvaluation);

}  // namespace
}  // namespace vintrel::cli

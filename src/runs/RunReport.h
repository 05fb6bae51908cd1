#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/GridMap.h"

namespace vintrel {

// One pose of a run in the map's world: stamp in nanoseconds, position in metres, yaw in radians.
struct TimedPose {
  std::int64_t stamp = 0;
  double x = 0.0;
  double y = 0.0;
  double yaw = 0.0;
};

// How a speed mask's codes become limits: base + multiplier * code, in m/s, or in percent of
// robotSpeed when percent is set (the costmap filter's two speed-limit types).
struct SpeedLimitRule {
  bool percent = true;
  double base = 0.0;
  double multiplier = 1.0;
  double robotSpeed = 1.0;  // m/s that 100 percent stands for

  double limitFor(int code) const {
    const double limit = base + multiplier * code;
    return percent ? limit / 100.0 * robotSpeed : limit;
  }
};

// What to measure a run against besides the map: masks in the map's cells (values code / 100),
// either may be absent.
struct RunReportOptions {
  const GridMap* keepout = nullptr;
  const GridMap* speedMask = nullptr;
  SpeedLimitRule speedRule;
  // Obstacles farther than this from every pose are not looked for: clearance is reported at
  // most this far (metres).
  double clearanceReach = 10.0;
};

// A stay inside a keepout zone: when it began (seconds from the run's start), where (metres of
// the world) and for how long.
struct KeepoutEntry {
  double start = 0.0;
  double duration = 0.0;
  double x = 0.0;
  double y = 0.0;
};

// What a run did over a map. Times are seconds from the run's first stamp, distances metres,
// speeds m/s. The clearance of a pose is the distance from the centre of its cell to the centre
// of the nearest occupied cell (so to the map's resolution), at most the reach.
struct RunReport {
  std::size_t poses = 0;
  double duration = 0.0;
  double distance = 0.0;
  double meanSpeed = 0.0;
  double topSpeed = 0.0;
  double topSpeedTime = 0.0;
  bool clearanceKnown = false;     // false when the map has no occupied cell within reach
  double leastClearance = 0.0;
  double leastClearanceTime = 0.0;
  double leastClearanceX = 0.0;
  double leastClearanceY = 0.0;
  double unknownTime = 0.0;        // driving over cells that are neither free nor occupied
  double unknownDistance = 0.0;
  std::vector<KeepoutEntry> keepoutEntries;
  bool speedMasked = false;
  double speedZoneTime = 0.0;      // time within speed zones
  double overLimitTime = 0.0;      // of which above the zone's limit
  double overLimitShare = 0.0;     // overLimitTime / duration
  // Per pose, for plots: time, speed (of the step that ends there; the first pose takes the
  // first step's), clearance (the reach where none is known).
  std::vector<double> times;
  std::vector<double> speeds;
  std::vector<double> clearances;
};

// Measures the run over the map. False, with error, for fewer than two poses, stamps that run
// backwards, or a run whose box of cells (with the reach around it) is too large to measure.
bool makeRunReport(const std::vector<TimedPose>& run, const GridMap& map, const RunReportOptions& options,
                   RunReport& report, std::string& error);

// The report as the lines the batch tool prints (name heads them).
std::string describeRunReport(const std::string& name, const RunReport& report);

// How far one run is from another: the absolute position error after the rigid motion (a turn
// about z and a shift) that best lays the second run on the first, over poses matched by stamp
// (the second run interpolated at each stamp of the first within its span).
struct RunComparison {
  std::size_t matched = 0;
  double rmse = 0.0;
  double mean = 0.0;
  double max = 0.0;
  double turn = 0.0;     // radians, of the alignment
  double shiftX = 0.0;   // metres
  double shiftY = 0.0;
};

// False, with error, when fewer than two poses match.
bool compareRuns(const std::vector<TimedPose>& reference, const std::vector<TimedPose>& other,
                 RunComparison& comparison, std::string& error);

}  // namespace vintrel

// The subcommands that take runs out of ROS 2 bags and say what runs did on a map: trajectory
// (list a bag's trajectory sources, write one as TUM) and run-report.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/BagRuns.h"
#include "bags/Bag.h"
#include "bags/Trajectory.h"
#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/AtomicFile.h"
#include "grid/GridMap.h"
#include "interop/FilterMask.h"
#include "runs/RunReport.h"

namespace vintrel::cli {
namespace {

// --topic T or --tf PARENT CHILD as a request; false (reported) for both or a --tf without two.
bool requestFrom(const std::string& topic, const std::vector<std::string>& tf, bags::TrajectoryRequest& request) {
  // Both forms at once are refused before anything is copied into the request.
  if (!topic.empty() && !tf.empty()) {
    reportError("name the trajectory with --topic or with --tf, not both");
    return false;
  }
  if (!tf.empty() && tf.size() != 2) {
    reportError("--tf takes two frames: PARENT CHILD");
    return false;
  }
  // The topic is copied even when empty, and parent and child are set only from exactly two
  // frames; a request with neither is not refused here, so callers that need a source must check
  // for an empty topic and an empty parent themselves.
  request.topic = topic;
  if (tf.size() == 2) {
    request.parent = tf[0];
    request.child = tf[1];
  }
  return true;
}

// Sources found before an early stop are still printed, and the status stays 0; the stop's reason
// becomes a warning, which --strict turns into status 2 after the listing.
int listSources(const std::string& path) {
  std::string error;
  auto bag = bags::Bag::open(path, error);
  if (!bag) {
    reportError(error);
    return kExitBadInput;
  }
  std::vector<bags::TrajectorySource> sources;
  bags::BagStop stop;
  if (!bags::listTrajectorySources(*bag, sources, stop, error)) {
    reportError(error);
    return kExitBadInput;
  }
  for (const bags::TrajectorySource& s : sources)
    std::cout << s.label() << "  " << s.type << "  " << s.count << "  " << bags::stampText(s.first) << "  "
              << bags::stampText(s.last) << "\n";
  if (stop.early) reportWarning(stop.reason);
  return 0;
}

// The status is picked from the error's wording: text starting "cannot write" is a failed write
// (status 1), and anything else is bad input (status 2).
int writeTrajectory(const std::string& path, const std::string& out, const bags::TrajectoryRequest& request) {
  std::string warning, error;
  if (!writeBagTrajectory(path, request, out, warning, error)) {
    reportError(error);
    return error.starts_with("cannot write") ? kExitFailed : kExitBadInput;
  }
  if (!warning.empty()) reportWarning(warning);
  return 0;
}

// The arguments live in a shared_ptr because CLI11 writes into them after this function returns;
// the callback's copy of the pointer keeps them alive.
void setupTrajectory(CLI::App& app, int& exitCode) {
  struct Args {
    std::string bag, out, topic;
    std::vector<std::string> tf;
    bool list = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("trajectory",
                                 "List a ROS 2 bag's trajectory sources, or write one as a TUM trajectory");
  sub->add_option("BAG", args->bag, "the bag: a folder with metadata.yaml, or a .mcap or .db3 file")->required();
  sub->add_option("OUT", args->out, "the TUM file to write");
  sub->add_flag("--list", args->list, "print each source: topic or tf PARENT CHILD, type, poses, first and last stamp");
  sub->add_option("--topic", args->topic, "a topic of poses (odometry, pose, pose with covariance, path)");
  sub->add_option("--tf", args->tf, "the pose of CHILD in PARENT through the TF tree")->expected(2);
  sub->callback([args, &exitCode] {
    // --list takes only the bag, so any OUT, --topic or --tf with it is refused rather than
    // ignored.
    if (args->list) {
      if (!args->out.empty() || !args->topic.empty() || !args->tf.empty()) {
        reportError("--list takes the bag alone");
        exitCode = kExitBadInput;
        return;
      }
      exitCode = listSources(args->bag);
      return;
    }
    bags::TrajectoryRequest request;
    if (!requestFrom(args->topic, args->tf, request)) {
      exitCode = kExitBadInput;
      return;
    }
    // An empty topic and an empty parent together mean neither --topic nor --tf was given.
    if (args->out.empty() || (request.topic.empty() && request.parent.empty())) {
      reportError("give OUT.tum and --topic TOPIC or --tf PARENT CHILD (or --list)");
      exitCode = kExitBadInput;
      return;
    }
    exitCode = writeTrajectory(args->bag, args->out, request);
  });
}

struct ReportArgs {
  std::string map;
  std::vector<std::string> runs;
  std::string topic;
  std::vector<std::string> tf;
  std::string keepout, speedMask, csv;
  double robotSpeed = 1.0;
  double runRate = 10.0;
  double reach = 10.0;
  bool compare = false;
};

// One CSV line per pose, prefixed by the run's path; times get nine decimals and the other values
// %.17g. r.times, r.speeds and r.clearances are indexed up to poses.size(), so each needs at least
// that many entries.
std::string csvRows(const std::string& run, const std::vector<TimedPose>& poses, const RunReport& r) {
  std::string text;
  char line[256];
  for (std::size_t i = 0; i < poses.size(); ++i) {
    std::snprintf(line, sizeof line, ",%.9f,%.17g,%.17g,%.17g,%.17g,%.17g\n", r.times[i], poses[i].x, poses[i].y,
                  poses[i].yaw, r.speeds[i], r.clearances[i]);
    text += run + line;
  }
  return text;
}

int runReport(const ReportArgs& args) {
  bags::TrajectoryRequest request;
  if (!requestFrom(args.topic, args.tf, request)) return kExitBadInput;
  // The negated form also rejects NaN, which fails every comparison; for example, a reach of 1000
  // passes and 1000.5 is refused.
  if (!(args.robotSpeed > 0.0) || !(args.reach >= 0.0 && args.reach <= 1000.0)) {
    reportError("--robot-speed must be above 0 and --reach from 0 to 1000 m");
    return kExitBadInput;
  }
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  if (!loadInputMap(args.map, *map)) return kExitBadInput;
  RunReportOptions options;
  options.clearanceReach = args.reach;
  // options keeps pointers to these masks, so they must stay in scope until the last makeRunReport
  // call.
  GridMap keepout, speed;
  std::string error;
  FilterInfo info;
  if (!args.keepout.empty()) {
    if (!readFilterMask(args.keepout, *map, MaskKind::Keepout, keepout, info, error)) {
      reportError(args.keepout + ": " + error);
      return kExitBadInput;
    }
    options.keepout = &keepout;
  }
  if (!args.speedMask.empty()) {
    // info may still hold what the keepout read left in it, so it is reset before the speed mask
    // fills it; the speed rule then takes the mask's percent, base and multiplier together with
    // --robot-speed.
    info = FilterInfo{};
    info.kind = MaskKind::Speed;
    if (!readFilterMask(args.speedMask, *map, MaskKind::Speed, speed, info, error)) {
      reportError(args.speedMask + ": " + error);
      return kExitBadInput;
    }
    options.speedMask = &speed;
    options.speedRule = SpeedLimitRule{info.percent, info.base, info.multiplier, args.robotSpeed};
  }
  // The CSV is built in memory and written only after every run has been read and reported, so a
  // failing run leaves no partial file.
  std::string csv = "run,time,x,y,yaw,speed,clearance\n";
  std::vector<std::vector<TimedPose>> runs;
  for (const std::string& path : args.runs) {
    std::vector<TimedPose> poses;
    std::string warning;
    if (!readTimedRun(path, request, map->frame(), args.runRate, poses, warning, error)) {
      reportError(error);
      return kExitBadInput;
    }
    if (!warning.empty()) reportWarning(warning);
    RunReport report;
    if (!makeRunReport(poses, *map, options, report, error)) {
      reportError(path + ": " + error);
      return kExitBadInput;
    }
    std::cout << describeRunReport(path, report);
    if (!args.csv.empty()) csv += csvRows(path, poses, report);
    // The poses are moved only after csvRows has used them; runs[i] lines up with args.runs[i] for
    // the messages below.
    runs.push_back(std::move(poses));
  }
  // Each later run is compared with the first, and a single run prints nothing; a failure here
  // gives status 1, not the status 2 that reading failures give.
  if (args.compare) {
    for (std::size_t i = 1; i < runs.size(); ++i) {
      RunComparison c;
      if (!compareRuns(runs[0], runs[i], c, error)) {
        reportError(args.runs[i] + " against " + args.runs[0] + ": " + error);
        return kExitFailed;
      }
      char line[512];
      std::snprintf(line, sizeof line,
                    "%s against %s: %zu poses matched, position error after alignment RMSE %.4f m, mean %.4f m, "
                    "max %.4f m (turned %.4f rad, shifted %.4f, %.4f m)\n",
                    args.runs[i].c_str(), args.runs[0].c_str(), c.matched, c.rmse, c.mean, c.max, c.turn, c.shiftX,
                    c.shiftY);
      std::cout << line;
    }
  }
  if (!args.csv.empty() &&
      !writeFileAtomically(args.csv, [&](std::ostream& o) { return static_cast<bool>(o << csv); }, error)) {
    reportError("cannot write " + args.csv + ": " + error);
    return kExitFailed;
  }
  return 0;
}

void setupRunReport(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<ReportArgs>();
  auto* sub = app.add_subcommand("run-report", "Say what runs did on a map: time, distance, speeds, clearance, "
                                               "unknown space, keepout entries, speed limits");
  sub->add_option("MAP", args->map, "the map (read as Load Map reads it)")->required();
  sub->add_option("RUN", args->runs, "runs: .run files, TUM trajectories (.tum, .txt) or bags")->required();
  sub->add_option("--topic", args->topic, "the topic of poses to read out of bags");
  sub->add_option("--tf", args->tf, "the TF chain PARENT CHILD to read out of bags")->expected(2);
  sub->add_option("--keepout", args->keepout, "a keepout mask (.yaml) written for the map");
  sub->add_option("--speed-mask", args->speedMask, "a speed mask (.yaml) written for the map");
  sub->add_option("--robot-speed", args->robotSpeed, "m/s a speed limit of 100 percent stands for (default 1)");
  sub->add_option("--run-rate", args->runRate, "records a second of .run files, which carry no time (default 10)");
  sub->add_option("--reach", args->reach, "metres within which obstacles are looked for (default 10)");
  sub->add_option("--csv", args->csv, "write every pose's time, position, speed and clearance as CSV");
  sub->add_flag("--compare", args->compare,
                "compare each later run with the first: position error after the best rigid alignment");
  sub->callback([args, &exitCode] { exitCode = runReport(*args); });
}

// Both set-ups are registered during static initialisation; registerCommand always returns true,
// so the && never skips the second call.
const bool registered = registerCommand(&setupTrajectory) && registerCommand(&setupRunReport);

}  // namespace
}  // namespace vintrel::cli

// vintrel-cli voronoi: the Voronoi graph of a map, saved as a compact map file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/GridMap.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel::cli {
namespace {

// The error message below repeats this limit as "100000 mm", so the two must change together.
constexpr int kLongestKeepOffMm = 100000;  // 100 m: farther keep-offs are not a robot's
// Zero is accepted and, by the option's help text, means every core.
constexpr int kMostThreads = 64;

// A one-line bar on stderr, redrawn at most a few times a second.
class ProgressBar {
 public:
  // Redraws are skipped within 200 ms of the last one unless done has reached total, so the final
  // count is always drawn and ends the line. Done 50 of 200 fills 50 * 40 / 200 = 10 of the 40
  // places. The product is taken in long long, and a total of zero shows a full bar.
  void show(int done, int total) {
    const auto now = std::chrono::steady_clock::now();
    if (done < total && now - lastDrawn_ < std::chrono::milliseconds(200)) return;
    lastDrawn_ = now;
    const int width = 40;
    const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * width / total)
                                 : width;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\rVoronoi [%s] %d / %d sites", bar.c_str(), done, total);
    if (done >= total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

 private:
  // Starts at the clock's epoch, which sets the time of the first call's redraw check.
  std::chrono::steady_clock::time_point lastDrawn_{};
};

void setupVoronoi(CLI::App& app, int& exitCode) {
  struct Args {
    std::string map, out;
    int keepOff = 100;
    int threads = 0;
    bool progressLines = false;
    bool unknownIsObstacle = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("voronoi", "Compute the Voronoi graph of a map, as Calc Voronoi does");
  sub->add_option("MAP", args->map, "map file to read")->required();
  sub->add_option("OUT", args->out, "graph file to write (compact map format)")->required();
  sub->add_option("--keep-off", args->keepOff, "keep-off distance in mm (default 100)");
  sub->add_option("--threads", args->threads, "threads for the pair loop (default: every core)");
  sub->add_flag("--progress-lines", args->progressLines,
                "print the per-site progress lines on standard output");
  sub->add_flag("--unknown-is-obstacle", args->unknownIsObstacle,
                "cells of exactly 0.5 (unknown) act as obstacles, like the walls");
  sub->callback([args, &exitCode] {
    if (args->keepOff < 0 || args->keepOff > kLongestKeepOffMm) {
      reportError("The keep-off distance must lie between 0 and 100000 mm");
      exitCode = kExitBadInput;
      return;
    }
    if (args->threads < 0 || args->threads > kMostThreads) {
      reportError("The thread count must lie between 0 and 64");
      exitCode = kExitBadInput;
      return;
    }
    GridMap map(100, 1, 0.5);
    if (!loadInputMap(args->map, map)) {
      exitCode = kExitBadInput;
      return;
    }
    VoronoiGraph graph(100, 1, 0, 1);
    VoronoiRunControl control;
    control.threads = args->threads;
    ProgressBar bar;
    // Progress lines go to standard output on request; otherwise the carriage-return bar is used
    // only when stderr is a terminal, so redirected output gets no redraws.
    if (args->progressLines) {
      control.progressLines = &std::cout;
    } else if (isatty(STDERR_FILENO)) {
      // The bar is captured by reference; it lives in this callback until calculate has returned.
      control.onProgress = [&bar](int done, int total) { bar.show(done, total); };
    }
    // The keep-off in millimetres becomes a clearance in whole cells through the map's frame.
    const double clearance = map.frame().wholeCellsIn(args->keepOff);
    if (!graph.calculate(&map, 0.5, clearance, -1.0, -1.0, control, args->unknownIsObstacle)) {
      reportError("Unable to create Voronoi Map");
      exitCode = kExitFailed;
      return;
    }
    if (!graph.saveCompact(args->out)) {
      reportError("Error-Save Failed at Path: " + args->out);
      exitCode = kExitFailed;
      return;
    }
    exitCode = 0;
  });
}

const bool registered = registerCommand(&setupVoronoi);

}  // namespace
}  // namespace vintrel::cli

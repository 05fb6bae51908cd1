// The subcommands for maps of one place from different runs: align, resample, merge, diff.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "align/AlignFrame.h"
#include "align/CellRaster.h"
#include "align/MapAligner.h"
#include "align/MapDiff.h"
#include "align/MapMerger.h"
#include "align/MapResampler.h"
#include "cli/AlignSupport.h"
#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/NumberText.h"
#include "interop/ImageFiles.h"

namespace vintrel::cli {
namespace {

// Aligns moving to reference; on a trustworthy pose gives moving that frame. Reports a failure.
bool alignInto(const GridMap& reference, GridMap& moving, const std::string& name) {
  // Default options: no initial pose.
  const AlignResult result = alignMaps(reference, moving);
  if (!result.trustworthy) {
    reportError("no trustworthy pose for " + name + ": " +
                (result.reason.empty() ? std::string("no pose found") : result.reason));
    return false;
  }
  // The cells are untouched; only the frame changes, to the one the found pose places relative to
  // reference's frame.
  moving.setFrame(frameAtPose(reference.frame(), moving.frame(), result.pose));
  return true;
}

void setupAlign(CLI::App& app, int& exitCode) {
  struct Args {
    std::string reference, moving, out;
    std::vector<double> initial;
  };
  // The options are bound now and the callback runs later, so both hold the same heap Args through
  // the shared pointer, which outlives this function.
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "align", "Find where a map lies on a reference; prints x y yaw score overlap");
  sub->add_option("REFERENCE", args->reference, "the map aligned to")->required();
  sub->add_option("MOVING", args->moving, "the map to place")->required();
  sub->add_option("--out", args->out, "write the moving map with the found frame (cells unchanged)");
  // --initial takes exactly three values.
  sub->add_option("--initial", args->initial, "a pose to start from: X Y YAW (metres, radians)")
      ->expected(3);
  sub->callback([args, &exitCode] {
    GridMap reference;
    GridMap moving;
    if (!loadInputMap(args->reference, reference) || !loadInputMap(args->moving, moving)) {
      exitCode = kExitBadInput;
      return;
    }
    AlignOptions options;
    if (args->initial.size() == 3) {
      for (const double v : args->initial)
        if (!std::isfinite(v) || std::fabs(v) > 1e7) {
          reportError("the initial pose is not three finite numbers");
          exitCode = kExitBadInput;
          return;
        }
      // The start pose is given as the moving map's written origin. It becomes a frame, then a
      // pose relative to the reference frame, which is the form alignMaps takes.
      const MapFrame start = frameForWrittenOrigin(
          moving, PlanePose{args->initial[0], args->initial[1], args->initial[2]});
      options.initial = poseOfFrame(reference.frame(), start);
    }
    const AlignResult result = alignMaps(reference, moving, options);
    // With no pose found nothing is printed; a pose that is found but not trustworthy is still
    // printed below, and then the command fails.
    if (!result.found) {
      reportError("no trustworthy pose: " + result.reason);
      exitCode = kExitFailed;
      return;
    }
    const MapFrame frame = frameAtPose(reference.frame(), moving.frame(), result.pose);
    // The result is printed in the same written-origin form that --initial takes, followed by
    // score and overlap.
    const PlanePose origin = writtenOrigin(moving, frame);
    std::cout << formatFixed(origin.x, 4) << ' ' << formatFixed(origin.y, 4) << ' ' << formatFixed(origin.yaw, 6)
              << ' ' << formatFixed(result.score, 3) << ' ' << formatFixed(result.overlap, 3) << '\n';
    // An untrustworthy pose ends with the scores on the error stream, exit failed, and --out not
    // written.
    if (!result.trustworthy) {
      reportError("no trustworthy pose: " + result.reason + " (score " + formatFixed(result.score, 3) +
                  ", second-best " + formatFixed(result.secondScore, 3) + ", overlap " +
                  formatFixed(result.overlap, 3) + ")");
      exitCode = kExitFailed;
      return;
    }
    if (!args->out.empty()) {
      moving.setFrame(frame);
      if (!saveOutputMap(args->out, moving)) {
        exitCode = kExitFailed;
        return;
      }
    }
    exitCode = 0;
  });
}

void setupResample(CLI::App& app, int& exitCode) {
  struct Args {
    std::string map, reference, out;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("resample", "Put a map's cells into a reference map's frame and size");
  sub->add_option("MAP", args->map, "the map to resample")->required();
  sub->add_option("REFERENCE", args->reference, "the map whose frame and size it takes")->required();
  sub->add_option("OUT", args->out, "map file to write")->required();
  sub->callback([args, &exitCode] {
    GridMap map;
    GridMap reference;
    if (!loadInputMap(args->map, map) || !loadInputMap(args->reference, reference)) {
      exitCode = kExitBadInput;
      return;
    }
    // The reference's cell box; east < west marks a map with no cells.
    const CellBox box = mapBox(reference);
    if (box.east < box.west) {
      reportError("the reference map " + args->reference + " has no cells");
      exitCode = kExitBadInput;
      return;
    }
    GridMap out;
    // checkWalk runs before resampling, and either failure exits failed without writing.
    if (!checkWalk(reference, box, "cannot resample " + args->map) ||
        !resampleInto(map, reference.frame(), box, out)) {
      exitCode = kExitFailed;
      return;
    }
    exitCode = saveOutputMap(args->out, out) ? 0 : kExitFailed;
  });
}

void setupMerge(CLI::App& app, int& exitCode) {
  struct Args {
    std::string out, rule = "latest";
    std::vector<std::string> maps;
    bool align = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("merge", "Merge aligned maps into one in the first map's frame");
  sub->add_option("OUT", args->out, "map file to write")->required();
  sub->add_option("MAPS", args->maps, "two maps or more, the first giving the frame")->required();
  sub->add_option("--rule", args->rule, "where known cells disagree: latest, occupied or mean");
  sub->add_flag("--align", args->align, "align each map to the first before merging");
  sub->callback([args, &exitCode] {
    MergeRule rule;
    if (!parseMergeRule(args->rule, rule)) {
      reportError("the rule must be latest, occupied or mean, not " + args->rule);
      exitCode = kExitBadInput;
      return;
    }
    if (args->maps.size() < 2) {
      reportError("merge needs two maps or more");
      exitCode = kExitBadInput;
      return;
    }
    // The first failing load stops the command before anything is aligned or merged.
    std::vector<std::unique_ptr<GridMap>> maps;
    for (const std::string& path : args->maps) {
      maps.push_back(std::make_unique<GridMap>());
      if (!loadInputMap(path, *maps.back())) {
        exitCode = kExitBadInput;
        return;
      }
    }
    std::vector<const GridMap*> inputs;
    for (std::size_t k = 0; k < maps.size(); ++k) {
      // With --align, each later map is aligned to map 0 before it joins the inputs, and one
      // failed alignment stops the merge. Map 0 keeps its own frame, which the output takes.
      if (args->align && k > 0 && !alignInto(*maps[0], *maps[k], args->maps[k])) {
        exitCode = kExitFailed;
        return;
      }
      inputs.push_back(maps[k].get());
    }
    GridMap out;
    if (!mergeMaps(inputs, rule, out)) {
      reportError("cannot merge the maps: their extent spans more cells than a map may hold");
      exitCode = kExitFailed;
      return;
    }
    exitCode = saveOutputMap(args->out, out) ? 0 : kExitFailed;
  });
}

void setupDiff(CLI::App& app, int& exitCode) {
  struct Args {
    std::string before, after, picture, report;
    // The default comes from DiffOptions.
    double minArea = DiffOptions{}.minArea;
    bool align = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("diff", "Show what changed between two maps of one place");
  sub->add_option("BEFORE", args->before, "the earlier map (its frame is the picture's)")->required();
  sub->add_option("AFTER", args->after, "the later map")->required();
  sub->add_option("OUT", args->picture, "the picture to write (.png)")->required();
  sub->add_option("--report", args->report, "a CSV file of the changes (kind, area, world box)");
  sub->add_option("--min-area", args->minArea,
                  "leave out changes smaller than this many square metres (default 0.1; 0 keeps "
                  "every change, thin ones too)");
  sub->add_flag("--align", args->align, "align the later map to the earlier one first");
  sub->callback([args, &exitCode] {
    // The least area is checked before any map is loaded.
    if (!std::isfinite(args->minArea) || args->minArea < 0.0) {
      reportError("the least area must be a number of square metres >= 0");
      exitCode = kExitBadInput;
      return;
    }
    GridMap before;
    GridMap after;
    if (!loadInputMap(args->before, before) || !loadInputMap(args->after, after)) {
      exitCode = kExitBadInput;
      return;
    }
    // Only the later map is moved; the earlier one keeps its frame, which the picture uses.
    if (args->align && !alignInto(before, after, args->after)) {
      exitCode = kExitFailed;
      return;
    }
    MapDifferences diff;
    if (!diffMaps(before, after, DiffOptions{args->minArea}, diff)) {
      reportError("cannot compare the maps: together they span more cells than a map may hold");
      exitCode = kExitFailed;
      return;
    }
    // Box bounds are inclusive cells: west 0 and east 9 give a width of 10.
    const int width = diff.box.east - diff.box.west + 1;
    const int height = diff.box.north - diff.box.south + 1;
    std::string bytes, error;
    if (!encodeImage(width, height, "RGB", diffPicture(before, diff), "PNG", bytes, error) ||
        !writeBytesAtomically(args->picture, bytes, error)) {
      reportError("cannot write " + args->picture + ": " + error);
      exitCode = kExitFailed;
      return;
    }
    // Counts are indexed by each blob kind's integer value; values 1 to 4 are the four kinds
    // printed below.
    int counts[5] = {};
    std::ostringstream csv;
    csv << "kind,area_m2,min_x,min_y,max_x,max_y\n";
    for (const ChangeBlob& blob : diff.blobs) {
      ++counts[static_cast<int>(blob.kind)];
      csv << changeName(blob.kind) << ',' << formatFixed(blob.area, 4) << ',' << formatFixed(blob.minX, 4)
          << ',' << formatFixed(blob.minY, 4) << ',' << formatFixed(blob.maxX, 4) << ','
          << formatFixed(blob.maxY, 4) << '\n';
    }
    // The CSV is always built but only written with --report. The picture is written first, so a
    // failed report leaves the picture in place.
    if (!args->report.empty() && !writeBytesAtomically(args->report, csv.str(), error)) {
      reportError("cannot write " + args->report + ": " + error);
      exitCode = kExitFailed;
      return;
    }
    std::cout << diff.blobs.size() << " changes: " << counts[1] << " new obstacles, " << counts[2]
              << " obstacles gone, " << counts[3] << " newly explored, " << counts[4]
              << " no longer known\n";
    exitCode = 0;
  });
}

// These initialisers make registerCommand run for each subcommand during static initialisation.
const bool alignRegistered = registerCommand(&setupAlign);
const bool resampleRegistered = registerCommand(&setupResample);
const bool mergeRegistered = registerCommand(&setupMerge);
const bool diffRegistered = registerCommand(&setupDiff);

}  // namespace

// Loads the map at path, aligns it to first, then resamples it into first's frame over the union
// of both maps' boxes, so out covers both. status tells bad input (load) from failure (alignment
// or resampling).
bool loadAlignedSecondMap(const std::string& path, const GridMap& first, GridMap& out, int& status) {
  GridMap other;
  if (!loadInputMap(path, other)) {
    status = kExitBadInput;
    return false;
  }
  if (!alignInto(first, other, path)) {
    status = kExitFailed;
    return false;
  }
  const CellBox box = unionBox(mapBox(first), boxInFrame(other, first.frame()));
  // out takes first's cell budget before resampleInto fills it.
  out.setCellBudget(first.cellBudget());
  if (!checkWalk(first, box, "cannot place " + path) ||
      !resampleInto(other, first.frame(), box, out)) {
    status = kExitFailed;
    return false;
  }
  return true;
}

}  // namespace vintrel::cli

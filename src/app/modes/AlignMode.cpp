#include "app/modes/AlignMode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "align/AlignFrame.h"
#include "align/MapMerger.h"
#include "align/MapResampler.h"
#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/Platform.h"
#include "app/modes/AlignJob.h"
#include "app/modes/EditorCommands.h"
#include "app/modes/MapFileJob.h"
#include "app/modes/MapMasks.h"
#include "app/modes/MapReplaced.h"
#include "app/modes/ModeMessages.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/NumberText.h"
#include "interop/MapFileFormats.h"

namespace vintrel {

namespace {

constexpr const char* kAlignCaption = "Align Map";
constexpr double kDegree = M_PI / 180.0;
// The overlay's classes are read into a raster of at most this many cells (coarsened beyond).
constexpr std::int64_t kMostOverlayCells = 64'000'000;

// The overlay's colours and their weights over the map's grey (out of 256): its obstacles strong,
// its free space a faint tint that shows how far it reaches.
constexpr Colour kOverlayObstacle{200, 0, 200};
constexpr Colour kOverlayFree{0, 150, 230};
constexpr int kOverlayObstacleWeight = 175;
constexpr int kOverlayFreeWeight = 50;
// The differences in the colours of the batch tool's picture (cells no longer known in amber,
// which the picture leaves grey), nearly opaque.
constexpr Colour kNewObstacleColour{220, 30, 30};
constexpr Colour kObstacleGoneColour{30, 170, 60};
constexpr Colour kNewlyExploredColour{70, 110, 230};
constexpr Colour kNoLongerKnownColour{230, 170, 0};
constexpr int kDifferenceWeight = 215;

bool inMapMode(const AppState& state) { return state.mode == MODE_MAP; }

bool haveMap(const AppState& state) {
  return state.mapLoaded && state.map && !state.map->isEmpty();
}

Colour blend(Colour under, Colour over, int weight) {
  const auto mix = [weight](int a, int b) { return static_cast<uint8_t>((a * (256 - weight) + b * weight) / 256); };
  return {mix(under.red, over.red), mix(under.green, over.green), mix(under.blue, over.blue)};
}

// Where the overlay stands, as the motion of its cell-corner metres into the current map's.
PlanePose overlayPose(const AppState& state) {
  return poseOfFrame(state.map->frame(), state.align.overlay->frame());
}

void rescore(AppState& state) {
  AlignState& align = state.align;
  align.scored = false;
  if (!align.overlay || !haveMap(state)) return;
  const PoseScorer scorer(*state.map, *align.overlay);
  align.score = scorer.score(overlayPose(state));
  align.scored = true;
}

// The current map's changes against the overlay where it stands: the overlay is put into the
// current map's cells over the box covering both, and the differences taken in those cells.
bool computeDifferences(AppState& state) {
  AlignState& align = state.align;
  const GridMap& current = *state.map;
  const CellBox box = unionBox(mapBox(current), boxInFrame(*align.overlay, current.frame()));
  GridMap placed(100, 1, current.defaultValue());
  placed.setCellBudget(current.cellBudget());
  auto differences = std::make_unique<MapDifferences>();
  if (cellCount(box) == 0 || !current.canWalk(box) ||
      !resampleInto(*align.overlay, current.frame(), box, placed) ||
      !diffMaps(placed, current, DiffOptions{}, *differences))
    return false;
  align.differences = std::move(differences);
  return true;
}

// After the overlay moved, or the map under it changed: the score at the new pose, and the
// differences again when they are shown.
void overlayMoved(AppState& state) {
  rescore(state);
  if (state.align.differences && !computeDifferences(state)) state.align.differences.reset();
  invalidateMapArea(state, false);
}

void placeOverlay(AppState& state, const PlanePose& pose) {
  AlignState& align = state.align;
  align.overlay->setFrame(frameAtPose(state.map->frame(), align.overlay->frame(), pose));
  align.nudged = true;
  align.searched = false;
  overlayMoved(state);
}

void closeOverlay(AppState& state) {
  if (!state.align.overlay) return;
  state.align = AlignState{};
  invalidateMapArea(state, true);
}

// Reads a map as Load Map does, on a worker thread behind the progress box.
bool readOverlay(AppState& state, const std::string& name, GridMap& target) {
  std::string warning;
  std::string error;
  const FileJobEnd end = runMapFileJob(
      state, "Align Map", true,
      [&name, &target, &warning](std::string& why) { return loadMapFile(name, target, why, warning); },
      error);
  switch (end) {
    case FileJobEnd::Succeeded: return true;
    case FileJobEnd::Cancelled: return false;
    case FileJobEnd::OutOfMemory: message(state, kOutOfMemoryText, "Error"); return false;
    case FileJobEnd::Failed: break;
  }
  message(state, "Cannot read " + name + ": " + error, kAlignCaption);
  return false;
}

void alignMapCommand(AppState& state) {
  if (!haveMap(state)) {
    message(state, "Load a map first: the second map is aligned to the current one.", kAlignCaption);
    return;
  }
  FileDialogOptions options;
  options.filters = {{"Maps", "*.map *.yaml *.pgm *.png"}, {"ROS Maps", "*.yaml *.pgm *.png"},
                     {"Map Files", "*.map"}, {"All", "*.*"}};
  options.mustExist = true;
  std::string name = state.align.path.empty() ? state.mapPath : state.align.path;
  if (!state.platform->openFileDialog(options, name)) return;
  if (!isCompactMapName(name) && !isRosMapName(name)) {
    message(state, "Align Map reads map files: a compact .map, or a ROS map (.yaml, .pgm or .png).",
            kAlignCaption);
    return;
  }
  auto overlay = std::make_unique<GridMap>(100, 1, 0.5);
  overlay->setCellBudget(state.map->cellBudget());
  if (!readOverlay(state, name, *overlay)) return;
  if (overlay->isEmpty()) {
    message(state, name + " holds no cells to align.", kAlignCaption);
    return;
  }
  const CellBox box = mapBox(*overlay);
  int factor = 1;
  while (cellCount(box) / (std::int64_t{factor} * factor) > kMostOverlayCells) factor *= 2;
  CellRaster classes;
  if (!classes.read(*overlay, box, factor, kMostOverlayCells)) {
    message(state, "Cannot show " + name + ": it is too large.", kAlignCaption);
    return;
  }
  state.align = AlignState{};
  state.align.overlay = std::move(overlay);
  state.align.path = name;
  state.align.classes = std::move(classes);
  overlayMoved(state);
}

void alignAutomaticallyCommand(AppState& state) {
  AlignState& align = state.align;
  if (!align.overlay || !haveMap(state)) {
    message(state, "Open a map to align first (Align > Align Map...).", kAlignCaption);
    return;
  }
  // After nudges the search stays near the pose the user chose (a building that repeats itself
  // fits in several places; the user's eye picks the place, the search the last cell).
  std::optional<PlanePose> initial;
  if (align.nudged) initial = overlayPose(state);
  AlignJob job(*state.map, *align.overlay, initial);
  job.start();
  bool ranToEnd = true;
  if (state.fileProgressDelayMs <= 0 || !job.waitFor(std::chrono::milliseconds(state.fileProgressDelayMs)))
    ranToEnd = state.platform->runProgressDialog("Align Automatically", job);
  job.waitUntilFinished();
  // Cancel leaves the overlay where it was, whatever the search had found by then.
  if (!ranToEnd || job.cancelled()) return;
  if (job.outOfMemory()) {
    message(state, kOutOfMemoryText, "Error");
    return;
  }
  const AlignResult& result = job.result();
  if (!result.found) {
    message(state, "No pose found: " + (result.reason.empty() ? std::string("the maps share nothing to align") : result.reason) +
                       ". The overlay stays where it was.",
            kAlignCaption);
    return;
  }
  align.overlay->setFrame(frameAtPose(state.map->frame(), align.overlay->frame(), result.pose));
  align.search = result;
  align.searched = true;
  align.nudged = false;
  overlayMoved(state);
  refreshStatus(state);
  if (!result.trustworthy)
    message(state,
            "The alignment is not trustworthy: " + result.reason + " (score " + formatFixed(result.score, 3) +
                ", second best " + formatFixed(result.secondScore, 3) + ", overlap " +
                formatFixed(result.overlap, 3) +
                "). The overlay shows the best pose found: check it by eye, nudge it or close it.",
            kAlignCaption);
}

// Save Aligned Map's first name: the overlay's file with "-aligned" added, a bare image's as a
// ROS map's .yaml.
std::string alignedName(const std::string& path) {
  std::filesystem::path p(path);
  std::string extension = p.extension().string();
  if (!isCompactMapName(path)) extension = ".yaml";
  return (p.parent_path() / (p.stem().string() + "-aligned" + extension)).string();
}

void saveAlignedMapCommand(AppState& state) {
  AlignState& align = state.align;
  if (!align.overlay) {
    message(state, "Open a map to align first (Align > Align Map...).", kAlignCaption);
    return;
  }
  FileDialogOptions options;
  options.filters = {{"ROS Maps", "*.yaml"}, {"Map Files", "*.map"}, {"All", "*.*"}};
  options.selectedFilter = isCompactMapName(align.path) ? 2 : 1;
  options.defaultExtension = isCompactMapName(align.path) ? "map" : "yaml";
  options.askBeforeOverwrite = true;
  std::string name = alignedName(align.path);
  if (!state.platform->saveFileDialog(options, name)) return;
  if (!isCompactMapName(name) && !isRosYamlName(name)) {
    message(state, "Save the aligned map as a ROS map (.yaml) or a compact map (.map): those keep its frame.",
            kAlignCaption);
    return;
  }
  const GridMap& map = *align.overlay;
  const RosWriteMode mode = isRosMapName(name) ? rosWriteModeFor(map, RosWriteMode::Scale) : RosWriteMode::Scale;
  std::string error;
  const FileJobEnd end = runMapFileJob(
      state, "Save Aligned Map", false,
      [&name, &map, mode](std::string& why) { return saveMapFile(name, map, mode, why); }, error);
  if (end == FileJobEnd::Failed || end == FileJobEnd::OutOfMemory)
    message(state, "Cannot save " + name + ": " + (end == FileJobEnd::OutOfMemory ? "out of memory" : error),
            kAlignCaption);
}

void mergeCommand(AppState& state, MergeRule rule) {
  AlignState& align = state.align;
  if (!align.overlay || !haveMap(state)) {
    message(state, "Open a map to align first (Align > Align Map...).", kAlignCaption);
    return;
  }
  if (masksOpen(state)) {
    message(state, kCloseMasksFirst, kAlignCaption);
    return;
  }
  GridMap merged(state.map->tileSize(), 1, state.map->defaultValue());
  merged.setCellBudget(state.map->cellBudget());
  if (!mergeMaps({state.map.get(), align.overlay.get()}, rule, merged)) {
    message(state, "Cannot merge the maps: together they span more cells than a map may hold.", kAlignCaption);
    return;
  }
  // The overlay is in the map now: it closes, and the merge is one step Undo takes back whole.
  state.align = AlignState{};
  const MapFrame before = state.map->frame();
  state.history.replaceWhole(*state.map, std::move(merged), true);
  state.mapChanged = true;
  state.view.setMap(state.map.get());
  mapReplaced(state, MapReplacement{before, state.map->frame(), true});
  invalidateMapArea(state, true);
}

void toggleDifferences(AppState& state) {
  AlignState& align = state.align;
  if (!align.overlay || !haveMap(state)) {
    message(state, "Open a map to compare with first (Align > Align Map...).", kAlignCaption);
    return;
  }
  if (align.differences) {
    align.differences.reset();
  } else if (!computeDifferences(state)) {
    message(state, "Cannot compare the maps: together they span more cells than a map may hold.", kAlignCaption);
    return;
  }
  invalidateMapArea(state, true);
}

// The map area's pixel as a point of the current map's cells (continuous: cell (i, j) spans
// [i, i + 1) x [j, j + 1)), at the pixel's middle.
struct PixelToCells {
  double west = 0.0, top = 0.0, side = 1.0;
  int left = 0, upper = 0;
  double x(int px) const { return west + (px - left + 0.5) * side; }
  double y(int py) const { return top - (py - upper + 0.5) * side; }
};

PixelToCells pixelToCells(const AppState& state) {
  const Viewport& view = state.view;
  return {static_cast<double>(view.getBound(DIR_WEST)), view.getBound(DIR_NORTH) + 1.0, view.cellsPerPixelSide(),
          state.mapRect.left, state.mapRect.top};
}

// The rectangles of the canvas the overlay paints: the picture's part of the map area, within the
// region the map layer just painted.
std::vector<Rect> paintRects(const AppState& state, const Canvas& canvas, bool partial, const Rect& dirty) {
  const Rect& area = state.mapRect;
  Rect picture{area.left, area.top, area.left + state.view.pictureWidth(), area.top + state.view.pictureHeight()};
  picture = intersect(picture, area);
  if (partial) picture = intersect(picture, dirty);
  picture = intersect(picture, Rect{0, 0, canvas.width(), canvas.height()});
  std::vector<Rect> rects;
  if (picture.isEmpty()) return rects;
  if (!canvas.isClipped()) return {picture};
  for (const Rect& r : canvas.clipRegion())
    if (const Rect part = intersect(r, picture); !part.isEmpty()) rects.push_back(part);
  return rects;
}

void drawOverlayCells(const AppState& state, Canvas& canvas, const std::vector<Rect>& rects) {
  const AlignState& align = state.align;
  const CellRaster& classes = align.classes;
  if (classes.empty()) return;
  const PixelToCells cells = pixelToCells(state);
  const double refResolution = state.map->frame().resolution;
  const double side = align.overlay->frame().resolution * classes.factor();
  const PlanePose pose = overlayPose(state);
  const double c = std::cos(pose.yaw), s = std::sin(pose.yaw);
  for (const Rect& r : rects)
    for (int py = r.top; py < r.bottom; ++py) {
      const double y = cells.y(py) * refResolution - pose.y;
      for (int px = r.left; px < r.right; ++px) {
        const double x = cells.x(px) * refResolution - pose.x;
        // Into the overlay's cell-corner metres, then its raster's cells.
        const double i = std::floor((c * x + s * y) / side) - classes.x0();
        const double j = std::floor((-s * x + c * y) / side) - classes.y0();
        if (!(i >= 0.0 && j >= 0.0 && i < classes.width() && j < classes.height())) continue;
        const CellClass kind = classes.at(static_cast<int>(i), static_cast<int>(j));
        if (kind == CellClass::Unknown) continue;
        const bool obstacle = kind == CellClass::Occupied;
        canvas.setPixel(px, py, blend(canvas.pixel(px, py), obstacle ? kOverlayObstacle : kOverlayFree,
                                      obstacle ? kOverlayObstacleWeight : kOverlayFreeWeight));
      }
    }
}

Colour differenceColour(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::NewObstacle: return kNewObstacleColour;
    case ChangeKind::ObstacleGone: return kObstacleGoneColour;
    case ChangeKind::NewlyExplored: return kNewlyExploredColour;
    default: return kNoLongerKnownColour;
  }
}

// The change of a cell the differences kept (a blob not left out), or Unchanged.
ChangeKind keptChange(const MapDifferences& diff, std::int64_t x, std::int64_t y) {
  if (x < diff.box.west || x > diff.box.east || y < diff.box.south || y > diff.box.north) return ChangeKind::Unchanged;
  const std::int64_t width = std::int64_t{diff.box.east} - diff.box.west + 1;
  const auto at = static_cast<std::size_t>((y - diff.box.south) * width + (x - diff.box.west));
  return diff.blobOf[at] >= 0 ? diff.kinds[at] : ChangeKind::Unchanged;
}

// Each pixel takes the change of its cell; a pixel of a block of cells the most telling change
// in it (new obstacles first), so that no blob vanishes when the view shrinks.
void drawDifferences(const AppState& state, Canvas& canvas, const std::vector<Rect>& rects) {
  const MapDifferences& diff = *state.align.differences;
  const Viewport& view = state.view;
  for (const Rect& r : rects)
    for (int py = r.top; py < r.bottom; ++py)
      for (int px = r.left; px < r.right; ++px) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!view.cellRangeAtPixel(px - state.mapRect.left, py - state.mapRect.top, x0, y0, x1, y1)) continue;
        ChangeKind best = ChangeKind::Unchanged;
        const std::int64_t west = std::max<std::int64_t>(x0, diff.box.west), east = std::min<std::int64_t>(x1, diff.box.east);
        const std::int64_t south = std::max<std::int64_t>(y1, diff.box.south), north = std::min<std::int64_t>(y0, diff.box.north);
        for (std::int64_t y = south; y <= north && best != ChangeKind::NewObstacle; ++y)
          for (std::int64_t x = west; x <= east; ++x) {
            const ChangeKind kind = keptChange(diff, x, y);
            if (kind != ChangeKind::Unchanged && (best == ChangeKind::Unchanged || kind < best)) best = kind;
            if (best == ChangeKind::NewObstacle) break;
          }
        if (best != ChangeKind::Unchanged)
          canvas.setPixel(px, py, blend(canvas.pixel(px, py), differenceColour(best), kDifferenceWeight));
      }
}

// The overlay stands in the world: a change that keeps the world leaves it there (its score and
// differences are taken again against the new map), one that mirrors the map closes it.
const bool observing = [] {
  addMapReplacedObserver([](AppState& state, const MapReplacement& change, std::vector<std::string>& cleared) {
    if (!state.align.overlay) return;
    if (!change.sameWorld || !haveMap(state)) {
      state.align = AlignState{};
      cleared.push_back("the alignment overlay");
      return;
    }
    state.align.searched = false;
    overlayMoved(state);
  });
  return true;
}();

}  // namespace

bool isAlignAction(EditorAction action) {
  return action >= EditorAction::AlignMap && action <= EditorAction::CloseOverlay;
}

bool overlayShown(const AppState& state) {
  return state.align.overlay != nullptr && inMapMode(state) && haveMap(state);
}

void mapEditedUnderOverlay(AppState& state) {
  if (!state.align.overlay || !haveMap(state)) return;
  // The search measured its verdict on the cells as they were: the status bar gives the score
  // at the cells as they are now.
  state.align.searched = false;
  overlayMoved(state);
}

bool nudgeOverlay(AppState& state, int dx, int dy) {
  if (!overlayShown(state)) return false;
  const double cell = state.map->frame().resolution;
  PlanePose pose = overlayPose(state);
  pose.x += dx * cell;
  pose.y += dy * cell;
  placeOverlay(state, pose);
  return true;
}

bool turnOverlay(AppState& state, double degrees) {
  if (!overlayShown(state)) return false;
  // About the overlay's middle: that point stays where it is shown.
  const CellBox box = mapBox(*state.align.overlay);
  const double resolution = state.align.overlay->frame().resolution;
  const double mx = (box.west + box.east + 1) / 2.0 * resolution;
  const double my = (box.south + box.north + 1) / 2.0 * resolution;
  PlanePose pose = overlayPose(state);
  const double px = std::cos(pose.yaw) * mx - std::sin(pose.yaw) * my + pose.x;
  const double py = std::sin(pose.yaw) * mx + std::cos(pose.yaw) * my + pose.y;
  pose.yaw += degrees * kDegree;
  pose.x = px - (std::cos(pose.yaw) * mx - std::sin(pose.yaw) * my);
  pose.y = py - (std::sin(pose.yaw) * mx + std::cos(pose.yaw) * my);
  placeOverlay(state, pose);
  return true;
}

void alignCommand(AppState& state, EditorAction action) {
  if (!inMapMode(state) || !state.platform) return;
  switch (action) {
    case EditorAction::AlignMap: alignMapCommand(state); break;
    case EditorAction::AlignAutomatically: alignAutomaticallyCommand(state); break;
    case EditorAction::MoveOverlayLeft: nudgeOverlay(state, -10, 0); break;
    case EditorAction::MoveOverlayRight: nudgeOverlay(state, 10, 0); break;
    case EditorAction::MoveOverlayUp: nudgeOverlay(state, 0, 10); break;
    case EditorAction::MoveOverlayDown: nudgeOverlay(state, 0, -10); break;
    case EditorAction::TurnOverlayAnticlockwise: turnOverlay(state, 0.1); break;
    case EditorAction::TurnOverlayClockwise: turnOverlay(state, -0.1); break;
    case EditorAction::TurnOverlayAnticlockwiseMore: turnOverlay(state, 1.0); break;
    case EditorAction::TurnOverlayClockwiseMore: turnOverlay(state, -1.0); break;
    case EditorAction::ShowDifferences: toggleDifferences(state); break;
    case EditorAction::SaveAlignedMap: saveAlignedMapCommand(state); break;
    case EditorAction::MergeOverlayLatest: mergeCommand(state, MergeRule::Latest); break;
    case EditorAction::MergeOverlayOccupied: mergeCommand(state, MergeRule::Occupied); break;
    case EditorAction::MergeOverlayMean: mergeCommand(state, MergeRule::Mean); break;
    case EditorAction::CloseOverlay: closeOverlay(state); break;
    default: break;
  }
}

void drawAlignOverlay(AppState& state, Canvas& canvas, bool partial, const Rect& dirty) {
  if (!overlayShown(state) || state.view.scale() == 0) return;
  const std::vector<Rect> rects = paintRects(state, canvas, partial, dirty);
  if (rects.empty()) return;
  if (state.align.differences)
    drawDifferences(state, canvas, rects);
  else
    drawOverlayCells(state, canvas, rects);
}

// The change under the pointer's cell, the kept one; empty where nothing changed.
static std::string changeUnderPointer(const AppState& state, const MapDifferences& diff, int px, int py) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (px < 0 || py < 0 || px >= state.view.pictureWidth() || py >= state.view.pictureHeight() ||
      !state.view.cellRangeAtPixel(px, py, x0, y0, x1, y1))
    return {};
  if (x0 < diff.box.west || x0 > diff.box.east || y0 < diff.box.south || y0 > diff.box.north) return {};
  const std::int64_t width = std::int64_t{diff.box.east} - diff.box.west + 1;
  const std::int32_t blob =
      diff.blobOf[static_cast<std::size_t>((std::int64_t{y0} - diff.box.south) * width + (x0 - diff.box.west))];
  if (blob < 0) return {};
  const ChangeBlob& change = diff.blobs[static_cast<std::size_t>(blob)];
  return std::string("Under the pointer: ") + changeName(change.kind) + ", " + formatFixed(change.area, 2) + " m\u00b2";
}

std::string alignStatusText(const AppState& state, int px, int py) {
  if (!overlayShown(state)) return {};
  const AlignState& align = state.align;
  // What the pointer shows first: the status bar cuts a long line at the window's edge.
  std::string text;
  if (align.differences) {
    if (const std::string change = changeUnderPointer(state, *align.differences, px, py); !change.empty())
      text = change + "   ";
    text += "Differences: " + std::to_string(align.differences->blobs.size()) + " changes   ";
  }
  text += "Overlay ";
  if (align.searched) {
    const AlignResult& found = align.search;
    text += found.trustworthy ? "aligned: score " : "NOT TRUSTWORTHY (" + found.reason + "): score ";
    text += formatFixed(found.score, 3) + ", overlap " + formatFixed(found.overlap, 3) + ", second best " +
            formatFixed(found.secondScore, 3);
  } else if (align.scored) {
    text += std::string(align.nudged ? "nudged" : "at its own frame") + ": score " +
            formatFixed(align.score.score, 3) + ", overlap " + formatFixed(align.score.overlap, 3);
  }
  const PlanePose origin = writtenOrigin(*align.overlay, align.overlay->frame());
  return text + "; origin " + formatFixed(origin.x, 3) + ", " + formatFixed(origin.y, 3) + " m, yaw " +
         formatFixed(origin.yaw / kDegree, 2) + "\u00b0";
}

}  // namespace vintrel

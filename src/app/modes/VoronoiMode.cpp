#include "app/modes/VoronoiMode.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>

#include "app/AppState.h"
#include "app/modes/ModeMessages.h"
#include "app/Canvas.h"
#include "app/Platform.h"
#include "grid/GridMap.h"
#include "voronoi/VoronoiGraph.h"
#include "app/modes/VoronoiJob.h"
#include "voronoi/VoronoiTracer.h"

namespace vintrel {

namespace {


// More obstacle cells than this and the user is asked first; counting stops a little above it.
constexpr int kObstaclesWithoutQuestion = 55;
constexpr int kObstacleCountLimit = 60;

// Obstacle cells (>= 0.5) column by column from the west, each column from the north; the count
// is checked before every column and cell, so it never goes past the limit by more than one.
int countObstacles(const GridMap& map) {
  int count = 0;
  for (std::int64_t x = map.extent(DIR_WEST); x <= map.extent(DIR_EAST); ++x) {
    if (count > kObstacleCountLimit) break;
    for (std::int64_t y = map.extent(DIR_NORTH); y >= map.extent(DIR_SOUTH); --y) {
      if (count > kObstacleCountLimit) break;
      if (map.get(static_cast<int>(x), static_cast<int>(y)) >= 0.5) ++count;
    }
  }
  return count;
}

// Runs the calculation on a worker thread behind a modal progress box. The result goes into a
// graph of its own, so that paints during the run read only the window's (cleared) graph.
void calcVoronoi(AppState& state) {
  if (!state.mapLoaded || !state.map) {
    message(state, "No Map Loaded!", "Error:");
    return;
  }
  if (!state.voronoi.graph) {
    state.voronoi.graph = std::make_unique<VoronoiGraph>(100, 1, 0, 1);
  } else {
    state.voronoi.graph->clear();
  }
  if (countObstacles(*state.map) > kObstaclesWithoutQuestion &&
      !askYesNo(state, "Calculating a Voronoi Diagram can take \na very long time. Are you sure?",
                "Wait!!!"))
    return;
  const double clearance = state.map->frame().wholeCellsIn(state.path.keepOffDistance);
  std::unique_ptr<VoronoiTracer> prepared =
      VoronoiGraph::prepare(state.map.get(), 0.5, clearance, -1.0, -1.0,
                            state.voronoi.unknownIsObstacle);
  bool succeeded = false;
  bool cancelled = false;
  if (prepared) {
    auto result = std::make_unique<VoronoiGraph>(100, 1, 0, 1);
    VoronoiJob job(*result, std::move(prepared), &std::cout);
    job.start();
    // Cancel pressed just as the work ended still discards the result.
    const bool ranToEnd = state.platform->runProgressDialog("Calculating Voronoi", job);
    job.waitUntilFinished();
    cancelled = !ranToEnd || job.cancelled();
    succeeded = !cancelled && job.succeeded();
    if (succeeded) state.voronoi.graph = std::move(result);
  }
  if (!succeeded && !cancelled) message(state, "Unable to create Voronoi Map", "Error:");
  state.platform->invalidate(state.mapRect, false);
}

void loadVoronoi(AppState& state) {
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Map File", "*.map"}, {"All", "*.*"}};
  dialogOptions.selectedFilter = 1;
  dialogOptions.defaultExtension = "map";
  dialogOptions.mustExist = true;
  if (!state.platform->openFileDialog(dialogOptions, state.fileName)) return;
  if (!state.voronoi.graph) {
    state.voronoi.graph = std::make_unique<VoronoiGraph>();
  } else if (!askYesNo(state, "Discard the existing voronoi diagram? Are you sure?", "Wait!!!")) {
    return;
  }
  // A file that cannot be read leaves the graph as it was; the view is fitted all the same.
  state.voronoi.graph->loadCompact(state.fileName);
  const VoronoiGraph& graph = *state.voronoi.graph;
  const int north = graph.extent(DIR_NORTH);
  const int south = graph.extent(DIR_SOUTH);
  const int east = graph.extent(DIR_EAST);
  const int west = graph.extent(DIR_WEST);
  Viewport& view = state.view;
  if (!state.mapLoaded) {
    view.setBound(DIR_NORTH, north);
    view.setBound(DIR_SOUTH, south);
    view.setBound(DIR_EAST, east);
    view.setBound(DIR_WEST, west);
  } else {
    if (view.getBound(DIR_NORTH) < north) view.setBound(DIR_NORTH, north);
    if (view.getBound(DIR_SOUTH) > south) view.setBound(DIR_SOUTH, south);
    if (view.getBound(DIR_EAST) < east) view.setBound(DIR_EAST, east);
    if (view.getBound(DIR_WEST) > west) view.setBound(DIR_WEST, west);
  }
  state.platform->invalidate(state.mapRect, false);
}

void saveVoronoi(AppState& state) {
  if (!state.voronoi.graph) {
    message(state, "No Voronoi Map Generated!", "Error:");
    return;
  }
  FileDialogOptions dialogOptions;
  dialogOptions.filters = {{"Map Files - *.map", "*.map"}, {"All", "*.*"}};
  dialogOptions.selectedFilter = 1;
  dialogOptions.defaultExtension = "map";
  dialogOptions.askBeforeOverwrite = true;
  dialogOptions.showHelpButton = true;
  if (!state.platform->saveFileDialog(dialogOptions, state.fileName)) return;
  if (!state.voronoi.graph->saveCompact(state.fileName)) {
    message(state, state.fileName, "Error-Save Failed at Path:");
    return;
  }
  // The graph is a file of its own: the map's edits stay unsaved until the map is saved.
}

// The band of trunc(2 v) without converting an outside value to an integer: 1 for 0.5 <= v < 1.0,
// 2 for 1.0 <= v < 1.5, 0 for anything else (NaN included).
int valueBand(double v) {
  const double doubled = 2.0 * v;
  if (doubled >= 1.0 && doubled < 2.0) return 1;
  if (doubled >= 2.0 && doubled < 3.0) return 2;
  return 0;
}

}  // namespace

void voronoiCommand(AppState& state, PathButton id) {
  switch (id) {
    case PathButton::CalcVoronoi:
      calcVoronoi(state);
      break;
    case PathButton::LoadVoronoi:
      loadVoronoi(state);
      break;
    case PathButton::SaveVoronoi:
      saveVoronoi(state);
      break;
    default:
      break;
  }
}

void drawVoronoi(AppState& state, Canvas& canvas) {
  if (!state.voronoi.graph || !state.map) return;
  const VoronoiGraph& graph = *state.voronoi.graph;
  const GridMap& map = *state.map;
  const Viewport& view = state.view;
  const int west = std::max(view.getBound(DIR_WEST), graph.extent(DIR_WEST));
  const int east = std::min(view.getBound(DIR_EAST), graph.extent(DIR_EAST));
  const int north = std::min(view.getBound(DIR_NORTH), graph.extent(DIR_NORTH));
  const int south = std::max(view.getBound(DIR_SOUTH), graph.extent(DIR_SOUTH));
  const bool circles = view.scale() > 1;
  for (std::int64_t x = west; x <= east; ++x) {
    for (std::int64_t y = north; y >= south; --y) {
      const int cx = static_cast<int>(x);
      const int cy = static_cast<int>(y);
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!view.cellRect(cx, cy, left, top, right, bottom)) continue;
      const int band = valueBand(graph.get(cx, cy));
      if (band == 0) continue;
      const bool overFreeCell = map.get(cx, cy) < 0.5;
      Colour colour = state.colours.colourRed;
      if (band == 1) {
        canvas.selectBrush(state.colours.blueBrush);
        canvas.selectPen(overFreeCell ? state.colours.bluePen : state.colours.crimsonPen);
        if (overFreeCell) colour = state.colours.colourBlue;
      } else {
        canvas.selectBrush(state.colours.greenBrush);
        canvas.selectPen(overFreeCell ? state.colours.greenPen : state.colours.crimsonPen);
        if (overFreeCell) colour = state.colours.colourGreen;
      }
      if (circles) {
        canvas.ellipse(left, top, right, bottom);
      } else {
        canvas.setPixel(left, top, colour);
      }
    }
  }
}

}  // namespace vintrel

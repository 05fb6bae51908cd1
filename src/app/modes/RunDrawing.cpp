#include <algorithm>
#include <utility>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "runs/RobotRun.h"
#include "app/modes/RunMode.h"

namespace vintrel {

namespace {

// The mark of run slot r on cell (x, y): a square for even slots and a circle for odd ones in
// the run's colour, or the single top-left pixel when a cell is no larger than a pixel.
void drawMark(AppState& app, Canvas& canvas, int r, int x, int y) {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!app.view.cellRect(x, y, left, top, right, bottom)) return;
  canvas.selectBrush(app.colours.runColours[size_t(r)]);
  canvas.selectPen(app.colours.runColours[size_t(r)]);
  if (app.view.scale() > 1) {
    if (r % 2 == 0) {
      canvas.rectangle(left, top, right, bottom);
    } else {
      canvas.ellipse(left, top, right, bottom);
    }
  } else {
    canvas.setPixel(left, top, app.colours.runColours[size_t(r)]);
  }
}

// The largest last timestep of the loaded runs, or -1 without runs.
int latestTimestep(const AppState& app) {
  int latest = -1;
  for (int r = 0; r < app.runs.runCount; ++r)
    if (const RobotRun* run = app.runs.robotRuns[size_t(r)].get()) latest = std::max(latest, run->lastTimestep());
  return latest;
}

// Timestep by timestep, and within one every run in slot order, so that at equal cells a later
// run covers an earlier one and a later timestep everything before it.
void drawTimesteps(AppState& app, Canvas& canvas, int from, int to) {
  // Past the latest last timestep no run draws anything.
  to = std::min(to, latestTimestep(app) + 1);
  for (int t = std::max(from, 0); t < to; ++t) {
    for (int r = 0; r < app.runs.runCount; ++r) {
      const RobotRun* run = app.runs.robotRuns[size_t(r)].get();
      if (!run || run->lastTimestep() < t) continue;
      drawMark(app, canvas, r, run->get(t, 0), run->get(t, 1));
    }
  }
}

// Puts back what the map layer (or, without a map, the white background) shows at a cell.
void restoreCell(AppState& app, Canvas& canvas, int x, int y) {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!app.view.cellRect(x, y, left, top, right, bottom)) return;
  Colour pen = app.colours.whitePen;
  Colour brush = app.colours.whiteBrush;
  Colour colour = kWhite;
  if (app.mapLoaded) {
    const int index = Viewport::colourIndex(app.view.valueAtPixel(left, top));
    if (index >= 0) {
      pen = app.colours.greyPens[size_t(index)];
      brush = app.colours.greyBrushes[size_t(index)];
      colour = app.colours.greyColours[size_t(index)];
    } else {
      pen = app.colours.redPen;
      brush = app.colours.redBrush;
      colour = app.colours.colourRed;
    }
  }
  canvas.selectPen(pen);
  canvas.selectBrush(brush);
  if (app.view.scale() > 1) {
    canvas.rectangle(left, top, right, bottom);
  } else {
    canvas.setPixel(left, top, colour);
  }
}

// Erases, for each run, the position tailLength timesteps behind the newest one drawn (N),
// unless the robot stands there again at N. Timestep 0 is never erased, and a run's trail is
// left alone once N reaches its last timestep.
void eraseTails(AppState& app, Canvas& canvas, int newest) {
  if (app.runs.tailLength == 0) return;
  for (int r = 0; r < app.runs.runCount; ++r) {
    const RobotRun* run = app.runs.robotRuns[size_t(r)].get();
    if (!run || newest <= app.runs.tailLength || newest >= run->lastTimestep()) continue;
    const int old = newest - app.runs.tailLength;
    const int x = run->get(old, 0);
    const int y = run->get(old, 1);
    if (x == run->get(newest, 0) && y == run->get(newest, 1)) continue;
    restoreCell(app, canvas, x, y);
  }
}

}  // namespace

// The worst moments of the last run report: a red ring around each marked cell.
void drawReportMarks(AppState& app, Canvas& canvas) {
  for (const auto& [x, y] : app.runs.reportMarks) {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!app.view.cellRect(x, y, left, top, right, bottom)) continue;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int radius = std::max(6, (right - left));
    canvas.selectPen(app.colours.redPen);
    for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
      canvas.moveTo(cx + dx * radius, cy + dy * radius);
      canvas.lineTo(cx + dx * radius / 3, cy + dy * radius / 3);
    }
  }
}

void drawRuns(AppState& app, Canvas& canvas) {
  drawTimesteps(app, canvas, app.runs.shownFrom.load(), app.runs.shownTo.load());
  drawReportMarks(app, canvas);
}

void drawRunsAnimated(AppState& app, Canvas& canvas) {
  const int shownTo = app.runs.shownTo.load();
  drawTimesteps(app, canvas, app.runs.shownFrom.load(), shownTo);
  if (!app.runs.runAnimating) return;
  const int newest = std::max(shownTo - 1, 0);
  app.runs.shownFrom = newest;
  eraseTails(app, canvas, newest);
}

}  // namespace vintrel

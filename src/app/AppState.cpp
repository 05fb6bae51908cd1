/*
 * Builds and tears down the application state, and fills the colour tables with grey, blue and
 * per-run start colours.
 */
#include "app/AppState.h"

#include "grid/GridMap.h"
#include "planning/GoalPlanner.h"
#include "planning/PathPlanner.h"
#include "planning/PlannedPath.h"
#include "runs/RobotRun.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel {

AppState::AppState() = default;

// The window's destruction already released everything in its order; what is left goes here.
AppState::~AppState() {
  // The view is detached first so that it never points at the map while the members are destroyed.
  view.detachMap();
  // Each worker is signalled through its stop event and then joined. Destroying a thread that is
  // still joinable would call std::terminate.
  if (path.animThread.joinable()) {
    if (path.stopEvent) path.stopEvent->set();
    path.animThread.join();
  }
  if (runs.runThread.joinable()) {
    if (runs.runStopEvent) runs.runStopEvent->set();
    runs.runThread.join();
  }
}

int greyLevel(int index) {
  const int i = 100 - index;
  // The result is truncated, not rounded: index 50 gives 127 and index 100 gives 0.
  return int(i * 2.55);
}

Colour defaultRunColour(int slot) {
  // The multiple-of-3 test comes first, so slot 3 is red even though it is odd.
  if (slot % 3 == 0) return {255, 0, 0};
  if (slot % 2 == 1) return {0, 0, 255};
  return {0, 255, 0};
}

void createColourResources(AppState& state) {
  // Indices 0 through 100 are filled, and the blue entries use the same level in their blue
  // channel only.
  for (int k = 0; k <= 100; ++k) {
    const auto g = uint8_t(greyLevel(k));
    const Colour grey{g, g, g};
    const Colour blue{0, 0, g};
    state.colours.greyColours[size_t(k)] = grey;
    state.colours.greyBrushes[size_t(k)] = grey;
    state.colours.greyPens[size_t(k)] = grey;
    state.colours.blueBrushes[size_t(k)] = blue;
    state.colours.bluePens[size_t(k)] = blue;
  }
  for (int j = 0; j < MAX_ROBOT_RUNS; ++j) {
    const Colour colour = defaultRunColour(j);
    state.colours.runColours[size_t(j)] = colour;
  }
}

}  // namespace vintrel

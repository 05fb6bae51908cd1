#pragma once

namespace vintrel {

struct AppState;
class Canvas;

// RobotRun-mode buttons other than the mode and help buttons.
void runModeCommand(AppState& app, int id);
// The runs between the shown timesteps, over the map.
void drawRuns(AppState& app, Canvas& canvas);
// The newest timesteps of an animation, with their tails erased.
void drawRunsAnimated(AppState& app, Canvas& canvas);
// Signals the run animation and waits for its thread; nothing when none runs.
void stopRunAnimation(AppState& app);

}  // namespace vintrel

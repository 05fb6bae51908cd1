#pragma once

#include "app/PanelButtons.h"

#include <string>

namespace vintrel {

struct AppState;
class Canvas;

// RobotRun-mode buttons other than the mode and help buttons.
void runModeCommand(AppState& app, RunButton id);
// The runs between the shown timesteps, over the map.
void drawRuns(AppState& app, Canvas& canvas);
// The newest timesteps of an animation, with their tails erased.
void drawRunsAnimated(AppState& app, Canvas& canvas);
// Forgets every loaded run (after stopping their animation).
void resetRobotRuns(AppState& app);
// Signals the run animation and waits for its thread; nothing when none runs.
void stopRunAnimation(AppState& app);

// Measures every loaded run that carries time over the current map, shows the reports in a box
// and marks each run's worst moments on the map.
void showRunReport(AppState& app);

// How loading a run file into the next slot ended.
enum class RunLoadStatus { Loaded, SlotsFull, Unopenable };

// Reads a .run file into the next free slot, shows every run whole, fits the view to the runs
// and requests a repaint: Load RobotRun once its file is chosen. Nothing changes on failure.
RunLoadStatus loadRunFile(AppState& app, const std::string& path);

}  // namespace vintrel

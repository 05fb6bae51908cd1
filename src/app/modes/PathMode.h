#pragma once

#include <chrono>

#include "app/PanelButtons.h"

namespace vintrel {

struct AppState;
class Canvas;
struct MouseEvent;

// Path-mode buttons 0-10; the Voronoi ids are forwarded.
void pathModeCommand(AppState& app, PathButton id);
// Clicks of the Create Path (6) and Create Anim Path (7) tools.
void pathToolMouse(AppState& app, const MouseEvent& event);
// The cells of every drawn path, in red.
void drawPlannedPath(AppState& app, Canvas& canvas);
// The spreading search of the animated planner and its end markers.
void drawPlannerAnimation(AppState& app, Canvas& canvas);
// How long the animated planner waits, in milliseconds, before its next step to keep a pace of
// stepsPerSecond after stepsDone steps in the time elapsed since it started: 0 when the step is
// due (or the pace is 0, as fast as it can), at most a second at a time.
int animationWaitMs(long long stepsDone, int stepsPerSecond, std::chrono::nanoseconds elapsed);
// Signals the animation thread and waits for it; nothing when none runs.
void stopPathAnimation(AppState& app);

}  // namespace vintrel

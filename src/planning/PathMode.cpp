/*
 * Every path-mode entry point takes its arguments and returns without doing anything.
 */
#include "planning/PathMode.h"

namespace vintrel {

void pathModeCommand(AppState&, int) {}
void pathToolMouse(AppState&, const MouseEvent&) {}
void drawPlannedPath(AppState&, Canvas&) {}
void drawPlannerAnimation(AppState&, Canvas&) {}
void stopPathAnimation(AppState&) {}

}  // namespace vintrel

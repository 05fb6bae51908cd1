/*
 * Sends run-mode button ids to their dialogs and stops the animation thread; the two drawing
 * functions draw nothing.
 */
#include "runs/RunMode.h"

#include "app/AppState.h"
#include "app/Dialogs.h"
#include "app/Platform.h"

namespace vintrel {

void runModeCommand(AppState& app, int id) {
  switch (id) {
    case 4:
      runTimestepsDialog(app);
      break;
    case 5:
      runTailLengthDialog(app);
      break;
    case 6:
      runRunColourDialog(app);
      // Only the colour dialog also asks for the map area to be redrawn.
      app.platform->invalidate(app.mapRect, true);
      break;
    default:
      break;
  }
}

void drawRuns(AppState&, Canvas&) {}

void drawRunsAnimated(AppState&, Canvas&) {}

void stopRunAnimation(AppState& app) {
  // Nothing to do when no thread was started or it was already joined.
  if (!app.runThread.joinable()) return;
  if (app.runStopEvent) app.runStopEvent->set();
  app.runThread.join();
}

}  // namespace vintrel

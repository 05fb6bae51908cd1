/*
 * Empty bodies for the map mode's command, mouse, wheel and paint handlers.
 */
#include "display/MapMode.h"

namespace vintrel {

void mapModeCommand(AppState&, int) {}
void mapToolMouse(AppState&, const MouseEvent&) {}
void mouseWheel(AppState&, int, int, int) {}
void paintMapArea(AppState&, Canvas&) {}

}  // namespace vintrel

#pragma once

#include "app/PanelButtons.h"

#include <string>

namespace vintrel {

struct AppState;

// Map-mode commands that act on the map as a whole, by button id: New Map (0), Load Map (1),
// Save Map (2), Average Maps (12), Correlate Map (13), Match All Map (14), Match Obstacles (15).
// Other ids do nothing.
void mapFileCommand(AppState& state, MapButton id);

// File > Export Picture: writes the map as a .png in the window's grey levels. A picture loses
// the frame and the grey levels, so the map keeps counting as unsaved.
void exportPicture(AppState& state);

// A comparison result as the message box shows it: the magnitude with exactly five decimals.
std::string formatComparison(double value);

}  // namespace vintrel

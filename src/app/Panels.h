#pragma once

#include "app/PanelButtons.h"
#include "app/Rect.h"

namespace vintrel {

struct AppState;

// Positions in `mapPanel` of the buttons other parts change.
inline constexpr int MAP_BUTTON_SET_POINT = 6;
inline constexpr int MAP_BUTTON_SET_LINE = 7;
inline constexpr int MAP_BUTTON_SET_BOX = 8;
inline constexpr int MAP_BUTTON_SET_FILL = 9;
inline constexpr int MAP_BUTTON_VALUE_TO_SET = 10;
inline constexpr int MAP_BUTTON_TOLERANCE = 11;
// Positions of the animation buttons in `pathPanel` and `runPanel`, and of Exit in each panel.
inline constexpr int PATH_BUTTON_CREATE_ANIM = 3;
inline constexpr int RUN_BUTTON_ANIMATE = 3;

// Creates the three panels' buttons: the Map panel visible, the others hidden.
void createPanels(AppState& state);
// Places every button of the three panels for `clientRect`; returns the map area's right edge.
int layoutPanels(AppState& state);
// The smallest client area (from 0, 0) in which the longest panel stands in one column of buttons
// beside a map area of some width: below it buttons would be cut off or out of reach.
Rect minimumClientSize(const AppState& state);
void showMapPanel(AppState& state);
void showPathPanel(AppState& state);
void showRunPanel(AppState& state);
// Back to "Set Point On", "Set Line On", "Set Box On", "Set Fill On"; hides the two value buttons.
void resetToolButtons(AppState& state);
// Shows or hides every button of a panel but the one at `except` (and always keeps Exit shown).
void showPanelExcept(AppState& state, Mode mode, int except, bool visible);

}  // namespace vintrel

#include "app/Panels.h"

#include <cmath>
#include <vector>

#include "app/AppState.h"
#include "app/Platform.h"

namespace vintrel {

namespace {

struct ButtonDefinition {
  const char* caption;
  int id;
};

const std::vector<ButtonDefinition>& mapButtons() {
  static const std::vector<ButtonDefinition> buttons = {
      {"New Map", 0},        {"Load Map", 1},         {"Save Map", 2},         {"Zoom Box", 3},
      {"Reset Zoom", 4},     {"Zoom Out", 5},         {"Set Point On", 6},     {"Set Line On", 7},
      {"Set Box On", 8},     {"Set Fill On", 9},      {"Value To Set=0.0", 10}, {"Tolerance=0.0", 11},
      {"Average Maps", 12},  {"Correlate Map", 13},   {"Match All Map", 14},   {"Match Obstacles", 15},
      {"Help!", 16},         {"More Help!", 17},      {"To Path Mode", 50},    {"To RobotRun Mode", 19},
      {"Exit", ID_EXIT}};
  return buttons;
}

const std::vector<ButtonDefinition>& pathButtons() {
  static const std::vector<ButtonDefinition> buttons = {
      {"Load Path", 0},     {"Save Path", 1},          {"Create Path", 2},   {"Create Anim Path", 3},
      {"Path Options", 4},  {"Load Goals", 5},         {"Save Goals", 6},    {"Reset Path", 7},
      {"Get Path Length", 8}, {"Get Path Validity", 9}, {"Set Keep Off", 10}, {"Calc Voronoi", 11},
      {"Load Voronoi", 12}, {"Save Voronoi", 13},      {"Help!", 14},        {"More Help!", 15},
      {"To Map Mode", 50},  {"To RobotRun Mode", 17},  {"Exit", ID_EXIT}};
  return buttons;
}

const std::vector<ButtonDefinition>& runButtons() {
  static const std::vector<ButtonDefinition> buttons = {
      {"Load RobotRun", 0}, {"Reset RobotRun", 1}, {"Show Final", 2}, {"Animate", 3},
      {"Timesteps/sec", 4}, {"Tail Length", 5},    {"Set Colour", 6}, {"To Map Mode", 7},
      {"To Path Mode", 8},  {"Help!", 9},          {"Exit", ID_EXIT}};
  return buttons;
}

std::vector<int> createPanel(Platform& platform, const std::vector<ButtonDefinition>& definitions,
                             bool visible) {
  std::vector<int> handles;
  for (const ButtonDefinition& b : definitions) handles.push_back(platform.createButton(b.caption, b.id, visible));
  return handles;
}

void showPanel(Platform& platform, const std::vector<int>& panel, bool visible) {
  for (int button : panel) platform.showButton(button, visible);
}

bool isValueButton(size_t position) {
  return position == size_t(MAP_BUTTON_VALUE_TO_SET) || position == size_t(MAP_BUTTON_TOLERANCE);
}

// Places one panel's buttons in columns from the top, each column right of the one before.
void layoutPanel(Platform& platform, const std::vector<int>& panel, const Rect& client, int width, int height) {
  const int pitch = height + 2;
  const int rows = client.bottom / pitch;
  if (rows <= 0) return;  // not one row fits: every button stays where it is
  const double columns = double(panel.size()) * pitch / client.bottom;
  const int columnCount = int(std::ceil(columns));
  for (size_t k = 0; k < panel.size(); ++k) {
    const int column = int(k) / rows;
    if (column >= columns) continue;  // beyond the computed columns: keeps its place
    const int row = int(k) - column * rows;
    const int x = client.right - (columnCount - column) * width - 2 - 2 * column;
    platform.moveButton(panel[k], x, 2 + row * pitch, width, height);
  }
}

}  // namespace

void createPanels(AppState& state) {
  Platform& platform = *state.platform;
  state.mapPanel = createPanel(platform, mapButtons(), true);
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_VALUE_TO_SET)], false);
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_TOLERANCE)], false);
  state.pathPanel = createPanel(platform, pathButtons(), false);
  state.runPanel = createPanel(platform, runButtons(), false);
}

int layoutPanels(AppState& state) {
  const Rect client = state.clientRect;
  if (client.bottom <= 0) return state.mapRect.right;
  const int width = 17 * state.charWidth;
  const int height = 7 * state.charHeight / 4;
  const int pitch = height + 2;
  for (const std::vector<int>* panel : {&state.mapPanel, &state.pathPanel, &state.runPanel}) {
    layoutPanel(*state.platform, *panel, client, width, height);
  }
  // Room for columns of 23 rows, so the map area does not move for a button more or less.
  const int mapColumns = int(std::ceil(23.0 * pitch / client.bottom));
  return client.right - mapColumns * (width + 3);
}

void showMapPanel(AppState& state) {
  Platform& platform = *state.platform;
  state.mode = MODE_MAP;
  for (size_t i = 0; i < state.mapPanel.size(); ++i) platform.showButton(state.mapPanel[i], !isValueButton(i));
  showPanel(platform, state.runPanel, false);
  showPanel(platform, state.pathPanel, false);
}

void showPathPanel(AppState& state) {
  Platform& platform = *state.platform;
  state.mode = MODE_PATH;
  showPanel(platform, state.mapPanel, false);
  showPanel(platform, state.runPanel, false);
  showPanel(platform, state.pathPanel, true);
}

void showRunPanel(AppState& state) {
  Platform& platform = *state.platform;
  state.mode = MODE_RUN;
  showPanel(platform, state.mapPanel, false);
  showPanel(platform, state.runPanel, true);
  showPanel(platform, state.pathPanel, false);
}

void resetToolButtons(AppState& state) {
  if (state.mapPanel.size() <= size_t(MAP_BUTTON_TOLERANCE)) return;
  Platform& platform = *state.platform;
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_POINT)], "Set Point On");
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_LINE)], "Set Line On");
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_BOX)], "Set Box On");
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_FILL)], "Set Fill On");
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_VALUE_TO_SET)], false);
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_TOLERANCE)], false);
}

void showPanelExcept(AppState& state, int mode, int except, bool visible) {
  const std::vector<int>& panel = mode == MODE_MAP ? state.mapPanel : mode == MODE_PATH ? state.pathPanel : state.runPanel;
  for (size_t i = 0; i < panel.size(); ++i) {
    if (int(i) == except || i + 1 == panel.size()) continue;  // the last button is Exit
    state.platform->showButton(panel[i], visible);
  }
}

}  // namespace vintrel

/*
 * Creates the three button panels from fixed tables of captions and command ids, places them in
 * columns at the window's right edge, and shows one panel at a time. The handle vectors in the
 * state keep table order, so a button is reached by its position in its table, which is not always
 * its id (in the Map table, To Path Mode is at position 18 with id 50). createPanels must run
 * before any layout, show or caption call. The Map panel's two value buttons stay hidden at
 * creation, whenever that panel is shown and on every tool reset.
 */
#include "app/Panels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/AppState.h"
#include "app/Platform.h"

namespace vintrel {

namespace {

// A button of a panel: its caption and its command id.
struct ButtonDefinition {
  // Accepts any of the three button enums and stores its id through commandId.
  template <typename Button>
  ButtonDefinition(const char* text, Button button) : caption(text), id(commandId(button)) {}
  const char* caption;
  int id;
};

// Built once, on the first call; the entries' order is the order of the panel's handles.
const std::vector<ButtonDefinition>& mapButtons() {
  using B = MapButton;
  static const std::vector<ButtonDefinition> buttons = {
      {"New Map", B::NewMap},          {"Load Map", B::LoadMap},         {"Save Map", B::SaveMap},
      {"Zoom Box", B::ZoomBox},        {"Reset Zoom", B::ResetZoom},     {"Zoom Out", B::ZoomOut},
      {"Set Point On", B::SetPoint},   {"Set Line On", B::SetLine},      {"Set Box On", B::SetBox},
      {"Set Fill On", B::SetFill},     {"Value To Set=0.0", B::ValueToSet}, {"Tolerance=0.0", B::Tolerance},
      {"Average Maps", B::AverageMaps}, {"Correlate Map", B::CorrelateMap}, {"Match All Map", B::MatchAllMap},
      {"Match Obstacles", B::MatchObstacles}, {"Help!", B::Help},        {"More Help!", B::MoreHelp},
      {"To Path Mode", B::ToPathMode}, {"To RobotRun Mode", B::ToRunMode}, {"Exit", B::Exit}};
  return buttons;
}

const std::vector<ButtonDefinition>& pathButtons() {
  using B = PathButton;
  static const std::vector<ButtonDefinition> buttons = {
      {"Load Path", B::LoadPath},         {"Save Path", B::SavePath},
      {"Create Path", B::CreatePath},     {"Create Anim Path", B::CreateAnimPath},
      {"Path Options", B::PathOptions},   {"Load Goals", B::LoadGoals},
      {"Save Goals", B::SaveGoals},       {"Reset Path", B::ResetPath},
      {"Get Path Length", B::PathLength}, {"Get Path Validity", B::PathValidity},
      {"Set Keep Off", B::SetKeepOff},    {"Calc Voronoi", B::CalcVoronoi},
      {"Load Voronoi", B::LoadVoronoi},   {"Save Voronoi", B::SaveVoronoi},
      {"Help!", B::Help},                 {"More Help!", B::MoreHelp},
      {"To Map Mode", B::ToMapMode},      {"To RobotRun Mode", B::ToRunMode},
      {"Exit", B::Exit}};
  return buttons;
}

const std::vector<ButtonDefinition>& runButtons() {
  using B = RunButton;
  static const std::vector<ButtonDefinition> buttons = {
      {"Load RobotRun", B::LoadRobotRun}, {"Reset RobotRun", B::ResetRobotRun}, {"Show Final", B::ShowFinal},
      {"Animate", B::Animate},            {"Timesteps/sec", B::Timesteps},      {"Tail Length", B::TailLength},
      {"Set Colour", B::SetColour},       {"To Map Mode", B::ToMapMode},        {"To Path Mode", B::ToPathMode},
      {"Help!", B::Help},                 {"Exit", B::Exit}};
  return buttons;
}

std::vector<int> createPanel(Platform& platform, const std::vector<ButtonDefinition>& definitions,
                             bool visible) {
  std::vector<int> handles;
  // createButton is called in table order, so handles[k] belongs to definitions[k].
  for (const ButtonDefinition& b : definitions) handles.push_back(platform.createButton(b.caption, b.id, visible));
  return handles;
}

void showPanel(Platform& platform, const std::vector<int>& panel, bool visible) {
  for (int button : panel) platform.showButton(button, visible);
}

// Tests a position in the Map panel, not a command id.
bool isValueButton(size_t position) {
  return position == size_t(MAP_BUTTON_VALUE_TO_SET) || position == size_t(MAP_BUTTON_TOLERANCE);
}

// Places one panel's buttons in columns from the top, each column right of the one before.
void layoutPanel(Platform& platform, const std::vector<int>& panel, const Rect& client, int width, int height) {
  const int pitch = height + 2;
  const int rows = client.bottom / pitch;
  if (rows <= 0) return;  // not one row fits: every button stays where it is
  // Example: a client bottom of 610 and a pitch of 30 give rows 20; 21 buttons give columns 1.03,
  // so columnCount is 2 and button 20 goes to column 1, row 0.
  const double columns = double(panel.size()) * pitch / client.bottom;
  const int columnCount = int(std::ceil(columns));
  for (size_t k = 0; k < panel.size(); ++k) {
    const int column = int(k) / rows;
    if (column >= columns) continue;  // beyond the computed columns: keeps its place
    const int row = int(k) - column * rows;
    // Column 0 is the leftmost; each further column is width + 2 pixels to the right of the one
    // before it.
    const int x = client.right - (columnCount - column) * width - 2 - 2 * column;
    platform.moveButton(panel[k], x, 2 + row * pitch, width, height);
  }
}

}  // namespace

void createPanels(AppState& state) {
  Platform& platform = *state.platform;
  state.mapPanel = createPanel(platform, mapButtons(), true);
  // The value and tolerance buttons start hidden even though the panel is created visible.
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_VALUE_TO_SET)], false);
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_TOLERANCE)], false);
  state.pathPanel = createPanel(platform, pathButtons(), false);
  state.runPanel = createPanel(platform, runButtons(), false);
}

Rect minimumClientSize(const AppState& state) {
  constexpr int kMinimumMapWidth = 200;
  const int width = 17 * state.charWidth;
  // Uses the same pitch as layoutPanels, 7/4 of a character height plus 2.
  const int pitch = 7 * state.charHeight / 4 + 2;
  const size_t longest = std::max({state.mapPanel.size(), state.pathPanel.size(), state.runPanel.size()});
  // Tall enough for the longest panel in one column; the max with 1 keeps the height above zero
  // for empty panels.
  const int height = std::max(int(longest), 1) * pitch;
  // The map area leaves room for as many columns as layoutPanels reserves at that height.
  const int mapColumns = int(std::ceil(23.0 * pitch / height));
  return {0, 0, mapColumns * (width + 3) + kMinimumMapWidth, height};
}

int layoutPanels(AppState& state) {
  const Rect client = state.clientRect;
  // A client area without height keeps the map area's old right edge.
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
  // Every Map button shows except the two value buttons, which the tools show when they need them.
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
  // Skips everything until the Map panel holds the tolerance button's position.
  if (state.mapPanel.size() <= size_t(MAP_BUTTON_TOLERANCE)) return;
  Platform& platform = *state.platform;
  // Restores the table's own captions for the four set tools.
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_POINT)], "Set Point On");
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_LINE)], "Set Line On");
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_BOX)], "Set Box On");
  platform.setButtonCaption(state.mapPanel[size_t(MAP_BUTTON_SET_FILL)], "Set Fill On");
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_VALUE_TO_SET)], false);
  platform.showButton(state.mapPanel[size_t(MAP_BUTTON_TOLERANCE)], false);
}

void showPanelExcept(AppState& state, Mode mode, int except, bool visible) {
  // Any mode other than Map or Path picks the RobotRun panel.
  const std::vector<int>& panel = mode == MODE_MAP ? state.mapPanel : mode == MODE_PATH ? state.pathPanel : state.runPanel;
  for (size_t i = 0; i < panel.size(); ++i) {
    // A negative except skips no button.
    if (int(i) == except || i + 1 == panel.size()) continue;  // the last button is Exit
    state.platform->showButton(panel[i], visible);
  }
}

}  // namespace vintrel

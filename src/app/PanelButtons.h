#pragma once

namespace vintrel {

// The command id of Exit in every panel.
inline constexpr int ID_EXIT = 51;

// The buttons of the Map panel; each value is the button's command id.
enum class MapButton {
  NewMap = 0,
  LoadMap = 1,
  SaveMap = 2,
  ZoomBox = 3,
  ResetZoom = 4,
  ZoomOut = 5,
  SetPoint = 6,
  SetLine = 7,
  SetBox = 8,
  SetFill = 9,
  ValueToSet = 10,
  Tolerance = 11,
  AverageMaps = 12,
  CorrelateMap = 13,
  MatchAllMap = 14,
  MatchObstacles = 15,
  Help = 16,
  MoreHelp = 17,
  ToRunMode = 19,
  ToPathMode = 50,
  Exit = ID_EXIT,
};

// The buttons of the Path panel; each value is the button's command id.
enum class PathButton {
  LoadPath = 0,
  SavePath = 1,
  CreatePath = 2,
  CreateAnimPath = 3,
  PathOptions = 4,
  LoadGoals = 5,
  SaveGoals = 6,
  ResetPath = 7,
  PathLength = 8,
  PathValidity = 9,
  SetKeepOff = 10,
  CalcVoronoi = 11,
  LoadVoronoi = 12,
  SaveVoronoi = 13,
  Help = 14,
  MoreHelp = 15,
  ToRunMode = 17,
  ToMapMode = 50,
  Exit = ID_EXIT,
};

// The buttons of the RobotRun panel; each value is the button's command id.
enum class RunButton {
  LoadRobotRun = 0,
  ResetRobotRun = 1,
  ShowFinal = 2,
  Animate = 3,
  Timesteps = 4,
  TailLength = 5,
  SetColour = 6,
  ToMapMode = 7,
  ToPathMode = 8,
  Help = 9,
  Exit = ID_EXIT,
};

// The command id of a button.
template <typename Button>
constexpr int commandId(Button button) {
  return static_cast<int>(button);
}

// Which panel shows; the values are the mode numbers the window has always used.
enum class Mode { Map = 10, Path = 11, Run = 12 };
inline constexpr Mode MODE_MAP = Mode::Map;
inline constexpr Mode MODE_PATH = Mode::Path;
inline constexpr Mode MODE_RUN = Mode::Run;

// The tool that takes the mouse in the map area.
enum class Tool { None = 0, ZoomBox = 1, Point = 2, Line = 3, Box = 4, Fill = 5, Path = 6, AnimPath = 7, Measure = 8 };

}  // namespace vintrel

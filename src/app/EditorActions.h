#pragma once

#include <string>
#include <vector>

namespace vintrel {

// The editor's actions that sit around the panels: reached from the menus and the keyboard
// through the platform, and handled by the window procedure like a button.
enum class EditorAction {
  NewMap,
  LoadMap,
  SaveMap,
  Exit,
  Undo,
  Redo,
  MapInfo,
  ZoomIn,
  ZoomOut,
  ResetZoom,
  PanLeft,
  PanRight,
  PanUp,
  PanDown,
  ZoomBox,
  SetPoint,
  SetLine,
  SetBox,
  SetFill,
  Measure,
  // Whole-map changes that prepare a map for navigation (each one undo step).
  CropToKnownArea,
  CropToView,
  PadMap,
  TurnAnticlockwise,
  TurnClockwise,
  TurnHalf,
  TurnByAngle,
  FlipHorizontal,
  FlipVertical,
  // The paint switch and the costmap filter masks drawn over the map.
  PaintMap,
  PaintKeepout,
  PaintSpeed,
  ZoneCode,
  LoadMask,
  SaveMask,
  CloseMasks,
  // What the loaded runs did on the map.
  RunReport,
};

// An action's menu, its name as the menu shows it and the keys that reach it, in the platform's
// portable key text ("Ctrl+Shift+Z"). The first key is the one menus and tooltips show.
struct EditorActionInfo {
  EditorAction action;
  std::string menu;
  std::string text;
  std::vector<std::string> keys;
};

// Every editor action, menu by menu in menu order: the one table the backends build their menus
// and shortcuts from.
inline const std::vector<EditorActionInfo>& editorActions() {
  static const std::vector<EditorActionInfo> actions = {
      {EditorAction::NewMap, "File", "New Map", {"Ctrl+N"}},
      {EditorAction::LoadMap, "File", "Load Map", {"Ctrl+O"}},
      {EditorAction::SaveMap, "File", "Save Map", {"Ctrl+S"}},
      {EditorAction::Exit, "File", "Exit", {"Ctrl+Q"}},
      {EditorAction::Undo, "Edit", "Undo", {"Ctrl+Z"}},
      {EditorAction::Redo, "Edit", "Redo", {"Ctrl+Shift+Z", "Ctrl+Y"}},
      {EditorAction::MapInfo, "Edit", "Map Info", {"Ctrl+I"}},
      {EditorAction::ZoomIn, "View", "Zoom In", {"+", "="}},
      {EditorAction::ZoomOut, "View", "Zoom Out", {"-"}},
      {EditorAction::ResetZoom, "View", "Reset Zoom", {"Ctrl+0", "Home"}},
      {EditorAction::PanLeft, "View", "Pan Left", {"Left"}},
      {EditorAction::PanRight, "View", "Pan Right", {"Right"}},
      {EditorAction::PanUp, "View", "Pan Up", {"Up"}},
      {EditorAction::PanDown, "View", "Pan Down", {"Down"}},
      {EditorAction::ZoomBox, "Tools", "Zoom Box", {"Z"}},
      {EditorAction::SetPoint, "Tools", "Set Point", {"P"}},
      {EditorAction::SetLine, "Tools", "Set Line", {"L"}},
      {EditorAction::SetBox, "Tools", "Set Box", {"B"}},
      {EditorAction::SetFill, "Tools", "Set Fill", {"F"}},
      {EditorAction::Measure, "Tools", "Measure", {"M"}},
      // Runs out of bags and TUM trajectories, measured over the map (in the Tools block: the
      // backends make a menu for each run of rows with the same menu name).
      {EditorAction::RunReport, "Tools", "Run Report...", {"Ctrl+Shift+E"}},
      // Cropping, padding, turning and mirroring the whole map. Ctrl+Shift rather than Ctrl+Alt:
      // Linux desktops take Ctrl+Alt+L (lock screen) and Ctrl+Alt+arrows for themselves.
      {EditorAction::CropToKnownArea, "Map", "Crop to Known Area...", {"Ctrl+Shift+K"}},
      {EditorAction::CropToView, "Map", "Crop to View", {"Ctrl+Shift+V"}},
      {EditorAction::PadMap, "Map", "Pad Map...", {"Ctrl+Shift+P"}},
      {EditorAction::TurnAnticlockwise, "Map", "Rotate 90\u00b0 Anticlockwise", {"Ctrl+Shift+L"}},
      {EditorAction::TurnClockwise, "Map", "Rotate 90\u00b0 Clockwise", {"Ctrl+Shift+R"}},
      {EditorAction::TurnHalf, "Map", "Rotate 180\u00b0", {"Ctrl+Shift+U"}},
      {EditorAction::TurnByAngle, "Map", "Rotate by Angle...", {"Ctrl+Shift+A"}},
      {EditorAction::FlipHorizontal, "Map", "Flip Horizontally", {"Ctrl+Shift+H"}},
      {EditorAction::FlipVertical, "Map", "Flip Vertically", {"Ctrl+Shift+J"}},
      // What the tools paint, and the masks' files.
      {EditorAction::PaintMap, "Mask", "Paint Map", {"Ctrl+1"}},
      {EditorAction::PaintKeepout, "Mask", "Paint Keepout Mask", {"Ctrl+2"}},
      {EditorAction::PaintSpeed, "Mask", "Paint Speed Mask", {"Ctrl+3"}},
      {EditorAction::ZoneCode, "Mask", "Zone Code...", {"Ctrl+Shift+C"}},
      {EditorAction::LoadMask, "Mask", "Load Mask...", {"Ctrl+Shift+O"}},
      {EditorAction::SaveMask, "Mask", "Save Mask...", {"Ctrl+Shift+S"}},
      {EditorAction::CloseMasks, "Mask", "Close Masks", {"Ctrl+Shift+W"}},
  };
  return actions;
}

// The entry of an action in the table.
inline const EditorActionInfo& editorActionInfo(EditorAction action) {
  for (const EditorActionInfo& info : editorActions())
    if (info.action == action) return info;
  return editorActions().front();
}

}  // namespace vintrel

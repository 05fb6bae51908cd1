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
  // Pictures of the map are exported, not saved: they lose the frame and the grey levels.
  ExportPicture,
  // The view's fit that fills the map area with the whole map (Reset Zoom keeps its panel's fit).
  FitToWindow,
  // The Help menu: the keys, the guide and the version, each shown in a window of its own.
  KeyboardShortcuts,
  Guide,
  AboutVintrel,
  // Route graphs for the navigation stack's route server, drawn over the map in Map mode.
  MakeRouteGraph,
  LoadRouteGraph,
  SaveRouteGraph,
  CloseRouteGraph,
  RouteAddNode,
  RouteMoveNode,
  RouteDelete,
  RouteConnect,
  RouteConnectOneWay,
  RouteProperties,
  // What the loaded runs did on the map.
  RunReport,
  // A second map of the same place aligned over the current one (the Align menu).
  AlignMap,
  AlignAutomatically,
  MoveOverlayLeft,
  MoveOverlayRight,
  MoveOverlayUp,
  MoveOverlayDown,
  TurnOverlayAnticlockwise,
  TurnOverlayClockwise,
  TurnOverlayAnticlockwiseMore,
  TurnOverlayClockwiseMore,
  ShowDifferences,
  SaveAlignedMap,
  MergeOverlayLatest,
  MergeOverlayOccupied,
  MergeOverlayMean,
  CloseOverlay,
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
      // Runs out of bags and TUM trajectories, measured over the map.
      {EditorAction::RunReport, "Tools", "Run Report...", {"Ctrl+Shift+T"}},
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
      // A picture of the map in the window's grey levels (not a save: the map stays unsaved).
      {EditorAction::ExportPicture, "File", "Export Picture...", {"Ctrl+Shift+E"}},
      // The view's fit to the whole area (Reset Zoom keeps the panel's fit and tool reset).
      {EditorAction::FitToWindow, "View", "Fit to Window", {"Ctrl+Shift+F"}},
      // Route graphs: making, files, and the tools that edit one with the mouse.
      {EditorAction::MakeRouteGraph, "Route", "Make Route Graph...", {"Ctrl+G"}},
      {EditorAction::LoadRouteGraph, "Route", "Load Route Graph...", {"Ctrl+Shift+G"}},
      {EditorAction::SaveRouteGraph, "Route", "Save Route Graph...", {"Ctrl+Alt+G"}},
      {EditorAction::CloseRouteGraph, "Route", "Close Route Graph", {"Ctrl+Shift+X"}},
      {EditorAction::RouteAddNode, "Route", "Add Node", {"Alt+N"}},
      {EditorAction::RouteMoveNode, "Route", "Move Node", {"Alt+M"}},
      {EditorAction::RouteDelete, "Route", "Delete Node or Edge", {"Alt+D"}},
      {EditorAction::RouteConnect, "Route", "Connect Two-Way", {"Alt+C"}},
      {EditorAction::RouteConnectOneWay, "Route", "Connect One-Way", {"Alt+O"}},
      {EditorAction::RouteProperties, "Route", "Node or Edge Properties...", {"Alt+E"}},
      // Aligning another run's map to the current one. While its overlay shows, the arrow keys
      // (Pan) move it by one cell of the current map instead of the view; Shift moves ten.
      {EditorAction::AlignMap, "Align", "Align Map...", {"Ctrl+Shift+M"}},
      {EditorAction::AlignAutomatically, "Align", "Align Automatically", {"Ctrl+M"}},
      {EditorAction::MoveOverlayLeft, "Align", "Move Overlay 10 Cells Left", {"Shift+Left"}},
      {EditorAction::MoveOverlayRight, "Align", "Move Overlay 10 Cells Right", {"Shift+Right"}},
      {EditorAction::MoveOverlayUp, "Align", "Move Overlay 10 Cells Up", {"Shift+Up"}},
      {EditorAction::MoveOverlayDown, "Align", "Move Overlay 10 Cells Down", {"Shift+Down"}},
      {EditorAction::TurnOverlayAnticlockwise, "Align", "Turn Overlay 0.1\u00b0 Anticlockwise", {"PgUp"}},
      {EditorAction::TurnOverlayClockwise, "Align", "Turn Overlay 0.1\u00b0 Clockwise", {"PgDown"}},
      {EditorAction::TurnOverlayAnticlockwiseMore, "Align", "Turn Overlay 1\u00b0 Anticlockwise", {"Shift+PgUp"}},
      {EditorAction::TurnOverlayClockwiseMore, "Align", "Turn Overlay 1\u00b0 Clockwise", {"Shift+PgDown"}},
      {EditorAction::ShowDifferences, "Align", "Show Differences", {"Ctrl+Shift+D"}},
      // Accepting the pose shown: the overlaid map saved with it, or merged into the current map.
      {EditorAction::SaveAlignedMap, "Align", "Save Aligned Map...", {"Ctrl+Shift+Y"}},
      {EditorAction::MergeOverlayLatest, "Align", "Merge into Map, Overlay Wins", {"Alt+1"}},
      {EditorAction::MergeOverlayOccupied, "Align", "Merge into Map, Occupied Wins", {"Alt+2"}},
      {EditorAction::MergeOverlayMean, "Align", "Merge into Map, Mean", {"Alt+3"}},
      {EditorAction::CloseOverlay, "Align", "Close Overlay", {"Esc"}},
      // Help, the last menu: F1 is the desktop's key for a program's guide.
      {EditorAction::KeyboardShortcuts, "Help", "Keyboard Shortcuts", {"Shift+F1"}},
      {EditorAction::Guide, "Help", "Guide", {"F1"}},
      {EditorAction::AboutVintrel, "Help", "About Vintrel", {"Ctrl+F1"}},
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

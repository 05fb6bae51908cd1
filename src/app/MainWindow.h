#pragma once

#include <string>

#include "app/WindowHandler.h"

namespace vintrel {

struct AppState;

// The window procedure of the main window: creation, sizing, painting, the command dispatch by
// mode, the mouse routing by tool, and destruction in the order the subsystems need.
class MainWindow : public WindowHandler {
 public:
  // The state must have its platform set; the window registers itself as the handler.
  explicit MainWindow(AppState& state);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Window creation: font metrics, panels, map area, colours, and the command-line map.
  void create();

  void onSize() override;
  void onMove() override;
  void onPaint(Canvas& canvas) override;
  void onCommand(int id) override;
  void onMouse(const MouseEvent& event) override;
  void onWheel(int delta, int x, int y) override;
  void onAction(EditorAction action) override;
  void onCloseRequest() override;
  void onDropFile(const std::string& path) override;
  void onDestroy() override;

 private:
  template <typename Command>
  void guarded(Command&& command);
  void command(int id);
  void perform(EditorAction action);
  void addKeyToolTips();
  void updateClipRect();
  void loadCommandLineMap();
  void mapPanelCommand(int id);
  void pathPanelCommand(int id);
  void runPanelCommand(int id);
  void enterPathMode(bool erasePicture);
  bool pathsOrGraphShown() const;
  void exitProgram();

  AppState& state_;
  bool destroyed_ = false;
};

// The map file named on a command line: a leading and, independently, a trailing double quote
// removed.
std::string commandLinePathFrom(const std::string& commandLine);

}  // namespace vintrel

#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenuBar;

namespace vintrel {

class Canvas;
class WindowHandler;

// The main window's client area: shows the canvas, and hands size, move, mouse, wheel, close and
// drop events to the window procedure.
class MainWidget : public QWidget {
  Q_OBJECT

 public:
  MainWidget(Canvas& canvas, QWidget* parent);

  // Adds a menu per menu of the editor's action table, with the same actions as the keys.
  void buildMenus(QMenuBar* menuBar);

  void setHandler(WindowHandler* handler) { handler_ = handler; }
  // The window around the client area moved on the screen.
  void frameMoved();
  // Called for every mouse move, before the window procedure, to keep a confined cursor inside.
  void setMoveFilter(std::function<void()> filter) { moveFilter_ = std::move(filter); }
  // Called with the new client size after the canvas has taken it, before the window procedure.
  void setResizeHook(std::function<void(int, int)> hook) { resizeHook_ = std::move(hook); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void addEditorShortcuts();

  Canvas& canvas_;
  std::vector<std::pair<std::string, QAction*>> menuActions_;  // menu name, action; in table order
  WindowHandler* handler_ = nullptr;
  std::function<void()> moveFilter_;
  std::function<void(int, int)> resizeHook_;
};

}  // namespace vintrel

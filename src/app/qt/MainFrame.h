#pragma once

#include <QWidget>

class QMenuBar;
class QStatusBar;

namespace vintrel {

class Canvas;
class MainWidget;

// The top-level window: the menu bar above the client area and the status bar below it. The
// client area (the map area and the panels) keeps the size the window procedure works with; the
// frame is as much taller as the two bars need, and follows when the client area is resized.
class MainFrame : public QWidget {
  Q_OBJECT

 public:
  explicit MainFrame(Canvas& canvas);

  MainWidget* client() const { return client_; }
  QMenuBar* menuBar() const { return menuBar_; }
  QStatusBar* statusBar() const { return statusBar_; }

  // Sizes the frame so that the client area gets this size, and its smallest size likewise.
  void resizeClient(int width, int height);
  void setMinimumClientSize(int width, int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // The close box is the client area's: its window procedure decides.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int barsHeight() const;
  void layOut();

  MainWidget* client_;
  QMenuBar* menuBar_;
  QStatusBar* statusBar_;
  bool layingOut_ = false;
};

}  // namespace vintrel

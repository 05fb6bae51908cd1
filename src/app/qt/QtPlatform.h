#pragma once

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/Canvas.h"
#include "app/Platform.h"
#include "app/RunReportPresenter.h"

class QPushButton;
class QWidget;

namespace vintrel {

class MainFrame;
class MainWidget;

// The width a message box needs to show its caption whole in the title bar, in pixels.
int captionWidth(const std::string& caption);

// The platform on Qt: one top-level widget showing the canvas, with push buttons as children,
// Qt message boxes and file dialogs, and dialogs built from the templates.
class QtPlatform : public QObject, public Platform, public RunReportPresenter {
  Q_OBJECT

 public:
  QtPlatform();
  ~QtPlatform() override;

  // The main window's client area (for tests and screenshots), and the window around it with its
  // menu bar and status bar.
  QWidget* widget() const;
  MainFrame* frame() const { return frame_.get(); }
  const Canvas& canvas() const { return canvas_; }

  void setHandler(WindowHandler* handler) override;
  int createButton(const std::string& caption, int id, bool visible) override;
  void showButton(int button, bool visible) override;
  void moveButton(int button, int x, int y, int width, int height) override;
  void setButtonCaption(int button, const std::string& caption) override;
  void setButtonToolTip(int button, const std::string& text) override;
  void setStatusText(const std::string& text) override;
  void showWindow() override;
  Rect clientRect() const override;
  Rect windowRect() const override;
  void invalidate(const Rect& rect, bool erase) override;
  void invalidateAll(bool erase) override;
  void confineCursor(const Rect& screenRect) override;
  void freeCursor() override;
  bool messageBox(const std::string& text, const std::string& caption, MessageButtons buttons) override;
  bool openFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) override;
  bool saveFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) override;
  int runDialog(const std::string& templateName, DialogHandler& handler) override;
  Canvas& beginOutsidePaint() override;
  void endOutsidePaint() override;
  FontMetrics fixedFontMetrics() const override;
  bool runProgressDialog(const std::string& caption, ProgressWatcher& watcher) override;
  void showDocument(const std::string& caption, const std::string& markdown) override;
  // The run report in a box with its plots (registered as the window's presenter while it lives).
  void showRunReport(const std::string& text, const std::vector<RunPlot>& plots) override;
  void destroyWindow() override;
  void postQuit(int code) override;
  void setMinimumClientSize(int width, int height) override;

 private slots:
  // Runs on the user-interface thread: paints the pending region, then shows it.
  void deliverPaint();

 private:
  void queuePaint();
  void keepCursorInside();
  bool fileDialog(bool save, const FileDialogOptions& dialogOptions, std::string& fileName);

  Canvas canvas_;
  std::unique_ptr<MainFrame> frame_;
  MainWidget* widget_;  // owned by the frame
  WindowHandler* handler_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::optional<Rect> cursorRect_;
  bool destroyed_ = false;

  std::mutex regionMutex_;  // guards the pending region and its erase flag
  std::vector<Rect> pendingRegion_;
  bool pendingErase_ = false;
  std::atomic<bool> paintQueued_{false};
  std::atomic<int> clientWidth_{0};
  std::atomic<int> clientHeight_{0};
};

}  // namespace vintrel

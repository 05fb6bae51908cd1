/*
 * Arranges the menu bar, client area and status bar by hand, with the client area's size as the
 * reference and the frame as much taller as the two bars. The frame watches the client's resizes
 * through an event filter and grows or shrinks to match, while layingOut_ marks the frame's own
 * layout so that those resizes are not sent back.
 */
#include "app/qt/MainFrame.h"

#include <QCloseEvent>
#include <QMoveEvent>

#include <algorithm>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>

#include "app/qt/MainWidget.h"

namespace vintrel {

MainFrame::MainFrame(Canvas& canvas)
    : client_(new MainWidget(canvas, this)), menuBar_(new QMenuBar(this)), statusBar_(new QStatusBar(this)) {
  statusBar_->setSizeGripEnabled(false);
  client_->buildMenus(menuBar_);
  client_->installEventFilter(this);
}

int MainFrame::barsHeight() const { return menuBar_->sizeHint().height() + statusBar_->sizeHint().height(); }

void MainFrame::resizeClient(int width, int height) { resize(width, height + barsHeight()); }

void MainFrame::setMinimumClientSize(int width, int height) {
  client_->setMinimumSize(width, height);
  setMinimumSize(width, height + barsHeight());
}

void MainFrame::layOut() {
  // Without this flag, the client's setGeometry below would reach eventFilter and resize the frame
  // again from inside its own layout.
  layingOut_ = true;
  const int menuHeight = menuBar_->sizeHint().height();
  const int statusHeight = statusBar_->sizeHint().height();
  menuBar_->setGeometry(0, 0, width(), menuHeight);
  // Clamped at zero when the frame is shorter than the two bars together.
  client_->setGeometry(0, menuHeight, width(), std::max(height() - menuHeight - statusHeight, 0));
  statusBar_->setGeometry(0, height() - statusHeight, width(), statusHeight);
  layingOut_ = false;
}

void MainFrame::resizeEvent(QResizeEvent*) { layOut(); }

void MainFrame::moveEvent(QMoveEvent*) { client_->frameMoved(); }

void MainFrame::closeEvent(QCloseEvent* event) {
  // Ignored so that the frame stays open; the client's close event decides whether the window
  // goes.
  event->ignore();
  client_->close();
}

// A client area resized on its own (not by the frame's layout) takes the frame along.
bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize && !layingOut_) {
    const QSize size = client_->size();
    // With bars 50 pixels tall, a client resized to 1024x768 makes the frame 1024x818.
    if (size.width() != width() || size.height() + barsHeight() != height()) resizeClient(size.width(), size.height());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vintrel

#include "app/qt/MainWidget.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include "app/Canvas.h"
#include "app/EditorActions.h"
#include "app/MouseEvent.h"
#include "app/WindowHandler.h"

namespace vintrel {

namespace {

// A move counts as dragging while any mouse button or the Shift or Control key is held.
bool buttonOrKeyHeld(const QMouseEvent* event) {
  return event->buttons() != Qt::NoButton || (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
}

// The first local file among the dropped URLs, or an empty string.
QString droppedFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

MainWidget::MainWidget(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setAcceptDrops(true);
  addEditorShortcuts();
}

// Each editor action's keys reach the window procedure while the window is active; the widget
// owns its actions.
void MainWidget::addEditorShortcuts() {
  for (const EditorActionInfo& info : editorActions()) {
    auto* action = new QAction(QString::fromStdString(info.text), this);
    QList<QKeySequence> keys;
    for (const std::string& key : info.keys) keys.append(QKeySequence(QString::fromStdString(key)));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    const EditorAction which = info.action;
    connect(action, &QAction::triggered, this, [this, which] {
      if (handler_) handler_->onAction(which);
    });
    addAction(action);
    menuActions_.emplace_back(info.menu, action);
  }
}

void MainWidget::buildMenus(QMenuBar* menuBar) {
  // Actions appended to the table's end join their menu where it already stands.
  std::vector<std::pair<std::string, QMenu*>> menus;
  for (const auto& [name, action] : menuActions_) {
    auto found = std::find_if(menus.begin(), menus.end(), [&name](const auto& m) { return m.first == name; });
    if (found == menus.end()) {
      menus.emplace_back(name, menuBar->addMenu(QString::fromStdString(name)));
      found = std::prev(menus.end());
    }
    found->second->addAction(action);
  }
}

// The canvas is the persistent picture of the client area; painting only shows it.
void MainWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (canvas_.width() == 0 || canvas_.height() == 0) return;
  const QImage image(reinterpret_cast<const uchar*>(canvas_.data()), canvas_.width(), canvas_.height(),
                     canvas_.width() * 4, QImage::Format_RGB32);
  const QRect area = event->rect();
  painter.drawImage(area, image, area);
}

void MainWidget::resizeEvent(QResizeEvent*) {
  canvas_.resize(width(), height());
  if (resizeHook_) resizeHook_(width(), height());
  if (handler_) handler_->onSize();
}

void MainWidget::moveEvent(QMoveEvent*) { frameMoved(); }

void MainWidget::frameMoved() {
  if (handler_) handler_->onMove();
}

// The left button edits and the middle button drags the view; the right one does nothing.
void MainWidget::mousePressEvent(QMouseEvent* event) {
  if (handler_ == nullptr) return;
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) handler_->onMouse({MouseEvent::Kind::LeftDown, p.x(), p.y(), true});
  if (event->button() == Qt::MiddleButton) handler_->onMouse({MouseEvent::Kind::MiddleDown, p.x(), p.y(), true});
}

void MainWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (handler_ == nullptr) return;
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    handler_->onMouse({MouseEvent::Kind::LeftUp, p.x(), p.y(), buttonOrKeyHeld(event)});
  if (event->button() == Qt::MiddleButton)
    handler_->onMouse({MouseEvent::Kind::MiddleUp, p.x(), p.y(), buttonOrKeyHeld(event)});
}

void MainWidget::mouseMoveEvent(QMouseEvent* event) {
  if (moveFilter_) moveFilter_();
  if (handler_ == nullptr) return;
  const QPoint p = event->position().toPoint();
  handler_->onMouse({MouseEvent::Kind::Move, p.x(), p.y(), buttonOrKeyHeld(event)});
}

void MainWidget::wheelEvent(QWheelEvent* event) {
  if (handler_ == nullptr) return;
  const QPoint p = event->position().toPoint();
  handler_->onWheel(event->angleDelta().y(), p.x(), p.y());
  event->accept();
}

// The window procedure decides: it asks about unsaved changes and destroys the window itself.
void MainWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (handler_) handler_->onCloseRequest();
}

void MainWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWidget::dropEvent(QDropEvent* event) {
  const QString path = droppedFile(event->mimeData());
  if (path.isEmpty() || handler_ == nullptr) return;
  event->acceptProposedAction();
  handler_->onDropFile(QFile::encodeName(path).toStdString());
}

}  // namespace vintrel

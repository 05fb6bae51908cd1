#include "app/qt/QtPlatform.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <QThread>

#include <algorithm>

#include "app/DialogTemplate.h"
#include "app/qt/RunReportBox.h"
#include "app/WindowHandler.h"
#include "app/qt/DocumentBox.h"
#include "app/qt/MainFrame.h"
#include "app/qt/MainWidget.h"
#include "app/qt/ProgressBox.h"
#include "app/qt/TemplateDialog.h"

namespace vintrel {

namespace {

constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
// Past this many rectangles the pending region becomes their bounding box.
constexpr size_t kMaxRegionRects = 32;

QString toQt(const std::string& text) { return QString::fromStdString(text); }

QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// "Map Files" with "*.map" becomes "Map Files (*.map)".
QStringList nameFilters(const FileDialogOptions& dialogOptions) {
  QStringList filters;
  for (const FileFilter& f : dialogOptions.filters) filters << toQt(f.name) + QStringLiteral(" (") + toQt(f.pattern) + QStringLiteral(")");
  return filters;
}

}  // namespace

int captionWidth(const std::string& caption) {
  // The title bar's font (the window manager's, which Qt cannot read, is taken as the
  // application's, set in bold as most draw it) plus room for its close box and margins.
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(toQt(caption)) + 96;
}

QtPlatform::QtPlatform() : frame_(std::make_unique<MainFrame>(canvas_)), widget_(frame_->client()) {
  setRunReportPresenter(this);
  const QString title = QStringLiteral("Vintrel by Quellmoor: Version 1.6 Beta");
  frame_->setWindowTitle(title);
  widget_->setWindowTitle(title);
  // Caption, system menu, sizing border and maximize box; there is no minimize box.
  const Qt::WindowFlags hints = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  frame_->setWindowFlags(Qt::Window | hints);
  // The client area stays a child; it carries its window's hints so that it answers for them.
  widget_->setWindowFlags(Qt::Widget | hints);
  // The client area has the window's classic size; the bars come on top of it.
  frame_->resizeClient(kWindowWidth, kWindowHeight);
  canvas_.resize(kWindowWidth, kWindowHeight);
  clientWidth_ = kWindowWidth;
  clientHeight_ = kWindowHeight;
  widget_->setMoveFilter([this] { keepCursorInside(); });
  widget_->setResizeHook([this](int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
  });
}

QtPlatform::~QtPlatform() {
  if (runReportPresenter() == this) setRunReportPresenter(nullptr);
  widget_->setHandler(nullptr);
  widget_->setMoveFilter({});
  widget_->setResizeHook({});
}

QWidget* QtPlatform::widget() const { return widget_; }

void QtPlatform::setHandler(WindowHandler* handler) {
  handler_ = handler;
  widget_->setHandler(handler);
}

int QtPlatform::createButton(const std::string& caption, int id, bool visible) {
  auto* button = new QPushButton(toQt(caption), widget_);
  button->setDefault(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setVisible(visible);
  connect(button, &QPushButton::clicked, this, [this, id] {
    if (handler_ && !destroyed_) handler_->onCommand(id);
  });
  buttons_.push_back(button);
  return int(buttons_.size()) - 1;
}

void QtPlatform::showButton(int button, bool visible) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)]->setVisible(visible);
}

void QtPlatform::moveButton(int button, int x, int y, int width, int height) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)]->setGeometry(x, y, width, height);
}

void QtPlatform::setButtonCaption(int button, const std::string& caption) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)]->setText(toQt(caption));
}

void QtPlatform::setButtonToolTip(int button, const std::string& text) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)]->setToolTip(toQt(text));
}

void QtPlatform::setStatusText(const std::string& text) { frame_->statusBar()->showMessage(toQt(text)); }

void QtPlatform::showWindow() { frame_->show(); }

// Kept in atomics so that repaint requests from worker threads can clip against it.
Rect QtPlatform::clientRect() const { return {0, 0, clientWidth_.load(), clientHeight_.load()}; }

Rect QtPlatform::windowRect() const {
  const QRect frame = frame_->frameGeometry();
  return {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
}

void QtPlatform::invalidate(const Rect& rect, bool erase) {
  {
    std::lock_guard lock(regionMutex_);
    const Rect clipped = intersect(rect, Rect{0, 0, clientWidth_.load(), clientHeight_.load()});
    pendingErase_ = pendingErase_ || erase;
    if (!clipped.isEmpty()) {
      pendingRegion_.push_back(clipped);
      if (pendingRegion_.size() > kMaxRegionRects) {
        Rect box;
        for (const Rect& r : pendingRegion_) box = unite(box, r);
        pendingRegion_ = {box};
      }
    }
  }
  queuePaint();
}

void QtPlatform::invalidateAll(bool erase) { invalidate({0, 0, clientWidth_.load(), clientHeight_.load()}, erase); }

// One queued paint at a time: later requests join the pending region, as a message queue merges them.
void QtPlatform::queuePaint() {
  if (paintQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(this, "deliverPaint", Qt::QueuedConnection);
}

void QtPlatform::deliverPaint() {
  paintQueued_ = false;
  std::vector<Rect> region;
  bool erase = false;
  {
    std::lock_guard lock(regionMutex_);
    region.swap(pendingRegion_);
    erase = pendingErase_;
    pendingErase_ = false;
  }
  if (region.empty() || destroyed_) return;
  canvas_.resetDrawingState();
  canvas_.setClipRegion(region);
  if (erase) {
    canvas_.eraseClipRegion(kWhite);
  }
  if (handler_) handler_->onPaint(canvas_);
  canvas_.clearClip();
  canvas_.resetDrawingState();
  for (const Rect& r : region) widget_->update(toQRect(r));
}

void QtPlatform::confineCursor(const Rect& screenRect) { cursorRect_ = screenRect; }

void QtPlatform::freeCursor() { cursorRect_.reset(); }

// Qt cannot clip the cursor, so a confined cursor is put back inside whenever it moves out.
void QtPlatform::keepCursorInside() {
  if (!cursorRect_ || cursorRect_->isEmpty()) return;
  const QPoint at = QCursor::pos();
  const int x = std::clamp(at.x(), cursorRect_->left, cursorRect_->right - 1);
  const int y = std::clamp(at.y(), cursorRect_->top, cursorRect_->bottom - 1);
  if (x != at.x() || y != at.y()) QCursor::setPos(x, y);
}

bool QtPlatform::messageBox(const std::string& text, const std::string& caption, MessageButtons buttons) {
  QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : widget_;
  const bool yesNo = buttons == MessageButtons::YesNo;
  QMessageBox box(QMessageBox::NoIcon, toQt(caption), toQt(text),
                  yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
  // A box takes the width of its text, and the title bar cuts a longer caption ("Exit ... ving?"):
  // the text's line is made wide enough for the caption, the title bar's buttons and margins.
  box.setStyleSheet(QStringLiteral("QLabel { min-width: %1px; }").arg(captionWidth(caption)));
  return box.exec() == QMessageBox::Yes && yesNo;
}

void QtPlatform::showDocument(const std::string& caption, const std::string& markdown) {
  QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : widget_;
  DocumentBox box(toQt(caption), toQt(markdown), owner);
  box.exec();
}

void QtPlatform::showRunReport(const std::string& text, const std::vector<RunPlot>& plots) {
  RunReportBox box(toQt(text), plots, widget_);
  box.exec();
}

bool QtPlatform::fileDialog(bool save, const FileDialogOptions& dialogOptions, std::string& fileName) {
  QFileDialog dialog(widget_);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(dialogOptions.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = nameFilters(dialogOptions);
  dialog.setNameFilters(filters);
  if (dialogOptions.selectedFilter >= 1 && dialogOptions.selectedFilter <= filters.size()) {
    dialog.selectNameFilter(filters[dialogOptions.selectedFilter - 1]);
  }
  if (!dialogOptions.defaultExtension.empty()) dialog.setDefaultSuffix(toQt(dialogOptions.defaultExtension));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !dialogOptions.askBeforeOverwrite);
  if (!dialogOptions.startFolder.empty()) dialog.setDirectory(QFile::decodeName(dialogOptions.startFolder.c_str()));
  if (!fileName.empty()) dialog.selectFile(QFile::decodeName(fileName.c_str()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
  return true;
}

bool QtPlatform::openFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) {
  return fileDialog(false, dialogOptions, fileName);
}

bool QtPlatform::saveFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) {
  return fileDialog(true, dialogOptions, fileName);
}

int QtPlatform::runDialog(const std::string& templateName, DialogHandler& handler) {
  const DialogTemplate* dialogTemplate = findDialogTemplate(templateName);
  if (dialogTemplate == nullptr) return -1;
  TemplateDialog dialog(*dialogTemplate, handler, widget_);
  return dialog.run();
}

Canvas& QtPlatform::beginOutsidePaint() {
  canvas_.resetDrawingState();
  canvas_.clearClip();
  return canvas_;
}

void QtPlatform::endOutsidePaint() {
  canvas_.resetDrawingState();
  widget_->update();
}

bool QtPlatform::runProgressDialog(const std::string& caption, ProgressWatcher& watcher) {
  return runProgressBox(widget_, caption, watcher);
}

void QtPlatform::setMinimumClientSize(int width, int height) { frame_->setMinimumClientSize(width, height); }

FontMetrics QtPlatform::fixedFontMetrics() const {
  const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return {std::max(metrics.averageCharWidth(), 1), std::max(metrics.height(), 1), std::max(metrics.leading(), 0)};
}

void QtPlatform::destroyWindow() {
  if (destroyed_) return;
  destroyed_ = true;
  if (handler_) handler_->onDestroy();
  frame_->hide();
}

// The message loop ends once the current message is handled; with no loop running there is
// nothing to end (and a later loop must not be stopped by it).
void QtPlatform::postQuit(int code) {
  QMetaObject::invokeMethod(
      qApp,
      [code] {
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(code);
      },
      Qt::QueuedConnection);
}

}  // namespace vintrel

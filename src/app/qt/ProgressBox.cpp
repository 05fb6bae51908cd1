#include "app/qt/ProgressBox.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include "app/ProgressWatcher.h"

namespace vintrel {

bool runProgressBox(QWidget* parent, const std::string& caption, ProgressWatcher& watcher) {
  QProgressDialog box(QString::fromStdString(watcher.progressText()), QStringLiteral("Cancel"), 0,
                      100, parent);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setWindowModality(Qt::ApplicationModal);
  box.setMinimumDuration(0);
  box.setAutoClose(false);
  box.setAutoReset(false);
  bool cancelled = false;
  QObject::connect(&box, &QProgressDialog::canceled, [&] {
    cancelled = true;
    watcher.cancel();
  });
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    if (watcher.finished()) {
      box.reset();
      box.accept();
      return;
    }
    box.setLabelText(QString::fromStdString(watcher.progressText()));
    box.setValue(watcher.percentDone());
  });
  refresh.start(100);
  if (!watcher.finished()) box.exec();
  refresh.stop();
  if (!watcher.finished()) {
    // Cancelled: the work stops at its next step. Wait for that in an event loop, so that the
    // window goes on painting, never in a blocking wait on the window's thread; the user's input
    // waits until the work has let go of the map.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (watcher.finished()) loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  watcher.waitUntilFinished();  // the work has ended: this only joins its thread
  return !cancelled;
}

}  // namespace vintrel

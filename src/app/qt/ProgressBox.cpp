#include "app/qt/ProgressBox.h"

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
  watcher.waitUntilFinished();
  return !cancelled;
}

}  // namespace vintrel

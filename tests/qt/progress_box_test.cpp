#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/ProgressWatcher.h"
#include "app/qt/ProgressBox.h"

namespace vintrel {
namespace {

// Work on a thread of its own that ends when told to finish or when cancelled.
class FakeWork : public ProgressWatcher {
 public:
  // lingerMs: how long the work takes to wind down after a Cancel.
  explicit FakeWork(int lingerMs = 0) {
    thread_ = std::thread([this, lingerMs] {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return finishRequested_ || cancelled_.load(); });
      if (cancelled_) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
      }
      finished_ = true;
    });
  }
  ~FakeWork() override { waitUntilFinished(); }

  void finishNow() {
    std::lock_guard lock(mutex_);
    finishRequested_ = true;
    changed_.notify_all();
  }
  std::string progressText() const override { return "3 of 7 sites done, 0:01 elapsed"; }
  int percentDone() const override { return 42; }
  bool finished() const override { return finished_.load(); }
  void cancel() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }
  void waitUntilFinished() override {
    if (thread_.joinable()) thread_.join();
  }
  bool wasCancelled() const { return cancelled_.load(); }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finishRequested_ = false;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
};

// Runs act on the progress box once it is shown and has taken the watcher's text.
void whenProgressShows(std::function<void(QProgressDialog*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->value() != 42) return;
    timer->stop();
    timer->deleteLater();
    act(box);
  });
  timer->start();
}

TEST(ProgressBox, ShowsTheWorkAndClosesWhenItEnds) {
  QWidget parent;
  FakeWork work;
  QString shownText;
  QString shownTitle;
  whenProgressShows([&](QProgressDialog* box) {
    shownText = box->labelText();
    shownTitle = box->windowTitle();
    work.finishNow();
  });
  EXPECT_TRUE(runProgressBox(&parent, "Calculating Voronoi", work));
  EXPECT_TRUE(work.finished());
  EXPECT_FALSE(work.wasCancelled());
  EXPECT_EQ(shownText, QStringLiteral("3 of 7 sites done, 0:01 elapsed"));
  EXPECT_EQ(shownTitle, QStringLiteral("Calculating Voronoi"));
}

TEST(ProgressBox, CancelStopsTheWork) {
  QWidget parent;
  FakeWork work;
  whenProgressShows([](QProgressDialog* box) {
    QPushButton* cancel = box->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(runProgressBox(&parent, "Calculating Voronoi", work));
  EXPECT_TRUE(work.wasCancelled());
  EXPECT_TRUE(work.finished());
}

// While cancelled work winds down the window's thread goes on handling its events (a timer here,
// paints in the window): it does not sit in a blocking wait for the worker.
TEST(ProgressBox, AfterCancelTheWindowStaysLiveUntilTheWorkStops) {
  QWidget parent;
  FakeWork work(400);
  int ticksAfterCancel = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticksAfterCancel; });
  whenProgressShows([&](QProgressDialog* box) {
    QPushButton* cancel = box->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    ticker.start(10);
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(runProgressBox(&parent, "Load Map", work));
  ticker.stop();
  EXPECT_TRUE(work.finished());
  EXPECT_GE(ticksAfterCancel, 5) << "the window's events stood still while the work wound down";
}

}  // namespace
}  // namespace vintrel

/*
 * Runs one piece of work on a thread of its own and signals when it ends, through an atomic flag
 * and a condition variable under one mutex. start records the start time and launches the thread;
 * waitUntilFinished and waitFor block on the condition; the destructor joins.
 */
#include "app/WorkerThread.h"

#include <cstdio>
#include <utility>

namespace vintrel {

WorkerThread::~WorkerThread() {
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::start(std::function<void()> work) {
  started_ = std::chrono::steady_clock::now();
  // The lambda captures this, so the object must outlive the thread; the joining destructor
  // ensures that.
  thread_ = std::thread([this, work = std::move(work)] {
    work();
    // Setting the flag under the mutex keeps a waiter from missing the notification between its
    // check and its wait.
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedChanged_.notify_all();
  });
}

void WorkerThread::waitUntilFinished() {
  {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_.load(); });
  }
  if (thread_.joinable()) thread_.join();
}

bool WorkerThread::waitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return finishedChanged_.wait_for(lock, time, [this] { return finished_.load(); });
}

std::string WorkerThread::elapsedText() const {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::steady_clock::now() - started_)
                                .count();
  char text[48];
  // For example, 65 seconds gives "1:05 elapsed".
  std::snprintf(text, sizeof text, "%lld:%02lld elapsed", seconds / 60, seconds % 60);
  return text;
}

}  // namespace vintrel

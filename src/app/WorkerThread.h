#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vintrel {

// The thread of a job the window watches with a progress box: runs one piece of work and says
// when it has ended. Whatever the work wrote before it returned is visible to whoever has seen
// finished() true or waited for it. A job declares it as its last member, so that it is destroyed
// first: its destructor waits for the work, which may still use the job's other members.
class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs work on a new thread; called once.
  void start(std::function<void()> work);
  bool finished() const { return finished_.load(); }
  // Blocks until the work has ended, and joins the thread.
  void waitUntilFinished();
  // Waits at most that long; whether the work has ended.
  bool waitFor(std::chrono::milliseconds time);
  // The time since start for a progress line, e.g. "1:05 elapsed".
  std::string elapsedText() const;

 private:
  std::chrono::steady_clock::time_point started_;
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::thread thread_;
};

}  // namespace vintrel

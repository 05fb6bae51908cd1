#pragma once

#include <atomic>
#include <cstdint>

namespace vintrel {

// The progress and the stop request of one file load or save. The thread that reads or writes
// the file reports how far it got once a row or chunk and learns there whether to stop; another
// thread (the window's progress box) reads the progress and asks for the stop.
class FileWork {
 public:
  void requestStop() { stop_.store(true, std::memory_order_relaxed); }
  bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }
  // done of total units (rows, bytes) are behind; false when the work was asked to stop.
  bool advance(std::uint64_t done, std::uint64_t total);
  // 0 to 100: the share of the units last reported.
  int percentDone() const { return permille_.load(std::memory_order_relaxed) / 10; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> permille_{0};
};

// Makes a FileWork the calling thread's for the life of the scope: the readers and writers of map
// files on that thread report to it and stop when it asks. Without one they run to their end.
class FileWorkScope {
 public:
  explicit FileWorkScope(FileWork& work);
  ~FileWorkScope();
  FileWorkScope(const FileWorkScope&) = delete;
  FileWorkScope& operator=(const FileWorkScope&) = delete;

 private:
  FileWork* outer_;
};

// For readers and writers, once a row or chunk: reports done of total to the thread's FileWork
// and tells whether to go on (always true without one).
bool continueFileWork(std::uint64_t done, std::uint64_t total);
// Whether the thread's FileWork asked to stop (false without one); reports nothing.
bool fileWorkStopped();

}  // namespace vintrel

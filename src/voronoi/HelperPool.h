#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vintrel {

// Threads that stay for the life of the process and help one calculation at a time, so that a
// calculation does not pay for starting and joining threads each time it runs.
class HelperPool {
 public:
  // The pool of the process; its threads are started as calculations first need them.
  static HelperPool& shared();

  HelperPool() = default;
  // Stops the threads and waits for them; a round still running is waited for first.
  ~HelperPool();
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;

  // Runs task(0) .. task(count - 1), each on its own helper thread, and returns at once. False,
  // with nothing started, while another calculation holds the pool (the caller then starts
  // threads of its own). After true, finish must be called before the pool is used again.
  bool start(int count, std::function<void(int)> task);

  // Waits until every task of the round returned, and frees the pool for the next calculation.
  void finish();

  // Helper threads started so far, for tests.
  int threadCount();

 private:
  void serve(int index);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  std::function<void(int)> task_;
  std::uint64_t round_ = 0;  // rounds started; each thread remembers the last it served
  int taking_ = 0;           // helpers taking part in the current round
  int running_ = 0;          // of those, still running their task
  bool busy_ = false;
  bool quit_ = false;
};

}  // namespace vintrel

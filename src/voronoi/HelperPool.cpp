/*
 * Keeps helper threads for the whole process. start grows the pool, stores the task and opens a
 * numbered round. Each helper whose index is below taking_ runs the task once, outside the lock.
 * The last helper to return wakes finish, which frees the pool.
 */
#include "voronoi/HelperPool.h"

#include <utility>

namespace vintrel {

HelperPool& HelperPool::shared() {
  static HelperPool pool;
  return pool;
}

HelperPool::~HelperPool() {
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool HelperPool::start(int count, std::function<void(int)> task) {
  {
    std::lock_guard lock(mutex_);
    // busy_ stays set until finish, so a second start before then is refused.
    if (busy_ || count < 1) return false;
    // New threads wait for the mutex, then find this round as one they have not served.
    while (static_cast<int>(threads_.size()) < count)
      threads_.emplace_back(&HelperPool::serve, this, static_cast<int>(threads_.size()));
    busy_ = true;
    task_ = std::move(task);
    taking_ = count;
    running_ = count;
    ++round_;
  }
  wake_.notify_all();
  return true;
}

void HelperPool::finish() {
  std::unique_lock lock(mutex_);
  if (!busy_) return;
  done_.wait(lock, [&] { return running_ == 0; });
  task_ = nullptr;
  busy_ = false;
}

int HelperPool::threadCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(threads_.size());
}

void HelperPool::serve(int index) {
  std::uint64_t served = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || (round_ != served && index < taking_); });
    if (quit_) return;
    served = round_;
    // task_ is cleared only by finish, after running_ reaches zero, so this reference stays valid
    // while the lock is released.
    const std::function<void(int)>& task = task_;
    lock.unlock();
    task(index);
    lock.lock();
    if (--running_ == 0) done_.notify_all();
  }
}

}  // namespace vintrel

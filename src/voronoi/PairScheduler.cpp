#include "voronoi/PairScheduler.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "voronoi/HelperPool.h"

namespace vintrel {

bool PairScheduler::run(const Finish& finish) {
  return tracers_.size() > 1 ? runShared(finish) : runAlone(finish);
}

bool PairScheduler::runAlone(const Finish& finish) {
  std::atomic<bool> stop{false};
  PairTracer& tracer = *tracers_.front();
  for (int i = 0; i < last_; ++i) {
    if (isCancelled()) return false;
    SiteEdges edges = tracer.traceSite(i, stop, cancel_);
    finish(i, edges);
  }
  return !isCancelled();
}

bool PairScheduler::runShared(const Finish& finish) {
  const int last = last_;
  bool cancelled = false;
  std::atomic<bool> stop{false};
  // Sites are claimed in runs of consecutive sites, so that threads touch shared counters and
  // flags once per run rather than once per site; runs stay many per thread, so that the work
  // still spreads evenly. The calling thread traces runs too, and between its own runs merges,
  // in site order, every run that is ready; it sleeps only once no run is left to claim. A run
  // is handed over by its ready flag, without a lock. The calling thread announces the run it
  // sleeps for before it looks at that flag one last time, and a helper looks at the
  // announcement after raising the flag, so (both in one total order) one of them always sees
  // the other: the helper then wakes it through the mutex.
  const int threads = static_cast<int>(tracers_.size());
  const int runLength = std::clamp(last / (threads * kRunsPerThread), 1, kLongestRun);
  const int runs = (last + runLength - 1) / runLength;
  std::vector<SiteEdges> results(static_cast<std::size_t>(last));
  const auto ready = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(runs));
  std::mutex mutex;
  std::condition_variable readyChanged;
  std::atomic<int> next{0};
  std::atomic<int> awaited{-1};
  const auto traceNext = [&](PairTracer& worker) {
    const int run = next++;
    if (run >= runs || stop.load()) return false;
    const int end = std::min(last, (run + 1) * runLength);
    for (int i = run * runLength; i < end; ++i)
      results[static_cast<std::size_t>(i)] = worker.traceSite(i, stop, cancel_);
    ready[static_cast<std::size_t>(run)].store(true);
    if (awaited.load() == run) {
      std::lock_guard lock(mutex);
      readyChanged.notify_one();
    }
    return true;
  };
  // The helpers come from the process's pool; should another calculation hold it, they are
  // started here. However this function ends, they are stopped and waited for.
  const auto help = [&traceNext, this](int k) {
    PairTracer& worker = *tracers_[static_cast<std::size_t>(k) + 1];
    while (traceNext(worker)) {
    }
  };
  struct Crew {
    std::atomic<bool>& stop;
    HelperPool* pool = nullptr;
    std::vector<std::thread> threads;
    void finish() {
      stop = true;
      if (pool) pool->finish();
      pool = nullptr;
      for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
    }
    ~Crew() { finish(); }
  } crew{stop, nullptr, {}};
  const int helperCount = threads - 1;
  if (HelperPool::shared().start(helperCount, help)) {
    crew.pool = &HelperPool::shared();
  } else {
    for (int k = 0; k < helperCount; ++k) crew.threads.emplace_back(help, k);
  }
  bool claiming = true;
  int mergedRuns = 0;
  while (mergedRuns < runs) {
    if (isCancelled()) {
      cancelled = true;
      break;
    }
    while (mergedRuns < runs && ready[static_cast<std::size_t>(mergedRuns)].load()) {
      const int end = std::min(last, (mergedRuns + 1) * runLength);
      for (int i = mergedRuns * runLength; i < end; ++i) {
        SiteEdges result = std::move(results[static_cast<std::size_t>(i)]);
        finish(i, result);
      }
      ++mergedRuns;
    }
    if (mergedRuns >= runs) break;
    if (claiming) {
      claiming = traceNext(*tracers_.front());
      continue;
    }
    std::unique_lock lock(mutex);
    awaited.store(mergedRuns);
    if (!ready[static_cast<std::size_t>(mergedRuns)].load())
      readyChanged.wait_for(lock, std::chrono::milliseconds(50));
    awaited.store(-1);
  }
  crew.finish();
  return !cancelled && !isCancelled();
}

}  // namespace vintrel

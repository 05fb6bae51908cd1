#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "align/MapAligner.h"
#include "app/ProgressWatcher.h"
#include "app/WorkerThread.h"

namespace vintrel {

class GridMap;

// One alignment search on a worker thread, so that the window stays responsive, watched by a
// progress box whose Cancel stops the search. The two maps are only read, and must be left alone
// until the job finished.
class AlignJob : public ProgressWatcher {
 public:
  AlignJob(const GridMap& reference, const GridMap& moving, std::optional<PlanePose> initial);
  // Cancels a search still running and waits for its thread.
  ~AlignJob() override;
  AlignJob(const AlignJob&) = delete;
  AlignJob& operator=(const AlignJob&) = delete;

  void start();

  std::string progressText() const override;
  int percentDone() const override;
  bool finished() const override { return worker_.finished(); }
  void cancel() override { cancel_ = true; }
  void waitUntilFinished() override { worker_.waitUntilFinished(); }
  // Waits at most that long; whether the search has ended.
  bool waitFor(std::chrono::milliseconds time) { return worker_.waitFor(time); }

  // After the job finished.
  const AlignResult& result() const { return result_; }
  bool cancelled() const { return cancel_.load() || result_.cancelled; }
  bool outOfMemory() const { return outOfMemory_; }

 private:
  const GridMap& reference_;
  const GridMap& moving_;
  std::optional<PlanePose> initial_;
  std::atomic<int> permille_{0};
  std::atomic<bool> cancel_{false};
  AlignResult result_;        // written by the worker, read once it finished
  bool outOfMemory_ = false;  // likewise
  WorkerThread worker_;       // last: waits for the search before the rest goes
};

}  // namespace vintrel

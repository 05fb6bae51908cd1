#include "app/modes/AlignJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "grid/GridMap.h"

namespace vintrel {

AlignJob::AlignJob(const GridMap& reference, const GridMap& moving, std::optional<PlanePose> initial)
    : reference_(reference), moving_(moving), initial_(initial) {}

AlignJob::~AlignJob() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

void AlignJob::start() {
  started_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] {
    AlignOptions options;
    options.initial = initial_;
    options.cancel = &cancel_;
    options.progress = [this](double share) {
      if (std::isfinite(share)) permille_ = static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000.0);
    };
    AlignResult result;
    bool outOfMemory = false;
    try {
      result = alignMaps(reference_, moving_, options);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    outOfMemory_ = outOfMemory;
    finished_ = true;
    finishedChanged_.notify_all();
  });
}

void AlignJob::waitUntilFinished() {
  {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_.load(); });
  }
  if (thread_.joinable()) thread_.join();
}

bool AlignJob::waitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return finishedChanged_.wait_for(lock, time, [this] { return finished_.load(); });
}

int AlignJob::percentDone() const {
  if (finished_.load() && !cancel_.load()) return 100;
  return permille_.load() / 10;
}

std::string AlignJob::progressText() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
  char text[96];
  std::snprintf(text, sizeof text, "Searching poses, %d%% done, %lld:%02lld elapsed", percentDone(),
                static_cast<long long>(elapsed / 60), static_cast<long long>(elapsed % 60));
  return text;
}

}  // namespace vintrel

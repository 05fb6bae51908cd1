/*
 * Runs alignMaps on the job's worker thread, passing the initial pose, the cancel flag and a
 * progress callback. The window thread reads progress and cancellation through atomics, and the
 * result only after the work has finished.
 */
#include "app/modes/AlignJob.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <new>

#include "grid/GridMap.h"

namespace vintrel {

AlignJob::AlignJob(const GridMap& reference, const GridMap& moving, std::optional<PlanePose> initial)
    : reference_(reference), moving_(moving), initial_(initial) {}

// The destructor body runs before the worker is destroyed, so its join waits only for a search
// already told to stop.
AlignJob::~AlignJob() { cancel_ = true; }

void AlignJob::start() {
  worker_.start([this] {
    AlignOptions options;
    options.initial = initial_;
    options.cancel = &cancel_;
    options.progress = [this](double share) {
      // Non-finite shares are ignored; a share of 0.457 gives 457 permille, shown as 45%.
      if (std::isfinite(share)) permille_ = static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000.0);
    };
    try {
      result_ = alignMaps(reference_, moving_, options);
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
    }
  });
}

int AlignJob::percentDone() const {
  // A search that finished without cancelling shows 100 even if its last reported share was lower.
  if (finished() && !cancel_.load()) return 100;
  return permille_.load() / 10;
}

std::string AlignJob::progressText() const {
  return "Searching poses, " + std::to_string(percentDone()) + "% done, " + worker_.elapsedText();
}

}  // namespace vintrel

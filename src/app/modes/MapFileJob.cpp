#include "app/modes/MapFileJob.h"

#include <cstdio>
#include <new>
#include <utility>

#include "app/AppState.h"
#include "app/Platform.h"

namespace vintrel {

MapFileJob::MapFileJob(std::string action, std::function<bool(std::string& error)> work)
    : action_(std::move(action)), work_(std::move(work)) {}

MapFileJob::~MapFileJob() {
  if (thread_.joinable()) thread_.join();
}

void MapFileJob::start() {
  started_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] {
    bool succeeded = false;
    bool outOfMemory = false;
    std::string error;
    const FileWorkScope scope(progress_);
    try {
      succeeded = work_(error);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      outOfMemory = true;
    } catch (const std::exception& e) {
      error = e.what();
    }
    std::lock_guard lock(mutex_);
    succeeded_ = succeeded;
    outOfMemory_ = outOfMemory;
    error_ = std::move(error);
    finished_ = true;
    finishedChanged_.notify_all();
  });
}

void MapFileJob::waitUntilFinished() {
  {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_.load(); });
  }
  if (thread_.joinable()) thread_.join();
}

bool MapFileJob::waitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return finishedChanged_.wait_for(lock, time, [this] { return finished_.load(); });
}

std::string MapFileJob::progressText() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
  char clock[32];
  std::snprintf(clock, sizeof clock, "%lld:%02lld elapsed", static_cast<long long>(elapsed / 60),
                static_cast<long long>(elapsed % 60));
  return action_ + ", " + std::to_string(percentDone()) + "% done, " + clock;
}

FileJobEnd runMapFileJob(AppState& state, const std::string& caption, bool cancelDiscards,
                         std::function<bool(std::string& error)> work, std::string& error) {
  MapFileJob job(caption, std::move(work));
  job.start();
  bool ranToEnd = true;
  if (state.fileProgressDelayMs <= 0 ||
      !job.waitFor(std::chrono::milliseconds(state.fileProgressDelayMs)))
    ranToEnd = state.platform->runProgressDialog(caption, job);
  job.waitUntilFinished();
  const bool cancelled = !ranToEnd || job.cancelled();
  if (cancelled && (cancelDiscards || !job.succeeded())) return FileJobEnd::Cancelled;
  if (job.succeeded()) return FileJobEnd::Succeeded;
  error = job.error();
  return job.outOfMemory() ? FileJobEnd::OutOfMemory : FileJobEnd::Failed;
}

}  // namespace vintrel

/*
 * Runs a map file read or write on a worker thread and decides how it ended. The worker turns
 * std::bad_alloc and other exceptions into a failed result with an error line, and bad_alloc also
 * sets outOfMemory_. runMapFileJob starts the job and shows the progress box only when the work
 * outlasts the delay. It always waits for the thread before it reads the job's results.
 */
#include "app/modes/MapFileJob.h"

#include <new>
#include <utility>

#include "app/AppState.h"
#include "app/Platform.h"

namespace vintrel {

MapFileJob::MapFileJob(std::string action, std::function<bool(std::string& error)> work)
    : action_(std::move(action)), work_(std::move(work)) {}

void MapFileJob::start() {
  worker_.start([this] {
    const FileWorkScope scope(progress_);
    try {
      succeeded_ = work_(error_);
    } catch (const std::bad_alloc&) {
      succeeded_ = false;
      error_ = "out of memory";
      outOfMemory_ = true;
    } catch (const std::exception& e) {
      succeeded_ = false;
      error_ = e.what();
    }
  });
}

std::string MapFileJob::progressText() const {
  return action_ + ", " + std::to_string(percentDone()) + "% done, " + worker_.elapsedText();
}

FileJobEnd runMapFileJob(AppState& state, const std::string& caption, bool cancelDiscards,
                         std::function<bool(std::string& error)> work, std::string& error) {
  MapFileJob job(caption, std::move(work));
  job.start();
  bool ranToEnd = true;
  // A delay of zero or less shows the box at once; otherwise the box opens only when the work has
  // not ended within the delay.
  if (state.fileProgressDelayMs <= 0 ||
      !job.waitFor(std::chrono::milliseconds(state.fileProgressDelayMs)))
    ranToEnd = state.platform->runProgressDialog(caption, job);
  // The wait runs whatever the box returned, so the worker's result fields are read only after it
  // finished.
  job.waitUntilFinished();
  const bool cancelled = !ranToEnd || job.cancelled();
  // A Cancel during a save whose work succeeded still returns Succeeded, because the file was
  // written.
  if (cancelled && (cancelDiscards || !job.succeeded())) return FileJobEnd::Cancelled;
  if (job.succeeded()) return FileJobEnd::Succeeded;
  error = job.error();
  return job.outOfMemory() ? FileJobEnd::OutOfMemory : FileJobEnd::Failed;
}

}  // namespace vintrel

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "app/ProgressWatcher.h"
#include "app/WorkerThread.h"
#include "grid/FileWork.h"

namespace vintrel {

struct AppState;

// A map load or save on a worker thread, watched by a progress box, so that the window stays
// responsive while a large file is read or written. The work touches only what it was given (a
// map of its own to load into, or the current map read but not changed).
class MapFileJob : public ProgressWatcher {
 public:
  // work returns false with error holding one line on failure.
  MapFileJob(std::string action, std::function<bool(std::string& error)> work);
  // Waits for the thread.
  ~MapFileJob() override = default;
  MapFileJob(const MapFileJob&) = delete;
  MapFileJob& operator=(const MapFileJob&) = delete;

  void start();

  std::string progressText() const override;
  // The rows (or chunks) of the file read or written so far; all of them once it ran to its end.
  int percentDone() const override {
    return finished() && !cancelled() ? 100 : progress_.percentDone();
  }
  bool finished() const override { return worker_.finished(); }
  // The reader or writer stops at its next row or chunk.
  void cancel() override {
    cancelled_ = true;
    progress_.requestStop();
  }
  void waitUntilFinished() override { worker_.waitUntilFinished(); }
  // Waits at most that long; whether the work has ended.
  bool waitFor(std::chrono::milliseconds time) { return worker_.waitFor(time); }

  // After the job finished.
  bool succeeded() const { return succeeded_; }
  // The work ran out of memory (and so did not succeed).
  bool outOfMemory() const { return outOfMemory_; }
  const std::string& error() const { return error_; }
  bool cancelled() const { return cancelled_.load(); }

 private:
  std::string action_;
  std::function<bool(std::string&)> work_;
  FileWork progress_;  // the worker's readers and writers report to it and read its stop request
  std::atomic<bool> cancelled_{false};
  bool succeeded_ = false;    // written by the worker, read once it finished
  bool outOfMemory_ = false;  // likewise
  std::string error_;         // likewise
  WorkerThread worker_;       // last: waits for the work before the rest goes
};

// How a file job ended.
enum class FileJobEnd { Succeeded, Failed, OutOfMemory, Cancelled };

// Runs work on a worker thread; when it has not ended within state.fileProgressDelayMs, a
// progress box titled caption shows until it does. Cancelled when the user pressed Cancel and
// either cancelDiscards (a load, whose result the caller then drops, changing nothing) or the
// work did not succeed; a save that ran to its end has written its file whatever was pressed.
// On Failed, error holds the work's line; OutOfMemory when the work ran out of memory.
FileJobEnd runMapFileJob(AppState& state, const std::string& caption, bool cancelDiscards,
                         std::function<bool(std::string& error)> work, std::string& error);

}  // namespace vintrel

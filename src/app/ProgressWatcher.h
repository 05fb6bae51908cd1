#pragma once

#include <string>

namespace vintrel {

// What a modal progress box asks of the long computation it watches while that runs on a
// worker thread; every call comes from the window's thread.
class ProgressWatcher {
 public:
  virtual ~ProgressWatcher() = default;
  // The line the box shows now, e.g. "1234 of 20246 sites done, 0:12 elapsed".
  virtual std::string progressText() const = 0;
  // 0 to 100.
  virtual int percentDone() const = 0;
  // True once the computation has ended; the box then closes by itself.
  virtual bool finished() const = 0;
  // The Cancel button: asks the computation to stop soon.
  virtual void cancel() = 0;
  // Blocks until the computation has ended.
  virtual void waitUntilFinished() = 0;
};

}  // namespace vintrel

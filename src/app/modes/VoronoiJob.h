#pragma once

#include <atomic>
#include <memory>
#include <ostream>
#include <string>

#include "app/ProgressWatcher.h"
#include "app/WorkerThread.h"

namespace vintrel {

class VoronoiGraph;
class VoronoiTracer;

// Runs one prepared Voronoi calculation on a worker thread, so that the window stays responsive,
// and tells a progress box how far it got; Cancel stops it and leaves the graph empty.
class VoronoiJob : public ProgressWatcher {
 public:
  // graph receives the result; it must outlive the job and be left alone until the job finished.
  VoronoiJob(VoronoiGraph& graph, std::unique_ptr<VoronoiTracer> prepared,
             std::ostream* progressLines);
  // Cancels a job still running and waits for its thread.
  ~VoronoiJob() override;
  VoronoiJob(const VoronoiJob&) = delete;
  VoronoiJob& operator=(const VoronoiJob&) = delete;

  void start();

  std::string progressText() const override;
  int percentDone() const override;
  bool finished() const override { return worker_.finished(); }
  void cancel() override { cancel_ = true; }
  void waitUntilFinished() override { worker_.waitUntilFinished(); }

  // After the job finished: the calculation's result, and whether Cancel stopped it.
  bool succeeded() const { return succeeded_; }
  bool cancelled() const { return cancelledResult_; }

 private:
  void work();

  VoronoiGraph& graph_;
  std::unique_ptr<VoronoiTracer> prepared_;
  std::ostream* progressLines_;
  std::atomic<int> sitesDone_{0};
  std::atomic<int> siteCount_{0};
  std::atomic<bool> cancel_{false};
  bool succeeded_ = false;  // written by the worker, read once it finished
  bool cancelledResult_ = false;
  WorkerThread worker_;  // last: waits for the calculation before the rest goes
};

}  // namespace vintrel

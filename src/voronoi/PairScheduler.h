#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "voronoi/PairTracer.h"
#include "voronoi/SiteEdges.h"

namespace vintrel {

// Spreads the outer sites over the threads and finishes them in site order.
class PairScheduler {
  // Runs the pair tracing of the outer sites 0 .. last - 1 on the calling thread and, with more
  // than one tracer, on helper threads too, and hands each site's edges to a finishing step on the
  // calling thread in site order, so that the graph is the same whatever the thread timing.
 public:
  // Called on the calling thread with each site and its edges, in site order.
  using Finish = std::function<void(int site, SiteEdges& edges)>;

  // tracers: one per thread, the calling thread's first. cancel may be null.
  PairScheduler(std::vector<std::unique_ptr<PairTracer>>& tracers, int last,
                const std::atomic<bool>* cancel)
      : tracers_(tracers), last_(last), cancel_(cancel) {}

  // False when the cancel flag stopped the work.
  bool run(const Finish& finish);

 private:
  // Threads claim sites in runs of at most kLongestRun, and at least kRunsPerThread runs each.
  static constexpr int kLongestRun = 16;
  static constexpr int kRunsPerThread = 64;

  bool runAlone(const Finish& finish);
  bool runShared(const Finish& finish);
  bool isCancelled() const { return cancel_ && cancel_->load(); }

  std::vector<std::unique_ptr<PairTracer>>& tracers_;
  int last_;
  const std::atomic<bool>* cancel_;
};

}  // namespace vintrel

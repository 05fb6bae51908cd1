/*
 * Runs a prepared tracer through graph_.run on the worker thread. The progress callback stores the
 * counts in atomics that progressText and percentDone read from the window's thread, and cancel_
 * serves both Cancel and the destructor as the run's stop flag.
 */
#include "app/modes/VoronoiJob.h"

#include <cstdio>
#include <string>

#include "voronoi/VoronoiGraph.h"
#include "voronoi/VoronoiTracer.h"

namespace vintrel {

VoronoiJob::VoronoiJob(VoronoiGraph& graph, std::unique_ptr<VoronoiTracer> prepared,
                       std::ostream* progressLines)
    : graph_(graph), prepared_(std::move(prepared)), progressLines_(progressLines) {}

// The body only sets the flag. worker_ is destroyed first, as the last member, and waits for the
// thread while the other members still exist.
VoronoiJob::~VoronoiJob() { cancel_ = true; }

void VoronoiJob::start() {
  worker_.start([this] { work(); });
}

void VoronoiJob::work() {
  VoronoiRunControl control;
  control.progressLines = progressLines_;
  control.cancel = &cancel_;
  control.onProgress = [this](int done, int total) {
    siteCount_ = total;
    sitesDone_ = done;
  };
  // Without a prepared tracer the job fails without running the graph.
  succeeded_ = prepared_ && graph_.run(*prepared_, control);
  cancelledResult_ = graph_.wasCancelled();
}

std::string VoronoiJob::progressText() const {
  char text[64];
  std::snprintf(text, sizeof text, "%d of %d sites done, ", sitesDone_.load(), siteCount_.load());
  return text + worker_.elapsedText();
}

int VoronoiJob::percentDone() const {
  const int total = siteCount_.load();
  // Before the first progress call total is 0, which shows 0 or, once finished, 100. Otherwise,
  // for example, 37 of 120 gives 30 through 64-bit arithmetic.
  if (total <= 0) return finished() ? 100 : 0;
  return static_cast<int>(static_cast<long long>(sitesDone_.load()) * 100 / total);
}

}  // namespace vintrel

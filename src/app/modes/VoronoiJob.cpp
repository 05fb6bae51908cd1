#include "app/modes/VoronoiJob.h"

#include <cstdio>

#include "voronoi/VoronoiGraph.h"
#include "voronoi/VoronoiTracer.h"

namespace vintrel {

VoronoiJob::VoronoiJob(VoronoiGraph& graph, std::unique_ptr<VoronoiTracer> prepared,
                       std::ostream* progressLines)
    : graph_(graph), prepared_(std::move(prepared)), progressLines_(progressLines) {}

VoronoiJob::~VoronoiJob() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

void VoronoiJob::start() {
  started_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { work(); });
}

void VoronoiJob::work() {
  VoronoiRunControl control;
  control.progressLines = progressLines_;
  control.cancel = &cancel_;
  control.onProgress = [this](int done, int total) {
    siteCount_ = total;
    sitesDone_ = done;
  };
  const bool succeeded = prepared_ && graph_.run(*prepared_, control);
  std::lock_guard lock(mutex_);
  succeeded_ = succeeded;
  cancelledResult_ = graph_.wasCancelled();
  finished_ = true;
  finishedChanged_.notify_all();
}

void VoronoiJob::waitUntilFinished() {
  {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_.load(); });
  }
  if (thread_.joinable()) thread_.join();
}

std::string VoronoiJob::progressText() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
  char text[128];
  std::snprintf(text, sizeof text, "%d of %d sites done, %lld:%02lld elapsed", sitesDone_.load(),
                siteCount_.load(), static_cast<long long>(elapsed / 60),
                static_cast<long long>(elapsed % 60));
  return text;
}

int VoronoiJob::percentDone() const {
  const int total = siteCount_.load();
  if (total <= 0) return finished_.load() ? 100 : 0;
  return static_cast<int>(static_cast<long long>(sitesDone_.load()) * 100 / total);
}

}  // namespace vintrel

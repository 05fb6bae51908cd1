#include "voronoi/VoronoiTracer.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "voronoi/DirectionKeys.h"
#include "voronoi/EdgeMerger.h"
#include "voronoi/PairScheduler.h"
#include "voronoi/PairTracer.h"

namespace vintrel {

VoronoiTracer::VoronoiTracer(const FloatGrid& map, const Settings& settings)
    : settings_(settings) {
  mapCopied_ = map_.copy(map, settings);
}

VoronoiTracer::~VoronoiTracer() = default;

int VoronoiTracer::threadsFor(const VoronoiRunControl& control, int last) const {
  int threads = control.threads;
  if (threads <= 0) {
    // Every core, unless the pair loop is too short to repay starting threads.
    threads = static_cast<int>(std::thread::hardware_concurrency());
    if (map_.pairsToTrace() < kFewestPairsForThreads) threads = 1;
  }
  return std::clamp(threads, 1, std::max(1, last));
}

bool VoronoiTracer::trace(FloatGrid& graph, const VoronoiRunControl& control) {
  cancelled_ = false;
  if (!mapCopied_) return false;
  map_.prepare();
  const int last = map_.sites().empty() ? 0 : static_cast<int>(map_.sites().size()) - 1;
  const int threads = threadsFor(control, last);

  EdgeMerger merger(graph);
  int count = 0;  // candidates of the most recent pair that reached the bisector walk
  const auto finishSite = [&](int i, SiteEdges& result) {
    if (!result.skipped) {
      merger.apply(result.edges);
      if (result.lastCount) count = *result.lastCount;
      if (control.progressLines) {
        std::ostream& out = *control.progressLines;
        out << '\n' << std::flush;
        out << i << " out of " << last << " finished - checked " << count << " cells this time\n"
            << std::flush;
      }
    }
    if (control.onProgress) control.onProgress(i + 1, last);
  };
  if (control.onProgress) control.onProgress(0, last);

  // Every tracer's memory is taken here, on the calling thread, whose heap already holds memory
  // of earlier calculations: fresh pages for each helper would cost more than small maps' work.
  DirectionKeys keys(map_.width(), map_.height());
  std::vector<std::unique_ptr<PairTracer>> tracers;
  for (int t = 0; t < threads; ++t)
    tracers.push_back(std::make_unique<PairTracer>(map_, keys, control.progressLines != nullptr));
  PairScheduler scheduler(tracers, last, control.cancel);
  cancelled_ = !scheduler.run(finishSite);
  return !cancelled_;
}

}  // namespace vintrel

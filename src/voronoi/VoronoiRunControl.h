#pragma once

#include <atomic>
#include <functional>
#include <ostream>

namespace vintrel {

// How one Voronoi calculation reports and may be stopped: the console progress lines, a callback
// after each site, a cancel flag another thread may raise, and the number of worker threads.
struct VoronoiRunControl {
  // Receives the per-site progress lines ("i out of L finished - ..."); none when null.
  std::ostream* progressLines = nullptr;
  // Called on the calculating thread after each site, with the sites done and the total.
  std::function<void(int sitesDone, int siteCount)> onProgress;
  // When it becomes true the calculation stops, clears the graph and reports false.
  const std::atomic<bool>* cancel = nullptr;
  // Threads for the pair loop; 0 takes every core. The result never depends on it.
  int threads = 0;
};

}  // namespace vintrel

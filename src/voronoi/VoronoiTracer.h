#pragma once

#include <cstdint>

#include "grid/Grid3D.h"
#include "voronoi/TraceMap.h"
#include "voronoi/VoronoiRunControl.h"
#include "voronoi/VoronoiSettings.h"

namespace vintrel {

// One Voronoi calculation over flat copies of the map's extent.
class VoronoiTracer {
  // One Voronoi calculation over flat copies of the map's extent: finds the sites, the nearest
  // obstacle of every free cell in the four axis directions, and traces the bisector of every pair
  // of sites that may draw on all threads. Edges are merged and drawn in pair order on the calling
  // thread, so the graph is the same whatever the thread timing.
 public:
  using Settings = VoronoiSettings;

  // Extents larger than this many cells are refused rather than copied.
  static constexpr std::int64_t kMaxCells = TraceMap::kMaxCells;

  // Copies what the calculation needs of the map (its extent's cells, default and allocated
  // bounds) at once, so that trace may run on another thread while the map stays in use.
  VoronoiTracer(const FloatGrid& map, const Settings& settings);
  ~VoronoiTracer();
  VoronoiTracer(const VoronoiTracer&) = delete;
  VoronoiTracer& operator=(const VoronoiTracer&) = delete;

  // Draws the graph's edges (value 0.5) into graph, which the caller has cleared. False when the
  // map was too large to copy or when the cancel flag stopped the work.
  bool trace(FloatGrid& graph, const VoronoiRunControl& control);

  // False when the map's extent was too large to copy.
  bool mapCopied() const { return mapCopied_; }

  bool cancelled() const { return cancelled_; }
  const Settings& settings() const { return settings_; }

 private:
  // Below this many pairs an automatic thread count is one: starting threads would cost more.
  static constexpr std::int64_t kFewestPairsForThreads = 20'000;

  int threadsFor(const VoronoiRunControl& control, int last) const;

  Settings settings_;
  TraceMap map_;
  bool mapCopied_ = false;
  bool cancelled_ = false;
};

}  // namespace vintrel

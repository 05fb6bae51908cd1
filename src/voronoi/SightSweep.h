#pragma once

#include <vector>

#include "voronoi/TraceMap.h"

namespace vintrel {

// The later sites that one site may see, found by sweeping the lines its sight tests could walk.
class SightSweep {
  // The sight test of sites p and q walks one cell per step of the longer axis of q - p and visits
  // every step strictly between the two. At step u from p the walk's other coordinate w stays within
  // two cells of the straight line's, u times the slope s = |minor| / |major| of q - p (each of the
  // walk's two truncations moves it by less than one cell; offsetsAt works the reach out more
  // closely), and from one step to the next it moves by none or one cell, always the same way. So
  // when the test passes, for every step u between the sites there is a cell that does not block
  // sight, less than two cells from u s and next to the last such cell. The sweep follows every
  // slope at once: at each step it keeps fans, each a run of cells that do not block sight together
  // with the slopes that may put the walk in it, and a fan's cells at the next step are the free
  // cells next to its run and within reach of its slopes. A site q is reported when its slope lies
  // in a fan of the step before its own. Every later site that passes the sight test is therefore
  // reported; the test itself still decides. Four sweeps cover the later sites: south of p with the
  // walk along y (towards east and towards west) and along x (towards east and towards west), the
  // last two including p's own row.
 public:
  explicit SightSweep(const TraceMap& map) : t_(map) {}

  // Appends the sites after site i that may see it, each at least once, in no particular order.
  void laterSitesInSight(int i, std::vector<int>& out);

 private:
  // A run of cells lo .. hi across one step, and the slopes that may put the walk in it.
  struct Fan {
    int lo, hi;
    double slopeLo, slopeHi;
  };
  // One sweep: the cell at step u and offset w is p + u major + w minor.
  struct Frame {
    int majorX, majorY, minorX, minorY;
  };

  // Rounding in the walk's and the sweep's arithmetic (a few hundredths of a cell for
  // coordinates below 2^22) cannot put a walk outside the fans.
  static constexpr double kSlack = 0.05;
  static constexpr double kSlopeSlack = 1e-9;

  // The offsets where walks of slopes slopeLo .. slopeHi may be at step u.
  void offsetsAt(const Frame& f, TraceMap::Site p, int u, double slopeLo, double slopeHi,
                 int& lo, int& hi) const;
  // The slopes of the walks that may be in cells start .. end at step u.
  void slopesIn(const Frame& f, TraceMap::Site p, int u, int start, int end, double& slopeLo,
                double& slopeHi) const;
  // How far a walk along x may stray across the straight line at step u.
  double walkAlongXReach(const Frame& f, TraceMap::Site p, int u) const;
  void sweep(const Frame& f, int i, std::vector<int>& out);
  // The steps from p to the extent's edge along the major axis.
  int stepsInExtent(const Frame& f, int px, int py) const;
  // Appends the sites after site i at step u with offsets wLo .. wHi.
  void addSites(const Frame& f, int px, int py, int u, int wLo, int wHi, int i,
                std::vector<int>& out) const;
  bool blocks(int x, int y) const;

  const TraceMap& t_;
  std::vector<Fan> fans_;
  std::vector<Fan> next_;
};

}  // namespace vintrel

#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "voronoi/BisectorTurns.h"
#include "voronoi/CentreEstimate.h"
#include "voronoi/DirectionKeys.h"
#include "voronoi/ExtentClip.h"
#include "voronoi/Geometry.h"
#include "voronoi/LineWalk.h"
#include "voronoi/SightSweep.h"
#include "voronoi/SiteEdges.h"
#include "voronoi/TraceMap.h"

namespace vintrel {

// The pairs of one outer site at a time with the later sites, traced on one thread.
class PairTracer {
  // The per-thread part of the pair loop: its own candidate list and visit stamps, so threads
  // share nothing but read-only arrays and two tables that are safe to fill from any thread: the
  // direction keys and the bisector turns (turnOfKey).
  static constexpr double kCircumcentreBisectorLength = 500.0;

 public:
  using Site = TraceMap::Site;
  using WalkCell = TraceMap::WalkCell;
  using CellPoint = TraceMap::CellPoint;

  // countsWanted: the progress lines, and so the candidate count of each site's last pair, are
  // wanted.
  PairTracer(const TraceMap& map, DirectionKeys& keys, bool countsWanted)
      : t_(map),
        keys_(keys),
        countsWanted_(countsWanted),
        sweep_(map),
        stamps_(map.walkCells_.size() + 1, 0),
        candidates_(4 * static_cast<std::size_t>(std::max(map.width_, map.height_)) + 1),
        places_(candidates_.size()) {}

  // The pairs of site i with every later site. Stops early when either flag is raised.
  SiteEdges traceSite(int i, const std::atomic<bool>& stop, const std::atomic<bool>* cancel) {
    SiteEdges result;
    const Site pi = t_.sites_[i];
    if (t_.valueAt(pi.x, pi.y) == t_.settings_.threshold) {
      result.skipped = true;
      return result;
    }
    if (!findPartners(i, stop, cancel)) return result;
    // A partner is traced only where its edge may be non-empty, except the last one when there
    // are progress lines: its candidate count is the one the line reports.
    const std::size_t partners = partners_.size();
    for (std::size_t k = 0; k < partners; ++k) {
      const Site& pj = t_.sites_[static_cast<std::size_t>(partners_[k])];
      const bool counted = countsWanted_ && k + 1 == partners;
      if (!counted && !t_.settings_.everyPair && edgeProvedEmpty(pi, pj)) continue;
      tracePair(pi, pj, result);
      if ((k & 63) == 63 && (stop.load(std::memory_order_relaxed) ||
                             (cancel && cancel->load(std::memory_order_relaxed))))
        return result;
    }
    return result;
  }

 private:
  // What a perpendicular bisector of two points takes from their direction alone (the difference
  // second - first): its folded angle and the cosines and sines that turn its two half-lengths,
  // plus the half-length offsets of a circumcentre bisector. The arithmetic below repeats
  // LineSegment::setBisector step for step, so the end points come out as the same doubles.
  struct BisectorShape {
    double angle = 0.0;
    double c1 = 0.0, s1 = 0.0, c2 = 0.0, s2 = 0.0;
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;  // for kCircumcentreBisectorLength
  };
  // The infinite line through two points as the terms of its signed distance, whose root is
  // taken once: (k + a px + b py) / root equals LineSegment::signedDistance bit for bit.
  struct LineTerms {
    double k = 0.0, a = 0.0, b = 0.0, root = 1.0;
    static LineTerms through(double x1, double y1, double x2, double y2) {
      const double dx = x1 - x2;
      const double dy = y2 - y1;
      return {x2 * y1 - x1 * y2, dy, dx, std::sqrt(dx * dx + dy * dy)};
    }
    double numerator(double px, double py) const { return k + a * px + b * py; }
    double distance(double px, double py) const { return numerator(px, py) / root; }
  };
  // A line as intersectLines takes it: a x + b y + c = 0, and its angle.
  struct CandidateLine {
    double a1, b1, c1, angle;
  };
  // A bisector's end points and its angle.
  struct Bisector {
    double x1, y1, x2, y2, angle;
  };
  // Candidates are kept as flat cell indices. A walk visits at most one cell per row or column
  // of the extent and collects at most four candidates there, which bounds the buffer (plus a
  // spare entry, see Gatherer::add).

  static Bisector bisectorOf(const BisectorShape& shape, double x1, double y1, double x2,
                             double y2, double length) {
    const double mx = (x2 + x1) * 0.5;
    const double my = (y2 + y1) * 0.5;
    const double half = length * 0.5;
    return {mx + (half * shape.c1 + 0.0 * shape.s1), my + (0.0 * shape.c1 - half * shape.s1),
            mx + (half * shape.c2 + 0.0 * shape.s2), my + (0.0 * shape.c2 - half * shape.s2),
            shape.angle};
  }

  static constexpr int kBatch = 256;

  // A pair of sites gives no edge when they are the same cell, closer than the least gap, have
  // their midpoint in a cell that blocks sight, or do not see each other. This is the cheap
  // part, true when any of the first three holds, computed without a branch. All four tests are
  // pure, so their order does not change which pairs pass.
  [[gnu::always_inline]] bool failsCheapTests(const Site& pi, const Site& pj) const {
    // Site coordinates lie in the extent, so the squared distance is an exact integer; the same
    // pair at the same place also falls short of the gap, which is always positive.
    const std::int64_t dx = std::int64_t{pj.x} - pi.x;
    const std::int64_t dy = std::int64_t{pj.y} - pi.y;
    const bool near = dx * dx + dy * dy < t_.minGapSquared_;
    // The midpoint's cell: the halved sum truncated, which integer division does exactly. Both
    // sites lie in the extent, and so does that cell.
    const auto mx = static_cast<int>((std::int64_t{pj.x} + pi.x) / 2);
    const auto my = static_cast<int>((std::int64_t{pj.y} + pi.y) / 2);
    return near | (t_.blocks_[t_.cellIndex(mx, my)] != 0);
  }

  // True when the sight test of a pair that keeps the least gap certainly fails: it visits the
  // cells one step after the lower end and one step before the upper end of the longer axis
  // (the pair spans at least two steps, so both are visited and neither is a site of the pair),
  // and one of them blocks sight. The cells are worked out as the walk works them out; cells
  // beyond the extent are left to the walk itself.
  [[gnu::always_inline]] bool blockedNextToAnEnd(const Site& pi, const Site& pj) const {
    const int x1 = pi.x, y1 = pi.y, x2 = pj.x, y2 = pj.y;
    const bool slope = !(y1 == y2 || x1 == x2);
    const double m = slope ? double(y2 - y1) / double(x2 - x1) : 1.0;
    const double c = y1 - std::trunc(x1 * m);
    int ax, ay, bx, by;
    if (std::llabs(std::int64_t{x2} - x1) <= std::llabs(std::int64_t{y2} - y1)) {
      ay = std::min(y1, y2) + 1;
      by = std::max(y1, y2) - 1;
      ax = slope ? truncToInt((double(ay) - c) / m) : x1;
      bx = slope ? truncToInt((double(by) - c) / m) : x1;
    } else {
      ax = std::min(x1, x2) + 1;
      bx = std::max(x1, x2) - 1;
      ay = slope ? truncToInt(std::trunc(double(ax) * m) + c) : y1;
      by = slope ? truncToInt(std::trunc(double(bx) * m) + c) : y1;
    }
    return blocksInside(ax, ay) | blocksInside(bx, by);
  }

  // Whether a cell of the extent blocks sight; false beyond the extent.
  [[gnu::always_inline]] bool blocksInside(int x, int y) const {
    const bool inside = (x >= t_.west_) & (x <= t_.east_) & (y >= t_.south_) & (y <= t_.north_);
    return inside && t_.blocks_[t_.cellIndex(x, y)] != 0;
  }

  bool lineOfSight(int x1, int y1, int x2, int y2) const {
    bool clear = true;
    walkLine(x1, y1, x2, y2, false, [&](int x, int y) {
      if (t_.blocksAt(x, y) && !(x == x1 && y == y1) && !(x == x2 && y == y2)) {
        clear = false;
        return false;
      }
      return true;
    });
    return clear;
  }

  // Fills partners_ with the later sites that pass the four tests with site i (sight, not the
  // same cell, the least gap, a free midpoint), in site order. Only the later sites that the
  // sight sweep finds may be in sight are tested (see SightSweep), unless every pair is to be
  // tested or the extent's coordinates are too large for the sweep's margins. False when a flag
  // stopped it.
  bool findPartners(int i, const std::atomic<bool>& stop, const std::atomic<bool>* cancel) {
    partners_.clear();
    const int end = static_cast<int>(t_.sites_.size());
    if (t_.sweepUsable_ && !t_.settings_.everyPair) {
      laterSites_.clear();
      sweep_.laterSitesInSight(i, laterSites_);
    } else {
      laterSites_.resize(static_cast<std::size_t>(end - i - 1));
      for (int j = i + 1; j < end; ++j) laterSites_[static_cast<std::size_t>(j - i - 1)] = j;
    }
    const int* later = laterSites_.data();
    const std::size_t count = laterSites_.size();
    // The later sites go in batches through the two cheap tests, written without branches
    // (their outcomes are coin tosses); the pairs left take the sight test.
    const Site pi = t_.sites_[static_cast<std::size_t>(i)];
    std::array<int, kBatch> passing;
    for (std::size_t from = 0; from < count; from += kBatch) {
      // The flags are polled once a batch: another thread may write next to them.
      if (stop.load(std::memory_order_relaxed)) return false;
      if (cancel && cancel->load(std::memory_order_relaxed)) return false;
      const std::size_t to = std::min(count, from + kBatch);
      int passed = 0;
      for (std::size_t k = from; k < to; ++k) {
        const int j = later[k];
        passing[static_cast<std::size_t>(passed)] = j;
        passed += failsCheapTests(pi, t_.sites_[static_cast<std::size_t>(j)]) ? 0 : 1;
      }
      int near = 0;
      for (int k = 0; k < passed; ++k) {
        const int j = passing[static_cast<std::size_t>(k)];
        passing[static_cast<std::size_t>(near)] = j;
        near += blockedNextToAnEnd(pi, t_.sites_[static_cast<std::size_t>(j)]) ? 0 : 1;
      }
      for (int k = 0; k < near; ++k) {
        const int j = passing[static_cast<std::size_t>(k)];
        const Site& pj = t_.sites_[static_cast<std::size_t>(j)];
        if (lineOfSight(pi.x, pi.y, pj.x, pj.y)) partners_.push_back(j);
      }
    }
    // The sweep reports sites in its own order, some more than once.
    std::sort(partners_.begin(), partners_.end());
    partners_.erase(std::unique(partners_.begin(), partners_.end()), partners_.end());
    return true;
  }

  // True when the pair's edge is certainly empty, found from the candidates its bisector walk
  // gathers within a window of steps around the midpoint's row or column. Every candidate there
  // is also one of the whole walk's (the same cells give the same candidates), and a candidate
  // that CentreEstimate locates gets a calculated centre within its margin of its exact place t.
  // The tracing keeps the greatest calculated place of the candidates on the negative side as
  // the negative bound and the least on the positive side as the positive bound, and draws
  // nothing when the negative bound lies beyond the positive one. So when a located candidate on
  // the negative side has t - margin above t + margin of a located one on the positive side, the
  // negative bound exceeds the positive bound: the pair draws nothing (or, should a candidate
  // make it invalid first, nothing either). Any subset of the walk's candidates proves it as
  // well as the whole walk's, so the window widens step by step while nothing is proved: most
  // pairs are settled within a few steps, and the pairs whose bounds lie farther out are
  // settled within a few hundred, where the whole walk reads the width of the map.
  bool edgeProvedEmpty(const Site& pi, const Site& pj) {
    const double pix = pi.x, piy = pi.y, pjx = pj.x, pjy = pj.y;
    const LineTerms s1 = LineTerms::through(pix, piy, pjx, pjy);
    const double mx = (pjx + pix) * 0.5;
    const double my = (pjy + piy) * 0.5;
    const Bisector b = bisectorOf(shapeFor(pj.x - pi.x, pj.y - pi.y), pix, piy, pjx, pjy,
                                  t_.diagonal_);
    const auto piIndex = static_cast<std::uint32_t>(t_.cellIndex(pi.x, pi.y));
    const auto pjIndex = static_cast<std::uint32_t>(t_.cellIndex(pj.x, pj.y));
    const CentreEstimate estimate(pix, piy, mx, my, s1.root);
    double surelyNeg = -std::numeric_limits<double>::infinity();
    double surelyPos = std::numeric_limits<double>::infinity();
    const auto consider = [&](std::uint32_t index) {
      if (index == t_.noCell_ || index == piIndex || index == pjIndex) return;
      const CellPoint c = t_.pointOf(index);
      const double side = s1.numerator(c.x, c.y);
      if (side == 0.0) return;
      // A candidate whose centre certainly lies beyond the surest bound of its side so far cannot
      // tighten it, and is passed over before it is located.
      const double least = estimate.leastPlace(c.x, c.y);
      if (side < 0.0 ? -least <= surelyNeg : least >= surelyPos) return;
      double t = 0.0, margin = 0.0;
      if (!estimate.locate(c.x, c.y, side, t, margin)) return;
      if (side < 0.0)
        surelyNeg = std::max(surelyNeg, t - margin);
      else
        surelyPos = std::min(surelyPos, t + margin);
    };
    const auto visit = [&](const WalkCell& cell) {
      consider(cell.gathers[0]);
      consider(cell.gathers[1]);
      consider(cell.gathers[2]);
      consider(cell.gathers[3]);
    };
    // Each window adds only its steps beyond the last window's: first the step at the
    // midpoint's row or column itself, then the two runs between one reach and the next.
    walkBisector(b, mx, my, 0, 0, visit);
    int reached = 0;
    for (const int reach : kProofReaches) {
      walkBisector(b, mx, my, -reach, -reached - 1, visit);
      walkBisector(b, mx, my, reached + 1, reach, visit);
      if (surelyNeg > surelyPos) return true;
      reached = reach;
    }
    return false;
  }

  // The widening windows of edgeProvedEmpty: steps on either side of the midpoint's row or
  // column.
  static constexpr std::array<int, 4> kProofReaches = {2, 12, 64, 320};

  // The bisector walk of collectCandidates: calls visit with the cell at each step inside the
  // extent, in order. Limited to a window, only the steps whose row (or column, for a walk along
  // x) lies from offset `nearest` to offset `farthest` of the row (column) of (cx, cy) are
  // taken; each is the same cell as in the whole walk.
  template <typename Visit>
  [[gnu::always_inline]] void walkBisector(const Bisector& b, double cx, double cy, int nearest,
                                           int farthest, Visit&& visit) const {
    walkSteps(b, cx, cy, true, nearest, farthest, visit);
  }
  template <typename Visit>
  [[gnu::always_inline]] void walkBisector(const Bisector& b, Visit&& visit) const {
    walkSteps(b, 0.0, 0.0, false, 0, 0, visit);
  }
  template <typename Visit>
  [[gnu::always_inline]] void walkSteps(const Bisector& b, double cx, double cy, bool window,
                                        int nearest, int farthest, Visit&& visit) const {
    const int west = t_.west_, east = t_.east_, south = t_.south_, north = t_.north_;
    const WalkCell* cells = t_.walkCells_.data();
    const auto width = static_cast<std::size_t>(t_.width_);
    const auto step = [&](int x, int y) {
      if (x < west || x > east || y < south || y > north) return;
      visit(cells[static_cast<std::size_t>(y - south) * width +
                  static_cast<std::size_t>(x - west)]);
    };
    double x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2;
    const bool slope = !(y1 == y2 || x1 == x2);
    double m = 0.0;
    double c = 0.0;
    if (slope) {
      m = (y2 - y1) / (x2 - x1);
      c = std::trunc(y1 - std::trunc(m * x1));
    }
    if (std::abs(x2 - x1) <= std::abs(y2 - y1)) {
      if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
      }
      std::int64_t from = std::max<std::int64_t>(truncToInt(y1), south);
      std::int64_t to = north;
      if (window) {
        from = std::max<std::int64_t>(from, std::int64_t{truncToInt(cy)} + nearest);
        to = std::min<std::int64_t>(to, std::int64_t{truncToInt(cy)} + farthest);
      }
      for (std::int64_t y = from; y <= to && double(y) <= y2 + 1.0; ++y)
        step(slope ? truncToInt((double(y) - c) / m) : truncToInt(x1), static_cast<int>(y));
    } else {
      if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
      }
      std::int64_t from = std::max<std::int64_t>(truncToInt(x1), west);
      std::int64_t to = east;
      if (window) {
        from = std::max<std::int64_t>(from, std::int64_t{truncToInt(cx)} + nearest);
        to = std::min<std::int64_t>(to, std::int64_t{truncToInt(cx)} + farthest);
      }
      for (std::int64_t x = from; x <= to && double(x) <= x2 + 1.0; ++x)
        step(static_cast<int>(x),
             slope ? truncToInt(std::trunc(double(x) * m) + c) : truncToInt(y1));
    }
  }

 private:
  // The edge of a pair that passed the tests: its bisector, cut by the nearest circumcentres.
  [[gnu::noinline]] void tracePair(const Site& pi, const Site& pj, SiteEdges& result) {
    const PairLines lines = pairLines(pi, pj);
    collectCandidates(lines.b);
    const Bounds bounds = boundByCandidates(pi, pj, lines);
    result.lastCount = bounds.counted;
    if (!bounds.valid) return;

    const Bisector& b = lines.b;
    const LineTerms& s1 = lines.s1;
    ClipEdge edge{b.x1, b.y1, b.x2, b.y2};
    if (bounds.haveNeg && bounds.havePos) {
      if (!(bounds.negD <= bounds.posD)) return;
      edge = {bounds.neg.x, bounds.neg.y, bounds.pos.x, bounds.pos.y};
    } else if (bounds.haveNeg) {
      const bool firstPositive = s1.distance(b.x1, b.y1) > 0.0;
      edge = {bounds.neg.x, bounds.neg.y, firstPositive ? b.x1 : b.x2, firstPositive ? b.y1 : b.y2};
    } else if (bounds.havePos) {
      const bool firstNegative = s1.distance(b.x1, b.y1) < 0.0;
      edge = {bounds.pos.x, bounds.pos.y, firstNegative ? b.x1 : b.x2, firstNegative ? b.y1 : b.y2};
    }
    if (!clipToExtent(edge, t_.west_, t_.east_, t_.south_, t_.north_)) return;
    result.edges.push_back({edge.x1, edge.y1, edge.x2, edge.y2});
  }

  // The lines of a pair: the sites' own line, their bisector across the map and the shorter one
  // the circumcentres are crossed with (as the intersection takes it), and their midpoint.
  struct PairLines {
    LineTerms s1;
    double mx, my;
    Bisector b;
    Bisector b500;
    double a2, b2, c2;
  };
  PairLines pairLines(const Site& pi, const Site& pj) {
    const double pix = pi.x, piy = pi.y, pjx = pj.x, pjy = pj.y;
    PairLines lines;
    lines.s1 = LineTerms::through(pix, piy, pjx, pjy);
    lines.mx = (pjx + pix) * 0.5;
    lines.my = (pjy + piy) * 0.5;
    const BisectorShape pairShape = shapeFor(pj.x - pi.x, pj.y - pi.y);
    lines.b = bisectorOf(pairShape, pix, piy, pjx, pjy, t_.diagonal_);
    lines.b500 = bisectorOf(pairShape, pix, piy, pjx, pjy, kCircumcentreBisectorLength);
    lines.a2 = lines.b500.y2 - lines.b500.y1;
    lines.b2 = lines.b500.x1 - lines.b500.x2;
    lines.c2 = lines.b500.x2 * lines.b500.y1 - lines.b500.x1 * lines.b500.y2;
    return lines;
  }

  // What the candidates make of a pair: whether it stays valid, its nearest circumcentres on
  // either side with their signed distances, and the candidates counted for the progress line.
  struct Bounds {
    int counted = 0;
    bool valid = true;
    bool haveNeg = false, havePos = false;
    PlanePoint neg, pos;
    double negD = 0.0, negAlong = 0.0;
    double posD = 0.0, posAlong = 0.0;
  };

  // The candidates of the walk just made, in order, bounding the pair's bisector.
  Bounds boundByCandidates(const Site& pi, const Site& pj, const PairLines& lines) {
    const double pix = pi.x, piy = pi.y;
    const LineTerms& s1 = lines.s1;
    const double mx = lines.mx, my = lines.my;
    const Bisector& b500 = lines.b500;
    const double a2 = lines.a2, b2 = lines.b2, c2 = lines.c2;
    const auto piIndex = static_cast<std::uint32_t>(t_.cellIndex(pi.x, pi.y));
    const auto pjIndex = static_cast<std::uint32_t>(t_.cellIndex(pj.x, pj.y));
    Bounds bounds;
    const double siteToMid = distance(pix, piy, mx, my);
    // First, where every clearly crossing candidate's circumcentre lies to within its margin. The
    // bounds can only end up at least as tight as the tightest of these, so a candidate whose
    // centre certainly falls short of that never becomes a bound and is passed over below.
    const CentreEstimate estimate(pix, piy, mx, my, s1.root);
    double surelyNeg = -std::numeric_limits<double>::infinity();
    double surelyPos = std::numeric_limits<double>::infinity();
    const auto place = [&](std::size_t e) {
      const std::uint32_t index = candidates_[e];
      const CellPoint c = t_.pointOf(index);
      CentrePlace& at = places_[e];
      at.located = index != piIndex && index != pjIndex && at.side != 0.0 &&
                   estimate.locate(c.x, c.y, at.side, at.t, at.margin);
      if (!at.located) return;
      if (at.side < 0.0)
        surelyNeg = std::max(surelyNeg, at.t - at.margin);
      else
        surelyPos = std::min(surelyPos, at.t + at.margin);
    };
    // The candidates near the midpoint are placed first: they give the surest bounds, against
    // which most of the farther candidates are settled from their distance alone.
    const double nearSquared = (s1.root * 0.5 + kNear) * (s1.root * 0.5 + kNear);
    for (std::size_t e = 0; e < candidateCount_; ++e) {
      const CellPoint c = t_.pointOf(candidates_[e]);
      CentrePlace& at = places_[e];
      at.side = s1.numerator(c.x, c.y);
      at.near = (c.x - mx) * (c.x - mx) + (c.y - my) * (c.y - my) <= nearSquared;
      if (at.near) place(e);
    }
    for (std::size_t e = 0; e < candidateCount_; ++e) {
      CentrePlace& at = places_[e];
      if (at.near) continue;
      const std::uint32_t index = candidates_[e];
      const CellPoint c = t_.pointOf(index);
      // A candidate that would be located with its centre certainly beyond the surest bound of
      // its side is passed over below as it would be once placed: its place is taken as an
      // infinity on its side, which no bound reaches.
      if (index != piIndex && index != pjIndex && at.side != 0.0 &&
          estimate.locates(c.x, c.y, at.side)) {
        const double least = estimate.leastPlace(c.x, c.y);
        if (at.side < 0.0 ? -least < surelyNeg : least > surelyPos) {
          at.located = true;
          at.t = at.side < 0.0 ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::infinity();
          at.margin = 0.0;
          continue;
        }
      }
      place(e);
    }

    for (std::size_t e = 0; e < candidateCount_ && bounds.valid; ++e) {
      const std::uint32_t index = candidates_[e];
      if (index == piIndex || index == pjIndex) continue;  // the same cell, the same point
      ++bounds.counted;
      // Whole-number coordinates make the numerator exact: zero exactly when s is.
      const CentrePlace& place = places_[e];
      const double side = place.side;
      // The highest and the lowest place its calculated centre may take.
      const double upTo = place.t + place.margin;
      const double downTo = place.t - place.margin;
      if (place.located &&
          (side < 0.0 ? upTo < surelyNeg || (bounds.haveNeg && upTo < bounds.negD)
                      : downTo > surelyPos || (bounds.havePos && downTo > bounds.posD)))
        continue;  // its circumcentre would not move the bound
      const CellPoint c = t_.pointOf(index);
      bool centred = false;
      PlanePoint v;
      if (side != 0.0) {
        // The circumcentre of c, pi, pj: the bisector of c and pi crossed with that of pi and pj.
        const CandidateLine line = lineFor(c, pi);
        if (line.angle != b500.angle) {
          const double det = line.a1 * b2 - a2 * line.b1;
          if (det != 0.0) {
            v = {(line.b1 * c2 - b2 * line.c1) / det, (a2 * line.c1 - line.a1 * c2) / det};
            centred = true;
          }
        }
      }
      if (!centred) {
        if (distance(c.x, c.y, mx, my) < siteToMid) bounds.valid = false;
        continue;
      }
      // Division by the positive root never reverses an order, so a numerator that cannot beat
      // the bound's numerator spares the division; otherwise the quotients decide, as always.
      const double along = s1.numerator(v.x, v.y);
      if (side < 0.0) {
        if (!bounds.haveNeg || along > bounds.negAlong) {
          const double d = along / s1.root;
          if (!bounds.haveNeg || d > bounds.negD) {
            bounds.neg = v;
            bounds.negD = d;
            bounds.negAlong = along;
            bounds.haveNeg = true;
          }
        }
      } else if (!bounds.havePos || along < bounds.posAlong) {
        const double d = along / s1.root;
        if (!bounds.havePos || d < bounds.posD) {
          bounds.pos = v;
          bounds.posD = d;
          bounds.posAlong = along;
          bounds.havePos = true;
        }
      }
    }
    return bounds;
  }

  // The bisector of candidate c and the outer site pi as intersectLines takes it.
  CandidateLine lineFor(const CellPoint& c, const Site& pi) {
    const BisectorShape shape = shapeFor(pi.x - c.x, pi.y - c.y);
    const double cmx = (double(pi.x) + c.x) * 0.5;
    const double cmy = (double(pi.y) + c.y) * 0.5;
    const double x1 = cmx + shape.ax, y1 = cmy + shape.ay;
    const double x2 = cmx + shape.bx, y2 = cmy + shape.by;
    return {y2 - y1, x1 - x2, x2 * y1 - x1 * y2, shape.angle};
  }

  BisectorShape shapeFor(int dx, int dy) { return shapeOfKey(directionKey(dx, dy)); }

  // The turn key of a direction between two cells of the extent, remembered per direction:
  // most directions recur many times in one calculation.
  std::int32_t directionKey(int dx, int dy) { return keys_.key(dx, dy); }

  static BisectorShape shapeOfKey(std::int32_t key) {
    const BisectorTurn turn = turnOfKey(key);
    BisectorShape shape;
    shape.angle = turn.angle;
    shape.c1 = turn.c1;
    shape.s1 = turn.s1;
    shape.c2 = turn.c2;
    shape.s2 = turn.s2;
    const Bisector unit = bisectorOf(shape, 0.0, 0.0, 0.0, 0.0, kCircumcentreBisectorLength);
    shape.ax = unit.x1;
    shape.ay = unit.y1;
    shape.bx = unit.x2;
    shape.by = unit.y2;
    return shape;
  }

  void nextStamp() {
    if (++stamp_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0u);
      stamp_ = 1;
    }
  }

  // What one walk gathers into, held in locals so that the compiler keeps the count and the
  // stamp in registers.
  struct Gatherer {
    std::uint32_t* stamps;
    std::uint32_t* out;
    std::size_t count;
    std::uint32_t stamp;

    // Adds a cell unless this walk has it already (noCell_ never counts: it is stamped before
    // the walk). Written without a branch, whose outcome would be a coin toss: the entry is
    // always stored and counted only when new (the buffer has a spare entry for the last store).
    [[gnu::always_inline]] void add(std::uint32_t index) {
      std::uint32_t& mark = stamps[index];
      const bool fresh = mark != stamp;
      mark = stamp;
      out[count] = index;
      count += fresh ? 1 : 0;
    }
  };

  // Walks the bisector cell by cell and gathers the obstacle cells on it and the axis-nearest
  // obstacles of its free cells, each once. Cells beyond the extent yield nothing, so the walk is
  // limited to the extent's rows or columns.
  void collectCandidates(const Bisector& b) {
    nextStamp();
    stamps_[t_.noCell_] = stamp_;
    Gatherer g{stamps_.data(), candidates_.data(), 0, stamp_};
    walkBisector(b, [&g](const WalkCell& cell) {
      g.add(cell.gathers[0]);
      g.add(cell.gathers[1]);
      g.add(cell.gathers[2]);
      g.add(cell.gathers[3]);
    });
    candidateCount_ = g.count;
  }

  const TraceMap& t_;
  DirectionKeys& keys_;
  bool countsWanted_;
  SightSweep sweep_;
  std::vector<std::uint32_t> stamps_;
  std::uint32_t stamp_ = 0;
  std::vector<std::uint32_t> candidates_;
  // Per candidate of the current pair: its signed-distance numerator and, where the bisectors
  // clearly cross, its exact circumcentre's place t and the margin of the calculated one.
  struct CentrePlace {
    double side;
    double t;
    double margin;
    bool located;
    bool near;  // within kNear cells of the circle through the sites about their midpoint
  };
  static constexpr double kNear = 4.0;
  std::vector<CentrePlace> places_;
  std::size_t candidateCount_ = 0;
  std::vector<int> partners_;    // the later sites that pass the tests with the current site
  std::vector<int> laterSites_;  // the later sites to test
};

}  // namespace vintrel

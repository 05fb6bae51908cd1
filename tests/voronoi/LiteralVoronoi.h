/*
 * The Voronoi graph is built in three steps that share member state. findSites fills sites_,
 * buildNearestObstacles fills the four-layer nearestObstacles_, and traceEdges pairs the sites,
 * collects candidate obstacles along each pair's bisector, trims the bisector with circumcentres,
 * clips it to the map and draws it as 0.5. nearestObstacles_ is freed after each calculation.
 * visitStamps_ lives as long as the object, and the static visitStamp_ is shared by every
 * instance.
 */
#pragma once

// A deliberately plain Voronoi calculation: every map read goes through the grid container cell by
// cell, the working grids are grids, and the pair loop runs in order on one thread. It is the
// oracle the fast calculation must reproduce file for file, and the baseline of the benchmark.

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "grid/Grid3D.h"
#include "voronoi/Geometry.h"
#include "voronoi/LineSegment.h"

namespace vintrel {

// The oracle calculation, kept as close as possible to the documented walk.
class LiteralVoronoiGraph : public FloatGrid {
 public:
  LiteralVoronoiGraph() : FloatGrid(100, 1, 0.0, 1) {}

  bool calculate(const FloatGrid* map, double threshold, double clearance, double freeThreshold,
                 double scanThreshold, std::ostream* progress = nullptr) {
    // -1.0 means "same as threshold" for the free threshold; the scan threshold is also capped at
    // threshold.
    if (freeThreshold == -1.0) freeThreshold = threshold;
    if (scanThreshold == -1.0 || scanThreshold > threshold) scanThreshold = threshold;
    // Defaults are applied before validation, so a -1.0 free threshold is checked as the real
    // threshold.
    if (!map || threshold <= 0.0 || threshold > 1.0 || clearance < 0.0) return false;
    // Any clearance below 1 becomes 0.5, so the minimum site gap in traceEdges is 1 + √2 ≈ 2.414.
    if (clearance < 1.0) clearance = 0.5;
    // Unvisited cells read 0.0 and edge cells 0.5, so the saved graph holds only those two values
    // where written.
    setDefaultValue(0.0);
    clear();
    if (!findSites(*map, threshold)) return false;
    if (!buildNearestObstacles(*map, scanThreshold)) return false;
    if (!traceEdges(*map, threshold, freeThreshold, clearance, progress)) return false;
    nearestObstacles_.reset();
    return true;
  }

  // Returns 0 both for no sites and for one site, so traceEdges' outer loop (i < L) then runs zero
  // times.
  int lastSiteIndex() const { return sites_.empty() ? 0 : static_cast<int>(sites_.size()) - 1; }
  const std::vector<PlanePoint>& sites() const { return sites_; }

 private:
  // Marks "no obstacle recorded" in the nearest-obstacle layers and an empty slot in the
  // drawn-ends grid. Recorded obstacle coordinates are integers, so 0.5 cannot clash with one
  // there.
  static constexpr double kNone = 0.5;
  // Advanced by 0.1 per collectCandidates call. A cell counts as visited only when its stored
  // stamp equals the current value exactly, which retires old marks without clearing the grid.
  static inline double visitStamp_ = 0.0;

  // Truncates toward zero, so -2.7 becomes -2, not -3.
  static int tr(double v) { return static_cast<int>(std::trunc(v)); }

  // A site is a cell at or above threshold with fewer than 8 of its 8 neighbours at or above it.
  // For example, the inside of a solid block has 8 and is skipped, while its border cells qualify.
  // Rows are scanned north to south, west to east, which fixes the site order and so the pair
  // order.
  bool findSites(const FloatGrid& map, double threshold) {
    if (threshold == 0.0) return false;
    sites_.clear();
    const int W = map.extent(DIR_WEST), E = map.extent(DIR_EAST);
    const int S = map.extent(DIR_SOUTH), N = map.extent(DIR_NORTH);
    for (int y = N; y >= S; --y) {
      for (int x = W; x <= E; ++x) {
        if (map.get(x, y) < threshold) continue;
        int around = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && map.get(x + dx, y + dy) >= threshold) ++around;
        if (around < 8) sites_.push_back({double(x), double(y)});
      }
    }
    return true;
  }

  // Layer 0 holds the x of the nearest obstacle west on the same row, layer 2 the nearest east,
  // layer 1 the y of the nearest obstacle north and layer 3 the nearest south. Obstacle cells
  // themselves and cells with nothing on that side stay kNone. Example: obstacles at x = 2 and x =
  // 7 give free cell x = 5 layer 0 = 2 and layer 2 = 7.
  bool buildNearestObstacles(const FloatGrid& map, double scan) {
    if (scan <= 0.0) return false;
    nearestObstacles_ = std::make_unique<FloatGrid>(100, 1, kNone, 4);
    FloatGrid& near = *nearestObstacles_;
    const int W = map.extent(DIR_WEST), E = map.extent(DIR_EAST);
    const int S = map.extent(DIR_SOUTH), N = map.extent(DIR_NORTH);
    for (int y = N; y >= S; --y) {
      std::optional<int> last;
      for (int x = W; x <= E; ++x) {
        if (map.get(x, y) >= scan) last = x;
        else if (last) near.set(*last, x, y, 0);
      }
      // Without this reset the eastward pass would start with the westward pass's last obstacle.
      last.reset();
      for (int x = E; x >= W; --x) {
        if (map.get(x, y) >= scan) last = x;
        else if (last) near.set(*last, x, y, 2);
      }
    }
    for (int x = W; x <= E; ++x) {
      std::optional<int> last;
      for (int y = N; y >= S; --y) {
        if (map.get(x, y) >= scan) last = y;
        else if (last) near.set(*last, x, y, 1);
      }
      last.reset();
      for (int y = S; y <= N; ++y) {
        if (map.get(x, y) >= scan) last = y;
        else if (last) near.set(*last, x, y, 3);
      }
    }
    return true;
  }

  // The integer line walk; visit returns false to stop.
  template <typename Visit>
  static void walkLine(int x1, int y1, int x2, int y2, bool upperEndVisited, Visit visit) {
    // Horizontal and vertical lines skip the slope maths and keep their fixed coordinate.
    const bool slope = !(y1 == y2 || x1 == x2);
    double m = 0.0, c = 0.0;
    if (slope) {
      m = double(y2 - y1) / double(x2 - x1);
      // The intercept truncates x1·m before subtracting, so the walk follows this truncated line
      // and not the exact one.
      c = y1 - std::trunc(x1 * m);
    }
    // Lines at 45° or steeper step one cell per y, shallower ones one per x. The swap makes the
    // loop always run upward.
    if (std::abs(x2 - x1) <= std::abs(y2 - y1)) {
      if (y2 < y1) { std::swap(x1, x2); std::swap(y1, y2); }
      // The lower end is always visited, the upper end only when asked. Example: (0,0)–(3,1) has m
      // = 1/3 and c = 0 and visits (0,0), (1,0), (2,0), plus (3,1) if the upper end is included.
      for (int y = y1; y < y2 || (upperEndVisited && y == y2); ++y)
        if (!visit(slope ? tr((y - c) / m) : x1, y)) return;
    } else {
      if (x2 < x1) { std::swap(x1, x2); std::swap(y1, y2); }
      for (int x = x1; x < x2 || (upperEndVisited && x == x2); ++x)
        if (!visit(x, slope ? tr(std::trunc(x * m) + c) : y1)) return;
    }
  }

  // Both endpoints are excused even after walkLine swaps them, because the check uses the caller's
  // original coordinates.
  bool lineOfSight(const FloatGrid& map, int x1, int y1, int x2, int y2, double freeThreshold) {
    bool clear = true;
    walkLine(x1, y1, x2, y2, false, [&](int x, int y) {
      if (map.get(x, y) >= freeThreshold && !(x == x1 && y == y1) && !(x == x2 && y == y2)) {
        clear = false;
        return false;
      }
      return true;
    });
    return clear;
  }

  void drawSegment(int x1, int y1, int x2, int y2, double value) {
    walkLine(x1, y1, x2, y2, true, [&](int x, int y) {
      set(value, x, y);
      return true;
    });
  }

  // Each walked cell adds itself when it is an obstacle inside the extent, otherwise its up to
  // four recorded nearest obstacles. The stamp grid keeps each cell to one entry per call.
  int collectCandidates(const FloatGrid& map, double threshold, const LineSegment& b) {
    if (!nearestObstacles_) return 0;
    if (!visitStamps_) {
      visitStamps_ = std::make_unique<FloatGrid>(100, 1, -1.0, 1);
      visitStamp_ = 0.0;
    }
    visitStamp_ += 0.1;
    // Past 5,000,000 the grid is cleared before the stamp restarts, so stale marks cannot match a
    // reused stamp value.
    if (visitStamp_ > 5000000.0) {
      visitStamp_ = 0.0;
      visitStamps_->clear();
    }
    candidates_.clear();
    const int W = map.extent(DIR_WEST), E = map.extent(DIR_EAST);
    const int S = map.extent(DIR_SOUTH), N = map.extent(DIR_NORTH);
    const FloatGrid& near = *nearestObstacles_;
    auto add = [&](double cx, double cy) {
      if (visitStamps_->get(tr(cx), tr(cy)) != visitStamp_) {
        candidates_.push_back({cx, cy});
        visitStamps_->set(visitStamp_, tr(cx), tr(cy));
      }
    };
    auto visit = [&](int x, int y) {
      // The extent test guards only the direct case; walked cells outside the extent still
      // contribute their recorded nearest obstacles.
      if (map.get(x, y) >= threshold && W <= x && x <= E && S <= y && y <= N) {
        add(x, y);
        return;
      }
      const double west = near.get(x, y, 0), east = near.get(x, y, 2);
      const double south = near.get(x, y, 3), north = near.get(x, y, 1);
      if (west != kNone) add(west, y);
      if (east != kNone) add(east, y);
      if (south != kNone) add(x, south);
      if (north != kNone) add(x, north);
    };
    double x1 = b.x1(), y1 = b.y1(), x2 = b.x2(), y2 = b.y2();
    const bool slope = !(y1 == y2 || x1 == x2);
    double m = 0.0, c = 0.0;
    if (slope) {
      m = (y2 - y1) / (x2 - x1);
      // This repeats walkLine's stepping on doubles, but it runs to y2 + 1 or x2 + 1. For example,
      // a bisector from y 0.0 to 3.0 visits rows 0 through 4, so cells just past the far end also
      // yield candidates.
      c = std::trunc(y1 - std::trunc(m * x1));
    }
    if (std::abs(x2 - x1) <= std::abs(y2 - y1)) {
      if (y2 < y1) { std::swap(x1, x2); std::swap(y1, y2); }
      for (int y = tr(y1); y <= y2 + 1; ++y) visit(slope ? tr((y - c) / m) : tr(x1), y);
    } else {
      if (x2 < x1) { std::swap(x1, x2); std::swap(y1, y2); }
      for (int x = tr(x1); x <= x2 + 1; ++x) visit(x, slope ? tr(std::trunc(x * m) + c) : tr(y1));
    }
    return static_cast<int>(candidates_.size());
  }

  struct Edge {
    double x1, y1, x2, y2;
  };

  // Cuts the edge to the map's extent, east, west, south, north; false drops the pair.
  static bool clip(Edge& e, double W, double E, double S, double N) {
    auto yAt = [&](double x) {
      LineSegment s;
      s.setPoints(e.x1, e.y1, e.x2, e.y2);
      return s.yAtX(x);
    };
    auto xAt = [&](double y) {
      LineSegment s;
      s.setPoints(e.x1, e.y1, e.x2, e.y2);
      return s.xAtY(y);
    };
    if (e.x1 > E) {
      auto y = yAt(E);
      if (!y || !(e.x2 < E)) return false;
      e = {E, *y, e.x2, e.y2};
    } else if (e.x2 > E) {
      auto y = yAt(E);
      if (!y || !(e.x1 < E)) return false;
      e = {E, *y, e.x1, e.y1};
    }
    if (e.x1 < W) {
      auto y = yAt(W);
      if (!y || !(e.x2 > W)) return false;
      e = {W, *y, e.x2, e.y2};
    } else if (e.x2 < W) {
      auto y = yAt(W);
      if (!y || !(e.x1 > W)) return false;
      e = {W, *y, e.x1, e.y1};
    }
    if (e.y1 < S) {
      auto x = xAt(S);
      if (!x || !(e.y2 > S)) return false;
      e = {*x, S, e.x2, e.y2};
    } else if (e.y2 < S) {
      auto x = xAt(S);
      if (!x || !(e.y1 > S)) return false;
      e = {*x, S, e.x1, e.y1};
    }
    if (e.y1 > N) {
      auto x = xAt(N);
      if (!x || !(e.y2 < N)) return false;
      e = {*x, N, e.x2, e.y2};
    } else if (e.y2 > N) {
      auto x = xAt(N);
      if (!x || !(e.y1 < N)) return false;
      e = {*x, N, e.x1, e.y1};
    }
    return true;
  }

  static double distance(double ax, double ay, double bx, double by) {
    return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  }

  bool traceEdges(const FloatGrid& map, double threshold, double freeThreshold, double clearance,
                  std::ostream* progress) {
    if (threshold == 0.0 || clearance < 0.0) return false;
    const int W = map.extent(DIR_WEST), E = map.extent(DIR_EAST);
    const int S = map.extent(DIR_SOUTH), N = map.extent(DIR_NORTH);
    // Ten layers hold five (x, y) slots per cell, one slot per edge end already drawn from that
    // cell.
    FloatGrid drawn(25, 1, kNone, 10);
    // long long keeps the width and height squares from overflowing int on large bounds.
    const long long bw = map.bound(DIR_EAST) - static_cast<long long>(map.bound(DIR_WEST));
    const long long bh = map.bound(DIR_NORTH) - static_cast<long long>(map.bound(DIR_SOUTH));
    // Used as the bisector's length, so an untrimmed bisector spans the whole map.
    const double diagonal = std::sqrt(static_cast<double>(bw * bw + bh * bh));
    // For example, clearance 1 gives 2 + 1.414 = 3.414; site pairs closer than that are skipped.
    const double minGap = 2.0 * clearance + std::sqrt(2.0);
    const int L = lastSiteIndex();
    int k = 0;
    for (int i = 0; i < L; ++i) {
      const PlanePoint pi = sites_[i];
      // A first site whose cell value equals the threshold exactly is skipped as the first site of
      // a pair.
      if (map.get(tr(pi.x), tr(pi.y)) == threshold) continue;
      for (int j = i + 1; j <= L; ++j) {
        const PlanePoint pj = sites_[j];
        if (!lineOfSight(map, tr(pi.x), tr(pi.y), tr(pj.x), tr(pj.y), freeThreshold)) continue;
        if (pi.x == pj.x && pi.y == pj.y) continue;
        if (distance(pi.x, pi.y, pj.x, pj.y) < minGap) continue;
        LineSegment s1;
        s1.setPoints(pi.x, pi.y, pj.x, pj.y);
        const PlanePoint m = s1.midpoint();
        if (map.get(tr(m.x), tr(m.y)) >= freeThreshold) continue;
        LineSegment b;
        b.setBisector(pi.x, pi.y, pj.x, pj.y, diagonal);
        const int n = collectCandidates(map, threshold, b);
        // Reset per pair, so the progress line reports the candidate count of the row's last
        // examined pair.
        k = 0;
        bool valid = true;
        std::optional<PlanePoint> neg, pos;
        double negD = 0.0, posD = 0.0;
        for (int e = 0; e < n && valid; ++e) {
          const PlanePoint c = candidates_[e];
          if ((c.x == pi.x && c.y == pi.y) || (c.x == pj.x && c.y == pj.y)) continue;
          ++k;
          const std::optional<PlanePoint> v = circumcentre(c, pi, pj);
          const double s = s1.signedDistance(c.x, c.y);
          // A candidate in line with the pair has no usable circumcentre. It rejects the pair when
          // it lies nearer the pair's midpoint than the sites do.
          if (!v || s == 0.0) {
            if (distance(c.x, c.y, m.x, m.y) < distance(pi.x, pi.y, m.x, m.y)) valid = false;
            continue;
          }
          // d is the circumcentre's signed offset from the pair's line, that is, its position
          // along the bisector. A negative-side candidate keeps the greatest d and a positive-side
          // one the least, so together they bound the edge.
          const double d = s1.signedDistance(v->x, v->y);
          if (s < 0.0) {
            if (!neg || d > negD) { neg = v; negD = d; }
          } else {
            if (!pos || d < posD) { pos = v; posD = d; }
          }
        }
        if (!valid) continue;
        Edge edge{b.x1(), b.y1(), b.x2(), b.y2()};
        if (neg && pos) {
          // Bounds that cross (negD > posD) leave no edge.
          if (!(negD <= posD)) continue;
          edge = {neg->x, neg->y, pos->x, pos->y};
        } else if (neg) {
          // With only a negative bound, the edge runs from it to whichever bisector end lies on
          // the positive side; the next branch mirrors this.
          const bool firstPositive = s1.signedDistance(b.x1(), b.y1()) > 0.0;
          edge = {neg->x, neg->y, firstPositive ? b.x1() : b.x2(), firstPositive ? b.y1() : b.y2()};
        } else if (pos) {
          const bool firstNegative = s1.signedDistance(b.x1(), b.y1()) < 0.0;
          edge = {pos->x, pos->y, firstNegative ? b.x1() : b.x2(), firstNegative ? b.y1() : b.y2()};
        }
        if (!clip(edge, W, E, S, N)) continue;
        // Both end orders are recorded, because drawnBefore looks only in the cell of the edge's
        // first end. Ends are compared as exact doubles. When all five slots of a cell are full, a
        // new end is not recorded.
        if (drawnBefore(drawn, edge)) continue;
        record(drawn, edge.x1, edge.y1, edge.x2, edge.y2);
        record(drawn, edge.x2, edge.y2, edge.x1, edge.y1);
        drawSegment(tr(edge.x1), tr(edge.y1), tr(edge.x2), tr(edge.y2), 0.5);
      }
      if (progress) {
        *progress << '\n' << std::flush;
        *progress << i << " out of " << L << " finished - checked " << k << " cells this time\n"
                  << std::flush;
      }
    }
    return true;
  }

  static bool drawnBefore(const FloatGrid& drawn, const Edge& e) {
    for (int s = 0; s < 5; ++s)
      if (drawn.get(tr(e.x1), tr(e.y1), 2 * s) == e.x2 &&
          drawn.get(tr(e.x1), tr(e.y1), 2 * s + 1) == e.y2)
        return true;
    return false;
  }

  static void record(FloatGrid& drawn, double atX, double atY, double x, double y) {
    for (int s = 0; s < 5; ++s) {
      if (drawn.get(tr(atX), tr(atY), 2 * s) == kNone) {
        drawn.set(x, tr(atX), tr(atY), 2 * s);
        drawn.set(y, tr(atX), tr(atY), 2 * s + 1);
        return;
      }
    }
  }

  std::vector<PlanePoint> sites_;
  std::vector<PlanePoint> candidates_;
  std::unique_ptr<FloatGrid> nearestObstacles_;
  std::unique_ptr<FloatGrid> visitStamps_;
};

}  // namespace vintrel

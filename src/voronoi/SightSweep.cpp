#include "voronoi/SightSweep.h"

#include <algorithm>
#include <cmath>

namespace vintrel {

void SightSweep::laterSitesInSight(int i, std::vector<int>& out) {
  // South with the walk along y, east then west of p's column; then the walk along x, east and
  // west, over the rows south of p (and p's own row, whose later sites lie east of p).
  sweep({0, -1, 1, 0}, i, out);
  sweep({0, -1, -1, 0}, i, out);
  sweep({1, 0, 0, -1}, i, out);
  sweep({-1, 0, 0, -1}, i, out);
}

bool SightSweep::blocks(int x, int y) const { return t_.blocksAt(x, y); }

int SightSweep::stepsInExtent(const Frame& f, int px, int py) const {
  if (f.majorY < 0) return py - t_.south_;
  return f.majorX > 0 ? t_.east_ - px : px - t_.west_;
}

void SightSweep::addSites(const Frame& f, int px, int py, int u, int wLo, int wHi, int i,
                          std::vector<int>& out) const {
  if (wLo > wHi) return;
  const auto& sites = t_.sites_;
  if (f.majorY != 0) {
    // One row: its sites are consecutive, west to east.
    const int y = py + u * f.majorY;
    const int xa = std::min(px + wLo * f.minorX, px + wHi * f.minorX);
    const int xb = std::max(px + wLo * f.minorX, px + wHi * f.minorX);
    const auto row = static_cast<std::size_t>(t_.north_ - y);
    auto from = sites.begin() + t_.rowStart_[row];
    const auto to = sites.begin() + t_.rowStart_[row + 1];
    from = std::lower_bound(from, to, xa,
                            [](const TraceMap::Site& s, int x) { return s.x < x; });
    for (auto s = from; s != to && s->x <= xb; ++s) {
      const int j = static_cast<int>(s - sites.begin());
      if (j > i) out.push_back(j);
    }
  } else {
    // One column: its sites in the column order, south to north.
    const int x = px + u * f.majorX;
    const int ya = std::min(py + wLo * f.minorY, py + wHi * f.minorY);
    const int yb = std::max(py + wLo * f.minorY, py + wHi * f.minorY);
    const auto column = static_cast<std::size_t>(x - t_.west_);
    const auto& order = t_.byColumn_;
    auto from = order.begin() + t_.columnStart_[column];
    const auto to = order.begin() + t_.columnStart_[column + 1];
    from = std::lower_bound(from, to, ya, [&sites](int j, int y) {
      return sites[static_cast<std::size_t>(j)].y < y;
    });
    for (auto s = from; s != to && sites[static_cast<std::size_t>(*s)].y <= yb; ++s)
      if (*s > i) out.push_back(*s);
  }
}

// The reach of the walk across the straight line, as the offset w - s u of its cell at step u
// from the line's offset s u (see the class comment for the walk's arithmetic). Along x the walk's
// cell is trunc(x m) + c with c = y1 - trunc(x1 m): two truncations, each of less than a cell, and
// of the same sign when x and x1 have the same sign (then less than one cell in all, else less
// than two). Along y it is trunc((y - c) / m) with c = y1 - trunc(x1 m): the first truncation
// moves it by less than 1 / |m| = s, west where x1 >= 0 and east where x1 <= 0 (as truncating x1
// itself would), the second by less than one cell, towards zero. So where x1 >= 0 and the cell's
// x >= 1 the cell lies at most 1 + s west of the line and never east of it; where x1 <= 0 and
// x <= -1 the other way round; and anywhere within 1 + s. kSlack covers the rounding of the
// walk's arithmetic and of the sweep's.
void SightSweep::offsetsAt(const Frame& f, TraceMap::Site p, int u, double slopeLo,
                           double slopeHi, int& lo, int& hi) const {
  const double du = u;
  const double reach = f.majorY != 0 ? 1.0 + slopeHi : walkAlongXReach(f, p, u);
  lo = static_cast<int>(std::ceil(slopeLo * du - reach - kSlack));
  hi = static_cast<int>(std::floor(slopeHi * du + reach + kSlack));
}

double SightSweep::walkAlongXReach(const Frame& f, TraceMap::Site p, int u) const {
  const int x = p.x + u * f.majorX;
  return (p.x >= 0 && x >= 0) || (p.x <= 0 && x <= 0) ? 1.0 : 2.0;
}

void SightSweep::slopesIn(const Frame& f, TraceMap::Site p, int u, int start, int end,
                          double& slopeLo, double& slopeHi) const {
  const double du = u;
  if (f.majorY == 0) {
    // Along x: |w - s u| < reach.
    const double reach = walkAlongXReach(f, p, u) + kSlack;
    slopeLo = (start - reach) / du;
    slopeHi = (end + reach) / du;
    return;
  }
  // Along y: w - s u lies within (-1 - s, 1 + s), and on one side of 0 where the cells' x and
  // the site's x are of one sign (the cells' x is p.x + w minorX).
  const int xa = p.x + start * f.minorX, xb = p.x + end * f.minorX;
  const bool west = (p.x >= 0 && std::min(xa, xb) >= 1);  // never east of the line
  const bool east = (p.x <= 0 && std::max(xa, xb) <= -1);  // never west of it
  const bool notAbove = (west && f.minorX > 0) || (east && f.minorX < 0);  // w - s u <= 0
  const bool notBelow = (west && f.minorX < 0) || (east && f.minorX > 0);  // w - s u >= 0
  // w - s u > -1 - s - kSlack gives s < (w + 1 + kSlack) / (u - 1); w - s u < 1 + s + kSlack
  // gives s > (w - 1 - kSlack) / (u + 1).
  slopeLo = notAbove ? (start - kSlack) / du : (start - 1.0 - kSlack) / (du + 1.0);
  slopeHi = notBelow ? (end + kSlack) / du
                     : (u > 1 ? (end + 1.0 + kSlack) / (du - 1.0) : 1.0);
}

void SightSweep::sweep(const Frame& f, int i, std::vector<int>& out) {
  const TraceMap::Site p = t_.sites_[static_cast<std::size_t>(i)];
  const int steps = stepsInExtent(f, p.x, p.y);
  // The walk stays within two cells of the segment between two sites of the extent, so offsets
  // that put the minor coordinate farther outside the extent are never walked.
  int wMin, wMax;
  if (f.minorX != 0) {
    const int a = (t_.west_ - 2 - p.x) * f.minorX, b = (t_.east_ + 2 - p.x) * f.minorX;
    wMin = std::min(a, b);
    wMax = std::max(a, b);
  } else {
    const int a = (t_.south_ - 2 - p.y) * f.minorY, b = (t_.north_ + 2 - p.y) * f.minorY;
    wMin = std::min(a, b);
    wMax = std::max(a, b);
  }
  // Before the first step nothing is known: any offset near p, every slope from 0 to 1.
  fans_.assign(1, {-3, 3, 0.0, 1.0});
  for (int u = 1; u <= steps && !fans_.empty(); ++u) {
    next_.clear();
    const double du = u;
    for (const Fan& fan : fans_) {
      // Sites at this step whose slope the fan holds: the walk to them was clear up to here.
      addSites(f, p.x, p.y, u, static_cast<int>(std::ceil(fan.slopeLo * du - kSlopeSlack)),
               static_cast<int>(std::floor(fan.slopeHi * du + kSlopeSlack)), i, out);
      if (u == steps) continue;
      // Where the walk may be at this step: next to the fan's run, within reach of its slopes.
      int lo, hi;
      offsetsAt(f, p, u, fan.slopeLo, fan.slopeHi, lo, hi);
      lo = std::max({lo, fan.lo, wMin});
      hi = std::min({hi, fan.hi + 1, wMax});
      int w = lo;
      while (w <= hi) {
        const auto cellBlocks = [&](int at) {
          return blocks(p.x + u * f.majorX + at * f.minorX, p.y + u * f.majorY + at * f.minorY);
        };
        while (w <= hi && cellBlocks(w)) ++w;
        if (w > hi) break;
        const int start = w;
        while (w <= hi && !cellBlocks(w)) ++w;
        const int end = w - 1;
        double slopeLo, slopeHi;
        slopesIn(f, p, u, start, end, slopeLo, slopeHi);
        slopeLo = std::max(fan.slopeLo, slopeLo);
        slopeHi = std::min(fan.slopeHi, slopeHi);
        if (slopeLo <= slopeHi) next_.push_back({start, end, slopeLo, slopeHi});
      }
    }
    // Fans from different runs may overlap: they are joined, which only widens what is kept.
    std::sort(next_.begin(), next_.end(), [](const Fan& a, const Fan& b) { return a.lo < b.lo; });
    fans_.clear();
    for (const Fan& fan : next_) {
      if (!fans_.empty() && fan.lo <= fans_.back().hi + 1) {
        Fan& last = fans_.back();
        last.hi = std::max(last.hi, fan.hi);
        last.slopeLo = std::min(last.slopeLo, fan.slopeLo);
        last.slopeHi = std::max(last.slopeHi, fan.slopeHi);
      } else {
        fans_.push_back(fan);
      }
    }
  }
}

}  // namespace vintrel

#include "voronoi/VoronoiTracer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "voronoi/BisectorTurns.h"
#include "voronoi/Geometry.h"
#include "voronoi/HelperPool.h"
#include "voronoi/LineSegment.h"

namespace vintrel {

namespace {

constexpr double kEdgeValue = 0.5;
constexpr double kFreeSlot = 0.5;  // a drawn-segment slot whose x holds this is free
constexpr int kSlots = 5;
constexpr double kCircumcentreBisectorLength = 500.0;

// Truncation towards zero, saturated to the int range (NaN gives INT32_MIN) so that no outside
// value ever makes the conversion undefined. In range it is the plain truncation.
int truncToInt(double v) {
  if (!(v > -2147483649.0)) return INT32_MIN;
  if (!(v < 2147483648.0)) return INT32_MAX;
  return static_cast<int>(v);
}

double distance(double ax, double ay, double bx, double by) {
  return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
}

// The integer line walk shared by the sight test and the drawing: along the major axis from its
// lower end, the minor coordinate from the slope through the first given end point.
template <typename Visit>
void walkLine(int x1, int y1, int x2, int y2, bool upperEndVisited, Visit&& visit) {
  const bool slope = !(y1 == y2 || x1 == x2);
  double m = 0.0;
  double c = 0.0;
  if (slope) {
    m = double(y2 - y1) / double(x2 - x1);
    c = y1 - std::trunc(x1 * m);
  }
  if (std::llabs(std::int64_t{x2} - x1) <= std::llabs(std::int64_t{y2} - y1)) {
    if (y2 < y1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    for (std::int64_t y = y1; y < y2 || (upperEndVisited && y == y2); ++y) {
      const int x = slope ? truncToInt((double(y) - c) / m) : x1;
      if (!visit(x, static_cast<int>(y))) return;
    }
  } else {
    if (x2 < x1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    for (std::int64_t x = x1; x < x2 || (upperEndVisited && x == x2); ++x) {
      const int y = slope ? truncToInt(std::trunc(double(x) * m) + c) : y1;
      if (!visit(static_cast<int>(x), y)) return;
    }
  }
}

struct ClipEdge {
  double x1, y1, x2, y2;
};

std::optional<double> yAtXOf(const ClipEdge& e, double x) {
  return LineSegment::fromParts(e.x1, e.y1, e.x2, e.y2, 0.0).yAtX(x);
}
std::optional<double> xAtYOf(const ClipEdge& e, double y) {
  return LineSegment::fromParts(e.x1, e.y1, e.x2, e.y2, 0.0).xAtY(y);
}

// Cuts the edge to the extent, east, west, south, north in turn; each cut keeps the inner end
// point second. False drops the edge (entirely outside, touching from outside, or no crossing).
bool clipToExtent(ClipEdge& e, double W, double E, double S, double N) {
  if (e.x1 > E) {
    const auto y = yAtXOf(e, E);
    if (!y || !(e.x2 < E)) return false;
    e = {E, *y, e.x2, e.y2};
  } else if (e.x2 > E) {
    const auto y = yAtXOf(e, E);
    if (!y || !(e.x1 < E)) return false;
    e = {E, *y, e.x1, e.y1};
  }
  if (e.x1 < W) {
    const auto y = yAtXOf(e, W);
    if (!y || !(e.x2 > W)) return false;
    e = {W, *y, e.x2, e.y2};
  } else if (e.x2 < W) {
    const auto y = yAtXOf(e, W);
    if (!y || !(e.x1 > W)) return false;
    e = {W, *y, e.x1, e.y1};
  }
  if (e.y1 < S) {
    const auto x = xAtYOf(e, S);
    if (!x || !(e.y2 > S)) return false;
    e = {*x, S, e.x2, e.y2};
  } else if (e.y2 < S) {
    const auto x = xAtYOf(e, S);
    if (!x || !(e.y1 > S)) return false;
    e = {*x, S, e.x1, e.y1};
  }
  if (e.y1 > N) {
    const auto x = xAtYOf(e, N);
    if (!x || !(e.y2 < N)) return false;
    e = {*x, N, e.x2, e.y2};
  } else if (e.y2 > N) {
    const auto x = xAtYOf(e, N);
    if (!x || !(e.y1 < N)) return false;
    e = {*x, N, e.x1, e.y1};
  }
  return true;
}

}  // namespace

// The table from a direction between two cells of the extent to its turn key (see
// Worker::directionKey), shared by all threads of one calculation. Keys are stored with a bias,
// so that zero means not known yet. Entries are read and written atomically: a thread that
// finds one unknown computes the key and stores it, and two threads doing so at once store the
// same value.
class VoronoiTracer::DirectionKeys {
 public:
  static constexpr std::int32_t kBias = 1'000'000;

  DirectionKeys(int width, int height)
      : width_(width), height_(height), columns_(2 * std::int64_t{width} + 1) {
    const std::int64_t directions = columns_ * (2 * std::int64_t{height} + 1);
    if (directions > kMostDirections) return;
    try {
      keys_.emplace(static_cast<std::size_t>(directions));
    } catch (const std::bad_alloc&) {
      // Without the table every direction's key is computed.
    }
  }

  std::int32_t key(int dx, int dy) {
    const std::int64_t column = std::int64_t{dx} + width_;
    const std::int64_t row = std::int64_t{dy} + height_;
    if (!keys_ || column < 0 || row < 0 || column >= columns_ || row > 2 * std::int64_t{height_})
      return turnKey(dx, dy);
    std::atomic_ref<std::int32_t> slot((*keys_)[static_cast<std::size_t>(row * columns_ + column)]);
    std::int32_t stored = slot.load(std::memory_order_relaxed);
    if (stored == 0) {
      stored = turnKey(dx, dy) + kBias;
      slot.store(stored, std::memory_order_relaxed);
    }
    return stored - kBias;
  }

 private:
  static constexpr std::int64_t kMostDirections = std::int64_t{1} << 26;
  int width_;
  int height_;
  std::int64_t columns_;
  std::optional<ZeroedPages<std::int32_t>> keys_;
};

// The per-thread part of the pair loop: its own candidate list and visit stamps, so threads
// share nothing but read-only arrays and two tables that are safe to fill from any thread: the
// direction keys and the bisector turns (turnOfKey).
class VoronoiTracer::Worker {
 public:
  Worker(const VoronoiTracer& tracer, DirectionKeys& keys)
      : t_(tracer),
        keys_(keys),
        stamps_(tracer.walkCells_.size() + 1, 0),
        candidates_(4 * static_cast<std::size_t>(std::max(tracer.width_, tracer.height_)) + 1),
        places_(candidates_.size()) {}

  // The pairs of site i with every later site. Stops early when either flag is raised.
  SiteResult traceSite(int i, const std::atomic<bool>& stop, const std::atomic<bool>* cancel) {
    SiteResult result;
    const Site pi = t_.sites_[i];
    if (t_.valueAt(pi.x, pi.y) == t_.settings_.threshold) {
      result.skipped = true;
      return result;
    }
    // The later sites go in batches through the two cheap tests, written without branches
    // (their outcomes are coin tosses); the pairs left take the sight test and are traced in
    // order.
    const int end = static_cast<int>(t_.sites_.size());
    std::array<int, kBatch> passing;
    for (int from = i + 1; from < end; from += kBatch) {
      // The flags are polled once a batch: another thread may write next to them.
      if (stop.load(std::memory_order_relaxed)) return result;
      if (cancel && cancel->load(std::memory_order_relaxed)) return result;
      const int to = std::min(end, from + kBatch);
      int count = 0;
      for (int j = from; j < to; ++j) {
        passing[static_cast<std::size_t>(count)] = j;
        count += failsCheapTests(pi, t_.sites_[j]) ? 0 : 1;
      }
      for (int k = 0; k < count; ++k) {
        const Site& pj = t_.sites_[passing[static_cast<std::size_t>(k)]];
        if (lineOfSight(pi.x, pi.y, pj.x, pj.y)) tracePair(pi, pj, result);
      }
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

  // Where the circumcentre of a candidate c and the two sites lies along their bisector, known
  // well enough to pass over the candidates that cannot move a bound. Exactly, the circle through
  // c, pi and pj is centred at signed distance t = (|c - m|^2 - h^2) / (2 s) from the sites'
  // line, m being their midpoint, h half their distance and s c's signed distance. The
  // calculation crosses two bisectors whose angles are truncated to a thousandth of a degree
  // (1.75e-5 radians, taken as e), each turned about its own midpoint; the crossing moves by at
  // most (|t| + |c's centre - its midpoint|) e / sin(a) <= (2|t| + h) e / sin(a), a being the
  // angle between the bisectors. Twice that margin is kept, and only where the bisectors clearly
  // cross (sin(a) > 0.01): a candidate nearly in line with the sites may have no centre at all.
  struct CentreEstimate {
    static constexpr double kAngleError = 2.0e-5;
    static constexpr double kClearCrossing = 0.01;

    CentreEstimate(double pix, double piy, double mx, double my, double root)
        : pix(pix), piy(piy), mx(mx), my(my), root(root), half(root * 0.5),
          halfSquared(half * half) {}

    // The exact t, and the margin the calculated centre keeps within; false where the bisectors
    // do not clearly cross. side is c's signed-distance numerator (s times root), not zero.
    bool locate(double cx, double cy, double side, double& t, double& margin) const {
      const double tx = cx - pix;
      const double ty = cy - piy;
      const double toSiteSquared = tx * tx + ty * ty;
      // sin(a) = |side| / (root |c - pi|) > 0.01, without the root and the division.
      if (!(side * side > kClearCrossing * kClearCrossing * root * root * toSiteSquared))
        return false;
      const double qx = cx - mx;
      const double qy = cy - my;
      const double perSide = 1.0 / side;
      t = (qx * qx + qy * qy - halfSquared) * half * perSide;
      const double perSine = std::abs(root * std::sqrt(toSiteSquared) * perSide);
      margin = 2.0 * kAngleError * (2.0 * std::abs(t) + half) * perSine + 1e-6 * (1.0 + std::abs(t) + half);
      return true;
    }

    double pix, piy, mx, my, root, half, halfSquared;
  };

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

  // The edge of a pair that passed the tests: its bisector, cut by the nearest circumcentres.
  [[gnu::noinline]] void tracePair(const Site& pi, const Site& pj, SiteResult& result) {
    const double pix = pi.x, piy = pi.y, pjx = pj.x, pjy = pj.y;
    const LineTerms s1 = LineTerms::through(pix, piy, pjx, pjy);
    const double mx = (pjx + pix) * 0.5;
    const double my = (pjy + piy) * 0.5;
    const BisectorShape pairShape = shapeFor(pj.x - pi.x, pj.y - pi.y);
    const Bisector b = bisectorOf(pairShape, pix, piy, pjx, pjy, t_.diagonal_);
    const Bisector b500 = bisectorOf(pairShape, pix, piy, pjx, pjy, kCircumcentreBisectorLength);
    collectCandidates(b);
    const auto piIndex = static_cast<std::uint32_t>(t_.cellIndex(pi.x, pi.y));
    const auto pjIndex = static_cast<std::uint32_t>(t_.cellIndex(pj.x, pj.y));
    const double a2 = b500.y2 - b500.y1;
    const double b2 = b500.x1 - b500.x2;
    const double c2 = b500.x2 * b500.y1 - b500.x1 * b500.y2;

    int counted = 0;
    bool valid = true;
    bool haveNeg = false, havePos = false;
    PlanePoint neg, pos;
    double negD = 0.0, negAlong = 0.0;
    double posD = 0.0, posAlong = 0.0;
    const double siteToMid = distance(pix, piy, mx, my);

    // First, where every clearly crossing candidate's circumcentre lies to within its margin. The
    // bounds can only end up at least as tight as the tightest of these, so a candidate whose
    // centre certainly falls short of that never becomes a bound and is passed over below.
    const CentreEstimate estimate(pix, piy, mx, my, s1.root);
    double surelyNeg = -std::numeric_limits<double>::infinity();
    double surelyPos = std::numeric_limits<double>::infinity();
    for (std::size_t e = 0; e < candidateCount_; ++e) {
      const std::uint32_t index = candidates_[e];
      const CellPoint c = t_.points_[index];
      CentrePlace& place = places_[e];
      place.side = s1.numerator(c.x, c.y);
      place.located = index != piIndex && index != pjIndex && place.side != 0.0 &&
                      estimate.locate(c.x, c.y, place.side, place.t, place.margin);
      if (!place.located) continue;
      if (place.side < 0.0)
        surelyNeg = std::max(surelyNeg, place.t - place.margin);
      else
        surelyPos = std::min(surelyPos, place.t + place.margin);
    }

    for (std::size_t e = 0; e < candidateCount_ && valid; ++e) {
      const std::uint32_t index = candidates_[e];
      if (index == piIndex || index == pjIndex) continue;  // the same cell, the same point
      ++counted;
      // Whole-number coordinates make the numerator exact: zero exactly when s is.
      const CentrePlace& place = places_[e];
      const double side = place.side;
      if (place.located && (side < 0.0 ? place.t + place.margin < surelyNeg ||
                                             (haveNeg && place.t + place.margin < negD)
                                       : place.t - place.margin > surelyPos ||
                                             (havePos && place.t - place.margin > posD)))
        continue;  // its circumcentre would not move the bound
      const CellPoint c = t_.points_[index];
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
        if (distance(c.x, c.y, mx, my) < siteToMid) valid = false;
        continue;
      }
      // Division by the positive root never reverses an order, so a numerator that cannot beat
      // the bound's numerator spares the division; otherwise the quotients decide, as always.
      const double along = s1.numerator(v.x, v.y);
      if (side < 0.0) {
        if (!haveNeg || along > negAlong) {
          const double d = along / s1.root;
          if (!haveNeg || d > negD) {
            neg = v;
            negD = d;
            negAlong = along;
            haveNeg = true;
          }
        }
      } else if (!havePos || along < posAlong) {
        const double d = along / s1.root;
        if (!havePos || d < posD) {
          pos = v;
          posD = d;
          posAlong = along;
          havePos = true;
        }
      }
    }
    result.lastCount = counted;
    if (!valid) return;

    ClipEdge edge{b.x1, b.y1, b.x2, b.y2};
    if (haveNeg && havePos) {
      if (!(negD <= posD)) return;
      edge = {neg.x, neg.y, pos.x, pos.y};
    } else if (haveNeg) {
      const bool firstPositive = s1.distance(b.x1, b.y1) > 0.0;
      edge = {neg.x, neg.y, firstPositive ? b.x1 : b.x2, firstPositive ? b.y1 : b.y2};
    } else if (havePos) {
      const bool firstNegative = s1.distance(b.x1, b.y1) < 0.0;
      edge = {pos.x, pos.y, firstNegative ? b.x1 : b.x2, firstNegative ? b.y1 : b.y2};
    }
    if (!clipToExtent(edge, t_.west_, t_.east_, t_.south_, t_.north_)) return;
    result.edges.push_back({edge.x1, edge.y1, edge.x2, edge.y2});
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
    const WalkCell* cells;
    std::uint32_t* stamps;
    std::uint32_t* out;
    std::size_t count;
    std::uint32_t stamp;
    int west, east, south, north;
    std::size_t width;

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

    [[gnu::always_inline]] void visit(int x, int y) {
      if (x < west || x > east || y < south || y > north) return;
      const WalkCell& cell = cells[static_cast<std::size_t>(y - south) * width +
                                   static_cast<std::size_t>(x - west)];
      add(cell.gathers[0]);
      add(cell.gathers[1]);
      add(cell.gathers[2]);
      add(cell.gathers[3]);
    }
  };

  // Walks the bisector cell by cell and gathers the obstacle cells on it and the axis-nearest
  // obstacles of its free cells, each once. Cells beyond the extent yield nothing, so the walk is
  // limited to the extent's rows or columns.
  void collectCandidates(const Bisector& b) {
    nextStamp();
    stamps_[t_.noCell_] = stamp_;
    Gatherer g{t_.walkCells_.data(), stamps_.data(), candidates_.data(), 0, stamp_,
               t_.west_, t_.east_, t_.south_, t_.north_, static_cast<std::size_t>(t_.width_)};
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
      const std::int64_t from = std::max<std::int64_t>(truncToInt(y1), t_.south_);
      for (std::int64_t y = from; y <= t_.north_ && double(y) <= y2 + 1.0; ++y)
        g.visit(slope ? truncToInt((double(y) - c) / m) : truncToInt(x1), static_cast<int>(y));
    } else {
      if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
      }
      const std::int64_t from = std::max<std::int64_t>(truncToInt(x1), t_.west_);
      for (std::int64_t x = from; x <= t_.east_ && double(x) <= x2 + 1.0; ++x)
        g.visit(static_cast<int>(x),
                slope ? truncToInt(std::trunc(double(x) * m) + c) : truncToInt(y1));
    }
    candidateCount_ = g.count;
  }

  const VoronoiTracer& t_;
  DirectionKeys& keys_;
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
  };
  std::vector<CentrePlace> places_;
  std::size_t candidateCount_ = 0;
};

// Applies the edges of each site in order: an edge already drawn between the same end points is
// skipped (five remembered end points per cell), every other edge is drawn into the graph.
class VoronoiTracer::Merger {
 public:
  explicit Merger(FloatGrid& graph) : graph_(graph) {}

  void apply(const std::vector<Edge>& edges) {
    for (const Edge& e : edges) {
      if (drawnBefore(e)) continue;
      record(e.x1, e.y1, e.x2, e.y2);
      record(e.x2, e.y2, e.x1, e.y1);
      walkLine(truncToInt(e.x1), truncToInt(e.y1), truncToInt(e.x2), truncToInt(e.y2), true,
               [&](int x, int y) {
                 graph_.set(kEdgeValue, x, y);
                 return true;
               });
    }
  }

 private:
  using Slots = std::array<double, 2 * kSlots>;

  static std::uint64_t key(double x, double y) {
    return (std::uint64_t{static_cast<std::uint32_t>(truncToInt(x))} << 32) |
           static_cast<std::uint32_t>(truncToInt(y));
  }

  bool drawnBefore(const Edge& e) const {
    const auto found = slots_.find(key(e.x1, e.y1));
    if (found == slots_.end()) return e.x2 == kFreeSlot && e.y2 == kFreeSlot;
    for (int s = 0; s < kSlots; ++s)
      if (found->second[2 * s] == e.x2 && found->second[2 * s + 1] == e.y2) return true;
    return false;
  }

  void record(double atX, double atY, double x, double y) {
    auto [it, inserted] = slots_.try_emplace(key(atX, atY));
    if (inserted) it->second.fill(kFreeSlot);
    for (int s = 0; s < kSlots; ++s) {
      if (it->second[2 * s] == kFreeSlot) {
        it->second[2 * s] = x;
        it->second[2 * s + 1] = y;
        return;
      }
    }
  }

  FloatGrid& graph_;
  std::unordered_map<std::uint64_t, Slots> slots_;
};

VoronoiTracer::VoronoiTracer(const FloatGrid& map, const Settings& settings)
    : settings_(settings), mapDefault_(map.defaultValue()) {
  boundWest_ = map.bound(DIR_WEST);
  boundEast_ = map.bound(DIR_EAST);
  boundSouth_ = map.bound(DIR_SOUTH);
  boundNorth_ = map.bound(DIR_NORTH);
  mapCopied_ = copyMap(map);
}

VoronoiTracer::~VoronoiTracer() = default;

bool VoronoiTracer::copyMap(const FloatGrid& map) {
  west_ = map.extent(DIR_WEST);
  east_ = map.extent(DIR_EAST);
  south_ = map.extent(DIR_SOUTH);
  north_ = map.extent(DIR_NORTH);
  const std::int64_t w = std::int64_t{east_} - west_ + 1;
  const std::int64_t h = std::int64_t{north_} - south_ + 1;
  if (w < 1 || h < 1 || (w + 2) * (h + 2) > kMaxCells) return false;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  padded_.assign(static_cast<std::size_t>((w + 2) * (h + 2)), mapDefault_);
  // Row by row; the border columns and rows outside the int range keep the default, as the map
  // reads there.
  for (std::int64_t y = std::int64_t{south_} - 1; y <= std::int64_t{north_} + 1; ++y) {
    if (y < INT32_MIN || y > INT32_MAX) continue;
    double* row = &padded_[static_cast<std::size_t>((y - south_ + 1) * (w + 2))];
    if (west_ > INT32_MIN) row[0] = map.get(west_ - 1, static_cast<int>(y));
    map.getRow(row + 1, width_, west_, static_cast<int>(y));
    if (east_ < INT32_MAX) row[w + 1] = map.get(east_ + 1, static_cast<int>(y));
  }
  if (settings_.unknownIsObstacle) {
    constexpr double kUnknown = 0.5;
    constexpr double kObstacle = 1.0;
    if (mapDefault_ == kUnknown) mapDefault_ = kObstacle;
    for (double& v : padded_)
      if (v == kUnknown) v = kObstacle;
  }
  blocks_.assign(static_cast<std::size_t>(w * h), 0);
  for (int y = south_; y <= north_; ++y)
    for (int x = west_; x <= east_; ++x)
      blocks_[cellIndex(x, y)] = valueInside(x, y) >= settings_.freeThreshold ? 1 : 0;
  return true;
}

double VoronoiTracer::valueAt(int x, int y) const {
  const std::int64_t px = std::int64_t{x} - west_ + 1;
  const std::int64_t py = std::int64_t{y} - south_ + 1;
  if (px < 0 || py < 0 || px >= width_ + 2 || py >= height_ + 2) return mapDefault_;
  return padded_[static_cast<std::size_t>(py * (width_ + 2) + px)];
}

void VoronoiTracer::findSites() {
  // An obstacle cell is a site unless all eight neighbours are obstacles too. Rows of the padded
  // copy are read directly: the border holds what the map reads just outside the extent.
  sites_.clear();
  const double threshold = settings_.threshold;
  const std::size_t stride = static_cast<std::size_t>(width_) + 2;
  for (int y = north_; y >= south_; --y) {
    const double* row = &padded_[static_cast<std::size_t>(y - south_ + 1) * stride + 1];
    const double* above = row + stride;
    const double* below = row - stride;
    for (int i = 0; i < width_; ++i) {
      if (row[i] < threshold) continue;
      const bool enclosed = row[i - 1] >= threshold && row[i + 1] >= threshold &&
                            above[i - 1] >= threshold && above[i] >= threshold &&
                            above[i + 1] >= threshold && below[i - 1] >= threshold &&
                            below[i] >= threshold && below[i + 1] >= threshold;
      if (!enclosed) sites_.push_back({west_ + i, y});
    }
  }
}

void VoronoiTracer::buildNearestObstacles() {
  // Cells below the scan threshold get the nearest cell at or above it in each direction; the
  // others keep noCell_ there, and obstacles (at or above it too) gather themselves. Every pass
  // runs along rows: the columns' nearest cells below and above are carried row to row.
  const std::size_t width = static_cast<std::size_t>(width_);
  const std::size_t cells = width * static_cast<std::size_t>(height_);
  noCell_ = static_cast<std::uint32_t>(cells);
  walkCells_.resize(cells);
  points_.resize(cells);
  const double threshold = settings_.threshold;
  const double scan = settings_.scanThreshold;
  const std::size_t stride = width + 2;
  const auto rowOf = [&](int y) {
    return &padded_[static_cast<std::size_t>(y - south_ + 1) * stride + 1];
  };
  std::vector<std::uint32_t> nearestInColumn(width, noCell_);
  for (int y = south_; y <= north_; ++y) {
    const double* row = rowOf(y);
    const std::size_t start = static_cast<std::size_t>(y - south_) * width;
    WalkCell* walk = &walkCells_[start];
    CellPoint* point = &points_[start];
    std::uint32_t west = noCell_;
    for (std::size_t i = 0; i < width; ++i) {
      const auto index = static_cast<std::uint32_t>(start + i);
      point[i] = {west_ + static_cast<int>(i), y};
      if (row[i] >= scan) {
        walk[i] = {{row[i] >= threshold ? index : noCell_, noCell_, noCell_, noCell_}};
        west = index;
        nearestInColumn[i] = index;
      } else {
        walk[i].gathers[0] = west;
        walk[i].gathers[2] = nearestInColumn[i];  // south
      }
    }
    std::uint32_t east = noCell_;
    for (std::size_t i = width; i-- > 0;) {
      if (row[i] >= scan) east = static_cast<std::uint32_t>(start + i);
      else walk[i].gathers[1] = east;
    }
  }
  std::fill(nearestInColumn.begin(), nearestInColumn.end(), noCell_);
  for (int y = north_; y >= south_; --y) {
    const double* row = rowOf(y);
    const std::size_t start = static_cast<std::size_t>(y - south_) * width;
    WalkCell* walk = &walkCells_[start];
    for (std::size_t i = 0; i < width; ++i) {
      if (row[i] >= scan) nearestInColumn[i] = static_cast<std::uint32_t>(start + i);
      else walk[i].gathers[3] = nearestInColumn[i];  // north
    }
  }
}

std::int64_t VoronoiTracer::pairsToTrace() const {
  const auto last = static_cast<std::int64_t>(sites_.size()) - 1;
  std::int64_t pairs = 0;
  for (std::int64_t i = 0; i < last; ++i) {
    const Site& site = sites_[static_cast<std::size_t>(i)];
    if (valueAt(site.x, site.y) != settings_.threshold) pairs += last - i;
  }
  return pairs;
}

void VoronoiTracer::computeDiagonal() {
  // The squares are formed in 64-bit integers: the same value wherever 32 bits would not overflow.
  const std::int64_t bw = std::int64_t{boundEast_} - boundWest_;
  const std::int64_t bh = std::int64_t{boundNorth_} - boundSouth_;
  diagonal_ = std::sqrt(static_cast<double>(bw * bw + bh * bh));
  const double minGap = 2.0 * settings_.clearance + std::sqrt(2.0);
  // Sites closer than minGap give no edge. Their squared distance is a whole number below 2^53,
  // and the root of a whole number grows with it, so the test becomes the exact comparison of
  // the squared distance with the least whole number whose root reaches minGap.
  if (!(minGap <= 9.0e7)) {
    minGapSquared_ = INT64_MAX;  // farther than any two cells of an extent that can be copied
  } else {
    auto square = static_cast<std::int64_t>(std::ceil(minGap * minGap));
    while (square > 0 && std::sqrt(static_cast<double>(square - 1)) >= minGap) --square;
    while (std::sqrt(static_cast<double>(square)) < minGap) ++square;
    minGapSquared_ = square;
  }
}

bool VoronoiTracer::trace(FloatGrid& graph, const VoronoiRunControl& control) {
  cancelled_ = false;
  if (!mapCopied_) return false;
  findSites();
  buildNearestObstacles();
  computeDiagonal();
  const int last = sites_.empty() ? 0 : static_cast<int>(sites_.size()) - 1;
  const auto isCancelled = [&] { return control.cancel && control.cancel->load(); };
  int threads = control.threads;
  if (threads <= 0) {
    // Every core, unless the pair loop is too short to repay starting threads.
    threads = static_cast<int>(std::thread::hardware_concurrency());
    if (pairsToTrace() < kFewestPairsForThreads) threads = 1;
  }
  threads = std::clamp(threads, 1, std::max(1, last));

  Merger merger(graph);
  int count = 0;  // candidates of the most recent pair that reached the bisector walk
  const auto finishSite = [&](int i, SiteResult& result) {
    if (result.skipped) return;
    merger.apply(result.edges);
    if (result.lastCount) count = *result.lastCount;
    if (control.progressLines) {
      std::ostream& out = *control.progressLines;
      out << '\n' << std::flush;
      out << i << " out of " << last << " finished - checked " << count << " cells this time\n"
          << std::flush;
    }
  };
  if (control.onProgress) control.onProgress(0, last);

  std::atomic<bool> stop{false};
  if (threads == 1) {
    DirectionKeys keys(width_, height_);
    Worker worker(*this, keys);
    for (int i = 0; i < last; ++i) {
      if (isCancelled()) {
        cancelled_ = true;
        return false;
      }
      SiteResult result = worker.traceSite(i, stop, control.cancel);
      finishSite(i, result);
      if (control.onProgress) control.onProgress(i + 1, last);
    }
    return !(cancelled_ = isCancelled());
  }

  // Sites are claimed in runs of consecutive sites, so that threads touch shared counters and
  // flags once per run rather than once per site; runs stay many per thread, so that the work
  // still spreads evenly. The calling thread traces runs too, and between its own runs merges,
  // in site order, every run that is ready; it sleeps only once no run is left to claim. A run
  // is handed over by its ready flag, without a lock. The calling thread announces the run it
  // sleeps for before it looks at that flag one last time, and a helper looks at the
  // announcement after raising the flag, so (both in one total order) one of them always sees
  // the other: the helper then wakes it through the mutex.
  const int runLength = std::clamp(last / (threads * kRunsPerThread), 1, kLongestRun);
  const int runs = (last + runLength - 1) / runLength;
  std::vector<SiteResult> results(static_cast<std::size_t>(last));
  const auto ready = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(runs));
  std::mutex mutex;
  std::condition_variable readyChanged;
  std::atomic<int> next{0};
  std::atomic<int> awaited{-1};
  const auto traceNext = [&](Worker& worker) {
    const int run = next++;
    if (run >= runs || stop.load()) return false;
    const int end = std::min(last, (run + 1) * runLength);
    for (int i = run * runLength; i < end; ++i)
      results[static_cast<std::size_t>(i)] = worker.traceSite(i, stop, control.cancel);
    ready[static_cast<std::size_t>(run)].store(true);
    if (awaited.load() == run) {
      std::lock_guard lock(mutex);
      readyChanged.notify_one();
    }
    return true;
  };
  // Every worker's memory is taken here, on the calling thread, whose heap already holds memory
  // of earlier calculations: fresh pages for each helper would cost more than small maps' work.
  std::vector<std::unique_ptr<Worker>> helpers;
  DirectionKeys keys(width_, height_);
  for (int t = 1; t < threads; ++t) helpers.push_back(std::make_unique<Worker>(*this, keys));
  Worker own(*this, keys);
  // The helpers come from the process's pool; should another calculation hold it, they are
  // started here. However this function ends, they are stopped and waited for.
  const auto help = [&traceNext, &helpers](int k) {
    Worker& worker = *helpers[static_cast<std::size_t>(k)];
    while (traceNext(worker)) {
    }
  };
  struct Crew {
    std::atomic<bool>& stop;
    HelperPool* pool = nullptr;
    std::vector<std::thread> threads;
    void finish() {
      stop = true;
      if (pool) pool->finish();
      pool = nullptr;
      for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
    }
    ~Crew() { finish(); }
  } crew{stop, nullptr, {}};
  const int helperCount = static_cast<int>(helpers.size());
  if (HelperPool::shared().start(helperCount, help)) {
    crew.pool = &HelperPool::shared();
  } else {
    for (int k = 0; k < helperCount; ++k) crew.threads.emplace_back(help, k);
  }
  bool claiming = true;
  int mergedRuns = 0;
  while (mergedRuns < runs) {
    if (isCancelled()) {
      cancelled_ = true;
      break;
    }
    while (mergedRuns < runs && ready[static_cast<std::size_t>(mergedRuns)].load()) {
      const int end = std::min(last, (mergedRuns + 1) * runLength);
      for (int i = mergedRuns * runLength; i < end; ++i) {
        SiteResult result = std::move(results[static_cast<std::size_t>(i)]);
        finishSite(i, result);
        if (control.onProgress) control.onProgress(i + 1, last);
      }
      ++mergedRuns;
    }
    if (mergedRuns >= runs) break;
    if (claiming) {
      claiming = traceNext(own);
      continue;
    }
    std::unique_lock lock(mutex);
    awaited.store(mergedRuns);
    if (!ready[static_cast<std::size_t>(mergedRuns)].load())
      readyChanged.wait_for(lock, std::chrono::milliseconds(50));
    awaited.store(-1);
  }
  crew.finish();
  if (!cancelled_ && isCancelled()) cancelled_ = true;
  return !cancelled_;
}

}  // namespace vintrel

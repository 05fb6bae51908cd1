/*
 * Measures a run of timed poses against an occupancy map, and compares two runs. makeRunReport
 * places each pose in the map cell holding it and builds a ClearanceField over the run's box
 * widened by the reach. ClearanceField applies distanceLine to every row, then every column, which
 * together give exact squared Euclidean distances. makeRunReport then walks the poses once, adding
 * up distance, speeds, unknown-cell time, keepout stays and speed-zone time. compareRuns pairs
 * poses by stamp and fits a turn and shift by least squares before measuring errors.
 */
#include "runs/RunReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "grid/MapFrame.h"

namespace vintrel {

namespace {

// The largest window of cells the clearance is worked out over (64 M cells, 256 MB of work).
constexpr std::int64_t kMaxClearanceCells = 64LL << 20;
// Marks a cell with no occupied cell found; free cells enter distanceLine with this value.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Cell {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The map cell holding a world point (metres), or false when it lies beyond any int cell.
bool cellOf(const MapFrame& frame, double x, double y, Cell& cell) {
  double ux = 0.0, uy = 0.0;
  frame.worldToUnits(x * 1000.0, y * 1000.0, ux, uy);
  // Rounding down puts a point just below zero in cell -1, not 0; the range test comes before the
  // cast, so an out-of-range double is never converted.
  const double cx = std::floor(ux / 100.0), cy = std::floor(uy / 100.0);
  if (!(cx >= INT32_MIN && cx <= INT32_MAX && cy >= INT32_MIN && cy <= INT32_MAX)) return false;
  cell.x = static_cast<std::int64_t>(cx);
  cell.y = static_cast<std::int64_t>(cy);
  return true;
}

// The squared distance of every cell to the nearest marked cell along one line (Felzenszwalb and
// Huttenlocher's lower envelope of parabolas); f holds 0 or infinity in, squared distances out.
void distanceLine(std::vector<double>& f, std::size_t n, std::vector<double>& d, std::vector<int>& v,
                  std::vector<double>& z) {
  // v holds the positions of the parabolas on the lower envelope, z the points where each takes
  // over from the one before, k the last one's index; v and d need n entries, z n + 1.
  int k = 0;
  v[0] = 0;
  z[0] = -kInfinity;
  z[1] = kInfinity;
  int first = -1;
  for (std::size_t q = 0; q < n; ++q)
    if (f[q] < kInfinity) {
      first = static_cast<int>(q);
      break;
    }
  if (first < 0) return;  // nothing marked on this line: everything stays infinite
  v[0] = first;
  // Each marked position adds a parabola; s is where it meets the last one kept, and while s falls
  // at or before that one's start, the last one is never lowest and is dropped.
  for (int q = first + 1; q < static_cast<int>(n); ++q) {
    if (!(f[q] < kInfinity)) continue;
    // z[0] is minus infinity, so the walk back always stops at the first parabola.
    double s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * (q - v[k]));
    while (s <= z[k]) {
      --k;
      s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * (q - v[k]));
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kInfinity;
  }
  // Reads the envelope off: for f = [0, inf, inf, 0] the parabolas at 0 and 3 meet at s = 1.5, so
  // positions 0 to 3 get 0, 1, 1, 0.
  k = 0;
  for (std::size_t q = 0; q < n; ++q) {
    while (z[k + 1] < double(q)) ++k;
    const double dq = double(q) - v[k];
    d[q] = dq * dq + f[v[k]];
  }
  // The result goes back into f, so d is only scratch.
  for (std::size_t q = 0; q < n; ++q) f[q] = d[q];
}

// Squared cell distances to the nearest occupied cell over a window of the map.
class ClearanceField {
 public:
  bool build(const GridMap& map, Cell low, Cell high, std::string& error) {
    low_ = low;
    width_ = static_cast<std::size_t>(high.x - low.x + 1);
    height_ = static_cast<std::size_t>(high.y - low.y + 1);
    // Checked before anything is allocated; corners are inclusive, so a window from x 0 to 9 is 10
    // wide.
    if (std::int64_t(width_) * std::int64_t(height_) > kMaxClearanceCells) {
      error = "the run and the reach around it span more than " + std::to_string(kMaxClearanceCells) +
              " cells";
      return false;
    }
    // Seeds the field: cells at or above the occupied threshold are 0, all others infinity, so the
    // transform measures distance to occupied cells only.
    const double occupied = map.frame().occupiedThresh;
    field_.assign(width_ * height_, kInfinity);
    for (std::size_t row = 0; row < height_; ++row)
      for (std::size_t col = 0; col < width_; ++col)
        if (map.get(int(low.x + std::int64_t(col)), int(low.y + std::int64_t(row))) >= occupied)
          field_[row * width_ + col] = 0.0;
    const std::size_t longest = std::max(width_, height_);
    std::vector<double> f(longest), d(longest), z(longest + 1);
    std::vector<int> v(longest);
    for (std::size_t row = 0; row < height_; ++row) {
      std::copy_n(field_.begin() + std::ptrdiff_t(row * width_), width_, f.begin());
      distanceLine(f, width_, d, v, z);
      std::copy_n(f.begin(), width_, field_.begin() + std::ptrdiff_t(row * width_));
    }
    // The column pass adds the vertical term to each row's horizontal distance, giving the full
    // squared distance.
    for (std::size_t col = 0; col < width_; ++col) {
      for (std::size_t row = 0; row < height_; ++row) f[row] = field_[row * width_ + col];
      distanceLine(f, height_, d, v, z);
      for (std::size_t row = 0; row < height_; ++row) field_[row * width_ + col] = f[row];
    }
    return true;
  }
  // Squared cells to the nearest occupied cell, infinity for none in the window.
  double at(Cell c) const {
    // No bounds check: the cell must lie in the built window, as every pose cell of makeRunReport
    // does.
    return field_[std::size_t(c.y - low_.y) * width_ + std::size_t(c.x - low_.x)];
  }

 private:
  Cell low_;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  std::vector<double> field_;
};

bool isUnknown(const GridMap& map, Cell c) {
  const double v = map.get(int(c.x), int(c.y));
  // Strictly between the two thresholds; a value equal to either counts as known.
  return v > map.frame().freeThresh && v < map.frame().occupiedThresh;
}

int maskCodeAt(const GridMap* mask, Cell c) {
  if (!mask) return 0;
  // Mask values are code / 100, so 0.374 rounds to code 37; anything outside 1 to 100, or no mask,
  // gives 0, no zone.
  const double code = std::round(mask->get(int(c.x), int(c.y)) * 100.0);
  return code >= 1.0 && code <= 100.0 ? static_cast<int>(code) : 0;
}

}  // namespace

bool makeRunReport(const std::vector<TimedPose>& run, const GridMap& map, const RunReportOptions& options,
                   RunReport& report, std::string& error) {
  report = RunReport{};
  if (run.size() < 2) {
    error = "a run needs two poses or more to be measured";
    return false;
  }
  const MapFrame& frame = map.frame();
  std::vector<Cell> cells(run.size());
  Cell low{INT64_MAX, INT64_MAX}, high{INT64_MIN, INT64_MIN};
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (i > 0 && run[i].stamp < run[i - 1].stamp) {
      error = "the stamps of pose " + std::to_string(i + 1) + " run backwards";
      return false;
    }
    if (!std::isfinite(run[i].x) || !std::isfinite(run[i].y) || !cellOf(frame, run[i].x, run[i].y, cells[i])) {
      error = "pose " + std::to_string(i + 1) + " lies beyond the map's cells";
      return false;
    }
    low = {std::min(low.x, cells[i].x), std::min(low.y, cells[i].y)};
    high = {std::max(high.x, cells[i].x), std::max(high.y, cells[i].y)};
  }
  const double reach = std::max(0.0, options.clearanceReach);
  // For a reach of 10 m at 0.05 m cells the margin is 200 cells each side; the cap keeps the cast
  // finite for a huge reach.
  const std::int64_t margin = static_cast<std::int64_t>(std::ceil(std::min(reach / frame.resolution, 1e6)));
  low = {low.x - margin, low.y - margin};
  high = {high.x + margin, high.y + margin};
  // map.get takes int cells, so the widened window must still fit an int.
  if (low.x < INT32_MIN || low.y < INT32_MIN || high.x > INT32_MAX || high.y > INT32_MAX) {
    error = "the run lies too close to the edge of the map's cells";
    return false;
  }
  ClearanceField field;
  if (!field.build(map, low, high, error)) return false;

  report.poses = run.size();
  const std::int64_t start = run.front().stamp;
  const auto seconds = [&](std::int64_t stamp) { return double(stamp - start) * 1e-9; };
  report.duration = seconds(run.back().stamp);
  report.times.resize(run.size());
  report.speeds.resize(run.size());
  report.clearances.resize(run.size());
  double least = kInfinity;
  bool inKeepout = false;
  report.speedMasked = options.speedMask != nullptr;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const double t = seconds(run[i].stamp);
    report.times[i] = t;
    const double squared = field.at(cells[i]);
    // Capped at the reach, so a pose with no occupied cell in the window (squared infinity)
    // reports the reach.
    const double clearance = std::min(std::sqrt(squared) * frame.resolution, reach);
    report.clearances[i] = clearance;
    // Strict < keeps the earliest of equal least clearances; clearanceKnown is false when that
    // cell lies beyond the reach, which the window's corners allow.
    if (squared < least) {
      least = squared;
      report.leastClearance = clearance;
      report.leastClearanceTime = t;
      report.leastClearanceX = run[i].x;
      report.leastClearanceY = run[i].y;
      report.clearanceKnown = std::sqrt(squared) * frame.resolution <= reach;
    }
    const bool keepout = maskCodeAt(options.keepout, cells[i]) == 100;
    // An entry opens at the first pose inside; while inside, its duration stretches to each next
    // pose, up to the first pose back outside: inside at 1 s and 2 s, out at 3 s, gives 2 s.
    if (keepout && !inKeepout) report.keepoutEntries.push_back(KeepoutEntry{t, 0.0, run[i].x, run[i].y});
    if (inKeepout) report.keepoutEntries.back().duration = t - report.keepoutEntries.back().start;
    inKeepout = keepout;
    if (i + 1 == run.size()) break;
    // The step from this pose to the next is charged to the cell it starts in.
    const double dt = seconds(run[i + 1].stamp) - t;
    const double step = std::hypot(run[i + 1].x - run[i].x, run[i + 1].y - run[i].y);
    const double speed = dt > 0.0 ? step / dt : 0.0;
    report.speeds[i + 1] = speed;
    if (i == 0) report.speeds[0] = speed;
    report.distance += step;
    if (speed > report.topSpeed) {
      report.topSpeed = speed;
      report.topSpeedTime = t;
    }
    // Unknown time and distance, like the speed zone below, go by the cell the step starts in.
    if (isUnknown(map, cells[i])) {
      report.unknownTime += dt;
      report.unknownDistance += step;
    }
    const int code = maskCodeAt(options.speedMask, cells[i]);
    if (code > 0) {
      report.speedZoneTime += dt;
      if (speed > options.speedRule.limitFor(code)) report.overLimitTime += dt;
    }
  }
  report.meanSpeed = report.duration > 0.0 ? report.distance / report.duration : 0.0;
  report.overLimitShare = report.duration > 0.0 ? report.overLimitTime / report.duration : 0.0;
  return true;
}

std::string describeRunReport(const std::string& name, const RunReport& r) {
  char line[512];
  std::string text = name + "\n";
  const auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    text += line;
  };
  add("  poses: %zu\n  duration: %.3f s\n  distance: %.3f m\n", r.poses, r.duration, r.distance);
  add("  mean speed: %.3f m/s\n  top speed: %.3f m/s at %.3f s\n", r.meanSpeed, r.topSpeed, r.topSpeedTime);
  if (r.clearanceKnown)
    add("  least clearance: %.3f m at %.3f s, at (%.3f, %.3f)\n", r.leastClearance, r.leastClearanceTime,
        r.leastClearanceX, r.leastClearanceY);
  else
    add("  least clearance: no occupied cell within %.3f m\n", r.leastClearance);
  add("  over unknown cells: %.3f s, %.3f m\n", r.unknownTime, r.unknownDistance);
  add("  keepout entries: %zu\n", r.keepoutEntries.size());
  for (const KeepoutEntry& e : r.keepoutEntries)
    add("    at %.3f s, at (%.3f, %.3f), for %.3f s\n", e.start, e.x, e.y, e.duration);
  if (r.speedMasked)
    add("  in speed zones: %.3f s, above the limit: %.3f s (%.1f%% of the run)\n", r.speedZoneTime,
        r.overLimitTime, 100.0 * r.overLimitShare);
  return text;
}

bool compareRuns(const std::vector<TimedPose>& reference, const std::vector<TimedPose>& other,
                 RunComparison& comparison, std::string& error) {
  comparison = RunComparison{};
  // Pairs: each reference pose with the other run interpolated at its stamp.
  std::vector<std::array<double, 4>> pairs;
  // j only moves forward, so the pairing walks both runs once and relies on both runs' stamps
  // rising.
  std::size_t j = 0;
  for (const TimedPose& p : reference) {
    // Reference poses outside the other run's stamp span have nothing to interpolate against and
    // are skipped.
    if (other.empty() || p.stamp < other.front().stamp || p.stamp > other.back().stamp) continue;
    while (j + 1 < other.size() && other[j + 1].stamp < p.stamp) ++j;
    const TimedPose& a = other[j];
    const TimedPose& b = j + 1 < other.size() ? other[j + 1] : other[j];
    double f = 0.0;
    // For a at 100 ns, b at 200 ns and p at 150 ns, f is 0.5; when a and b share a stamp, f = 1
    // takes b.
    if (p.stamp == a.stamp || b.stamp == a.stamp) f = p.stamp == a.stamp ? 0.0 : 1.0;
    else f = double(p.stamp - a.stamp) / double(b.stamp - a.stamp);
    f = std::clamp(f, 0.0, 1.0);
    pairs.push_back({p.x, p.y, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
  }
  if (pairs.size() < 2) {
    error = "fewer than two poses of the runs share a stamp span";
    return false;
  }
  // The best turn and shift (least squares) laying the other run on the reference.
  double rx = 0, ry = 0, ox = 0, oy = 0;
  for (const auto& q : pairs) {
    rx += q[0];
    ry += q[1];
    ox += q[2];
    oy += q[3];
  }
  const double n = double(pairs.size());
  rx /= n;
  ry /= n;
  ox /= n;
  oy /= n;
  double dot = 0, cross = 0;
  for (const auto& q : pairs) {
    const double ax = q[2] - ox, ay = q[3] - oy, bx = q[0] - rx, by = q[1] - ry;
    dot += ax * bx + ay * by;
    cross += ax * by - ay * bx;
  }
  // The angle of the summed cross and dot products of the centred pairs is the turn that minimises
  // the squared distances.
  const double turn = std::atan2(cross, dot);
  const double c = std::cos(turn), s = std::sin(turn);
  comparison.turn = turn;
  // The shift carries the turned centroid of the other run onto the reference centroid.
  comparison.shiftX = rx - (c * ox - s * oy);
  comparison.shiftY = ry - (s * ox + c * oy);
  double sum = 0, sumSquares = 0;
  for (const auto& q : pairs) {
    const double x = c * q[2] - s * q[3] + comparison.shiftX;
    const double y = s * q[2] + c * q[3] + comparison.shiftY;
    const double e = std::hypot(x - q[0], y - q[1]);
    sum += e;
    sumSquares += e * e;
    comparison.max = std::max(comparison.max, e);
  }
  comparison.matched = pairs.size();
  comparison.mean = sum / n;
  comparison.rmse = std::sqrt(sumSquares / n);
  return true;
}

}  // namespace vintrel

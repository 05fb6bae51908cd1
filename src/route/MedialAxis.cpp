#include "route/MedialAxis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vintrel {
namespace {

// The 8 neighbours counter-clockwise from east; bit k of a neighbourhood is neighbour k.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Whether removing the centre of a neighbourhood keeps the topology (8-connected cells, 4-connected
// background): Yokoi's 8-connectivity number is 1.
constexpr std::array<bool, 256> makeSimpleTable() {
  std::array<bool, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    int number = 0;
    const auto off = [bits](int k) { return ((bits >> (k % 8)) & 1) == 0 ? 1 : 0; };
    for (int k = 0; k < 8; k += 2) number += off(k) - off(k) * off(k + 1) * off(k + 2);
    table[static_cast<std::size_t>(bits)] = number == 1;
  }
  return table;
}
constexpr std::array<bool, 256> kSimple = makeSimpleTable();

}  // namespace

std::uint8_t MedialAxis::neighbourhood(int x, int y) const {
  std::uint8_t bits = 0;
  for (int k = 0; k < 8; ++k)
    if (foreground(x + kDx[k], y + kDy[k])) bits |= static_cast<std::uint8_t>(1 << k);
  return bits;
}

int MedialAxis::neighbours(int x, int y) const {
  return __builtin_popcount(neighbourhood(x, y));
}

void MedialAxis::build(const ClearanceMap& clearance, double clearanceCells) {
  width_ = clearance.width();
  height_ = clearance.height();
  flags_.assign(static_cast<std::size_t>(clearance.cells()), 0);
  const double reach = clearanceCells + 0.5;
  const double least = reach * reach + 0.5;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (static_cast<double>(clearance.distanceSquared(x, y)) >= least)
        flags_[clearance.index(x, y)] = Eroded | Skeleton;
  // Obstacles whose nearest points lie this far apart have a ridge of the medial axis between
  // them; nearer pairs are the bumps of one wall.
  markAnchors(clearance, std::max(2.0, clearanceCells));
  thin(clearance);
  removeRedundantCells(clearance);
}

// The integer medial axis (Hesselink and Roerdink): of two neighbouring cells whose nearest
// obstacles lie more than spread apart, the one nearer the bisector of those obstacles is on the
// axis. These cells anchor the thinning, which keeps the rest of the axis connected.
void MedialAxis::markAnchors(const ClearanceMap& clearance, double spread) {
  const double spreadSq = spread * spread;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t p = clearance.index(x, y);
      if (!has(p, Eroded)) continue;
      int px = 0, py = 0;
      clearance.feature(x, y, px, py);
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const int qx = x + dx, qy = y + dy;
        if (qx >= width_ || qy >= height_) continue;
        const std::size_t q = clearance.index(qx, qy);
        if (!has(q, Eroded)) continue;
        int fx = 0, fy = 0;
        clearance.feature(qx, qy, fx, fy);
        const double sx = fx - px, sy = fy - py;
        if (sx * sx + sy * sy <= spreadSq) continue;
        // f(t) = |z - Fp|^2 - |z - Fq|^2 along z = p + t (q - p) is linear: <= 0 at p, >= 0 at q.
        const auto side = [&](double zx, double zy) {
          return (zx - px) * (zx - px) + (zy - py) * (zy - py) - (zx - fx) * (zx - fx) -
                 (zy - fy) * (zy - fy);
        };
        const double atP = side(x, y);
        const double atQ = side(qx, qy);
        const double t = atQ - atP > 0.0 ? -atP / (atQ - atP) : 0.5;
        set(t <= 0.5 ? p : q, Anchor);
      }
    }
  }
}

// Distance-ordered homotopic thinning (Pudney): cells are peeled from the border inwards, nearest
// to an obstacle first, and one goes only when it is simple (its removal changes no connected part
// and no hole) and is not an anchor. Buckets of a quarter cell of distance order the queue; a cell
// that becomes a border cell below the current bucket goes into the current one.
void MedialAxis::thin(const ClearanceMap& clearance) {
  const auto bucketOf = [&clearance](std::size_t i, int x, int y) {
    (void)i;
    return static_cast<std::size_t>(
        std::sqrt(static_cast<double>(clearance.distanceSquared(x, y))) * 4.0);
  };
  std::vector<std::vector<std::int32_t>> buckets;
  const auto push = [&](int x, int y, std::size_t floor) {
    const std::size_t i = clearance.index(x, y);
    if (has(i, Queued) || !has(i, Skeleton) || has(i, Anchor)) return;
    set(i, Queued);
    const std::size_t b = std::max(floor, bucketOf(i, x, y));
    if (b >= buckets.size()) buckets.resize(b + 1);
    buckets[b].push_back(static_cast<std::int32_t>(i));
  };
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (foreground(x, y) && neighbourhood(x, y) != 0xff) push(x, y, 0);
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    while (!buckets[b].empty()) {
      const std::int32_t i = buckets[b].back();
      buckets[b].pop_back();
      const std::size_t cell = static_cast<std::size_t>(i);
      unset(cell, Queued);
      const int x = static_cast<int>(i % width_);
      const int y = static_cast<int>(i / width_);
      if (!kSimple[neighbourhood(x, y)]) continue;
      unset(cell, Skeleton);
      for (int k = 0; k < 8; ++k)
        if (foreground(x + kDx[k], y + kDy[k])) push(x + kDx[k], y + kDy[k], b);
    }
  }
}

// Anchors may lie two cells thick; a simple cell with two or more neighbours is not the end of a
// branch and goes too, nearest an obstacle first, until none is left.
void MedialAxis::removeRedundantCells(const ClearanceMap& clearance) {
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (foreground(x, y))
        cells.emplace_back(clearance.distanceSquared(x, y),
                           static_cast<std::int32_t>(clearance.index(x, y)));
  std::sort(cells.begin(), cells.end());
  bool changed = true;
  while (changed) {
    changed = false;
    for (const auto& [distance, i] : cells) {
      const std::size_t cell = static_cast<std::size_t>(i);
      if (!has(cell, Skeleton)) continue;
      const int x = static_cast<int>(i % width_);
      const int y = static_cast<int>(i / width_);
      const std::uint8_t around = neighbourhood(x, y);
      if (kSimple[around] && __builtin_popcount(around) >= 2) {
        unset(cell, Skeleton);
        changed = true;
      }
    }
  }
}

}  // namespace vintrel

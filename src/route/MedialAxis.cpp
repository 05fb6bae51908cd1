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

std::uint8_t MedialAxis::borderNeighbourhood(std::size_t i) const {
  const int x = static_cast<int>(i % static_cast<std::size_t>(width_));
  const int y = static_cast<int>(i / static_cast<std::size_t>(width_));
  std::uint8_t bits = 0;
  for (int k = 0; k < 8; ++k)
    if (skeleton(x + kDx[k], y + kDy[k])) bits |= static_cast<std::uint8_t>(1 << k);
  return bits;
}

int MedialAxis::neighbours(int x, int y) const {
  return __builtin_popcount(neighbourhood(static_cast<std::size_t>(y) *
                                              static_cast<std::size_t>(width_) +
                                          static_cast<std::size_t>(x)));
}

bool MedialAxis::build(const GridMap& map, const ObstacleRules& rules, double clearanceCells,
                       ClearanceMap& clearance, std::string& error) {
  width_ = height_ = 0;
  flags_.clear();
  const double reach = clearanceCells + 0.5;
  least_ = reach * reach + 0.5;
  // Obstacles whose nearest points lie this far apart have a ridge of the medial axis between
  // them; nearer pairs are the bumps of one wall.
  const double spread = std::max(2.0, clearanceCells);
  spreadSq_ = spread * spread;
  if (!clearance.build(map, rules, error,
                       [&](int y, const std::int32_t* featureX, const std::int32_t* featureY) {
                         addRow(clearance, y, featureX, featureY);
                       })) {
    flags_.clear();
    return false;
  }
  previousX_ = {};
  previousY_ = {};
  thin(clearance);
  removeRedundantCells(clearance);
  return true;
}

// A row of the transform is final: its cells of the eroded free space, and the anchors between
// it and the row below and along it.
void MedialAxis::addRow(const ClearanceMap& clearance, int y, const std::int32_t* featureX,
                        const std::int32_t* featureY) {
  if (y == 0) {
    width_ = clearance.width();
    height_ = clearance.height();
    for (int k = 0; k < 8; ++k) offsets_[k] = kDy[k] * std::ptrdiff_t{width_} + kDx[k];
    flags_.assign(static_cast<std::size_t>(clearance.cells()), 0);
    previousX_.assign(static_cast<std::size_t>(width_), 0);
    previousY_.assign(static_cast<std::size_t>(width_), 0);
  }
  const std::size_t base = clearance.index(0, y);
  std::uint8_t* row = flags_.data() + base;
  for (int x = 0; x < width_; ++x)
    if (static_cast<double>(clearance.distanceSquaredAt(base + static_cast<std::size_t>(x))) >=
        least_)
      row[x] = Eroded | Skeleton;
  if (y == 0 || y == height_ - 1) {
    for (int x = 0; x < width_; ++x) row[x] |= Border;
  } else {
    row[0] |= Border;
    row[width_ - 1] |= Border;
  }
  for (int x = 0; x < width_; ++x) {
    if ((row[x] & Eroded) == 0) continue;
    const std::size_t at = static_cast<std::size_t>(x);
    if (x + 1 < width_ && (row[x + 1] & Eroded) != 0)
      markAnchor(base + at, base + at + 1, x, y, x + 1, y, featureX[x], featureY[x],
                 featureX[x + 1], featureY[x + 1]);
    if (y > 0 && (row[x - width_] & Eroded) != 0)
      markAnchor(base + at - static_cast<std::size_t>(width_), base + at, x, y - 1, x, y,
                 previousX_[at], previousY_[at], featureX[x], featureY[x]);
  }
  std::copy(featureX, featureX + width_, previousX_.begin());
  std::copy(featureY, featureY + width_, previousY_.begin());
}

// The integer medial axis (Hesselink and Roerdink): of two neighbouring cells p, q (q east or
// north of p) whose nearest obstacles lie more than the spread apart, the one nearer the bisector
// of those obstacles is on the axis. These cells anchor the thinning, which keeps the rest of the
// axis connected.
void MedialAxis::markAnchor(std::size_t p, std::size_t q, int px, int py, int qx, int qy,
                            double fpx, double fpy, double fqx, double fqy) {
  const double sx = fqx - fpx, sy = fqy - fpy;
  if (sx * sx + sy * sy <= spreadSq_) return;
  // f(t) = |z - Fp|^2 - |z - Fq|^2 along z = p + t (q - p) is linear: <= 0 at p, >= 0 at q.
  const auto side = [&](double zx, double zy) {
    return (zx - fpx) * (zx - fpx) + (zy - fpy) * (zy - fpy) - (zx - fqx) * (zx - fqx) -
           (zy - fqy) * (zy - fqy);
  };
  const double atP = side(px, py);
  const double atQ = side(qx, qy);
  const double t = atQ - atP > 0.0 ? -atP / (atQ - atP) : 0.5;
  set(t <= 0.5 ? p : q, Anchor);
}

// Distance-ordered homotopic thinning (Pudney): cells are peeled from the border inwards, nearest
// to an obstacle first, and one goes only when it is simple (its removal changes no connected part
// and no hole) and is not an anchor. Buckets of a quarter cell of distance order the queue; a cell
// that becomes a border cell below the current bucket goes into the current one. Within a bucket
// the last cell in is the first out; the order decides which of two equally good cells stays, so
// it is part of the result.
void MedialAxis::thin(const ClearanceMap& clearance) {
  std::vector<std::vector<std::int32_t>> buckets;
  // Finished buckets' storage, handed to new ones: fresh memory costs a page fault a page.
  std::vector<std::vector<std::int32_t>> spare;
  std::uint8_t* flags = flags_.data();
  // The bucket of a squared distance, from a table for the common ones.
  const auto bucketOf = [](std::int64_t distanceSq) {
    return static_cast<std::size_t>(std::sqrt(static_cast<double>(distanceSq)) * 4.0);
  };
  constexpr std::int64_t kTabled = 1 << 16;
  std::vector<std::uint16_t> table(static_cast<std::size_t>(kTabled));
  for (std::int64_t d = 0; d < kTabled; ++d)
    table[static_cast<std::size_t>(d)] = static_cast<std::uint16_t>(bucketOf(d));
  const auto push = [&](std::size_t i, std::size_t floor) {
    if ((flags[i] & (Queued | Skeleton | Anchor)) != Skeleton) return;
    flags[i] |= Queued;
    const std::int64_t distanceSq = clearance.distanceSquaredAt(i);
    const std::size_t own = distanceSq < kTabled ? table[static_cast<std::size_t>(distanceSq)]
                                                 : bucketOf(distanceSq);
    const std::size_t b = std::max(floor, own);
    if (b >= buckets.size()) buckets.resize(b + 1);
    if (buckets[b].capacity() == 0 && !spare.empty()) {
      buckets[b] = std::move(spare.back());
      spare.pop_back();
    }
    buckets[b].push_back(static_cast<std::int32_t>(i));
  };
  const std::size_t count = flags_.size();
  for (std::size_t i = 0; i < count; ++i)
    if ((flags[i] & Skeleton) != 0 && neighbourhood(i) != 0xff) push(i, 0);
  // The cells a few pops ahead are fetched while this one is worked on: a bucket's cells lie
  // spread over the whole map, so each would otherwise wait for memory.
  constexpr std::size_t kAhead = 10;
  const std::size_t width = static_cast<std::size_t>(width_);
  const std::int32_t* distances = clearance.distanceData();
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    while (!buckets[b].empty()) {
      std::vector<std::int32_t>& stack = buckets[b];
      if (stack.size() > kAhead) {
        const std::size_t soon = static_cast<std::size_t>(stack[stack.size() - 1 - kAhead]);
        const std::size_t below = soon >= width ? soon - width : soon;
        const std::size_t above = soon + width < count ? soon + width : soon;
        for (const std::size_t at : {below, soon, above}) {
          __builtin_prefetch(flags + at);
          __builtin_prefetch(distances + at);
        }
      }
      const std::size_t cell = static_cast<std::size_t>(stack.back());
      stack.pop_back();
      flags[cell] &= static_cast<std::uint8_t>(~Queued);
      const std::uint8_t around = neighbourhood(cell);
      if (!kSimple[around]) continue;
      flags[cell] &= static_cast<std::uint8_t>(~Skeleton);
      for (unsigned bits = around; bits != 0; bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        push(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + offsets_[k]), b);
      }
    }
    // No cell comes back below the current bucket.
    if (spare.size() < 4) {
      buckets[b].clear();
      spare.push_back(std::move(buckets[b]));
    }
    std::vector<std::int32_t>().swap(buckets[b]);  }
}

// Anchors may lie two cells thick; a simple cell with two or more neighbours is not the end of a
// branch and goes too, nearest an obstacle first, until none is left.
void MedialAxis::removeRedundantCells(const ClearanceMap& clearance) {
  // The skeleton's cells by distance, then by index: gathered in index order and sorted stably by
  // distance, a byte at a time (a radix sort, linear).
  std::vector<std::pair<std::int32_t, std::int32_t>> cells, sorted;
  const std::size_t count = flags_.size();
  for (std::size_t i = 0; i < count; ++i)
    if (has(i, Skeleton))
      cells.emplace_back(static_cast<std::int32_t>(clearance.distanceSquaredAt(i)),
                         static_cast<std::int32_t>(i));
  sorted.resize(cells.size());
  for (int shift = 0; shift < 32; shift += 8) {
    std::size_t start[257] = {};
    const auto digit = [shift](std::int32_t key) {
      return (static_cast<std::uint32_t>(key) >> shift) & 0xffu;
    };
    for (const auto& cell : cells) ++start[digit(cell.first) + 1];
    if (start[1] == cells.size()) continue;  // every key's byte is 0: nothing moves
    for (int k = 0; k < 256; ++k) start[k + 1] += start[k];
    for (const auto& cell : cells) sorted[start[digit(cell.first)]++] = cell;
    cells.swap(sorted);
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (const auto& [distance, i] : cells) {
      const std::size_t cell = static_cast<std::size_t>(i);
      if (!has(cell, Skeleton)) continue;
      const std::uint8_t around = neighbourhood(cell);
      if (kSimple[around] && __builtin_popcount(around) >= 2) {
        unset(cell, Skeleton);
        changed = true;
      }
    }
  }
}

}  // namespace vintrel

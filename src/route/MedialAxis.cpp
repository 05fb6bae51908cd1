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

void MedialAxis::build(const ClearanceMap& clearance, double clearanceCells) {
  width_ = clearance.width();
  height_ = clearance.height();
  for (int k = 0; k < 8; ++k) offsets_[k] = kDy[k] * std::ptrdiff_t{width_} + kDx[k];
  const std::size_t count = static_cast<std::size_t>(clearance.cells());
  flags_.assign(count, 0);
  const double reach = clearanceCells + 0.5;
  const double least = reach * reach + 0.5;
  for (std::size_t i = 0; i < count; ++i)
    if (static_cast<double>(clearance.distanceSquaredAt(i)) >= least) flags_[i] = Eroded | Skeleton;
  for (int x = 0; x < width_; ++x) {
    set(clearance.index(x, 0), Border);
    set(clearance.index(x, height_ - 1), Border);
  }
  for (int y = 0; y < height_; ++y) {
    set(clearance.index(0, y), Border);
    set(clearance.index(width_ - 1, y), Border);
  }
  // Obstacles whose nearest points lie this far apart have a ridge of the medial axis between
  // them; nearer pairs are the bumps of one wall.
  markAnchors(clearance, std::max(2.0, clearanceCells));
  thin(clearance);
  removeRedundantCells(clearance);
}

// The integer medial axis (Hesselink and Roerdink): of two neighbouring cells whose nearest
// obstacles lie more than spread apart, the one nearer the bisector of those obstacles is on the
// axis. These cells anchor the thinning, which keeps the rest of the axis connected. The features
// of a row and the next are unpacked once, so every cell is decoded once.
void MedialAxis::markAnchors(const ClearanceMap& clearance, double spread) {
  const double spreadSq = spread * spread;
  const std::size_t w = static_cast<std::size_t>(width_);
  std::vector<double> rowX(w), rowY(w), nextX(w), nextY(w);
  if (height_ > 0) clearance.featureRow(0, rowX.data(), rowY.data());
  for (int y = 0; y < height_; ++y) {
    const bool hasNext = y + 1 < height_;
    if (hasNext) clearance.featureRow(y + 1, nextX.data(), nextY.data());
    const std::size_t base = clearance.index(0, y);
    for (int x = 0; x < width_; ++x) {
      const std::size_t p = base + static_cast<std::size_t>(x);
      if ((flags_[p] & Eroded) == 0) continue;
      const double px = rowX[static_cast<std::size_t>(x)];
      const double py = rowY[static_cast<std::size_t>(x)];
      for (int step = 0; step < 2; ++step) {
        const int qx = x + (step == 0 ? 1 : 0), qy = y + (step == 0 ? 0 : 1);
        if (qx >= width_ || qy >= height_) continue;
        const std::size_t q = step == 0 ? p + 1 : p + w;
        if ((flags_[q] & Eroded) == 0) continue;
        const double fx = step == 0 ? rowX[static_cast<std::size_t>(qx)] : nextX[static_cast<std::size_t>(qx)];
        const double fy = step == 0 ? rowY[static_cast<std::size_t>(qx)] : nextY[static_cast<std::size_t>(qx)];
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
    std::swap(rowX, nextX);
    std::swap(rowY, nextY);
  }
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
  const auto push = [&](std::size_t i, std::size_t floor) {
    if ((flags[i] & (Queued | Skeleton | Anchor)) != Skeleton) return;
    flags[i] |= Queued;
    const std::size_t b = std::max(
        floor, static_cast<std::size_t>(
                   std::sqrt(static_cast<double>(clearance.distanceSquaredAt(i))) * 4.0));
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
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  const std::size_t count = flags_.size();
  for (std::size_t i = 0; i < count; ++i)
    if (has(i, Skeleton))
      cells.emplace_back(static_cast<std::int32_t>(clearance.distanceSquaredAt(i)),
                         static_cast<std::int32_t>(i));
  std::sort(cells.begin(), cells.end());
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

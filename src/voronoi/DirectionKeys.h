#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <optional>

#include "voronoi/BisectorTurns.h"
#include "voronoi/ZeroedPages.h"

namespace vintrel {

// The turn key of every direction between two cells of the extent, filled as first needed.
class DirectionKeys {
  // The table from a direction between two cells of the extent to its turn key (see
  // PairTracer::directionKey), shared by all threads of one calculation. Keys are stored with a
  // bias, so that zero means not known yet. Entries are read and written atomically: a thread that
  // finds one unknown computes the key and stores it, and two threads doing so at once store the
  // same value.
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

}  // namespace vintrel

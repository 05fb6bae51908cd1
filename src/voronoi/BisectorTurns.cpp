#include "voronoi/BisectorTurns.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>

#include "voronoi/Geometry.h"
#include "voronoi/ZeroedPages.h"

namespace vintrel {

namespace {

constexpr std::int32_t kLowestKey = -180'000;
constexpr std::int32_t kHighestThousandths = 180'000;
constexpr std::int32_t kHorizontalKey = kHighestThousandths + 1;
constexpr std::int32_t kVerticalKey = kHighestThousandths + 2;

// The folding setPoints applies to a joining segment's angle...
double joiningFolded(double angle) {
  while (angle < 0.0) angle += 180.0;
  while (angle >= 180.0) angle -= 180.0;
  return angle;
}

// ...and the one setCentred applies to the bisector's.
double bisectorFolded(double angle) {
  while (angle >= 180.0) angle -= 180.0;
  while (angle < 0.0) angle += 180.0;
  return angle;
}

// joiningAngle is the joining segment's angle as setPoints leaves it.
BisectorTurn turnFor(double joiningAngle) {
  const double angle = bisectorFolded(joiningAngle + 90.0);
  return {angle, cosDegrees(-angle), sinDegrees(-angle), cosDegrees(-(angle - 180.0)),
          sinDegrees(-(angle - 180.0))};
}

BisectorTurn computeTurn(std::int32_t key) {
  if (key == kHorizontalKey) return turnFor(0.0);
  if (key == kVerticalKey) return turnFor(90.0);
  return turnFor(joiningFolded(double(key) * 0.001));
}

// Turns indexed by key, in memory that is provided page by page as entries are first written, so
// that a small map touches little of it. An entry is claimed (state 1) by the thread that fills it
// and published (state 2) once written; a thread finding it claimed computes the turn itself.
class TurnTable {
 public:
  TurnTable() {
    try {
      entries_.emplace(static_cast<std::size_t>(kVerticalKey - kLowestKey + 1));
    } catch (const std::bad_alloc&) {
      // Without the table every turn is computed.
    }
  }

  BisectorTurn lookup(std::int32_t key) {
    if (!entries_ || key < kLowestKey || key > kVerticalKey) return computeTurn(key);
    Entry& entry = (*entries_)[static_cast<std::size_t>(key - kLowestKey)];
    std::atomic_ref<std::uint8_t> state(entry.state);
    if (state.load(std::memory_order_acquire) == kPublished) return entry.turn;
    const BisectorTurn turn = computeTurn(key);
    std::uint8_t expected = kEmpty;
    if (state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) {
      entry.turn = turn;
      state.store(kPublished, std::memory_order_release);
    }
    return turn;
  }

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kClaimed = 1;
  static constexpr std::uint8_t kPublished = 2;

  struct Entry {
    BisectorTurn turn;
    alignas(std::atomic_ref<std::uint8_t>::required_alignment) std::uint8_t state;
  };

  std::optional<ZeroedPages<Entry>> entries_;
};

}  // namespace

std::int32_t turnKey(int dx, int dy) {
  // As setPoints: axis directions have exact angles, every other one its truncated thousandths.
  if (dy == 0 && dx != 0) return kHorizontalKey;
  if (dx == 0 && dy != 0) return kVerticalKey;
  return static_cast<std::int32_t>(std::trunc(angleOf(dy, dx) * 1000.0));
}

namespace {

TurnTable& turnTable() {
  static TurnTable table;  // for the life of the process
  return table;
}

}  // namespace

BisectorTurn turnOfKey(std::int32_t key) { return turnTable().lookup(key); }

}  // namespace vintrel

#include "grid/ObstacleSpread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "grid/GridMap.h"

namespace vintrel {

namespace {

// Beyond this much memory for the row tables, obstacles are spread one by one instead.
constexpr std::int64_t kMostTableBytes = std::int64_t{512} << 20;
// Obstacle values beyond this many distinct ones are handled as doubles rather than byte ranks
// (the last byte stands for a value that no obstacle rises above).
constexpr std::size_t kMostRanks = 254;
constexpr std::uint8_t kNeverRises = 255;

// out[i] = max(out[i], a[i], b[i]) and out[i] = max(a[i], b[i]): the inner loops, sixteen byte
// ranks (or two doubles) at a time where the processor has the lanes for it.
template <typename T>
void raiseTo(T* __restrict out, const T* __restrict a, const T* __restrict b, std::int64_t n) {
  std::int64_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    for (; i + 16 <= n; i += 16) {
      const __m128i m = _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
      __m128i* o = reinterpret_cast<__m128i*>(out + i);
      _mm_storeu_si128(o, _mm_max_epu8(_mm_loadu_si128(o), m));
    }
  } else {
    for (; i + 2 <= n; i += 2)
      _mm_storeu_pd(out + i, _mm_max_pd(_mm_loadu_pd(out + i), _mm_max_pd(_mm_loadu_pd(a + i), _mm_loadu_pd(b + i))));
  }
#endif
  for (; i < n; ++i) {
    const T m = a[i] < b[i] ? b[i] : a[i];
    out[i] = out[i] < m ? m : out[i];
  }
}
template <typename T>
void maxOf(T* __restrict out, const T* __restrict a, const T* __restrict b, std::int64_t n) {
  std::int64_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    for (; i + 16 <= n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
  } else {
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _mm_max_pd(_mm_loadu_pd(a + i), _mm_loadu_pd(b + i)));
  }
#endif
  for (; i < n; ++i) out[i] = a[i] < b[i] ? b[i] : a[i];
}

// The first index from `from` on (below `to`) where spread[i] > before[i], else `to`: sixteen
// bytes at a time where the processor has the lanes for it (most cells do not rise).
std::int64_t nextRise(const std::uint8_t* spread, const std::uint8_t* before, std::int64_t from, std::int64_t to) {
  std::int64_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= to; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread + i));
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(s, b), b));
    if (same != 0xffff) return i + __builtin_ctz(static_cast<unsigned>(~same) & 0xffffu);
  }
#endif
  for (; i < to; ++i)
    if (spread[i] > before[i]) return i;
  return to;
}

// Largest k with 2^k <= n (n >= 1).
int floorLog2(std::int64_t n) {
  int k = 0;
  while ((std::int64_t{2} << k) <= n) ++k;
  return k;
}

}  // namespace

void ObstacleSpread::apply(GridMap& map) const {
  // One pass over the map: the box of its cells that differ from the default, and the distinct
  // obstacle values in ascending order as long as there are few.
  const int west = map.bound(DIR_WEST), east = map.bound(DIR_EAST);
  const auto width = static_cast<std::size_t>(std::int64_t{east} - west + 1);
  const double unknown = map.defaultValue();
  std::vector<double> ranked;
  bool few = true;
  double last = std::numeric_limits<double>::quiet_NaN();
  // The rows are read a band within a row of tiles at a time, as a byte for each cell: 0 for the
  // default, 1 for any other value; the values are looked at once for each code of a narrow tile
  // (which may count a value its cells no longer hold: the ranks then include one no cell has).
  const auto byteOf = [&](double v) -> std::uint8_t {
    if (few && v != last && isObstacle(v)) {
      last = v;
      const auto at = std::lower_bound(ranked.begin(), ranked.end(), v);
      if (at == ranked.end() || *at != v) {
        if (ranked.size() == kMostRanks)
          few = false;
        else
          ranked.insert(at, v);
      }
    }
    return v == unknown ? 0 : 1;
  };
  const std::int64_t tileSide = map.tileSize();
  std::vector<std::uint8_t> band(width * static_cast<std::size_t>(tileSide));
  std::int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  const std::int64_t south = map.bound(DIR_SOUTH);
  for (std::int64_t top = map.bound(DIR_NORTH); top >= south;) {
    const std::int64_t tileLow = top - ((top % tileSide) + tileSide) % tileSide;
    const int rows = static_cast<int>(top - std::max(tileLow, south) + 1);
    map.getRowsBytes(band.data(), width, static_cast<int>(width), rows, west, static_cast<int>(top), 0, byteOf);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = band.data() + static_cast<std::size_t>(r) * width;
      std::size_t first = 0, end = width;
      while (first < end && row[first] == 0) ++first;
      while (end > first && row[end - 1] == 0) --end;
      if (first < end) {
        const std::int64_t y = top - r;
        minX = std::min(minX, west + static_cast<std::int64_t>(first));
        maxX = std::max(maxX, west + static_cast<std::int64_t>(end) - 1);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    top -= rows;
  }
  if (ranked.empty() && few) return;
  // The obstacles are the cells of a copy of the map: its bounds are the tiles around the origin's
  // tile and every cell that differs from the default (the copy writes only those).
  const std::int64_t size = map.tileSize();
  const auto tileStart = [&](std::int64_t c) {
    std::int64_t q = c / size;
    if (c % size != 0 && c < 0) --q;
    return q * size;
  };
  Bounds sources{0, static_cast<int>(size - 1), 0, static_cast<int>(size - 1)};
  if (minX <= maxX) {
    sources.west = static_cast<int>(std::min<std::int64_t>(0, tileStart(minX)));
    sources.east = static_cast<int>(std::max<std::int64_t>(size - 1, tileStart(maxX) + size - 1));
    sources.south = static_cast<int>(std::min<std::int64_t>(0, tileStart(minY)));
    sources.north = static_cast<int>(std::max<std::int64_t>(size - 1, tileStart(maxY) + size - 1));
  }
  if (few)
    spreadRows<std::uint8_t>(map, ranked, sources);
  else
    spreadRows<double>(map, ranked, sources);
}

template <typename Rank>
void ObstacleSpread::spreadRows(GridMap& map, const std::vector<double>& ranked, const Bounds& b) const {
  constexpr bool kRanked = std::is_same_v<Rank, std::uint8_t>;
  // Rank 0 (or minus infinity) stands for "no obstacle"; a byte rank r for ranked[r - 1].
  constexpr Rank kNone = kRanked ? Rank{0} : -std::numeric_limits<double>::infinity();
  int reach = 0;
  for (int dy = 0; dy < static_cast<int>(widths_.size()); ++dy)
    if (widths_[static_cast<std::size_t>(dy)] >= 0) reach = dy;
  const int widest = widths_[0];
  const std::int64_t width = b.width();
  const std::int64_t rows = std::int64_t{b.north} - b.south + 1;
  // A source row is stored padded by twice the widest run on both sides, so that every lookup of
  // a target cell up to the widest run beyond the bounds stays inside it.
  const std::int64_t padded = width + 4 * std::int64_t{widest};
  const int levels = floorLog2(2 * std::int64_t{widest} + 1) + 1;
  const std::int64_t slots = std::min<std::int64_t>(2 * std::int64_t{reach} + 1, rows);
  const std::int64_t tableBytes =
      slots * (levels * padded * std::int64_t{sizeof(Rank)} + width * std::int64_t{sizeof(double)});
  if (tableBytes > kMostTableBytes) {
    spreadEachObstacle(map);
    return;
  }

  // The ring of source rows: for each, its original values and its running-maximum tables (level k
  // at index i holds the largest rank of padded cells i .. i + 2^k - 1).
  std::vector<Rank> tables(static_cast<std::size_t>(slots * levels * padded), kNone);
  // With byte ranks a row's original values are kept as a byte each: the rank of an obstacle, 0
  // for a value below every obstacle, kNeverRises for one none rises above (above the highest, or
  // not a number). A cell then rises where its byte is below the rank spread over it.
  std::vector<double> originals(kRanked ? 0 : static_cast<std::size_t>(slots * width));
  std::vector<std::uint8_t> originalBytes(kRanked ? static_cast<std::size_t>(slots * width) : 0);
  std::vector<char> holdsObstacle(static_cast<std::size_t>(slots), 0);
  std::vector<std::int64_t> slotRow(static_cast<std::size_t>(slots), std::numeric_limits<std::int64_t>::min());
  const auto tableOf = [&](std::int64_t slot, int level) {
    return tables.data() + (slot * levels + level) * padded;
  };
  const auto slotOf = [&](std::int64_t y) { return (y - b.south) % slots; };

  double lastValue = std::numeric_limits<double>::quiet_NaN();
  Rank lastRank = kNone;
  const auto rankOf = [&](double v) -> Rank {
    if (!isObstacle(v)) return kNone;
    if constexpr (kRanked) {
      if (v == lastValue) return lastRank;
      lastValue = v;
      lastRank = static_cast<Rank>(std::lower_bound(ranked.begin(), ranked.end(), v) - ranked.begin() + 1);
      return lastRank;
    } else {
      return v;
    }
  };
  const auto byteOf = [&](double v) -> std::uint8_t {
    if (isObstacle(v)) return static_cast<std::uint8_t>(rankOf(v));
    return v < lowest_ ? 0 : kNeverRises;
  };
  // Byte rows are read a band within a row of tiles at a time (rows bandTop down to bandLow).
  const std::int64_t tileSide = map.tileSize();
  std::vector<std::uint8_t> band(kRanked ? static_cast<std::size_t>(width * tileSide) : 0);
  std::int64_t bandTop = std::int64_t{b.south} - 1, bandLow = b.south;
  const auto load = [&](std::int64_t y) {
    const std::int64_t slot = slotOf(y);
    slotRow[static_cast<std::size_t>(slot)] = y;
    Rank* level0 = tableOf(slot, 0);
    bool any = false;
    if constexpr (kRanked) {
      if (y < bandLow || y > bandTop) {
        const std::int64_t tileLow = y - ((y % tileSide) + tileSide) % tileSide;
        bandLow = y;
        bandTop = std::min<std::int64_t>(tileLow + tileSide - 1, b.north);
        map.getRowsBytes(band.data(), static_cast<std::size_t>(width), static_cast<int>(width),
                         static_cast<int>(bandTop - bandLow + 1), b.west, static_cast<int>(bandTop), 0, byteOf);
      }
      const std::uint8_t* bytes = band.data() + (bandTop - y) * width;
      std::uint8_t* original = originalBytes.data() + slot * width;
      std::copy_n(bytes, width, original);
      std::uint8_t seen = 0;
      for (std::int64_t i = 0; i < width; ++i) {
        const std::uint8_t r = bytes[i] == kNeverRises ? 0 : bytes[i];
        level0[2 * widest + i] = r;
        seen |= r;
      }
      any = seen != 0;
    } else {
      double* original = originals.data() + slot * width;
      map.getRow(original, static_cast<int>(width), b.west, static_cast<int>(y));
      for (std::int64_t i = 0; i < width; ++i) {
        const Rank r = rankOf(original[i]);
        level0[2 * widest + i] = r;
        any = any || r != kNone;
      }
    }
    holdsObstacle[static_cast<std::size_t>(slot)] = any;
    if (!any) return;
    for (int k = 1; k < levels; ++k) {
      const Rank* below = tableOf(slot, k - 1);
      Rank* level = tableOf(slot, k);
      const std::int64_t half = std::int64_t{1} << (k - 1);
      const std::int64_t count = padded - (half << 1) + 1;
      maxOf(level, below, below + half, count);
    }
  };

  // Target rows reach beyond the bounds by the neighbourhood's reach, targets beyond the int range
  // are left out as cells that cannot be written.
  constexpr std::int64_t kLowest = std::numeric_limits<int>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<int>::max();
  const std::int64_t firstTarget = std::max(kLowest, std::int64_t{b.west} - widest);
  const std::int64_t lastTarget = std::min(kHighest, std::int64_t{b.east} + widest);
  const std::int64_t targets = lastTarget - firstTarget + 1;
  // Padded index of target x's own column.
  const std::int64_t centre = firstTarget - (std::int64_t{b.west} - 2 * std::int64_t{widest});
  std::vector<Rank> spread(static_cast<std::size_t>(targets));
  std::vector<double> writes(static_cast<std::size_t>(targets));
  std::vector<std::uint8_t> beforeTargets(kRanked ? static_cast<std::size_t>(targets) : 0);
  const double unknown = map.defaultValue();
  // The default rises below every obstacle value above it (it need not be one of the ranks).
  const auto unknownByte = static_cast<std::uint8_t>(
      std::isnan(unknown) ? kNeverRises : std::upper_bound(ranked.begin(), ranked.end(), unknown) - ranked.begin());

  std::int64_t loaded = std::int64_t{b.south} - 1;
  const std::int64_t lastRow = std::min(kHighest, std::int64_t{b.north} + reach);
  for (std::int64_t l = std::max(kLowest, std::int64_t{b.south} - reach); l <= lastRow; ++l) {
    while (loaded < std::min<std::int64_t>(l + reach, b.north)) load(++loaded);
    bool any = false;
    std::fill(spread.begin(), spread.end(), kNone);
    for (int dy = -reach; dy <= reach; ++dy) {
      const int w = widths_[static_cast<std::size_t>(dy < 0 ? -dy : dy)];
      const std::int64_t j = l - dy;
      if (w < 0 || j < b.south || j > b.north) continue;
      const std::int64_t slot = slotOf(j);
      if (!holdsObstacle[static_cast<std::size_t>(slot)]) continue;
      any = true;
      const int k = floorLog2(2 * std::int64_t{w} + 1);
      const Rank* left = tableOf(slot, k) + centre - w;
      const Rank* right = tableOf(slot, k) + centre + w - (std::int64_t{1} << k) + 1;
      raiseTo(spread.data(), left, right, targets);
    }
    if (!any) continue;
    const bool inRows = l >= b.south && l <= b.north;
    const double* original = inRows && !kRanked ? originals.data() + slotOf(l) * width : nullptr;
    const std::uint8_t* originalByte = inRows && kRanked ? originalBytes.data() + slotOf(l) * width : nullptr;
    // Runs of rising cells are written together.
    std::int64_t runStart = -1;
    const auto flush = [&](std::int64_t end) {
      if (runStart < 0) return;
      map.setRun(writes.data() + runStart, static_cast<int>(end - runStart),
                 static_cast<int>(firstTarget + runStart), static_cast<int>(l));
      runStart = -1;
    };
    if constexpr (kRanked) {
      // The row's original bytes over the targets, the default's beyond the sources; a cell rises
      // where the rank spread over it is above its byte (never where none is spread: rank 0).
      std::uint8_t* before = beforeTargets.data();
      std::fill_n(before, targets, unknownByte);
      if (originalByte) std::copy_n(originalByte, width, before + (std::int64_t{b.west} - firstTarget));
      const std::uint8_t* spreadRanks = spread.data();
      for (std::int64_t t = nextRise(spreadRanks, before, 0, targets); t < targets;
           t = nextRise(spreadRanks, before, t, targets)) {
        runStart = t;
        for (; t < targets && spreadRanks[t] > before[t]; ++t)
          writes[static_cast<std::size_t>(t)] = ranked[static_cast<std::size_t>(spreadRanks[t]) - 1];
        flush(t);
      }
    } else {
      for (std::int64_t t = 0; t < targets; ++t) {
        const Rank r = spread[static_cast<std::size_t>(t)];
        bool rises = false;
        if (r != kNone) {
          const std::int64_t x = firstTarget + t;
          const double before = original && x >= b.west && x <= b.east ? original[x - b.west] : unknown;
          if (before < r) {
            rises = true;
            writes[static_cast<std::size_t>(t)] = r;
          }
        }
        if (rises && runStart < 0) runStart = t;
        if (!rises) flush(t);
      }
      flush(targets);
    }
  }
}

void ObstacleSpread::spreadEachObstacle(GridMap& map) const {
  GridMap original(map.tileSize(), 1, map.defaultValue());
  original.copyFrom(map);
  const int west = original.bound(DIR_WEST), east = original.bound(DIR_EAST);
  const int south = original.bound(DIR_SOUTH), north = original.bound(DIR_NORTH);
  const int reach = static_cast<int>(widths_.size()) - 1;
  std::vector<double> row(static_cast<std::size_t>(std::int64_t{east} - west + 1));
  for (int y = south; y <= north; ++y) {
    original.getRow(row.data(), static_cast<int>(row.size()), west, y);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const double a = row[i];
      if (!isObstacle(a)) continue;
      const std::int64_t x = std::int64_t{west} + static_cast<std::int64_t>(i);
      for (int dy = -reach; dy <= reach; ++dy) {
        const int w = widths_[static_cast<std::size_t>(dy < 0 ? -dy : dy)];
        const std::int64_t l = std::int64_t{y} + dy;
        if (w < 0 || l < std::numeric_limits<int>::min() || l > std::numeric_limits<int>::max()) continue;
        for (int dx = -w; dx <= w; ++dx) {
          const std::int64_t k = x + dx;
          if (k < std::numeric_limits<int>::min() || k > std::numeric_limits<int>::max()) continue;
          if (map.get(static_cast<int>(k), static_cast<int>(l)) < a)
            map.set(a, static_cast<int>(k), static_cast<int>(l));
        }
      }
    }
  }
}

template void ObstacleSpread::spreadRows<std::uint8_t>(GridMap&, const std::vector<double>&, const Bounds&) const;
template void ObstacleSpread::spreadRows<double>(GridMap&, const std::vector<double>&, const Bounds&) const;

}  // namespace vintrel

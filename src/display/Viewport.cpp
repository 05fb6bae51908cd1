#include "display/Viewport.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <system_error>
#include <thread>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel {

namespace {

// Rows read ahead per column scan when cells are drawn one by one.
constexpr int kBandRows = 64;
// A zoomed-out paint of at least this many cells sums its pixels' blocks on two threads.
constexpr std::int64_t kCellsForTwoThreads = 4'000'000;

// One run of a column's cells: four running sums over every fourth cell, added pairwise at the
// end. Every zoomed-out reading adds in this order (run by run up a column, then column by column
// across a block), so a pixel's mean is the same whichever reader summed it.
inline double runSum(const double* cells, int run) {
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
  int i = 0;
  for (; i + 4 <= run; i += 4) {
    a0 += cells[i];
    a1 += cells[i + 1];
    a2 += cells[i + 2];
    a3 += cells[i + 3];
  }
  for (; i < run; ++i) a0 += cells[i];
  return (a0 + a1) + (a2 + a3);
}

// A narrow tile's table as whole numbers of one unit, a power of two. When every value is such a
// number and no run of a tile's column can add up to 2^53 units, every partial sum runSum makes
// is exact, so its result is the exact sum, whatever the order: the units give that sum from
// the tile's codes without decoding a value. Trinary and raw maps' tables qualify; a table with
// values like 0.1 does not, and its tiles are read decoded.
class WholeUnits {
 public:
  // Whether the table's 256 values (entries not yet given read 0) qualify for runs of up to
  // longestRun cells; remembers the last table asked about.
  bool take(const double* table, int longestRun) {
    if (table == table_) return ok_;
    table_ = table;
    ok_ = false;
    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (std::size_t code = 0; code < units_.size(); ++code) {
      const double value = table[code];
      if (!std::isfinite(value)) return false;
      if (value == 0.0) continue;
      int exponent = 0;
      const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
      const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
      lowest = std::min(lowest, exponent - 53 + std::countr_zero(mantissa));
      highest = std::max(highest, exponent);
    }
    if (lowest == INT_MAX) lowest = highest = 0;  // every value zero
    // Sums of fewer than 2^runBits values each under 2^(highest - lowest) units.
    const int runBits = std::bit_width(static_cast<unsigned>(std::max(longestRun, 1)));
    if (highest - lowest + runBits > 53 || lowest < -1000 || highest > 1000) return false;
    unit_ = std::ldexp(1.0, lowest);
    few_ = 0;
    bool small = true;
    for (std::size_t code = 0; code < units_.size(); ++code) {
      units_[code] = static_cast<std::int64_t>(std::ldexp(table[code], -lowest));
      if (units_[code] == 0) continue;
      small = small && units_[code] > 0 && units_[code] < 256 && few_ < kFew;
#if defined(__SSE2__)
      if (few_ < kFew) {
        fewCodes_[few_] = _mm_set1_epi8(static_cast<char>(code));
        fewUnits_[few_] =
            _mm_set1_epi8(static_cast<char>(static_cast<std::uint8_t>(units_[code] & 0xff)));
      }
#endif
      ++few_;
    }
    if (!small) few_ = -1;
    ok_ = true;
    return true;
  }

  // runSum of the values of the count codes from codes on; the bytes from lo to hi (exclusive)
  // may be read.
  double sum(const std::uint8_t* codes, int count, const std::uint8_t* lo,
             const std::uint8_t* hi) const {
#if defined(__SSE2__)
    if (few_ >= 0 && hi - lo >= 16) return static_cast<double>(fewSum(codes, count, lo, hi)) * unit_;
#else
    (void)lo;
    (void)hi;
#endif
    // Whole numbers add in any order: four running totals keep the loads from waiting on one
    // another.
    std::int64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    int k = 0;
    for (; k + 4 <= count; k += 4) {
      t0 += units_[codes[k]];
      t1 += units_[codes[k + 1]];
      t2 += units_[codes[k + 2]];
      t3 += units_[codes[k + 3]];
    }
    for (; k < count; ++k) t0 += units_[codes[k]];
    return static_cast<double>((t0 + t1) + (t2 + t3)) * unit_;
  }

 private:
  // Tables with at most this many codes of other than zero units, each under 256 units, are
  // summed sixteen codes at a time: each code's units put in its bytes, the bytes added.
  static constexpr int kFew = 4;

#if defined(__SSE2__)
  // The units of sixteen codes, the bytes outside keep (0xff) counting none.
  std::int64_t fewChunk(__m128i codes, __m128i keep) const {
    __m128i units = _mm_setzero_si128();
    for (int f = 0; f < few_; ++f) {
      units = _mm_or_si128(units, _mm_and_si128(_mm_cmpeq_epi8(codes, fewCodes_[f]), fewUnits_[f]));
    }
    const __m128i sums = _mm_sad_epu8(_mm_and_si128(units, keep), _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  }

  // The units of count codes, sixteen at a time; a run's last few come from sixteen bytes that
  // end with it (or start with it, near the start of what may be read), the others not counted.
  std::int64_t fewSum(const std::uint8_t* codes, int count, const std::uint8_t* lo,
                      const std::uint8_t* hi) const {
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xff));
    std::int64_t total = 0;
    int k = 0;
    for (; k + 16 <= count; k += 16)
      total += fewChunk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + k)), all);
    const int rest = count - k;
    if (rest == 0) return total;
    const std::uint8_t* end = codes + count;
    if (end - 16 >= lo) {
      // The last rest bytes of sixteen that end with the run.
      const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep.data() + rest));
      total += fewChunk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), keep);
    } else if (codes + k + 16 <= hi) {
      // The first rest bytes of sixteen that start with them.
      const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep.data() + 32 - rest));
      total += fewChunk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + k)), keep);
    } else {
      for (; k < count; ++k) total += units_[codes[k]];
    }
    return total;
  }
#endif

  const double* table_ = nullptr;
  bool ok_ = false;
  double unit_ = 1.0;
  std::array<std::int64_t, 256> units_{};
  int few_ = -1;  // codes of other than zero units when there are few and small; -1 otherwise
#if defined(__SSE2__)
  __m128i fewCodes_[kFew] = {};  // each code in every byte
  __m128i fewUnits_[kFew] = {};  // its units in every byte
  // Sixteen bytes from kKeep + n keep the last n of sixteen; from kKeep + 32 - n, the first n.
  static constexpr std::array<std::uint8_t, 48> kKeep = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
#endif
};

// Pixel and cell arithmetic is done in 64 bits; results that leave the plane are pinned here,
// well outside any window, so that they can never pass as cells of it.
constexpr std::int64_t kCellClamp = 2'000'000'000;

}  // namespace

int Viewport::clampCoordinate(std::int64_t c) {
  return static_cast<int>(std::clamp<std::int64_t>(c, -kCellClamp, kCellClamp));
}

bool Viewport::inWindow(std::int64_t x, std::int64_t y) const {
  return x >= minX_ && x <= maxX_ && y >= minY_ && y <= maxY_;
}

void Viewport::setWindow(std::int64_t minX, std::int64_t maxX, std::int64_t minY,
                         std::int64_t maxY) {
  const auto pin = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -kCoordinateLimit, kCoordinateLimit));
  };
  minX_ = pin(minX);
  maxX_ = pin(maxX);
  minY_ = pin(minY);
  maxY_ = pin(maxY);
}

void Viewport::setSize(int width, int height) {
  widthPx_ = width;
  heightPx_ = height;
  recompute();
}

void Viewport::setMap(GridMap* map) {
  if (!map) return;
  map_ = map;
  fitToMap();
}

void Viewport::fitToMap() {
  if (!map_) return;
  setWindow(map_->extent(DIR_WEST), map_->extent(DIR_EAST), map_->extent(DIR_SOUTH),
            map_->extent(DIR_NORTH));
  recompute();
}

void Viewport::recompute() {
  const std::int64_t rows = std::int64_t{maxY_} - minY_ + 1;
  const std::int64_t cols = std::int64_t{maxX_} - minX_ + 1;
  if (rows <= 0 || cols <= 0 || widthPx_ <= 0 || heightPx_ <= 0) {
    scale_ = 0;
    subsampled_ = false;
    cellsPerPixel_ = 1;
    return;
  }
  const double heightRatio = static_cast<double>(heightPx_) / static_cast<double>(rows);
  const double widthRatio = static_cast<double>(widthPx_) / static_cast<double>(cols);
  // On equal ratios the width decides.
  const bool byHeight = heightRatio < widthRatio;
  const double r = byHeight ? heightRatio : widthRatio;
  const std::int64_t whole = byHeight ? heightPx_ / rows : widthPx_ / cols;
  if (whole >= 1) {
    scale_ = static_cast<int>(whole);
    subsampled_ = false;
    cellsPerPixel_ = 1;
    return;
  }
  // The smallest block side k >= 2 with k * r >= 1. The window is at most 2e9 + 1 cells across
  // and the area at least one pixel, so k fits an int.
  std::int64_t k = std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(1.0 / r)));
  while (k > 2 && static_cast<double>(k - 1) * r >= 1.0) --k;
  while (static_cast<double>(k) * r < 1.0) ++k;
  subsampled_ = true;
  cellsPerPixel_ = static_cast<int>(k);
  scale_ = static_cast<int>(static_cast<double>(k) * r);
}

namespace {

// The next rung of the zoom ladder above n: about a quarter more, at least one more.
std::int64_t rungAbove(std::int64_t n) { return std::max<std::int64_t>(n + 1, n * 5 / 4); }

// The rung below n (n >= 2): the one whose next rung is n or more.
std::int64_t rungBelow(std::int64_t n) {
  std::int64_t below = n - 1;
  while (below > 1 && rungAbove(below - 1) >= n) --below;
  return below;
}

}  // namespace

bool Viewport::showStep(bool pixelsPerCell, std::int64_t n, double centreX, double centreY) {
  // n pixels a cell: as many whole cells as the area holds at n (each side's ratio is then at least
  // n). n cells a pixel: one cell short of n a pixel, so that blocks of n cells come out of
  // recompute however the division rounds.
  const auto span = [&](int pixels) -> std::int64_t {
    return pixelsPerCell ? std::max<std::int64_t>(1, pixels / n) : std::int64_t{pixels} * n - 1;
  };
  const std::int64_t cols = span(widthPx_), rows = span(heightPx_);
  if (cols > 2 * std::int64_t{kCoordinateLimit} || rows > 2 * std::int64_t{kCoordinateLimit}) return false;
  const auto low = [](double centre, std::int64_t cells) {
    const double limit = static_cast<double>(kCoordinateLimit);
    // Half a cell rounds up: an even span keeps the centre cell at the middle the window names.
    return static_cast<std::int64_t>(
        std::floor(std::clamp(centre - static_cast<double>(cells - 1) / 2.0, -limit, limit) + 0.5));
  };
  const std::int64_t minX = low(centreX, cols), minY = low(centreY, rows);
  setWindow(minX, minX + cols - 1, minY, minY + rows - 1);
  recompute();
  stepCentreX_ = centreX;
  stepCentreY_ = centreY;
  stepWindow_[0] = minX_;
  stepWindow_[1] = maxX_;
  stepWindow_[2] = minY_;
  stepWindow_[3] = maxY_;
  return true;
}

bool Viewport::zoomStep(bool magnify, int minimumSide) {
  if (scale_ == 0) return false;
  const bool stepped = stepWindow_[0] == minX_ && stepWindow_[1] == maxX_ && stepWindow_[2] == minY_ &&
                       stepWindow_[3] == maxY_;
  const double centreX = stepped ? stepCentreX_ : (static_cast<double>(minX_) + maxX_) / 2.0;
  const double centreY = stepped ? stepCentreY_ : (static_cast<double>(minY_) + maxY_) / 2.0;
  const std::int64_t before = subsampled_ ? cellsPerPixel_ : scale_;
  if (magnify) {
    if (subsampled_) {
      const std::int64_t k = rungBelow(before);
      return k >= 2 ? showStep(false, k, centreX, centreY) : showStep(true, 1, centreX, centreY);
    }
    const std::int64_t s = rungAbove(before);
    if (std::min(widthPx_, heightPx_) / s < std::max(1, minimumSide)) return false;
    return showStep(true, s, centreX, centreY);
  }
  if (subsampled_) return showStep(false, rungAbove(before), centreX, centreY);
  if (before == 1) return showStep(false, 2, centreX, centreY);
  return showStep(true, rungBelow(before), centreX, centreY);
}

bool Viewport::fitWholeMap() {
  if (!map_ || widthPx_ <= 0 || heightPx_ <= 0 || map_->extent(DIR_EAST) < map_->extent(DIR_WEST))
    return false;
  const std::int64_t cols = std::int64_t{map_->extent(DIR_EAST)} - map_->extent(DIR_WEST) + 1;
  const std::int64_t rows = std::int64_t{map_->extent(DIR_NORTH)} - map_->extent(DIR_SOUTH) + 1;
  const double centreX = (static_cast<double>(map_->extent(DIR_WEST)) + map_->extent(DIR_EAST)) / 2.0;
  const double centreY = (static_cast<double>(map_->extent(DIR_SOUTH)) + map_->extent(DIR_NORTH)) / 2.0;
  // The ladder's rungs from the top down; the first at which both sides fit.
  const std::int64_t most = std::min(widthPx_ / cols, heightPx_ / rows);
  if (most >= 1) {
    std::int64_t s = 1;
    while (rungAbove(s) <= most) s = rungAbove(s);
    return showStep(true, s, centreX, centreY);
  }
  std::int64_t k = 2;
  while (std::int64_t{widthPx_} * k - 1 < cols || std::int64_t{heightPx_} * k - 1 < rows) {
    k = rungAbove(k);
    if (k > 2 * std::int64_t{kCoordinateLimit}) return false;
  }
  return showStep(false, k, centreX, centreY);
}

void Viewport::zoomOut(double percent) {
  if (!std::isfinite(percent)) return;
  const std::int64_t hw = (std::int64_t{maxX_} - minX_) / 2;
  const std::int64_t hh = (std::int64_t{maxY_} - minY_) / 2;
  const double cx = static_cast<double>(minX_ + hw);
  const double cy = static_cast<double>(minY_ + hh);
  const double f = percent * 0.01 + 1.0;
  // Truncation toward zero, on values pinned to the plane first so the conversion is defined.
  const auto side = [](double v) {
    const double limit = static_cast<double>(kCoordinateLimit);
    return static_cast<std::int64_t>(std::clamp(v, -limit, limit));
  };
  const std::int64_t newMaxX = side(cx + static_cast<double>(hw) * f);
  const std::int64_t newMinX = side(cx - static_cast<double>(hw) * f);
  const std::int64_t newMaxY = side(cy + static_cast<double>(hh) * f);
  const std::int64_t newMinY = side(cy - static_cast<double>(hh) * f);
  if (newMinX <= newMaxX && newMinY <= newMaxY) setWindow(newMinX, newMaxX, newMinY, newMaxY);
  recompute();
}

bool Viewport::zoomIn(double percent, int minimumSide) {
  if (!std::isfinite(percent) || percent <= 0.0) return false;
  const std::int64_t width = std::int64_t{maxX_} - minX_ + 1;
  const std::int64_t height = std::int64_t{maxY_} - minY_ + 1;
  const double f = 100.0 / (100.0 + percent);
  const auto narrowed = [&](std::int64_t side) {
    const auto n = static_cast<std::int64_t>(std::llround(static_cast<double>(side) * f));
    std::int64_t narrow = std::max<std::int64_t>(std::min<std::int64_t>(side, minimumSide), n);
    // Both sides lose the same number of cells, so the centre cell stays the centre.
    if ((side - narrow) % 2 != 0) ++narrow;
    return narrow;
  };
  const std::int64_t newWidth = narrowed(width), newHeight = narrowed(height);
  if (newWidth >= width && newHeight >= height) return false;
  const std::int64_t minX = minX_ + (width - newWidth) / 2;
  const std::int64_t maxY = maxY_ - (height - newHeight) / 2;
  setWindow(minX, minX + newWidth - 1, maxY - newHeight + 1, maxY);
  recompute();
  return true;
}

void Viewport::panBy(std::int64_t dx, std::int64_t dy) {
  // The whole window moves, or none of it: a shift past the plane's limit is cut at the limit.
  const std::int64_t lowX = -kCoordinateLimit - std::int64_t{minX_}, highX = kCoordinateLimit - std::int64_t{maxX_};
  const std::int64_t lowY = -kCoordinateLimit - std::int64_t{minY_}, highY = kCoordinateLimit - std::int64_t{maxY_};
  dx = std::clamp(dx, std::min<std::int64_t>(lowX, 0), std::max<std::int64_t>(highX, 0));
  dy = std::clamp(dy, std::min<std::int64_t>(lowY, 0), std::max<std::int64_t>(highY, 0));
  setWindow(std::int64_t{minX_} + dx, std::int64_t{maxX_} + dx, std::int64_t{minY_} + dy, std::int64_t{maxY_} + dy);
  recompute();
}

double Viewport::cellsPerPixelSide() const {
  if (scale_ == 0) return 0.0;
  return subsampled_ ? static_cast<double>(cellsPerPixel_) : 1.0 / scale_;
}

bool Viewport::zoomToPixels(int x0, int y0, int x1, int y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 < y1) std::swap(y0, y1);
  bool changed = false;
  if (scale_ == 0) {
    // nothing to map pixels to
  } else if (!subsampled_) {
    int ax = 0, ay = 0, bx = 0, by = 0;
    if (cellAtPixel(x0, y0, ax, ay) && cellAtPixel(x1, y1, bx, by)) {
      setWindow(ax, bx, ay, by);
      changed = true;
    }
  } else {
    // Blocks are taken even where they reach outside the window.
    int ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    cellRangeAtPixel(x0, y0, ax0, ay0, ax1, ay1);
    cellRangeAtPixel(x1, y1, bx0, by0, bx1, by1);
    setWindow(std::min(ax0, ax1), std::max(bx0, bx1), std::min(ay0, ay1), std::max(by0, by1));
    changed = true;
  }
  recompute();
  return changed;
}

void Viewport::setBound(int dir, int value) {
  switch (dir) {
    case DIR_EAST: setWindow(minX_, value, minY_, maxY_); break;
    case DIR_WEST: setWindow(value, maxX_, minY_, maxY_); break;
    case DIR_NORTH: setWindow(minX_, maxX_, minY_, value); break;
    case DIR_SOUTH: setWindow(minX_, maxX_, value, maxY_); break;
    default: break;
  }
  recompute();
}

int Viewport::getBound(int dir) const {
  switch (dir) {
    case DIR_EAST: return maxX_;
    case DIR_WEST: return minX_;
    case DIR_NORTH: return maxY_;
    case DIR_SOUTH: return minY_;
    default: return 0;
  }
}

bool Viewport::cellAtPixel(int px, int py, int& x, int& y) const {
  if (scale_ == 0 || subsampled_) return false;
  x = clampCoordinate(std::int64_t{minX_} + px / scale_);
  y = clampCoordinate(std::int64_t{maxY_} - py / scale_);
  return inWindow(x, y);
}

bool Viewport::cellRangeAtPixel(int px, int py, int& x0, int& y0, int& x1, int& y1) const {
  if (scale_ == 0) return false;
  if (!subsampled_) {
    const bool inside = cellAtPixel(px, py, x0, y0);
    x1 = x0;
    y1 = y0;
    return inside;
  }
  const std::int64_t k = cellsPerPixel_;
  const std::int64_t bx0 = std::int64_t{minX_} + std::int64_t{px} * k;
  const std::int64_t by0 = std::int64_t{maxY_} - std::int64_t{py} * k;
  x0 = clampCoordinate(bx0);
  x1 = clampCoordinate(bx0 + k - 1);
  y0 = clampCoordinate(by0);
  y1 = clampCoordinate(by0 - k + 1);
  return inWindow(x0, y0) && inWindow(x1, y1);
}

bool Viewport::cellRect(int x, int y, int& left, int& top, int& right, int& bottom) const {
  if (scale_ == 0 || !inWindow(x, y)) return false;
  if (!subsampled_) {
    left = (x - minX_) * scale_;
    top = (maxY_ - y) * scale_;
    right = left + scale_;
    bottom = top + scale_;
  } else {
    left = static_cast<int>((std::int64_t{x} - minX_) / cellsPerPixel_);
    top = static_cast<int>((std::int64_t{maxY_} - y) / cellsPerPixel_);
    right = left + 1;
    bottom = top + 1;
  }
  return true;
}

int Viewport::pictureWidth() const {
  if (scale_ == 0) return 0;
  const std::int64_t cols = std::int64_t{maxX_} - minX_ + 1;
  return static_cast<int>(subsampled_ ? cols / cellsPerPixel_ : cols * scale_);
}

int Viewport::pictureHeight() const {
  if (scale_ == 0) return 0;
  const std::int64_t rows = std::int64_t{maxY_} - minY_ + 1;
  return static_cast<int>(subsampled_ ? rows / cellsPerPixel_ : rows * scale_);
}

bool Viewport::insidePicture(int px, int py) const {
  return px >= 0 && px <= pictureWidth() && py >= 0 && py <= pictureHeight();
}

void Viewport::setAtPixel(int px, int py, double value) {
  if (map_) setAtPixelIn(*map_, px, py, value);
}

void Viewport::setAtPixelIn(GridMap& target, int px, int py, double value) {
  if (!subsampled_) {
    int x = 0, y = 0;
    if (cellAtPixel(px, py, x, y)) target.set(value, x, y);
    return;
  }
  // The whole block under the pixel; a block at the picture's edge that reaches past the window
  // sets only its cells inside the window.
  setBoxAtPixelsIn(target, px, py, px, py, value);
}

void Viewport::setBoxAtPixels(int px0, int py0, int px1, int py1, double value) {
  if (map_) setBoxAtPixelsIn(*map_, px0, py0, px1, py1, value);
}

void Viewport::setBoxAtPixelsIn(GridMap& target, int px0, int py0, int px1, int py1, double value) {
  if (scale_ == 0) return;
  const int left = std::min(px0, px1), right = std::max(px0, px1);
  const int top = std::min(py0, py1), bottom = std::max(py0, py1);
  std::int64_t xa = 0, xb = 0, ya = 0, yb = 0;
  if (!subsampled_) {
    int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    if (!cellAtPixel(left, bottom, cx0, cy0) || !cellAtPixel(right, top, cx1, cy1)) return;
    xa = cx0, ya = cy0, xb = cx1, yb = cy1;
  } else {
    // The blocks the box covers, cut to the window.
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0, tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
    cellRangeAtPixel(left, bottom, bx0, by0, bx1, by1);
    cellRangeAtPixel(right, top, tx0, ty0, tx1, ty1);
    xa = std::max(bx0, minX_), ya = std::max(by1, minY_);
    xb = std::min(tx1, maxX_), yb = std::min(ty0, maxY_);
  }
  for (std::int64_t y = yb; y >= ya; --y)
    for (std::int64_t x = xa; x <= xb; ++x)
      // A write refused by the map's cell budget ends the box: the rest would be refused too.
      if (!target.set(value, static_cast<int>(x), static_cast<int>(y))) return;
}

double Viewport::valueAtPixel(int px, int py) const {
  if (!map_ || scale_ == 0) return 0.0;
  if (!subsampled_) {
    int x = 0, y = 0;
    cellAtPixel(px, py, x, y);
    return map_->get(x, y);
  }
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cellRangeAtPixel(px, py, x0, y0, x1, y1);
  TileCursor cursor;
  return blockMean(x0, y0, cursor);
}

void Viewport::setCell(int x, int y, double value) {
  if (map_) map_->set(value, x, y);
}

int Viewport::colourIndex(double value) {
  const double scaled = value * 100.0;
  // The comparison is false for NaN, so it is drawn red like every value outside (-1, 101).
  if (!(scaled > -1.0 && scaled < 101.0)) return -1;
  return static_cast<int>(scaled);
}

// Sum of count cells upwards from (x, yLow), all inside the allocated tiles.
double Viewport::columnSum(int x, int yLow, int count, TileCursor& cursor) const {
  double sum = 0.0;
  int y = yLow;
  while (count > 0) {
    int run = 0;
    const double* cells = map_->denseColumn(x, y, 0, run, cursor);
    if (!cells || run <= 0) {
      // Cannot happen inside the tiles; read one cell the slow way to stay correct.
      sum += map_->get(x, y);
      ++y;
      --count;
      continue;
    }
    run = std::min(run, count);
    sum += runSum(cells, run);
    y += run;
    count -= run;
  }
  return sum;
}

// The mean of a k x k block whose cells inside the allocated tiles sum to sum: the cells
// outside them hold the default and are counted without being visited.
double Viewport::meanOfBlock(double sum, std::int64_t inside) const {
  const std::int64_t k = cellsPerPixel_;
  const double all = static_cast<double>(k) * static_cast<double>(k);
  if (inside < k * k) sum += map_->defaultValue() * (all - static_cast<double>(inside));
  return sum / all;
}

// Mean of the k x k block whose top-left cell is (x0, yTop).
double Viewport::blockMean(int x0, int yTop, TileCursor& cursor) const {
  const std::int64_t k = cellsPerPixel_;
  const std::int64_t bx1 = std::int64_t{x0} + k - 1;
  const std::int64_t by0 = std::int64_t{yTop} - k + 1;
  const std::int64_t xa = std::max<std::int64_t>(x0, map_->bound(DIR_WEST));
  const std::int64_t xb = std::min<std::int64_t>(bx1, map_->bound(DIR_EAST));
  const std::int64_t ya = std::max<std::int64_t>(by0, map_->bound(DIR_SOUTH));
  const std::int64_t yb = std::min<std::int64_t>(yTop, map_->bound(DIR_NORTH));
  double sum = 0.0;
  std::int64_t inside = 0;
  if (xa <= xb && ya <= yb) {
    const int rows = static_cast<int>(yb - ya + 1);
    for (std::int64_t x = xa; x <= xb; ++x)
      sum += columnSum(static_cast<int>(x), static_cast<int>(ya), rows, cursor);
    inside = (xb - xa + 1) * rows;
  }
  return meanOfBlock(sum, inside);
}

void Viewport::beginAll() { beginRegion(0, 0, pictureWidth(), pictureHeight()); }

void Viewport::beginRegion(int x0, int y0, int x1, int y1) {
  active_ = false;
  anyStrip_ = northStrip_ = southStrip_ = westStrip_ = eastStrip_ = false;
  buffer_.clear();
  bandLow_ = 0;
  bandHigh_ = -1;
  pixelsReady_ = false;
  if (!map_ || scale_ == 0) return;
  const int pw = pictureWidth(), ph = pictureHeight();
  const int left = std::clamp(std::min(x0, x1), 0, pw);
  const int right = std::clamp(std::max(x0, x1), 0, pw);
  const int top = std::clamp(std::min(y0, y1), 0, ph);
  const int bottom = std::clamp(std::max(y0, y1), 0, ph);

  // Cells under the corners: bottom-left gives the low sides, top-right the high ones.
  std::int64_t rMinX = 0, rMaxX = 0, rMinY = 0, rMaxY = 0;
  const std::int64_t k = subsampled_ ? cellsPerPixel_ : 1;
  const std::int64_t s = subsampled_ ? 1 : scale_;
  rMinX = std::int64_t{minX_} + (left / s) * k;
  rMaxX = std::int64_t{minX_} + (right / s) * k + k - 1;
  rMaxY = std::int64_t{maxY_} - (top / s) * k;
  rMinY = std::int64_t{maxY_} - (bottom / s) * k - k + 1;

  rMinX = std::max<std::int64_t>(rMinX, minX_);
  rMaxX = std::min<std::int64_t>(rMaxX, maxX_);
  rMaxY = std::min<std::int64_t>(rMaxY, maxY_);
  rMinY = std::max<std::int64_t>(rMinY, minY_);

  const int east = map_->extent(DIR_EAST), west = map_->extent(DIR_WEST);
  const int north = map_->extent(DIR_NORTH), south = map_->extent(DIR_SOUTH);
  westStrip_ = minX_ < west;
  eastStrip_ = maxX_ > east;
  northStrip_ = maxY_ > north;
  southStrip_ = minY_ < south;
  anyStrip_ = westStrip_ || eastStrip_ || northStrip_ || southStrip_;

  rMinX = std::max<std::int64_t>(rMinX, west);
  rMaxX = std::min<std::int64_t>(rMaxX, east);
  rMaxY = std::min<std::int64_t>(rMaxY, north);
  rMinY = std::max<std::int64_t>(rMinY, south);
  if (rMinX > rMaxX || rMinY > rMaxY) {
    anyStrip_ = northStrip_ = southStrip_ = westStrip_ = eastStrip_ = false;
    return;
  }
  if (!subsampled_) {
    rangeMinX_ = static_cast<int>(rMinX);
    rangeMaxX_ = static_cast<int>(rMaxX);
    rangeMinY_ = static_cast<int>(rMinY);
    rangeMaxY_ = static_cast<int>(rMaxY);
    curX_ = rangeMinX_;
    curY_ = rangeMinY_;
  } else {
    // Pixels whose blocks hold cells of the range; rows counted downwards, walked upwards.
    rangeMinX_ = static_cast<int>((rMinX - minX_) / k);
    rangeMaxX_ = static_cast<int>((rMaxX - minX_) / k);
    rangeMinY_ = static_cast<int>((maxY_ - rMaxY) / k);  // top pixel row
    rangeMaxY_ = static_cast<int>((maxY_ - rMinY) / k);  // bottom pixel row
    curX_ = rangeMinX_;
    curY_ = rangeMaxY_;
  }
  active_ = true;
}

bool Viewport::hasNext() const {
  if (!map_ || !active_) return false;
  return subsampled_ ? curY_ >= rangeMinY_ : curY_ <= rangeMaxY_;
}

bool Viewport::nextStrip(PaintItem& item) {
  const int east = map_->extent(DIR_EAST), west = map_->extent(DIR_WEST);
  const int north = map_->extent(DIR_NORTH), south = map_->extent(DIR_SOUTH);
  int l = 0, t = 0, r = 0, b = 0, l2 = 0, t2 = 0, r2 = 0, b2 = 0;
  bool found = false;
  if (northStrip_) {
    northStrip_ = false;
    found = cellRect(minX_, maxY_, l, t, r, b) && cellRect(maxX_, north + 1, l2, t2, r2, b2);
  } else if (southStrip_) {
    southStrip_ = false;
    found = cellRect(minX_, south - 1, l, t, r, b) && cellRect(maxX_, minY_, l2, t2, r2, b2);
  } else if (westStrip_) {
    westStrip_ = false;
    found = cellRect(minX_, maxY_, l, t, r, b) && cellRect(west - 1, minY_, l2, t2, r2, b2);
  } else if (eastStrip_) {
    eastStrip_ = false;
    found = cellRect(east + 1, maxY_, l, t, r, b) && cellRect(maxX_, minY_, l2, t2, r2, b2);
  }
  if (!northStrip_ && !southStrip_ && !westStrip_ && !eastStrip_) anyStrip_ = false;
  if (!found) return false;
  item = PaintItem{l, t, r2, b2, map_->defaultValue()};
  return true;
}

// Reads the band of rows from curY_ upwards for every column of the range.
void Viewport::fillCellBand() {
  bandLow_ = curY_;
  bandHigh_ = std::min(rangeMaxY_, curY_ + kBandRows - 1);
  const int rows = bandHigh_ - bandLow_ + 1;
  const int cols = rangeMaxX_ - rangeMinX_ + 1;
  buffer_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols),
                 map_->defaultValue());
  const int south = map_->bound(DIR_SOUTH), north = map_->bound(DIR_NORTH);
  const int west = map_->bound(DIR_WEST), east = map_->bound(DIR_EAST);
  const int ya = std::max(bandLow_, south), yb = std::min(bandHigh_, north);
  if (ya > yb) return;
  const int xa = std::max(rangeMinX_, west), xb = std::min(rangeMaxX_, east);
  for (int x = xa; x <= xb; ++x) {
    double* out = buffer_.data() + static_cast<std::size_t>(x - rangeMinX_) * rows;
    int y = ya;
    while (y <= yb) {
      int run = 0;
      const double* cells = map_->denseColumn(x, y, 0, run);
      if (!cells || run <= 0) {
        out[y - bandLow_] = map_->get(x, y);
        ++y;
        continue;
      }
      run = std::min(run, yb - y + 1);
      std::copy(cells, cells + run, out + (y - bandLow_));
      y += run;
    }
  }
}

double& Viewport::pixelAt(int px, int py) {
  const auto cols = static_cast<std::size_t>(rangeMaxX_ - rangeMinX_ + 1);
  return buffer_[static_cast<std::size_t>(py - rangeMinY_) * cols +
                 static_cast<std::size_t>(px - rangeMinX_)];
}

std::int64_t Viewport::blockLeft(int px) const {
  return clampCoordinate(std::int64_t{minX_} + std::int64_t{px} * cellsPerPixel_);
}

std::int64_t Viewport::blockTop(int py) const {
  return clampCoordinate(std::int64_t{maxY_} - std::int64_t{py} * cellsPerPixel_);
}

double Viewport::blockMeanAt(int px, int py, TileCursor& cursor) const {
  return blockMean(static_cast<int>(blockLeft(px)), static_cast<int>(blockTop(py)), cursor);
}

// The means of the pixel rows firstRow .. lastRow (counted downwards) into the buffer, with the
// additions blockMean makes, in its order: each column's cells summed run by run upwards (a run
// ends where the column's tile ends, the sum of a run made by runSum), then the block's column
// sums added left to right. The cells are read a row of tiles at a time from the bottom, each
// tile column by column and each column upwards, the order memory holds them in; every pixel row
// over that row of tiles takes its run of each column as the column goes by. False when the
// tiles do not read as that order needs (the caller then sums pixel by pixel).
bool Viewport::sumPixelRows(int firstRow, int lastRow) {
  const std::int64_t k = cellsPerPixel_;
  const std::int64_t west = map_->bound(DIR_WEST), east = map_->bound(DIR_EAST);
  const std::int64_t south = map_->bound(DIR_SOUTH), north = map_->bound(DIR_NORTH);
  const std::int64_t rowXa = std::max(blockLeft(rangeMinX_), west);
  const std::int64_t rowXb = std::min(blockLeft(rangeMaxX_) + k - 1, east);
  const auto width = static_cast<std::size_t>(std::max<std::int64_t>(0, rowXb - rowXa + 1));

  // A pixel row with its cell rows inside the bounds, and its columns' sums so far.
  struct Row {
    int py;
    std::int64_t ya, yb;
    std::vector<double> sums;
  };
  const auto finish = [&](int py, std::int64_t rows, const std::vector<double>* sums) {
    for (int px = rangeMinX_; px <= rangeMaxX_; ++px) {
      const std::int64_t x0 = blockLeft(px);
      const std::int64_t xa = std::max(x0, west), xb = std::min(x0 + k - 1, east);
      double sum = 0.0;
      std::int64_t inside = 0;
      if (sums && xa <= xb) {
        for (std::int64_t x = xa; x <= xb; ++x) sum += (*sums)[static_cast<std::size_t>(x - rowXa)];
        inside = (xb - xa + 1) * rows;
      }
      pixelAt(px, py) = meanOfBlock(sum, inside);
    }
  };

  // The rows to sum from the bottom up; rows with no cells in the bounds are the default.
  std::vector<Row> pending;
  for (int py = lastRow; py >= firstRow; --py) {
    const std::int64_t top = blockTop(py);
    const std::int64_t ya = std::max(top - k + 1, south), yb = std::min(top, north);
    if (ya <= yb && width > 0)
      pending.push_back(Row{py, ya, yb, {}});
    else
      finish(py, 0, nullptr);
  }
  if (pending.empty()) return true;

  TileCursor cursor;
  WholeUnits units;
  // The cells of the tile at (x, y) from there on: the codes of a narrow tile whose table sums
  // in units, else the values; false outside the tiles.
  const double* table = nullptr;
  const int side = map_->tileSize();
  const std::uint8_t* tileCodes = nullptr;  // the codes tile's layer: side * side bytes
  const auto tileCells = [&](std::int64_t x, int y, int& rows, int& columns, std::ptrdiff_t& stride,
                             const std::uint8_t*& codes, const double*& cells) {
    codes = map_->denseCodes(static_cast<int>(x), y, 0, rows, columns, stride, table, cursor);
    if (codes && units.take(table, side)) {
      cells = nullptr;
      tileCodes = codes - (static_cast<std::ptrdiff_t>(side - columns) * side + (side - rows));
      return rows > 0;
    }
    codes = nullptr;
    cells = map_->denseColumns(static_cast<int>(x), y, 0, rows, columns, stride, cursor);
    return cells != nullptr && rows > 0;
  };
  std::vector<Row> open;  // the rows over the current row of tiles, bottom first
  // One open row's part of a column in this row of tiles: where it starts and how many cells.
  struct Part {
    double* sums;
    int offset;
    int count;
  };
  std::vector<Part> parts;
  std::size_t next = 0;
  const int yHigh = static_cast<int>(pending.back().yb);
  for (int y = static_cast<int>(pending.front().ya); y <= yHigh;) {
    int bandRows = 0, columns = 0;
    std::ptrdiff_t stride = 0;
    const std::uint8_t* codes = nullptr;
    const double* cells = nullptr;
    if (!tileCells(rowXa, y, bandRows, columns, stride, codes, cells)) return false;
    const int bandTop = static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + bandRows - 1, yHigh));
    while (next < pending.size() && pending[next].ya <= bandTop) {
      open.push_back(std::move(pending[next++]));
      open.back().sums.assign(width, 0.0);
    }
    parts.clear();
    for (Row& row : open) {
      const std::int64_t lo = std::max<std::int64_t>(row.ya, y), hi = std::min<std::int64_t>(row.yb, bandTop);
      if (lo <= hi)
        parts.push_back(Part{row.sums.data(), static_cast<int>(lo - y), static_cast<int>(hi - lo + 1)});
    }
    for (std::int64_t x = rowXa; x <= rowXb;) {
      int rows = 0;
      if (!tileCells(x, y, rows, columns, stride, codes, cells) || rows != bandRows || columns <= 0)
        return false;
      const auto first = static_cast<std::size_t>(x - rowXa);
      const int count = static_cast<int>(std::min<std::int64_t>(columns, rowXb - x + 1));
      if (codes) {
        for (int c = 0; c < count; ++c, codes += stride)
          for (const Part& part : parts)
            part.sums[first + static_cast<std::size_t>(c)] +=
                units.sum(codes + part.offset, part.count, tileCodes,
                          tileCodes + static_cast<std::ptrdiff_t>(side) * side);
      } else {
        for (int c = 0; c < count; ++c, cells += stride)
          for (const Part& part : parts)
            part.sums[first + static_cast<std::size_t>(c)] += runSum(cells + part.offset, part.count);
      }
      x += count;
    }
    // Rows whose top lies in this row of tiles are whole.
    std::size_t done = 0;
    while (done < open.size() && open[done].yb <= bandTop) {
      finish(open[done].py, open[done].yb - open[done].ya + 1, &open[done].sums);
      ++done;
    }
    open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(done));
    y = bandTop + 1;
  }
  return true;
}

// The means of every pixel of the range, summed on two threads when the range holds many cells.
void Viewport::fillPixelRows() {
  pixelsReady_ = true;
  const int cols = rangeMaxX_ - rangeMinX_ + 1;
  const int rows = rangeMaxY_ - rangeMinY_ + 1;
  buffer_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), 0.0);
  const std::int64_t k = cellsPerPixel_;
  // Each thread sums its own pixel rows; a pixel's sum does not depend on which thread made it.
  const auto fill = [this](int firstRow, int lastRow) {
    if (!sumPixelRows(firstRow, lastRow)) {
      TileCursor cursor;
      for (int py = firstRow; py <= lastRow; ++py)
        for (int px = rangeMinX_; px <= rangeMaxX_; ++px) pixelAt(px, py) = blockMeanAt(px, py, cursor);
    }
  };
  const std::int64_t cells = std::int64_t{cols} * rows * k * k;
  if (cells >= kCellsForTwoThreads && rows >= 2) {
    const int middle = rangeMinY_ + rows / 2;
    std::thread helper;
    try {
      helper = std::thread(fill, middle, rangeMaxY_);
    } catch (const std::system_error&) {
      fill(middle, rangeMaxY_);  // no thread to be had: this one sums those rows too
    }
    fill(rangeMinY_, middle - 1);
    if (helper.joinable()) helper.join();
  } else {
    fill(rangeMinY_, rangeMaxY_);
  }
}

PaintItem Viewport::nextItem() {
  PaintItem item;
  if (!hasNext()) return item;
  if (anyStrip_) {
    while (anyStrip_)
      if (nextStrip(item)) return item;
  }
  if (!subsampled_) {
    if (curY_ > bandHigh_ || curY_ < bandLow_) fillCellBand();
    const int rows = bandHigh_ - bandLow_ + 1;
    cellRect(curX_, curY_, item.left, item.top, item.right, item.bottom);
    item.value = buffer_[static_cast<std::size_t>(curX_ - rangeMinX_) * rows + (curY_ - bandLow_)];
    if (++curX_ > rangeMaxX_) {
      curX_ = rangeMinX_;
      ++curY_;
    }
  } else {
    if (!pixelsReady_) fillPixelRows();
    const auto cols = static_cast<std::size_t>(rangeMaxX_ - rangeMinX_ + 1);
    item = PaintItem{curX_, curY_, curX_ + 1, curY_ + 1,
                     buffer_[static_cast<std::size_t>(curY_ - rangeMinY_) * cols +
                             static_cast<std::size_t>(curX_ - rangeMinX_)]};
    if (++curX_ > rangeMaxX_) {
      curX_ = rangeMinX_;
      --curY_;
    }
  }
  if (!hasNext()) active_ = false;
  return item;
}

}  // namespace vintrel

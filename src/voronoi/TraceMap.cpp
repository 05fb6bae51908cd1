#include "voronoi/TraceMap.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vintrel {

bool TraceMap::copy(const FloatGrid& map, const VoronoiSettings& settings) {
  settings_ = settings;
  mapDefault_ = map.defaultValue();
  boundWest_ = map.bound(DIR_WEST);
  boundEast_ = map.bound(DIR_EAST);
  boundSouth_ = map.bound(DIR_SOUTH);
  boundNorth_ = map.bound(DIR_NORTH);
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

void TraceMap::prepare() {
  findSites();
  indexSites();
  buildNearestObstacles();
  computeDiagonal();
}

double TraceMap::valueAt(int x, int y) const {
  const std::int64_t px = std::int64_t{x} - west_ + 1;
  const std::int64_t py = std::int64_t{y} - south_ + 1;
  if (px < 0 || py < 0 || px >= width_ + 2 || py >= height_ + 2) return mapDefault_;
  return padded_[static_cast<std::size_t>(py * (width_ + 2) + px)];
}

void TraceMap::findSites() {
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

void TraceMap::indexSites() {
  const auto rows = static_cast<std::size_t>(height_);
  const auto columns = static_cast<std::size_t>(width_);
  rowStart_.assign(rows + 1, 0);
  columnStart_.assign(columns + 1, 0);
  for (const Site& site : sites_) {
    ++rowStart_[static_cast<std::size_t>(north_ - site.y) + 1];
    ++columnStart_[static_cast<std::size_t>(site.x - west_) + 1];
  }
  for (std::size_t r = 0; r < rows; ++r) rowStart_[r + 1] += rowStart_[r];
  for (std::size_t c = 0; c < columns; ++c) columnStart_[c + 1] += columnStart_[c];
  // Sites come north to south, so filling each column from its end leaves it south to north.
  byColumn_.assign(sites_.size(), 0);
  std::vector<std::uint32_t> filled(columnStart_.begin() + 1, columnStart_.end());
  for (std::size_t i = 0; i < sites_.size(); ++i)
    byColumn_[--filled[static_cast<std::size_t>(sites_[i].x - west_)]] = static_cast<int>(i);
  constexpr int kLargest = 1 << 22;
  sweepUsable_ = west_ >= -kLargest && east_ <= kLargest && south_ >= -kLargest &&
                 north_ <= kLargest;
}

void TraceMap::buildNearestObstacles() {
  // Cells below the scan threshold get the nearest cell at or above it in each direction; the
  // others keep noCell_ there, and obstacles (at or above it too) gather themselves. Every pass
  // runs along rows: the columns' nearest cells below and above are carried row to row.
  const std::size_t width = static_cast<std::size_t>(width_);
  const std::size_t cells = width * static_cast<std::size_t>(height_);
  noCell_ = static_cast<std::uint32_t>(cells);
  walkCells_.resize(cells);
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
    std::uint32_t west = noCell_;
    for (std::size_t i = 0; i < width; ++i) {
      const auto index = static_cast<std::uint32_t>(start + i);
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

std::int64_t TraceMap::pairsToTrace() const {
  const auto last = static_cast<std::int64_t>(sites_.size()) - 1;
  std::int64_t pairs = 0;
  for (std::int64_t i = 0; i < last; ++i) {
    const Site& site = sites_[static_cast<std::size_t>(i)];
    if (valueAt(site.x, site.y) != settings_.threshold) pairs += last - i;
  }
  return pairs;
}

void TraceMap::computeDiagonal() {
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

}  // namespace vintrel

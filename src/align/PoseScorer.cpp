/*
 * Scores how well a moving map fits a reference map at a given pose. The constructor runs once: it
 * samples the moving map's obstacle outline centres and known cell centres into metre coordinates,
 * capping their counts by striding. It also measures both maps' known areas and keeps a distance
 * field of the whole reference when it fits. score() then moves every sample by the pose into
 * reference cells. It reads a distance field there, the whole one or a window built for that pose,
 * and returns the matched obstacle share and the known-area overlap.
 */
#include "align/PoseScorer.h"

#include <algorithm>
#include <cmath>

namespace vintrel {

namespace {

// A reference whose cells exceed this is read around each pose instead of whole.
constexpr std::int64_t kWholeFieldCells = 64'000'000;
// Samples of the moving map's obstacle and known cells the score reads at most.
constexpr std::int64_t kMostObstacles = 2'000'000;
// kWholeFieldCells is also the budget handed to every raster read and the limit that decides how
// much the moving map is coarsened.
constexpr std::int64_t kMostKnown = 1'000'000;

// Calls visit(x, y, kind) for every known cell of the map's box, row by row.
template <typename Visit>
void forKnownCells(const GridMap& map, Visit&& visit) {
  // The row buffer spans the box's full width, so each row is fetched with one getRow call and
  // then classified cell by cell.
  const CellBox box = mapBox(map);
  if (cellCount(box) == 0) return;
  const std::int64_t width = std::int64_t{box.east} - box.west + 1;
  std::vector<double> row(static_cast<std::size_t>(width));
  for (int y = box.south; y <= box.north; ++y) {
    map.getRow(row.data(), static_cast<int>(width), box.west, y);
    for (std::int64_t k = 0; k < width; ++k) {
      const CellClass kind = classOfValue(row[static_cast<std::size_t>(k)]);
      if (kind != CellClass::Unknown) visit(box.west + static_cast<int>(k), y, kind);
    }
  }
}

}  // namespace

PoseScorer::PoseScorer(const GridMap& reference, const GridMap& moving)
    : reference_(reference),
      refResolution_(reference.frame().resolution),
      movingResolution_(moving.frame().resolution),
      coarserCell_(std::max(refResolution_, movingResolution_)) {
  // The moving map's cells, coarsened only when they would not fit.
  const CellBox movingBox = mapBox(moving);
  // The factor doubles until the coarsened cell count fits the limit: 100,000,000 cells gives
  // 25,000,000 at factor 2, which is under 64,000,000.
  int factor = 1;
  while (cellCount(movingBox) / (std::int64_t{factor} * factor) > kWholeFieldCells) factor *= 2;
  CellRaster cells;
  if (cellCount(movingBox) > 0) cells.read(moving, movingBox, factor, kWholeFieldCells);
  // Samples are placed at the coarsened cell size, so every position and area below uses side
  // rather than the moving map's own resolution.
  const double side = factor * movingResolution_;
  sampleSide_ = side;
  // Outline cells with an occupied neighbour: a lone obstacle cell is noise, not a thing.
  const auto counted = [&](int i, int j) {
    // Neighbours outside the raster read as unknown, so an outline cell on the raster's border
    // counts only through its inside neighbours.
    if (!cells.isOutline(i, j)) return false;
    for (int dj = -1; dj <= 1; ++dj)
      for (int di = -1; di <= 1; ++di)
        if ((di != 0 || dj != 0) && cells.atOrUnknown(i + di, j + dj) == CellClass::Occupied)
          return true;
    return false;
  };
  // This first pass only counts, so the second pass can choose strides that keep each sample list
  // near its cap.
  std::int64_t obstacleCount = 0;
  std::int64_t knownCount = 0;
  for (int j = 0; j < cells.height(); ++j)
    for (int i = 0; i < cells.width(); ++i) {
      if (cells.at(i, j) != CellClass::Unknown) ++knownCount;
      if (counted(i, j)) ++obstacleCount;
    }
  // The stride is 1 while the count is under the cap, so every sample is kept. At 5,000,000
  // obstacles the stride is 3, which keeps about 1,670,000.
  const std::int64_t obstacleStride = obstacleCount / kMostObstacles + 1;
  const std::int64_t knownStride = knownCount / kMostKnown + 1;
  // Each kept known sample stands for knownStride cells, so score() multiplies by this weight to
  // estimate the shared area from a thinned sample.
  knownWeight_ = static_cast<double>(knownStride);
  // The moving map's known area uses every known cell, not only the kept samples.
  movingKnownArea_ = static_cast<double>(knownCount) * side * side;
  std::int64_t seenObstacles = 0;
  std::int64_t seenKnown = 0;
  for (int j = 0; j < cells.height(); ++j)
    for (int i = 0; i < cells.width(); ++i) {
      // These are cell centres in metres: the raster origin plus the column, plus half a cell,
      // times the sampled side.
      const float x = static_cast<float>((cells.x0() + i + 0.5) * side);
      const float y = static_cast<float>((cells.y0() + j + 0.5) * side);
      if (counted(i, j) && seenObstacles++ % obstacleStride == 0) {
        obstacles_.push_back(x);
        obstacles_.push_back(y);
      }
      if (cells.at(i, j) != CellClass::Unknown && seenKnown++ % knownStride == 0) {
        known_.push_back(x);
        known_.push_back(y);
      }
    }
  std::int64_t refKnown = 0;
  forKnownCells(reference, [&](int, int, CellClass) { ++refKnown; });
  // The reference's known area is counted from every known cell at its own resolution, with no
  // coarsening.
  referenceKnownArea_ = static_cast<double>(refKnown) * refResolution_ * refResolution_;
  const CellBox box = mapBox(reference);
  if (cellCount(box) > 0 && cellCount(box) <= kWholeFieldCells) {
    Field field;
    // When the read fails, whole_ stays empty, and fieldFor builds a window for each pose instead.
    if (field.raster.read(reference, box, 1, kWholeFieldCells)) {
      field.distances = DistanceField(field.raster);
      whole_ = std::move(field);
    }
  }
}

// The caller owns window, so the returned pointer to a per-pose field stays valid for as long as
// the caller keeps that optional.
const PoseScorer::Field* PoseScorer::fieldFor(const PlanePose& pose,
                                              std::optional<Field>& window) const {
  // When the whole reference field exists, it serves every pose and no window is read.
  if (whole_) return &*whole_;
  // The moving map's samples land within the box of their transformed points.
  const double c = std::cos(pose.yaw);
  const double s = std::sin(pose.yaw);
  double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
  for (std::size_t k = 0; k + 1 < known_.size(); k += 2) {
    // The samples are rotated by yaw, shifted by the pose, and divided by the reference
    // resolution, which gives positions in reference cells.
    const double x = (c * known_[k] - s * known_[k + 1] + pose.x) / refResolution_;
    const double y = (s * known_[k] + c * known_[k + 1] + pose.y) / refResolution_;
    lowX = std::min(lowX, x);
    lowY = std::min(lowY, y);
    highX = std::max(highX, x);
    highY = std::max(highY, y);
  }
  const CellBox whole = mapBox(reference_);
  // With no known samples, the low bounds stay at 1e300 and the high bounds at -1e300. The test
  // then fails and no field is returned. The negated form also rejects NaN.
  if (!(lowX <= highX)) return nullptr;
  CellBox box;
  // The box is padded by two cells and clamped to the reference's box. The bounds may step one
  // cell past the box, so a pose that lands wholly outside the map yields a box with west above
  // east.
  box.west = static_cast<int>(std::clamp(std::floor(lowX) - 2.0, double(whole.west), double(whole.east) + 1));
  box.east = static_cast<int>(std::clamp(std::floor(highX) + 2.0, double(whole.west) - 1, double(whole.east)));
  box.south = static_cast<int>(std::clamp(std::floor(lowY) - 2.0, double(whole.south), double(whole.north) + 1));
  box.north = static_cast<int>(std::clamp(std::floor(highY) + 2.0, double(whole.south) - 1, double(whole.north)));
  window.emplace();
  if (!window->raster.read(reference_, box, 1, kWholeFieldCells)) return nullptr;
  window->distances = DistanceField(window->raster);
  return &*window;
}

PoseScore PoseScorer::score(const PlanePose& pose) const {
  PoseScore result;
  std::optional<Field> window;
  // A null field, meaning no samples or a window that could not be read, leaves every count and
  // share at 0.
  const Field* field = fieldFor(pose, window);
  if (field == nullptr) return result;
  const CellRaster& raster = field->raster;
  const double c = std::cos(pose.yaw);
  const double s = std::sin(pose.yaw);
  const double inv = 1.0 / refResolution_;
  // One cell of the coarser map, in the reference's cells, diagonals included: a turned cell's
  // centre lands anywhere in a reference cell, so its own obstacle may be a diagonal neighbour.
  const double within = std::max(coarserCell_, sampleSide_) / refResolution_ * std::sqrt(2.0) + 1e-6;
  const auto cellOf = [&](float px, float py, int& i, int& j) {
    // The raster origin is subtracted, so the indices are relative to the field, which may be a
    // window.
    const double x = (c * px - s * py + pose.x) * inv - raster.x0();
    const double y = (s * px + c * py + pose.y) * inv - raster.y0();
    // This negated test also rejects NaN. Because the checked values are non-negative, the integer
    // casts below truncate, which is the same as floor.
    if (!(x >= 0.0 && y >= 0.0 && x < raster.width() && y < raster.height())) return false;
    i = static_cast<int>(x);
    j = static_cast<int>(y);
    return true;
  };
  for (std::size_t k = 0; k + 1 < obstacles_.size(); k += 2) {
    int i = 0, j = 0;
    // An obstacle landing on an unknown reference cell, or off the field, counts neither way.
    // Unseen reference areas therefore do not lower the score.
    if (!cellOf(obstacles_[k], obstacles_[k + 1], i, j) ||
        raster.at(i, j) == CellClass::Unknown)
      continue;
    ++result.obstaclesInOverlap;
    if (field->distances.at(i, j) <= within) ++result.obstaclesMatched;
  }
  if (result.obstaclesInOverlap > 0)
    result.score = static_cast<double>(result.obstaclesMatched) /
                   static_cast<double>(result.obstaclesInOverlap);
  std::int64_t shared = 0;
  for (std::size_t k = 0; k + 1 < known_.size(); k += 2) {
    int i = 0, j = 0;
    if (cellOf(known_[k], known_[k + 1], i, j) && raster.at(i, j) != CellClass::Unknown) ++shared;
  }
  const double smaller = std::min(movingKnownArea_, referenceKnownArea_);
  if (smaller > 0.0)
    result.overlap = std::min(1.0, static_cast<double>(shared) * knownWeight_ * sampleSide_ *
                                       sampleSide_ / smaller);
  return result;
}

}  // namespace vintrel

#pragma once

#include <vector>

#include "align/CellRaster.h"

namespace vintrel {

// The Euclidean distance from every cell of a raster to the nearest obstacle outline cell (between
// cell centres, in the raster's cells): the likelihood field the alignment scores poses against.
class DistanceField {
 public:
  DistanceField() = default;
  // Works out the field of the raster; every distance is "far" (kFar) when nothing is occupied.
  // Only outline cells count (see CellRaster::isOutline).
  explicit DistanceField(const CellRaster& raster);

  static constexpr float kFar = 1.0e6f;

  int width() const { return width_; }
  int height() const { return height_; }
  // Distance in cells; kFar outside the raster.
  float at(int i, int j) const {
    if (i < 0 || j < 0 || i >= width_ || j >= height_) return kFar;
    return distances_[static_cast<std::size_t>(j) * width_ + i];
  }
  // Bilinear between cell centres (x, y in raster cells, the centre of cell i at i + 0.5), with
  // its gradient; false outside the raster's centres.
  bool interpolate(double x, double y, double& value, double& dx, double& dy) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<float> distances_;
};

}  // namespace vintrel

/*
 * Gives each raster cell its Euclidean distance, in raster cells, to the nearest obstacle outline,
 * and samples that distance bilinearly together with its gradient. The constructor seeds outline
 * cells with 0 and all others with a large value. It then runs the one-dimensional squared
 * transform down every column and along every row, which together give the exact two-dimensional
 * result, and takes square roots. A raster with no outline gets kFar everywhere. interpolate
 * places each cell's value at its centre (i + 0.5, j + 0.5).
 */
#include "align/DistanceField.h"

#include <cmath>
#include <limits>

namespace vintrel {

namespace {

// One row of the squared distance transform of a sampled function (Felzenszwalb and Huttenlocher,
// "Distance Transforms of Sampled Functions", 2012): the lower envelope of parabolas.
void transformLine(const float* f, int n, float* d, std::vector<int>& v, std::vector<float>& z) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // v holds the sample indices whose parabolas form the lower envelope, and z holds the boundaries
  // between them, so v needs n entries and z needs n + 1.
  int k = 0;
  v[0] = 0;
  z[0] = -kInf;
  z[1] = kInf;
  for (int q = 1; q < n; ++q) {
    const auto parabolaMeet = [&](int p) {
      // This is the x at which the parabola rooted at q meets the one rooted at p.
      return ((f[q] + float(q) * float(q)) - (f[p] + float(p) * float(p))) / (2.0f * float(q - p));
    };
    float s = parabolaMeet(v[static_cast<std::size_t>(k)]);
    // When the new parabola overtakes the one at v[k] at or before that one's left boundary, v[k]
    // is hidden, so it is dropped and the test repeats with the parabola before it.
    while (s <= z[static_cast<std::size_t>(k)]) {  // z[0] is -inf: stops at k == 0
      --k;
      s = parabolaMeet(v[static_cast<std::size_t>(k)]);
    }
    ++k;
    v[static_cast<std::size_t>(k)] = q;
    z[static_cast<std::size_t>(k)] = s;
    z[static_cast<std::size_t>(k) + 1] = kInf;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[static_cast<std::size_t>(k) + 1] < float(q)) ++k;
    const int p = v[static_cast<std::size_t>(k)];
    d[q] = float(q - p) * float(q - p) + f[p];
  }
}

}  // namespace

DistanceField::DistanceField(const CellRaster& raster)
    : width_(raster.width()), height_(raster.height()) {
  const std::size_t cells = static_cast<std::size_t>(width_) * height_;
  // Squared distances stay below this for any raster a map can hold; "far" stays far.
  constexpr float kBig = 1.0e12f;
  distances_.assign(cells, kBig);
  bool any = false;
  for (int j = 0; j < height_; ++j)
    for (int i = 0; i < width_; ++i)
      if (raster.isOutline(i, j)) {
        distances_[static_cast<std::size_t>(j) * width_ + i] = 0.0f;
        any = true;
      }
  if (!any) {
    distances_.assign(cells, kFar);
    return;
  }
  // The buffers are sized for the longer side so that both passes can share them.
  const int longest = std::max(width_, height_);
  std::vector<float> f(static_cast<std::size_t>(longest));
  std::vector<float> d(static_cast<std::size_t>(longest));
  std::vector<int> v(static_cast<std::size_t>(longest));
  std::vector<float> z(static_cast<std::size_t>(longest) + 1);
  for (int i = 0; i < width_; ++i) {
    // A column's cells are width_ apart in memory, so the column is copied into f before the
    // transform and copied back afterwards.
    for (int j = 0; j < height_; ++j) f[static_cast<std::size_t>(j)] = at(i, j);
    transformLine(f.data(), height_, d.data(), v, z);
    for (int j = 0; j < height_; ++j)
      distances_[static_cast<std::size_t>(j) * width_ + i] = d[static_cast<std::size_t>(j)];
  }
  for (int j = 0; j < height_; ++j) {
    float* row = distances_.data() + static_cast<std::size_t>(j) * width_;
    // The row is read as f and the result goes to d. The square roots are written back only after
    // the whole row has been transformed, so no input is overwritten while it is still being read.
    transformLine(row, width_, d.data(), v, z);
    for (int i = 0; i < width_; ++i) row[i] = std::sqrt(d[static_cast<std::size_t>(i)]);
  }
}

bool DistanceField::interpolate(double x, double y, double& value, double& dx,
                                double& dy) const {
  // For example, x = 2.75 gives gx = 2.25, i = 2 and fx = 0.25, a blend weighted three quarters on
  // column 2 and one quarter on column 3.
  const double gx = x - 0.5;
  const double gy = y - 0.5;
  // The negated form also rejects NaN. The strict upper bounds keep i + 1 and j + 1 inside the
  // field, so a field less than two cells wide or high always returns false.
  if (!(gx >= 0.0 && gy >= 0.0 && gx < width_ - 1 && gy < height_ - 1)) return false;
  const int i = static_cast<int>(gx);
  const int j = static_cast<int>(gy);
  const double fx = gx - i;
  const double fy = gy - j;
  const double a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
  value = (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
  // These are the exact partial derivatives of the bilinear value, per raster cell, since
  // neighbouring centres lie one cell apart.
  dx = ((b - a) * (1 - fy) + (d - c) * fy);
  dy = ((c - a) * (1 - fx) + (d - b) * fx);
  return true;
}

}  // namespace vintrel

#pragma once

// Pairs of maps of one place for the alignment's tests and benchmark: two windows of a source
// map, the second read into a frame of its own (another yaw, origin and perhaps resolution), with
// noise and a few things moved. The true pose comes from the frames, never from the aligner.
#include <cmath>
#include <cstdint>
#include <random>

#include "align/AlignFrame.h"
#include "align/CellRaster.h"
#include "align/MapResampler.h"
#include "grid/GridMap.h"

namespace vintrel::testing {

struct MapPair {
  GridMap reference;
  GridMap moving;
  PlanePose truth;  // the moving map's cell-corner metres into the reference's
};

// Copies the source's cells of a box into a map of the same frame.
inline void cropInto(const GridMap& source, const CellBox& box, GridMap& out) {
  resampleInto(source, source.frame(), box, out);
}

// Flips a share of the known cells (free to occupied and back) and adds and clears square
// blocks of side cells.
inline void spoil(GridMap& map, double flipShare, int added, int removed, int side,
                  std::mt19937& random) {
  const CellBox box = mapBox(map);
  if (box.east < box.west) return;
  std::uniform_int_distribution<int> column(box.west, box.east), row(box.south, box.north);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int y = box.south; y <= box.north; ++y)
    for (int x = box.west; x <= box.east; ++x) {
      const CellClass kind = classOfValue(map.get(x, y));
      if (kind != CellClass::Unknown && unit(random) < flipShare)
        map.set(kind == CellClass::Free ? 1.0 : 0.0, x, y);
    }
  const auto block = [&](double value, CellClass needs) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
      const int x0 = column(random), y0 = row(random);
      if (classOfValue(map.get(x0, y0)) != needs) continue;
      for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x)
          if (classOfValue(map.get(x, y)) != CellClass::Unknown) map.set(value, x, y);
      return;
    }
  };
  for (int k = 0; k < added; ++k) block(1.0, CellClass::Free);
  for (int k = 0; k < removed; ++k) block(0.0, CellClass::Occupied);
}

// Two windows of the source, each a share `size` of its sides, the second shifted so that they
// share about `overlap` of their area, read into a frame turned by yaw with cells of
// movingResolution (and the reference into referenceResolution); the moving map then gets a
// frame of its own making (origin 0, yaw 0), as a fresh mapping run would.
inline MapPair makePair(const GridMap& source, double size, double overlap, double yaw,
                        double referenceResolution, double movingResolution, std::mt19937& random) {
  MapPair pair;
  const CellBox whole = mapBox(source);
  const double res = source.frame().resolution;
  const int w = static_cast<int>((whole.east - whole.west + 1) * size);
  const int h = static_cast<int>((whole.north - whole.south + 1) * size);
  // Overlap of two equal windows shifted by (dx, dy): (1 - dx/w)(1 - dy/h).
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double fx = unit(random) * (1.0 - overlap);
  const double fy = 1.0 - overlap / (1.0 - fx);
  const int dx = static_cast<int>(fx * w), dy = static_cast<int>(fy * h);
  const int spanX = whole.east - whole.west + 1 - w - dx, spanY = whole.north - whole.south + 1 - h - dy;
  const int x0 = whole.west + static_cast<int>(unit(random) * std::max(0, spanX));
  const int y0 = whole.south + static_cast<int>(unit(random) * std::max(0, spanY));
  CellBox a{x0, x0 + w - 1, y0, y0 + h - 1};
  CellBox b{x0 + dx, x0 + dx + w - 1, y0 + dy, y0 + dy + h - 1};
  if (unit(random) < 0.5) std::swap(a, b);
  GridMap refCrop;
  cropInto(source, a, refCrop);
  MapFrame refFrame = source.frame();
  refFrame.resolution = referenceResolution;
  resampleInto(refCrop, refFrame, boxInFrame(refCrop, refFrame), pair.reference);
  // The moving window's frame: its middle stays where it is in the world, turned by yaw.
  GridMap movCrop;
  cropInto(source, b, movCrop);
  double mx = 0.0, my = 0.0;
  cellToWorld(source.frame(), (b.west + b.east + 1) / 2.0, (b.south + b.north + 1) / 2.0, mx, my);
  MapFrame turned = source.frame();
  turned.resolution = movingResolution;
  turned.yaw = std::remainder(source.frame().yaw + yaw, 2.0 * M_PI);
  const double c = std::cos(turned.yaw), s = std::sin(turned.yaw);
  const double half = std::hypot(w, h) * res / 2.0;
  turned.originX = mx - (c * half - s * half);
  turned.originY = my - (s * half + c * half);
  resampleInto(movCrop, turned, boxInFrame(movCrop, turned), pair.moving);
  pair.truth = poseOfFrame(pair.reference.frame(), turned);
  MapFrame fresh = turned;
  fresh.originX = 0.0;
  fresh.originY = 0.0;
  fresh.yaw = 0.0;
  pair.moving.setFrame(fresh);
  return pair;
}

// How far a found pose lies from the truth: the distance (metres) between where each puts the
// moving map's middle, and the angle between them (radians).
inline void poseError(const GridMap& moving, const PlanePose& found, const PlanePose& truth,
                      double& metres, double& radians) {
  const CellBox box = mapBox(moving);
  const double r = moving.frame().resolution;
  const double cx = (box.west + box.east + 1) / 2.0 * r, cy = (box.south + box.north + 1) / 2.0 * r;
  const auto place = [&](const PlanePose& p, double& x, double& y) {
    x = std::cos(p.yaw) * cx - std::sin(p.yaw) * cy + p.x;
    y = std::sin(p.yaw) * cx + std::cos(p.yaw) * cy + p.y;
  };
  double ax = 0, ay = 0, bx = 0, by = 0;
  place(found, ax, ay);
  place(truth, bx, by);
  metres = std::hypot(ax - bx, ay - by);
  radians = std::fabs(std::remainder(found.yaw - truth.yaw, 2.0 * M_PI));
}

}  // namespace vintrel::testing

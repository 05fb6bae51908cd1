/*
 * Compares two occupancy maps cell by cell in the before map's frame and groups the changed cells
 * into blobs. diffMaps resamples the after map over the box covering both maps and classes each
 * cell pair with changeOf. It then flood-fills same-kind neighbours into blobs, drops the small or
 * thin ones under DiffOptions, and sorts the rest largest first, renumbering blobOf to match.
 * diffPicture reads the box, kinds and blobOf that diffMaps filled, so it needs the same before
 * map.
 */
#include "align/MapDiff.h"

#include <algorithm>

#include "align/AlignFrame.h"
#include "align/CellRaster.h"
#include "align/MapResampler.h"

namespace vintrel {

// Unchanged, and any value outside the listed kinds, falls out of the switch to the last return.
const char* changeName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::NewObstacle: return "new obstacle";
    case ChangeKind::ObstacleGone: return "obstacle gone";
    case ChangeKind::NewlyExplored: return "newly explored";
    case ChangeKind::NoLongerKnown: return "no longer known";
    case ChangeKind::Unchanged: break;
  }
  return "unchanged";
}

namespace {

// Unknown on either side is tested first: unknown to unknown is unchanged, unknown to known is
// newly explored, known to unknown is no longer known. Only a switch between free and occupied is
// an obstacle change; any other pairing is unchanged.
ChangeKind changeOf(CellClass before, CellClass after) {
  if (before == CellClass::Unknown) return after == CellClass::Unknown ? ChangeKind::Unchanged : ChangeKind::NewlyExplored;
  if (after == CellClass::Unknown) return ChangeKind::NoLongerKnown;
  if (before == CellClass::Free && after == CellClass::Occupied) return ChangeKind::NewObstacle;
  if (before == CellClass::Occupied && after == CellClass::Free) return ChangeKind::ObstacleGone;
  return ChangeKind::Unchanged;
}

}  // namespace

bool diffMaps(const GridMap& before, const GridMap& after, const DiffOptions& options,
              MapDifferences& out) {
  out = MapDifferences();
  const MapFrame& frame = before.frame();
  CellBox box = mapBox(before);
  const CellBox other = boxInFrame(after, frame);
  // An empty before map takes the after map's box as is, an empty after box leaves the before box
  // alone, and otherwise the two are joined.
  if (box.east < box.west) box = other;
  else if (other.east >= other.west) {
    box.west = std::min(box.west, other.west);
    box.east = std::max(box.east, other.east);
    box.south = std::min(box.south, other.south);
    box.north = std::max(box.north, other.north);
  }
  // Both maps empty, or a union holding more cells than the before map's budget, stops here before
  // any buffer is sized.
  if (box.east < box.west || !before.canWalk(box)) return false;
  GridMap placed(100, 1, after.defaultValue());
  placed.setCellBudget(before.cellBudget());
  if (!resampleInto(after, frame, box, placed)) return false;
  // Sizes are computed in 64 bits so east - west + 1 cannot overflow int near the ends of its
  // range.
  const std::int64_t width = std::int64_t{box.east} - box.west + 1;
  const std::int64_t height = std::int64_t{box.north} - box.south + 1;
  out.box = box;
  out.kinds.assign(static_cast<std::size_t>(width * height), ChangeKind::Unchanged);
  std::vector<double> a(static_cast<std::size_t>(width)), b(static_cast<std::size_t>(width));
  for (std::int64_t j = 0; j < height; ++j) {
    const int y = static_cast<int>(box.south + j);
    // b holds the before row and a the resampled after row; changeOf takes them in that order.
    before.getRow(b.data(), static_cast<int>(width), box.west, y);
    placed.getRow(a.data(), static_cast<int>(width), box.west, y);
    for (std::int64_t i = 0; i < width; ++i)
      out.kinds[static_cast<std::size_t>(j * width + i)] =
          changeOf(classOfValue(b[static_cast<std::size_t>(i)]), classOfValue(a[static_cast<std::size_t>(i)]));
  }
  // Blobs: flood fill over eight neighbours with an explicit stack.
  const double cellArea = frame.resolution * frame.resolution;
  out.blobOf.assign(out.kinds.size(), -1);
  // label only marks cells already pushed, whichever blob they end in; blobOf is filled just for
  // kept blobs, so the two differ on dropped ones.
  std::vector<std::int32_t> label(out.kinds.size(), -1);
  std::vector<std::int64_t> stack;
  std::vector<std::int64_t> members;
  const auto kindAt = [&](std::int64_t i, std::int64_t j) {
    // Cells outside the box read as Unchanged, which never matches a blob's kind, so the fill
    // stops at the box edge.
    if (i < 0 || j < 0 || i >= width || j >= height) return ChangeKind::Unchanged;
    return out.kinds[static_cast<std::size_t>(j * width + i)];
  };
  for (std::int64_t start = 0; start < static_cast<std::int64_t>(out.kinds.size()); ++start) {
    const ChangeKind kind = out.kinds[static_cast<std::size_t>(start)];
    if (kind == ChangeKind::Unchanged || label[static_cast<std::size_t>(start)] >= 0) continue;
    ChangeBlob blob;
    blob.kind = kind;
    blob.west = blob.south = INT32_MAX;
    blob.east = blob.north = INT32_MIN;
    bool thick = false;
    members.clear();
    stack.push_back(start);
    // Cells are labelled when pushed, not when popped, so a cell next to several members enters
    // the stack once.
    label[static_cast<std::size_t>(start)] = 0;
    while (!stack.empty()) {
      const std::int64_t at = stack.back();
      stack.pop_back();
      members.push_back(at);
      const std::int64_t i = at % width, j = at / width;
      int same = 0;
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          if (di == 0 && dj == 0) continue;
          if (kindAt(i + di, j + dj) != kind) continue;
          ++same;
          const std::size_t next = static_cast<std::size_t>((j + dj) * width + i + di);
          if (label[next] < 0) {
            label[next] = 0;
            stack.push_back(static_cast<std::int64_t>(next));
          }
        }
      // A blob turns thick once any member has all eight neighbours of its kind, such as the
      // centre of a 3x3 square; a line one cell wide never does.
      thick = thick || same == 8;
      blob.west = std::min<int>(blob.west, static_cast<int>(box.west + i));
      blob.east = std::max<int>(blob.east, static_cast<int>(box.west + i));
      blob.south = std::min<int>(blob.south, static_cast<int>(box.south + j));
      blob.north = std::max<int>(blob.north, static_cast<int>(box.south + j));
    }
    blob.cells = static_cast<std::int64_t>(members.size());
    blob.area = static_cast<double>(blob.cells) * cellArea;
    // The 1e-12 keeps a blob of exactly minArea: with 0.05 m cells (0.0025 m²) and minArea 0.1, 40
    // cells are kept despite rounding and 39 (0.0975) are not. Cells of dropped blobs keep their
    // kind but stay -1 in blobOf.
    if (blob.area + 1e-12 < options.minArea || (options.minArea > 0.0 && !thick)) continue;
    blob.minX = blob.minY = 1e300;
    blob.maxX = blob.maxY = -1e300;
    // The world box comes from the four outer corners of the cell box, east + 1 and north + 1
    // being the far edges; min and max over all four cover a frame turned by its yaw.
    for (int corner = 0; corner < 4; ++corner) {
      double wx = 0.0, wy = 0.0;
      cellToWorld(frame, (corner & 1) ? blob.east + 1.0 : blob.west,
                  (corner & 2) ? blob.north + 1.0 : blob.south, wx, wy);
      blob.minX = std::min(blob.minX, wx);
      blob.maxX = std::max(blob.maxX, wx);
      blob.minY = std::min(blob.minY, wy);
      blob.maxY = std::max(blob.maxY, wy);
    }
    const auto index = static_cast<std::int32_t>(out.blobs.size());
    for (const std::int64_t m : members) out.blobOf[static_cast<std::size_t>(m)] = index;
    out.blobs.push_back(blob);
  }
  // Largest first; the cells' indices follow.
  std::vector<std::int32_t> order(out.blobs.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::int32_t>(k);
  // stable_sort keeps blobs of equal size in discovery order, the south-west-first scan order of
  // their first cells.
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t l, std::int32_t r) {
    return out.blobs[static_cast<std::size_t>(l)].cells > out.blobs[static_cast<std::size_t>(r)].cells;
  });
  std::vector<std::int32_t> rank(order.size());
  std::vector<ChangeBlob> sorted;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // rank maps each old index to its sorted position, so blobOf is rewritten in one pass.
    rank[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    sorted.push_back(out.blobs[static_cast<std::size_t>(order[k])]);
  }
  out.blobs = std::move(sorted);
  for (std::int32_t& b2 : out.blobOf)
    if (b2 >= 0) b2 = rank[static_cast<std::size_t>(b2)];
  return true;
}

std::vector<std::uint8_t> diffPicture(const GridMap& before, const MapDifferences& diff) {
  const std::int64_t width = std::int64_t{diff.box.east} - diff.box.west + 1;
  const std::int64_t height = std::int64_t{diff.box.north} - diff.box.south + 1;
  std::vector<std::uint8_t> pixels;
  if (width <= 0 || height <= 0) return pixels;
  pixels.resize(static_cast<std::size_t>(width * height * 3));
  for (std::int64_t row = 0; row < height; ++row) {
    // Picture rows run north to south while cells are stored south to north, so row 0 reads cell
    // row height - 1.
    const std::int64_t j = height - 1 - row;
    for (std::int64_t i = 0; i < width; ++i) {
      const std::size_t cell = static_cast<std::size_t>(j * width + i);
      std::uint8_t rgb[3];
      const int blob = diff.blobOf[cell];
      // Cells of dropped blobs and NoLongerKnown cells, which have no colour of their own, fall
      // through to the before map's grey.
      const ChangeKind kind = blob >= 0 ? diff.kinds[cell] : ChangeKind::Unchanged;
      if (kind == ChangeKind::NewObstacle) {
        rgb[0] = 220; rgb[1] = 30; rgb[2] = 30;
      } else if (kind == ChangeKind::ObstacleGone) {
        rgb[0] = 30; rgb[1] = 170; rgb[2] = 60;
      } else if (kind == ChangeKind::NewlyExplored) {
        rgb[0] = 70; rgb[1] = 110; rgb[2] = 230;
      } else {
        const CellClass c = classOfValue(before.get(static_cast<int>(diff.box.west + i),
                                                    static_cast<int>(diff.box.south + j)));
        const std::uint8_t grey = c == CellClass::Occupied ? 60 : c == CellClass::Free ? 240 : 190;
        rgb[0] = rgb[1] = rgb[2] = grey;
      }
      std::copy(rgb, rgb + 3, pixels.begin() + static_cast<std::ptrdiff_t>((row * width + i) * 3));
    }
  }
  return pixels;
}

}  // namespace vintrel

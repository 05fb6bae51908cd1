/*
 * Merges occupancy maps into one grid in the first map's frame. mergeMaps joins each map's box in
 * that frame, resamples every map over the joined box, and folds each known cell into a per-cell
 * value and count under the MergeRule before writing the rows into out.
 */
#include "align/MapMerger.h"

#include <algorithm>
#include <cstdint>

#include "align/CellRaster.h"
#include "align/MapResampler.h"

namespace vintrel {

// Matching is exact and case-sensitive; on false, rule is left unchanged.
bool parseMergeRule(const std::string& text, MergeRule& rule) {
  if (text == "latest") rule = MergeRule::Latest;
  else if (text == "occupied") rule = MergeRule::Occupied;
  else if (text == "mean") rule = MergeRule::Mean;
  else return false;
  return true;
}

bool mergeMaps(const std::vector<const GridMap*>& maps, MergeRule rule, GridMap& out) {
  out.clear();
  if (maps.empty() || maps.front() == nullptr) return false;
  const MapFrame& frame = maps.front()->frame();
  out.setFrame(frame);
  // An inverted box stands for no cells yet; maps whose own box is empty are skipped.
  CellBox box{0, -1, 0, -1};
  for (const GridMap* map : maps) {
    const CellBox part = boxInFrame(*map, frame);
    if (part.east < part.west) continue;
    if (box.east < box.west) {
      box = part;
      continue;
    }
    box.west = std::min(box.west, part.west);
    box.east = std::max(box.east, part.east);
    box.south = std::min(box.south, part.south);
    box.north = std::max(box.north, part.north);
  }
  if (box.east < box.west || !out.canWalk(box)) return false;
  const std::int64_t width = std::int64_t{box.east} - box.west + 1;
  const std::int64_t height = std::int64_t{box.north} - box.south + 1;
  const double unknown = out.defaultValue();
  std::vector<double> merged(static_cast<std::size_t>(width * height), unknown);
  std::vector<std::uint32_t> known(merged.size(), 0);
  std::vector<double> row(static_cast<std::size_t>(width));
  for (const GridMap* map : maps) {
    GridMap placed(100, 1, unknown);
    placed.setCellBudget(out.cellBudget());
    if (!resampleInto(*map, frame, box, placed)) {
      out.clear();
      return false;
    }
    for (std::int64_t j = 0; j < height; ++j) {
      placed.getRow(row.data(), static_cast<int>(width), box.west, static_cast<int>(box.south + j));
      for (std::int64_t i = 0; i < width; ++i) {
        const double value = row[static_cast<std::size_t>(i)];
        // resampleInto writes placed's default for unknown source cells, so with placed built on
        // unknown this test skips them, and unknown never overwrites or dilutes a known value.
        if (value == unknown) continue;
        const std::size_t at = static_cast<std::size_t>(j * width + i);
        double& cell = merged[at];
        std::uint32_t& count = known[at];
        if (count == 0) cell = value;
        else if (rule == MergeRule::Latest) cell = value;
        else if (rule == MergeRule::Occupied) cell = std::max(cell, value);
        else cell = (cell * count + value) / (count + 1.0);
        ++count;
      }
    }
  }
  // The extent is the whole box, unknown borders included.
  const double marker = unknown == 0.0 ? 1.0 : 0.0;
  // The marker only has to differ from the default so the corner writes grow the extent; the rows
  // written next cover all four corners and replace it.
  if (!out.set(marker, box.west, box.south) || !out.set(marker, box.east, box.north) ||
      !out.set(marker, box.west, box.north) || !out.set(marker, box.east, box.south)) {
    out.clear();
    return false;
  }
  for (std::int64_t j = 0; j < height; ++j)
    if (!out.setRow(merged.data() + j * width, static_cast<int>(width), box.west,
                    static_cast<int>(box.south + j))) {
      out.clear();
      return false;
    }
  return true;
}

}  // namespace vintrel

#pragma once

#include <memory>
#include <string>

#include "grid/GridMap.h"
#include "grid/MapHistory.h"
#include "interop/FilterMask.h"

namespace vintrel {

// What the editing tools paint: the map's cells, or one of the two costmap filter masks drawn
// over it.
enum class PaintLayer { Map, Keepout, Speed };

// One filter mask over the current map: its cells (the map's extent, code / 100 a cell), its own
// undo history, the filter parameters written beside it and the file it was last saved to or
// loaded from. No grid while the mask is closed.
struct MaskLayer {
  explicit MaskLayer(MaskKind kind) { info.kind = kind; }
  std::unique_ptr<GridMap> grid;
  MapHistory history;
  FilterInfo info;
  bool changed = false;
  std::string path;
};

struct MaskState {
  PaintLayer painting = PaintLayer::Map;
  MaskLayer keepout{MaskKind::Keepout};
  MaskLayer speed{MaskKind::Speed};
};

}  // namespace vintrel

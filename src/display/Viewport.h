#pragma once

#include <cstdint>
#include <vector>

#include "grid/Grid3D.h"

namespace vintrel {

class GridMap;

// One thing the map layer paints: a strip beyond the map's extent or a cell (or, subsampled, the
// pixel of a block of cells), as a pixel rectangle (right and bottom exclusive) and the value whose
// colour fills it.
struct PaintItem {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  double value = 0.0;
};

// The zoom window of map cells shown in the map area, its scale, and the conversions between
// cells and pixels; also walks the cells a paint has to draw.
class Viewport {
 public:
  // Window sides are kept within this many cells of the origin, so that zooming out without end
  // or a hostile bound never overflows the cell arithmetic.
  static constexpr int kCoordinateLimit = 1'000'000'000;

  Viewport() = default;

  // Size of the map area in pixels; recomputes the scale.
  void setSize(int width, int height);
  // Attaches a map (not owned) and fits the window to its extent; a null map is ignored.
  void setMap(GridMap* map);
  GridMap* map() const { return map_; }
  // Forgets the attached map (before its owner deletes it); the window stays as it was.
  void detachMap() { map_ = nullptr; }
  // Window = the map's extent.
  void fitToMap();
  // Derives scale, subsampling and the block side from the window and the area.
  void recompute();
  // Widens the window about its centre by the given percent.
  void zoomOut(double percent);
  // Narrows the window about its centre so that it is 100 / (100 + percent) of its size (the
  // reverse of zoomOut), keeping at least `minimumSide` cells across; false when it cannot narrow.
  bool zoomIn(double percent, int minimumSide);
  // One step of the zoom ladder about the window's centre, the window then spanning the whole
  // area: pixels a cell 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, ... magnifying, cells a pixel 2, 3, 4,
  // 5, 6, 7, 8, 10, 12, 15, ... shrinking. Every step changes the scale (the picture is never
  // smaller at the same scale); magnifying keeps at least `minimumSide` cells across. False
  // when there is no further step (or no area).
  bool zoomStep(bool magnify, int minimumSide);
  // The largest step of the ladder at which the whole extent of the map shows, centred, the
  // window spanning the whole area. False without a map with an extent or without an area.
  bool fitWholeMap();
  // Moves the window by whole cells (east and north positive), its size unchanged.
  void panBy(std::int64_t dx, std::int64_t dy);
  // Cells one pixel of the picture spans along a side: 1 / scale shown, or the block side.
  // Zero when the scale is 0.
  double cellsPerPixelSide() const;
  // Window = the cells under the pixel rectangle. False when the window did not change because a
  // corner's cell lies outside the window (or the scale is 0).
  bool zoomToPixels(int x0, int y0, int x1, int y1);
  // One side of the window by direction code; other codes only recompute.
  void setBound(int dir, int value);
  // One side of the window by direction code; 0 for any other code.
  int getBound(int dir) const;

  int scale() const { return scale_; }
  bool subsampled() const { return subsampled_; }
  int cellsPerPixel() const { return cellsPerPixel_; }
  int widthPx() const { return widthPx_; }
  int heightPx() const { return heightPx_; }

  // The cell under a pixel (not subsampled only). See the class notes in the source.
  bool cellAtPixel(int px, int py, int& x, int& y) const;
  // The block of cells under a pixel: (x0, y0) its top-left cell, (x1, y1) its bottom-right.
  bool cellRangeAtPixel(int px, int py, int& x0, int& y0, int& x1, int& y1) const;
  // The pixel rectangle of a cell of the window (right and bottom exclusive).
  bool cellRect(int x, int y, int& left, int& top, int& right, int& bottom) const;
  int pictureWidth() const;
  int pictureHeight() const;
  // Both bounds inclusive, as the tools test their points.
  bool insidePicture(int px, int py) const;

  // Editing through pixels; all of them write layer 0 and only cells of the window.
  void setAtPixel(int px, int py, double value);
  void setBoxAtPixels(int px0, int py0, int px1, int py1, double value);
  // The same writes into another map of the same extent (a mask drawn over the map).
  void setAtPixelIn(GridMap& target, int px, int py, double value);
  void setBoxAtPixelsIn(GridMap& target, int px0, int py0, int px1, int py1, double value);
  // Shows another map of the same extent in this window (a mask painted over the map): the
  // window and scale stay, only the cells read change.
  void showInWindow(GridMap* map) { map_ = map; }
  double valueAtPixel(int px, int py) const;
  void setCell(int x, int y, double value);

  // Painting iteration: strips beyond the extent first, then cells (or pixels) row by row
  // upwards, left to right.
  void beginAll();
  void beginRegion(int x0, int y0, int x1, int y1);
  bool hasNext() const;
  PaintItem nextItem();

  // Colour index of a cell value: 0..100, or -1 for a value drawn red (NaN included).
  static int colourIndex(double value);

 private:
  bool inWindow(std::int64_t x, std::int64_t y) const;
  static int clampCoordinate(std::int64_t c);
  void setWindow(std::int64_t minX, std::int64_t maxX, std::int64_t minY, std::int64_t maxY);
  // The window of a ladder step (n pixels a cell, or n cells a pixel) about a centre, spanning the
  // area; false when the plane cannot hold it.
  bool showStep(bool pixelsPerCell, std::int64_t n, double centreX, double centreY);
  using TileCursor = FloatGrid::ReadCursor;
  double columnSum(int x, int yLow, int count, TileCursor& cursor) const;
  double meanOfBlock(double sum, std::int64_t inside) const;
  double blockMean(int x0, int yTop, TileCursor& cursor) const;
  bool nextStrip(PaintItem& item);
  void fillCellBand();
  // Subsampled: the block means of every pixel of the region, rows shared by two threads when
  // the region holds many cells.
  void fillPixelRows();
  bool sumPixelRows(int firstRow, int lastRow);
  double& pixelAt(int px, int py);
  std::int64_t blockLeft(int px) const;
  std::int64_t blockTop(int py) const;
  double blockMeanAt(int px, int py, TileCursor& cursor) const;

  GridMap* map_ = nullptr;
  int minX_ = 0;
  int maxX_ = -1;
  int minY_ = 0;
  int maxY_ = -1;
  int widthPx_ = 0;
  int heightPx_ = 0;
  int scale_ = 0;
  bool subsampled_ = false;
  int cellsPerPixel_ = 1;
  // The centre the last zoom step aimed at and the window it gave: steps that follow one another
  // keep that centre exactly rather than drift half a cell a step.
  double stepCentreX_ = 0.0;
  double stepCentreY_ = 0.0;
  int stepWindow_[4] = {0, -1, 0, -1};

  // Iteration state. Not subsampled the range and the cursor are in cells; subsampled they are
  // in pixels (columns left to right, rows counted downwards, walked from the bottom row up).
  int curX_ = 0;
  int curY_ = 0;
  int rangeMaxX_ = 0;
  int rangeMinX_ = 0;
  int rangeMaxY_ = 0;
  int rangeMinY_ = 0;
  bool active_ = false;
  bool anyStrip_ = false;
  bool northStrip_ = false;
  bool southStrip_ = false;
  bool westStrip_ = false;
  bool eastStrip_ = false;
  // Values read ahead with whole-column scans: a band of cell rows (not subsampled) or the pixel
  // means of the whole region, row after row from the top (subsampled).
  std::vector<double> buffer_;
  int bandLow_ = 0;   // lowest row held in the band
  int bandHigh_ = -1; // highest row held in the band
  bool pixelsReady_ = false;  // the region's pixel means are held (subsampled)
};

}  // namespace vintrel

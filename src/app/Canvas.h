#pragma once

#include <cstdint>
#include <vector>

#include "app/Colour.h"
#include "app/Rect.h"

namespace vintrel {

// The picture of the client area: a 32-bit RGB buffer with pen, brush, raster mode and clip.
//
// Shapes are drawn the way the map painting and the rubber bands rely on: rectangles and
// ellipses take the right and bottom edges as exclusive, lines leave out their last pixel, and
// in not-xor mode every pixel of a shape is touched exactly once, so drawing it twice restores
// the picture. Nothing is drawn outside the buffer or outside the clip region.
class Canvas {
 public:
  enum class RasterMode { Copy, NotXorPen };

  explicit Canvas(int width = 0, int height = 0);

  // Keeps the part of the picture that still fits; new pixels are white.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // Rows of 0xffRRGGBB words, top row first, width() words per row.
  const uint32_t* data() const { return pixels_.data(); }
  uint32_t* data() { return pixels_.data(); }
  Colour pixel(int x, int y) const;

  // Back to a fresh device context: black pen, white brush, copy mode, position (0, 0).
  void resetDrawingState();
  void selectPen(Colour colour) { pen_ = colour; }
  void selectBrush(Colour colour) { brush_ = colour; }
  Colour pen() const { return pen_; }
  Colour brush() const { return brush_; }
  void setRasterMode(RasterMode mode) { mode_ = mode; }
  RasterMode rasterMode() const { return mode_; }

  // Outline with the pen, interior with the brush; pixels left..right-1 and top..bottom-1.
  void rectangle(int left, int top, int right, int bottom);
  // The ellipse inscribed in the same box as rectangle() would fill.
  void ellipse(int left, int top, int right, int bottom);
  // One pixel in a colour, whatever the raster mode.
  void setPixel(int x, int y, Colour colour);
  void moveTo(int x, int y);
  // A line from the current position with the pen, without its last pixel; moves there.
  void lineTo(int x, int y);
  // Fills with a colour whatever the pen, brush and raster mode (erasing the background).
  void fillRect(const Rect& rect, Colour colour);

  // Drawing is limited to the union of the rectangles; an empty list draws nothing.
  void setClipRegion(std::vector<Rect> region);
  void setClip(const Rect& rect) { setClipRegion({rect}); }
  void clearClip();
  bool isClipped() const { return clipped_; }
  const std::vector<Rect>& clipRegion() const { return clip_; }
  // Fills the clip region with a colour before a paint that asked for its background erased;
  // the canvas remembers it until the clip is cleared.
  void eraseClipRegion(Colour colour);
  bool erased() const { return erased_; }

 private:
  bool drawable(int x, int y) const;
  void plot(int x, int y, Colour colour);
  void plotDirect(int x, int y, Colour colour);

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  Colour pen_ = kBlack;
  Colour brush_ = kWhite;
  RasterMode mode_ = RasterMode::Copy;
  int currentX_ = 0;
  int currentY_ = 0;
  bool clipped_ = false;
  bool erased_ = false;
  std::vector<Rect> clip_;
};

}  // namespace vintrel

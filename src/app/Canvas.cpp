/*
 * Draws into an in-memory picture of 0xffRRGGBB words, stored row by row. Each shape goes through
 * plot(), which applies the clip and the raster mode. setPixel and fillRect go through
 * plotDirect(), which applies only the clip. Shapes take half-open boxes and plot each pixel once,
 * so a second not-xor drawing of the same shape undoes the first. The clip region and the erased
 * flag live until clearClip().
 */
#include "app/Canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

namespace vintrel {

Canvas::Canvas(int width, int height) { resize(width, height); }

void Canvas::resize(int width, int height) {
  // Negative sizes become 0, which gives an empty buffer.
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<uint32_t> fresh(size_t(width) * size_t(height), kWhite.pixelWord());
  const int keepWidth = std::min(width, width_);
  const int keepHeight = std::min(height, height_);
  // Only the top-left block common to the old and new sizes is copied, one row at a time, because
  // the row lengths differ.
  for (int y = 0; y < keepHeight; ++y) {
    std::copy_n(pixels_.begin() + std::ptrdiff_t(y) * width_, keepWidth, fresh.begin() + std::ptrdiff_t(y) * width);
  }
  pixels_ = std::move(fresh);
  width_ = width;
  height_ = height;
}

Colour Canvas::pixel(int x, int y) const {
  // Reads outside the buffer return white rather than failing.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kWhite;
  return Colour::fromPixelWord(pixels_[size_t(y) * size_t(width_) + size_t(x)]);
}

void Canvas::resetDrawingState() {
  pen_ = kBlack;
  brush_ = kWhite;
  mode_ = RasterMode::Copy;
  currentX_ = 0;
  currentY_ = 0;
}

bool Canvas::drawable(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  if (!clipped_) return true;
  // A clip set with an empty list matches no rectangle, so nothing is drawn.
  return std::any_of(clip_.begin(), clip_.end(), [x, y](const Rect& r) { return r.contains(x, y); });
}

void Canvas::plotDirect(int x, int y, Colour colour) {
  if (!drawable(x, y)) return;
  pixels_[size_t(y) * size_t(width_) + size_t(x)] = colour.pixelWord();
}

// A pixel of a shape: copied, or in not-xor mode the inverse of (source xor destination).
void Canvas::plot(int x, int y, Colour colour) {
  if (!drawable(x, y)) return;
  uint32_t& word = pixels_[size_t(y) * size_t(width_) + size_t(x)];
  if (mode_ == RasterMode::NotXorPen) {
    // The inverse of (destination xor source) is taken on the 24 colour bits, with alpha forced
    // opaque. Applying it twice gives back the destination, which is why each pixel must be
    // plotted only once.
    word = 0xff000000u | (~(word ^ colour.pixelWord()) & 0x00ffffffu);
  } else {
    word = colour.pixelWord();
  }
}

void Canvas::rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Zero width or height draws nothing. A 1 by 1 box plots a single pixel.
  if (right <= left || bottom <= top) return;
  const int lastX = right - 1;
  const int lastY = bottom - 1;
  // Each pixel once: the two full rows, then the sides between them, then the interior.
  for (int x = left; x <= lastX; ++x) {
    plot(x, top, pen_);
    // This test keeps a one-row-high rectangle from plotting its row twice, which in not-xor mode
    // would cancel it out. The lastX test below does the same for a one-column rectangle.
    if (lastY != top) plot(x, lastY, pen_);
  }
  for (int y = top + 1; y < lastY; ++y) {
    plot(left, y, pen_);
    if (lastX != left) plot(lastX, y, pen_);
    for (int x = left + 1; x < lastX; ++x) plot(x, y, brush_);
  }
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right <= left || bottom <= top) return;
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0;
  const double ry = (bottom - top) / 2.0;
  // The span of every row: the pixels whose centres lie inside the ellipse.
  const int rows = bottom - top;
  // The default span {1, 0} is empty, so rows that no pixel centre reaches draw nothing.
  std::vector<std::pair<int, int>> spans(size_t(rows), {1, 0});
  for (int row = 0; row < rows; ++row) {
    const double dy = (top + row + 0.5 - cy) / ry;
    const double rest = 1.0 - dy * dy;
    if (rest < 0.0) continue;
    int first = right;
    int last = left - 1;
    for (int x = left; x < right; ++x) {
      const double dx = (x + 0.5 - cx) / rx;
      if (dx * dx <= rest) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    if (first <= last) spans[size_t(row)] = {first, last};
  }
  auto inside = [&](int row, int x) {
    if (row < 0 || row >= rows) return false;
    const auto& span = spans[size_t(row)];
    return x >= span.first && x <= span.second;
  };
  for (int row = 0; row < rows; ++row) {
    const auto& span = spans[size_t(row)];
    for (int x = span.first; x <= span.second; ++x) {
      // A pixel is outline when it ends its row's span or when the pixel above or below lies
      // outside that row's span. Only these pixels take the pen; the rest take the brush.
      const bool edge = x == span.first || x == span.second || !inside(row - 1, x) || !inside(row + 1, x);
      plot(x, top + row, edge ? pen_ : brush_);
    }
  }
}

void Canvas::setPixel(int x, int y, Colour colour) { plotDirect(x, y, colour); }

void Canvas::moveTo(int x, int y) {
  currentX_ = x;
  currentY_ = y;
}

void Canvas::lineTo(int x, int y) {
  // This is Bresenham's line for every direction. The loop stops on reaching the end point before
  // plotting it. For example, (0,0) to (3,1) plots (0,0), (1,0) and (2,1), and a zero-length line
  // plots nothing.
  int px = currentX_;
  int py = currentY_;
  const int dx = std::abs(x - px);
  const int dy = -std::abs(y - py);
  const int sx = px < x ? 1 : -1;
  const int sy = py < y ? 1 : -1;
  int error = dx + dy;
  while (px != x || py != y) {
    plot(px, py, pen_);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += sx;
    }
    if (twice <= dx) {
      error += dx;
      py += sy;
    }
  }
  moveTo(x, y);
}

void Canvas::fillRect(const Rect& rect, Colour colour) {
  // The rectangle is limited to the buffer first, while plotDirect still applies the clip.
  const Rect area = intersect(rect, Rect{0, 0, width_, height_});
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) plotDirect(x, y, colour);
  }
}

void Canvas::setClipRegion(std::vector<Rect> region) {
  clip_ = std::move(region);
  clipped_ = true;
}

void Canvas::clearClip() {
  clip_.clear();
  clipped_ = false;
  // The erased flag belongs to the current clip, so it is reset along with the clip.
  erased_ = false;
}

void Canvas::eraseClipRegion(Colour colour) {
  for (const Rect& r : clip_) fillRect(r, colour);
  erased_ = true;
}

}  // namespace vintrel

/*
 * Tests the Canvas pixel buffer: it starts white, outlines shapes with the selected pen and fills
 * them with the selected brush, can combine drawing with what is already there through a not-xor
 * raster mode, limits drawing to a clip region and to its own edges, and keeps its picture on
 * resize. Rectangles and lines are half-open, leaving out their right and bottom edges or their
 * last pixel. Whole pictures are compared through snapshot, which copies every pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/Canvas.h"

namespace vintrel {
namespace {

constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kGrey{127, 127, 127};

// Every pixel of the canvas, for comparing whole pictures.
std::vector<uint32_t> snapshot(const Canvas& canvas) {
  // Copies width times height words from data(), relying on the pixels lying row after row with no
  // gap; the casts make the product a size_t before multiplying.
  return {canvas.data(), canvas.data() + size_t(canvas.width()) * size_t(canvas.height())};
}

// A picture with some structure, so that inverting and restoring are visible.
Canvas patterned(int width, int height) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    // Each channel changes with x or y, so an inverted pixel always differs from its neighbours;
    // the uint8_t casts wrap, so x = 37 gives 259, stored as 3.
    for (int x = 0; x < width; ++x) canvas.setPixel(x, y, Colour{uint8_t(x * 7), uint8_t(y * 11), uint8_t(x + y)});
  }
  return canvas;
}

TEST(CanvasTest, StartsWhite) {
  Canvas canvas(4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.pixel(x, y), kWhite);
  }
}

TEST(CanvasTest, RectangleLeavesRightAndBottomEdgesOut) {
  Canvas canvas(10, 10);
  canvas.selectPen(kRed);
  canvas.selectBrush(kGreen);
  canvas.rectangle(2, 3, 6, 8);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      // The rectangle covers x 2 to 5 and y 3 to 7, so its outline is columns 2 and 5 and rows 3
      // and 7; (6, 8) stays white.
      const bool border = inside && (x == 2 || x == 5 || y == 3 || y == 7);
      const Colour expected = !inside ? kWhite : border ? kRed : kGreen;
      EXPECT_EQ(canvas.pixel(x, y), expected) << "at " << x << "," << y;
    }
  }
}

TEST(CanvasTest, RectangleOfOnePixelAndEmptyRectangles) {
  Canvas canvas(5, 5);
  canvas.selectPen(kRed);
  // Covers only pixel (1, 1), which is all outline and so takes the pen colour.
  canvas.rectangle(1, 1, 2, 2);
  EXPECT_EQ(canvas.pixel(1, 1), kRed);
  EXPECT_EQ(canvas.pixel(2, 1), kWhite);
  EXPECT_EQ(canvas.pixel(1, 2), kWhite);
  const auto before = snapshot(canvas);
  // A rectangle with no width or no height changes no pixel.
  canvas.rectangle(3, 3, 3, 4);  // no width
  canvas.rectangle(3, 3, 4, 3);  // no height
  EXPECT_EQ(snapshot(canvas), before);
}

TEST(CanvasTest, EllipseIsInscribedInItsBox) {
  Canvas canvas(20, 20);
  canvas.selectPen(kRed);
  canvas.selectBrush(kGreen);
  // The box covers x 4 to 13 and y 4 to 11; its corners lie outside the inscribed curve.
  canvas.ellipse(4, 4, 14, 12);  // 10 wide, 8 high
  // Nothing outside the box, nothing at its corners.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (x < 4 || x >= 14 || y < 4 || y >= 12) {
        EXPECT_EQ(canvas.pixel(x, y), kWhite) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(canvas.pixel(4, 4), kWhite);
  EXPECT_EQ(canvas.pixel(13, 4), kWhite);
  EXPECT_EQ(canvas.pixel(4, 11), kWhite);
  EXPECT_EQ(canvas.pixel(13, 11), kWhite);
  // It touches the middle of every side with its outline and is filled inside.
  EXPECT_EQ(canvas.pixel(4, 7), kRed);
  EXPECT_EQ(canvas.pixel(13, 8), kRed);
  EXPECT_EQ(canvas.pixel(8, 4), kRed);
  EXPECT_EQ(canvas.pixel(9, 11), kRed);
  EXPECT_EQ(canvas.pixel(9, 8), kGreen);
}

TEST(CanvasTest, LineLeavesOutItsLastPixelAndMovesThere) {
  Canvas canvas(10, 10);
  canvas.selectPen(kRed);
  canvas.moveTo(1, 1);
  canvas.lineTo(5, 1);
  for (int x = 1; x < 5; ++x) EXPECT_EQ(canvas.pixel(x, 1), kRed);
  EXPECT_EQ(canvas.pixel(5, 1), kWhite);
  // The previous lineTo left the current position at (5, 1), so this line starts there and draws
  // the pixel that line left out.
  canvas.lineTo(5, 4);  // continues from (5, 1)
  EXPECT_EQ(canvas.pixel(5, 1), kRed);
  EXPECT_EQ(canvas.pixel(5, 3), kRed);
  EXPECT_EQ(canvas.pixel(5, 4), kWhite);
}

TEST(CanvasTest, DiagonalLineTouchesEveryStepOnce) {
  Canvas canvas(10, 10);
  canvas.selectPen(kRed);
  canvas.moveTo(7, 7);
  canvas.lineTo(2, 2);
  // Drawn from (7, 7) down to (2, 2): the start is drawn and the end left out, and (3, 4) stays
  // white because each step sets one pixel only.
  for (int i = 3; i <= 7; ++i) EXPECT_EQ(canvas.pixel(i, i), kRed);
  EXPECT_EQ(canvas.pixel(2, 2), kWhite);
  EXPECT_EQ(canvas.pixel(3, 4), kWhite);
}

TEST(CanvasTest, NotXorRubberBandsVanishWhenDrawnTwice) {
  struct Shape {
    const char* name;
    void (*draw)(Canvas&);
  };
  const Shape shapes[] = {
      {"rectangle", [](Canvas& c) { c.rectangle(3, 2, 17, 12); }},
      {"thin rectangle", [](Canvas& c) { c.rectangle(5, 5, 6, 15); }},
      {"ellipse", [](Canvas& c) { c.ellipse(1, 1, 18, 11); }},
      {"line", [](Canvas& c) { c.moveTo(0, 13); c.lineTo(19, 2); }},
  };
  for (const Shape& shape : shapes) {
    Canvas canvas = patterned(20, 15);
    const auto before = snapshot(canvas);
    // Not-xor with a black pen turns each outline pixel into its inverse, so a second drawing
    // restores it; a white brush leaves the fill unchanged.
    canvas.setRasterMode(Canvas::RasterMode::NotXorPen);  // black pen, white brush: the defaults
    shape.draw(canvas);
    // Checks that the shape touched at least one pixel, so the restore check below cannot pass by
    // drawing nothing.
    EXPECT_NE(snapshot(canvas), before) << shape.name << " drew nothing";
    shape.draw(canvas);
    EXPECT_EQ(snapshot(canvas), before) << shape.name;
  }
}

TEST(CanvasTest, NotXorBlackPenInvertsAndWhiteBrushKeeps) {
  Canvas canvas(6, 6);
  canvas.fillRect({0, 0, 6, 6}, Colour{10, 200, 30});
  canvas.setRasterMode(Canvas::RasterMode::NotXorPen);
  canvas.rectangle(0, 0, 5, 5);
  // The outline inverts each channel: 255 - 10 = 245, 255 - 200 = 55, 255 - 30 = 225; (2, 2) is
  // inside and (5, 5) outside the half-open rectangle.
  EXPECT_EQ(canvas.pixel(0, 0), (Colour{245, 55, 225}));
  EXPECT_EQ(canvas.pixel(2, 2), (Colour{10, 200, 30}));
  EXPECT_EQ(canvas.pixel(5, 5), (Colour{10, 200, 30}));
}

TEST(CanvasTest, ClipRegionLimitsEveryDrawing) {
  Canvas canvas(12, 12);
  // Two 4 by 4 clip rectangles at opposite corners; the rectangle, the pixel at (6, 6) and the
  // grey fill all reach only these.
  canvas.setClipRegion({{0, 0, 4, 4}, {8, 8, 12, 12}});
  canvas.selectPen(kRed);
  canvas.selectBrush(kRed);
  canvas.rectangle(0, 0, 12, 12);
  canvas.setPixel(6, 6, kRed);
  canvas.fillRect({0, 0, 12, 12}, kGrey);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inClip = (x < 4 && y < 4) || (x >= 8 && y >= 8);
      EXPECT_EQ(canvas.pixel(x, y), inClip ? kGrey : kWhite) << x << "," << y;
    }
  }
  // With the clip cleared, (6, 6) can be drawn again.
  canvas.clearClip();
  canvas.setPixel(6, 6, kRed);
  EXPECT_EQ(canvas.pixel(6, 6), kRed);
}

TEST(CanvasTest, DrawingPastTheEdgesIsCutOff) {
  Canvas canvas(5, 5);
  canvas.selectBrush(kRed);
  canvas.selectPen(kRed);
  // Coordinates beyond the canvas are cut to its edges, and setPixel outside it, at x = -1 or x =
  // 5, changes nothing.
  canvas.rectangle(-10, -10, 100, 100);
  canvas.setPixel(-1, 2, kGreen);
  canvas.setPixel(5, 2, kGreen);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.pixel(x, y), kRed);
  }
}

TEST(CanvasTest, ResizeKeepsThePictureAndAddsWhite) {
  Canvas canvas(3, 3);
  canvas.setPixel(2, 2, kRed);
  canvas.setPixel(0, 1, kGreen);
  // Growing keeps each pixel at its coordinates and fills the new area white; shrinking keeps what
  // still fits.
  canvas.resize(5, 4);
  EXPECT_EQ(canvas.pixel(2, 2), kRed);
  EXPECT_EQ(canvas.pixel(0, 1), kGreen);
  EXPECT_EQ(canvas.pixel(4, 3), kWhite);
  canvas.resize(2, 2);
  EXPECT_EQ(canvas.pixel(0, 1), kGreen);
  EXPECT_EQ(canvas.width(), 2);
}

TEST(CanvasTest, SetPixelIgnoresTheRasterMode) {
  Canvas canvas(2, 2);
  canvas.setRasterMode(Canvas::RasterMode::NotXorPen);
  canvas.setPixel(1, 1, kRed);
  // setPixel writes the colour directly, so two writes under not-xor do not cancel.
  canvas.setPixel(1, 1, kRed);
  EXPECT_EQ(canvas.pixel(1, 1), kRed);
}

}  // namespace
}  // namespace vintrel

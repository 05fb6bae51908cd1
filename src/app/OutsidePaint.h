#pragma once

#include "app/Canvas.h"
#include "app/Platform.h"

namespace vintrel {

// Drawing on the window between two paints (rubber bands), ended when the scope closes. The
// canvas comes in not-xor mode, so that a shape drawn twice is gone, with a pen of grey 127: every
// channel of what the pen covers flips its top bit, a change of 128 levels whatever lies below.
// (A black pen inverts, which turns the mid grey of unknown cells from 127 to 128: no band seen.)
class OutsidePaint {
 public:
  explicit OutsidePaint(Platform& platform) : platform_(platform), canvas_(platform.beginOutsidePaint()) {
    canvas_.setRasterMode(Canvas::RasterMode::NotXorPen);
    canvas_.selectPen(kBandPen);
  }
  ~OutsidePaint() { platform_.endOutsidePaint(); }
  OutsidePaint(const OutsidePaint&) = delete;
  OutsidePaint& operator=(const OutsidePaint&) = delete;

  Canvas& canvas() { return canvas_; }

  static constexpr Colour kBandPen{127, 127, 127};

 private:
  Platform& platform_;
  Canvas& canvas_;
};

}  // namespace vintrel

#pragma once

#include "app/Canvas.h"
#include "app/Platform.h"

namespace vintrel {

// Drawing on the window between two paints (rubber bands), ended when the scope closes.
class OutsidePaint {
 public:
  explicit OutsidePaint(Platform& platform) : platform_(platform), canvas_(platform.beginOutsidePaint()) {}
  ~OutsidePaint() { platform_.endOutsidePaint(); }
  OutsidePaint(const OutsidePaint&) = delete;
  OutsidePaint& operator=(const OutsidePaint&) = delete;

  Canvas& canvas() { return canvas_; }

 private:
  Platform& platform_;
  Canvas& canvas_;
};

}  // namespace vintrel

#pragma once

#include <array>

#include "app/Colour.h"
#include "app/modes/RunState.h"

namespace vintrel {

// The colours the window paints with. Pens and brushes are plain colours; each grey and blue table
// serves its pens and brushes, and a run slot's one colour is its pen, brush and pixel colour.
struct Palette {
  std::array<Colour, 101> greyColours{};   // index k: level trunc((100 - k) * 2.55)
  std::array<Colour, 101> greyBrushes{};
  std::array<Colour, 101> greyPens{};
  std::array<Colour, 101> blueBrushes{};   // index k: (0, 0, level)
  std::array<Colour, 101> bluePens{};
  std::array<Colour, MAX_ROBOT_RUNS> runColours{};
  Colour redBrush{255, 0, 0};
  Colour redPen{255, 0, 0};
  Colour bluePen{0, 0, 255};
  Colour blueBrush{0, 0, 255};
  Colour greenPen{50, 200, 50};
  Colour greenBrush{50, 200, 50};
  Colour crimsonPen{255, 0, 50};
  Colour colourRed{255, 0, 0};             // colour words of single-pixel drawing
  Colour colourGreen{0, 255, 0};
  Colour colourBlue{0, 0, 255};
  Colour whitePen{255, 255, 255};          // the stock white pen and brush
  Colour whiteBrush{255, 255, 255};
};

}  // namespace vintrel

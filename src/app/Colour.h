#pragma once

#include <cstdint>

namespace vintrel {

// A colour of red, green and blue, 0 to 255 each; pens, brushes and pixels are all plain colours.
struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  // The 32-bit pixel word of the canvas buffer (0xffRRGGBB).
  constexpr uint32_t pixelWord() const {
    return 0xff000000u | (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
  }
  static constexpr Colour fromPixelWord(uint32_t word) {
    return {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
  }
  bool operator==(const Colour&) const = default;
};

inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kBlack{0, 0, 0};

}  // namespace vintrel

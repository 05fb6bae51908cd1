#pragma once

namespace vintrel {

// A pair of integer coordinates: a pixel of the client area or a map cell, as the field says.
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace vintrel

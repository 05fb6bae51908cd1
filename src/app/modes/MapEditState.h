#pragma once

#include "app/Point.h"
#include "app/Rect.h"

namespace vintrel {

// What Map mode's editing tools and map commands keep between events.
struct MapEditState {
  double valueToSet = 0.0;
  double tolerance = 0.0;
  int averagedCount = 1;
  int newMapHeight = 0;
  int newMapWidth = 0;
  int newMapSquare = 0;
  Point anchorPoint;
  Point lineEndPoint;
  bool firstLineMove = false;
  Rect rubberRect;
};

}  // namespace vintrel

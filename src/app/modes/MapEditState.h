#pragma once

#include <string>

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

  // The editor's view and readout: the last pointer position over the map area, a middle-button
  // drag (the pixel and window corner at its press), and the Measure tool's first cell and result.
  Point pointer;
  bool pointerKnown = false;
  bool panning = false;
  Point panPress;
  int panWest = 0;
  int panNorth = 0;
  bool measureFirstPicked = false;
  int measureX = 0;
  int measureY = 0;
  int measureEndX = 0;   // the second cell, once measureResult is set
  int measureEndY = 0;
  std::string measureResult;
  // What the last whole-map change cleared from over the map, for the status bar.
  std::string replacedNote;

  // The last numbers given to the whole-map changes.
  int cropMargin = 0;
  int padCells = 10;
  int turnDegrees = 90;
};

}  // namespace vintrel

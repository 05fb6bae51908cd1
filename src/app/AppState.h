#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AnimThreadArgs.h"
#include "app/Colour.h"
#include "app/ManualResetEvent.h"
#include "app/Point.h"
#include "app/Rect.h"
#include "display/Viewport.h"
#include "planning/PointList.h"

namespace vintrel {

class GoalPlanner;
class GridMap;
class PathPlanner;
class Platform;
class PlannedPath;
class RobotRun;
class VoronoiGraph;

// Mode numbers of `mode`.
inline constexpr int MODE_MAP = 10;
inline constexpr int MODE_PATH = 11;
inline constexpr int MODE_RUN = 12;

// The command id of Exit in every panel.
inline constexpr int ID_EXIT = 51;

// Number of robot-run slots.
inline constexpr int MAX_ROBOT_RUNS = 25;

// The one record of application state: window layout, mode and tool, the map and every
// subsystem object, the settings, and the colours. Lives for the whole run; everything but the
// fields handed to the worker threads is used on the user-interface thread only.
struct AppState {
  AppState();
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- Window, layout and mode ---
  Platform* platform = nullptr;     // the main window; set by the program entry
  std::string commandLinePath;      // file named on the command line, surrounding quotes removed
  std::string fileName;             // shared name of every open and save dialog
  int charWidth = 8;                // average width of the fixed font, read at window creation
  int charHeight = 16;              // height plus external leading of the fixed font
  Rect clientRect;
  Rect clipRect;                    // screen rectangle the cursor is kept in during a drag
  Rect mapRect;                     // the map area, left of the button columns
  Rect panelRect;                   // the strip of the buttons at the right edge
  std::vector<int> mapPanel;        // button handles in layout order (21)
  std::vector<int> pathPanel;       // (19)
  std::vector<int> runPanel;        // (11)
  int mode = MODE_MAP;
  int tool = 0;                     // 0 none, 1 zoom box, 2 point, 3 line, 4 box, 5 fill, 6 path, 7 anim path
  int clickCount = 0;
  double valueToSet = 0.0;
  double tolerance = 0.0;

  // --- Map and editing ---
  Viewport view;                    // holds a pointer to `map`
  std::unique_ptr<GridMap> map;     // the current map, attached to `view`
  bool mapLoaded = false;
  bool mapChanged = false;
  int averagedCount = 1;
  int newMapHeight = 0;
  int newMapWidth = 0;
  int newMapSquare = 0;
  Point anchorPoint;
  Point lineEndPoint;
  bool firstLineMove = false;
  Rect rubberRect;
  // The animation thread writes these two while holding `overlayMutex`; a paint reads them under it.
  Rect dirtyRect;
  std::atomic<bool> partialRepaint{false};

  // --- Planning ---
  int keepOffDistance = 100;        // millimetres
  double weightDistanceFromGoal = 80.0;
  double weightOccupancy = 15.0;
  double weightDistanceTravelled = 5.0;
  int randomnessPercent = 0;
  int directedRandomnessPercent = 0;
  // The "Line Smoothing" box of the path options: whether the animated planner straightens its
  // path after the search (on by default).
  bool lineSmoothing = true;
  std::unique_ptr<GoalPlanner> goalPlanner;
  bool plannerMapReady = false;
  std::unique_ptr<PlannedPath> plannedPath;
  PointList<Segment> pathSegments;
  PointList<Segment> goalPairs;
  std::unique_ptr<PathPlanner> animPlanner;
  bool animating = false;
  bool startMarked = false;
  bool goalMarked = false;
  Point animStartCell;
  Point animGoalCell;
  Point firstClickPixel;
  AnimThreadArgs animThreadArgs;
  std::unique_ptr<ManualResetEvent> stopEvent;
  std::unique_ptr<ManualResetEvent> doneEvent;
  std::thread animThread;
  // Held by a planner step and by the paint of the planner overlay, so the two never overlap.
  std::mutex overlayMutex;

  // --- Voronoi graph ---
  std::unique_ptr<VoronoiGraph> voronoiGraph;

  // --- Robot runs ---
  std::array<std::unique_ptr<RobotRun>, MAX_ROBOT_RUNS> robotRuns;
  int runCount = 0;
  std::array<int, 4> runBounds{};   // max x, max y, min x, min y (cells)
  int longestRun = 0;
  int timestepsPerSecond = 50;
  int tailLength = 0;               // 0 shows the complete tail
  std::atomic<int> shownFrom{0};    // shared with the run-animation thread
  std::atomic<int> shownTo{0};
  bool runAnimating = false;
  bool runFirstFrame = false;
  std::unique_ptr<ManualResetEvent> runStopEvent;
  std::thread runThread;

  // --- Colours (pens and brushes are plain colours; each table serves its pens and brushes) ---
  std::array<Colour, 101> greyColours{};   // index k: level trunc((100 - k) * 2.55)
  std::array<Colour, 101> greyBrushes{};
  std::array<Colour, 101> greyPens{};
  std::array<Colour, 101> blueBrushes{};   // index k: (0, 0, level)
  std::array<Colour, 101> bluePens{};
  std::array<Colour, MAX_ROBOT_RUNS> runColours{};
  std::array<Colour, MAX_ROBOT_RUNS> runPens{};
  std::array<Colour, MAX_ROBOT_RUNS> runBrushes{};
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

// Fills the grey, blue and run colour tables with their start values (at window creation).
void createColourResources(AppState& state);

// The grey level of index k (0 to 100): trunc((100 - k) * 2.55).
int greyLevel(int index);

// The start colour of run slot j: red when j is a multiple of 3, else blue for odd j, green for even.
Colour defaultRunColour(int slot);

}  // namespace vintrel

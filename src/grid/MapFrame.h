#pragma once

#include <string>

namespace vintrel {

// How the pixels of a ROS map image became cell values (kept to write them back the same way).
enum class RosReadMode { Trinary, Scale, Raw };

// Where a map stands in the robot's world: each cell is `resolution` metres wide and the corner of
// cell (0, 0) sits at world (originX, originY) metres, the map's x axis turned by yaw radians; plus
// the ROS reading settings the map came with. The plain frame (0.1 m cells, cell (0, 0) at world
// (0, 0), yaw 0) is that of every compact map without a frame file: in it every distance and
// coordinate is exactly the cell length 100 mm the application has always used.
struct MapFrame {
  double resolution = 0.1;
  double originX = 0.0;
  double originY = 0.0;
  double yaw = 0.0;
  bool negate = false;
  double occupiedThresh = 0.65;
  double freeThresh = 0.196;
  RosReadMode mode = RosReadMode::Trinary;
  std::string source;  // where the frame came from; empty for the plain frame of a new map
  // The map's bounds are the box of cells its file declared (an image's size, the header of a
  // compact map with a frame file), kept whatever cells hold; a map without (a compact map
  // without a frame file, New Map) is as large as the cells written into it.
  bool declaredBounds = false;

  // True for 0.1 m cells with cell (0, 0) at world (0, 0) and yaw 0 (whatever the ROS settings).
  bool isPlain() const;
  // The same cells in the same place of the world (cell size, origin and yaw).
  bool samePlaceAs(const MapFrame& other) const;
  // True when the ROS settings are map_server's defaults (negate 0, 0.65, 0.196, trinary).
  bool hasDefaultRosSettings() const;

  // The length of a cell in millimetres (100 in the plain frame).
  double cellMillimetres() const { return resolution * 1000.0; }
  // Millimetres of the world as path units (100 per cell) and back: a distance a person typed
  // becomes the distance the planner and the grid operations measure, and the reverse.
  double millimetresToUnits(double mm) const;
  double unitsToMillimetres(double units) const;
  // The whole cells a distance in millimetres spans (the Voronoi clearance): distance / 100
  // truncated in the plain frame.
  double wholeCellsIn(int mm) const;

  // A point of the world in millimetres as path units of this map (cell * 100) and back. The
  // identity in the plain frame.
  void worldToUnits(double wx, double wy, double& ux, double& uy) const;
  void unitsToWorld(double ux, double uy, double& wx, double& wy) const;
};

// The frame of a new map of squareMm-millimetre squares: cells of that size, cell (0, 0) at the
// world's origin (the plain frame for 100 mm squares).
MapFrame newMapFrame(int squareMm);

// What averaging, comparing and correlating say to maps whose cells are not the same places.
inline constexpr const char* kDifferentFramesText =
    "The maps have different cell sizes or frames: their cells are not the same places";

// The name of a ROS reading mode as a .yaml writes it ("trinary", "scale", "raw").
const char* rosModeName(RosReadMode mode);

// The smallest and largest cell sizes a frame accepts, in metres.
inline constexpr double kSmallestResolution = 0.001;
inline constexpr double kLargestResolution = 100.0;
// The farthest origin a frame accepts, in metres (a million kilometres, far past any
// geo-referenced map): within it a cell's position in millimetres keeps micrometres.
inline constexpr double kFarthestOrigin = 1e9;

// Empty when the numbers make a usable frame, otherwise a one-line reason (a resolution that is
// not a finite number between 1 mm and 100 m, an origin that is not three finite numbers or so
// far out that the world positions of the cells a map can address are not finite millimetres,
// thresholds outside 0 <= free <= occupied <= 1).
std::string checkFrame(const MapFrame& frame);

// The angle as the same direction in (-pi, pi] (a yaw read or typed as 7 is kept as 7 - 2 pi);
// within 1e-12 of 0 it is 0.
double normalisedYaw(double yaw);

// The world position, in metres, of the south-west corner of cell (x, y) under the frame.
void cellCornerOf(const MapFrame& frame, int x, int y, double& wx, double& wy);
// The frame with its origin moved so that the corner of cell (x, y) sits at world (wx, wy)
// metres (the origin as a .yaml states it is that corner of the map's bounds).
MapFrame withCornerAt(const MapFrame& frame, int x, int y, double wx, double wy);

// A length or angle written so that it reads back as the same number: six decimals when those
// say it to a nanometre (0.050000), otherwise the shortest text that reads back exactly.
std::string exactDecimal(double value);

}  // namespace vintrel

#pragma once

#include <string>
#include <vector>

#include "bags/BagTypes.h"
#include "bags/Trajectory.h"
#include "grid/MapFrame.h"
#include "runs/RunFile.h"
#include "runs/RunReport.h"

namespace vintrel {

class RobotRun;

// True for a bag: a folder, or a file that starts as an MCAP file or a sqlite3 database does.
bool isBagPath(const std::string& path);

// A bag's poses as TUM lines ("stamp x y z qx qy qz qw"; the stamp in seconds with nine
// decimals, the numbers so that they read back exactly).
std::string tumText(const std::vector<bags::StampedPose>& poses);

// Places a bag's poses on the map's cells exactly as a TUM trajectory of them is placed (the
// heading relative to the map's yaw). Returns the records added.
int runFromPoses(const std::vector<bags::StampedPose>& poses, const MapFrame& frame, RobotRun& run,
                 RunBounds& bounds);

// The poses of a bag as a run to measure: metres of the world, yaw about z.
std::vector<TimedPose> timedPosesOf(const std::vector<bags::StampedPose>& poses);

// Writes a bag's trajectory as a TUM file (through a temporary file renamed into place). A
// reading that stopped early writes what came before and says why in warning; false, with error,
// when nothing could be read or written.
bool writeBagTrajectory(const std::string& bag, const bags::TrajectoryRequest& request, const std::string& tumPath,
                        std::string& warning, std::string& error);

// Reads a run to measure: a bag (the source given by request), a TUM trajectory (.tum, .txt), or
// a .run file (millimetres of the map's world, one record each 1 / runRate seconds: the file
// carries no time). A reading that stopped early keeps what came before and says why in warning.
// False, with error, when nothing can be read.
bool readTimedRun(const std::string& path, const bags::TrajectoryRequest& request, const MapFrame& frame,
                  double runRate, std::vector<TimedPose>& poses, std::string& warning, std::string& error);

}  // namespace vintrel

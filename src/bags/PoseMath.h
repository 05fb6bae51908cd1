#pragma once

#include "bags/BagTypes.h"

namespace vintrel::bags {

// The pose of c in a given the pose of b in a and of c in b.
Pose3 compose(const Pose3& ab, const Pose3& bc);
// The pose between two poses at fraction f (0: a, 1: b): position linearly, rotation by slerp
// along the shorter arc.
Pose3 interpolate(const Pose3& a, const Pose3& b, double f);
// The quaternion scaled to length 1 (the identity for a zero quaternion).
Pose3 normalised(const Pose3& pose);
// The rotation's angle about z (radians), for poses of a robot on the ground.
double yawOf(const Pose3& pose);

}  // namespace vintrel::bags

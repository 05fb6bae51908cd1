/*
 * Pose arithmetic on a position (x, y, z) and a rotation quaternion (qx, qy, qz, qw): normalising,
 * chaining one pose onto another, blending two poses and reading the heading about z. The
 * trajectory reader normalises each TF link before chaining links with compose, and uses
 * interpolate to place moving links between their samples.
 */
#include "bags/PoseMath.h"

#include <cmath>

namespace vintrel::bags {

Pose3 normalised(const Pose3& pose) {
  Pose3 out = pose;
  const double n = std::sqrt(pose.qx * pose.qx + pose.qy * pose.qy + pose.qz * pose.qz + pose.qw * pose.qw);
  // A zero, infinite or NaN length gives the identity rotation instead of a division by it; the
  // negated test also catches NaN, since NaN > 0 is false. The position is kept as given.
  if (!(n > 0.0) || !std::isfinite(n)) {
    out.qx = out.qy = out.qz = 0.0;
    out.qw = 1.0;
    return out;
  }
  out.qx /= n;
  out.qy /= n;
  out.qz /= n;
  out.qw /= n;
  return out;
}

Pose3 compose(const Pose3& ab, const Pose3& bc) {
  const double w = ab.qw, x = ab.qx, y = ab.qy, z = ab.qz;
  // The translation bc turned by ab's rotation: v + 2w(u x v) + 2 u x (u x v), u = (x, y, z).
  const double vx = bc.x, vy = bc.y, vz = bc.z;
  // c = u x v and cc = u x c. For example, ab turning 90° about z (w = z = √½) and bc = (1, 0, 0)
  // give c = (0, √½, 0) and cc = (-½, 0, 0), so the turned translation is (0, 1, 0).
  const double cx = y * vz - z * vy, cy = z * vx - x * vz, cz = x * vy - y * vx;
  const double ccx = y * cz - z * cy, ccy = z * cx - x * cz, ccz = x * cy - y * cx;
  Pose3 ac;
  ac.x = ab.x + vx + 2.0 * (w * cx + ccx);
  ac.y = ab.y + vy + 2.0 * (w * cy + ccy);
  ac.z = ab.z + vz + 2.0 * (w * cz + ccz);
  // The Hamilton product ab·bc applies bc's rotation inside ab's frame; the result is not
  // renormalised here.
  ac.qw = w * bc.qw - x * bc.qx - y * bc.qy - z * bc.qz;
  ac.qx = w * bc.qx + x * bc.qw + y * bc.qz - z * bc.qy;
  ac.qy = w * bc.qy - x * bc.qz + y * bc.qw + z * bc.qx;
  ac.qz = w * bc.qz + x * bc.qy - y * bc.qx + z * bc.qw;
  return ac;
}

Pose3 interpolate(const Pose3& a, const Pose3& b, double f) {
  Pose3 out;
  out.x = a.x + (b.x - a.x) * f;
  out.y = a.y + (b.y - a.y) * f;
  out.z = a.z + (b.z - a.z) * f;
  const Pose3 qa = normalised(a);
  Pose3 qb = normalised(b);
  double dot = qa.qx * qb.qx + qa.qy * qb.qy + qa.qz * qb.qz + qa.qw * qb.qw;
  if (dot < 0.0) {  // the shorter way round
    qb.qx = -qb.qx;
    qb.qy = -qb.qy;
    qb.qz = -qb.qz;
    qb.qw = -qb.qw;
    dot = -dot;
  }
  // Nearly equal rotations (dot ≥ 0.9995) keep linear weights, because sin(theta) nears zero
  // there; the result is renormalised below in both cases.
  double wa = 1.0 - f, wb = f;
  if (dot < 0.9995) {
    // For example, dot = 0 (theta = π/2) and f = 0.5 give wa = wb = sin(π/4) / 1 ≈ 0.707.
    const double theta = std::acos(dot);
    const double s = std::sin(theta);
    wa = std::sin((1.0 - f) * theta) / s;
    wb = std::sin(f * theta) / s;
  }
  out.qx = wa * qa.qx + wb * qb.qx;
  out.qy = wa * qa.qy + wb * qb.qy;
  out.qz = wa * qa.qz + wb * qb.qz;
  out.qw = wa * qa.qw + wb * qb.qw;
  // Only the rotation comes from the normalised copy; the interpolated position stays.
  const Pose3 n = normalised(out);
  out.qx = n.qx;
  out.qy = n.qy;
  out.qz = n.qz;
  out.qw = n.qw;
  return out;
}

double yawOf(const Pose3& p) {
  // Yaw in (-π, π], computed from the quaternion without normalising it first.
  return std::atan2(2.0 * (p.qw * p.qz + p.qx * p.qy), 1.0 - 2.0 * (p.qy * p.qy + p.qz * p.qz));
}

}  // namespace vintrel::bags

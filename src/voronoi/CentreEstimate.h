#pragma once

#include <cmath>
#include <limits>

namespace vintrel {

// Where a candidate's circumcentre with a pair of sites lies along their bisector, with a margin.
class CentreEstimate {
  // Where the circumcentre of a candidate c and the two sites lies along their bisector, known
  // well enough to pass over the candidates that cannot move a bound. Exactly, the circle through
  // c, pi and pj is centred at signed distance t = (|c - m|^2 - h^2) / (2 s) from the sites'
  // line, m being their midpoint, h half their distance and s c's signed distance. The
  // calculation crosses two bisectors whose angles are truncated to a thousandth of a degree
  // (1.75e-5 radians, taken as e), each turned about its own midpoint; the crossing moves by at
  // most (|t| + |c's centre - its midpoint|) e / sin(a) <= (2|t| + h) e / sin(a), a being the
  // angle between the bisectors. Twice that margin is kept, and only where the bisectors clearly
  // cross (sin(a) > 0.01): a candidate nearly in line with the sites may have no centre at all.
 public:
  static constexpr double kAngleError = 2.0e-5;
  static constexpr double kClearCrossing = 0.01;

  CentreEstimate(double pix, double piy, double mx, double my, double root)
      : pix(pix), piy(piy), mx(mx), my(my), root(root), half(root * 0.5),
        halfSquared(half * half) {}

  // The exact t, and the margin the calculated centre keeps within; false where the bisectors
  // do not clearly cross. side is c's signed-distance numerator (s times root), not zero.
  bool locate(double cx, double cy, double side, double& t, double& margin) const {
    const double tx = cx - pix;
    const double ty = cy - piy;
    const double toSiteSquared = tx * tx + ty * ty;
    // sin(a) = |side| / (root |c - pi|) > 0.01, without the root and the division.
    if (!(side * side > kClearCrossing * kClearCrossing * root * root * toSiteSquared))
      return false;
    const double qx = cx - mx;
    const double qy = cy - my;
    const double perSide = 1.0 / side;
    t = (qx * qx + qy * qy - halfSquared) * half * perSide;
    const double perSine = std::abs(root * std::sqrt(toSiteSquared) * perSide);
    margin = 2.0 * kAngleError * (2.0 * std::abs(t) + half) * perSine + 1e-6 * (1.0 + std::abs(t) + half);
    return true;
  }

  // How far from the sites' line, on c's own side, the calculated centre of a candidate that
  // locate places certainly lies, from c's distance R to the midpoint alone (minus infinity when
  // that says nothing). When R > h, t has the sign of side and |t| = (R^2 - h^2) / (2 |s|), at
  // least (R^2 - h^2) / (2 R) because the sites' line passes through the midpoint (|s| <= R); and
  // the margin stays below 0.009 |t| + 0.0041 h + 1e-6 (locate places c only where the sine
  // exceeds 0.01). So t + margin <= -r on the negative side and t - margin >= r on the positive
  // side, r being the value returned; the slack covers the rounding of both calculations.
  double leastPlace(double cx, double cy) const {
    const double qx = cx - mx;
    const double qy = cy - my;
    const double toMidSquared = qx * qx + qy * qy;
    if (!(toMidSquared > halfSquared)) return -std::numeric_limits<double>::infinity();
    return 0.99 * (toMidSquared - halfSquared) / (2.0 * std::sqrt(toMidSquared)) - 0.005 * half -
           1e-5;
  }

  // Whether locate places c (side is c's signed-distance numerator, not zero).
  bool locates(double cx, double cy, double side) const {
    const double tx = cx - pix;
    const double ty = cy - piy;
    return side * side > kClearCrossing * kClearCrossing * root * root * (tx * tx + ty * ty);
  }

 private:
  double pix, piy, mx, my, root, half, halfSquared;
};

}  // namespace vintrel

#include "planning/PathFiles.h"

#include <cmath>
#include <limits>
#include <string>

#include "grid/NumberText.h"

namespace vintrel {

namespace {

// The nearest int of a number, or false when there is none.
bool nearestInt(double value, int& result) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
    return false;
  result = static_cast<int>(rounded);
  return true;
}

// One end of a group through a conversion of the frame; false when it leaves the int range.
template <typename Convert>
bool convertEnd(int& x, int& y, Convert convert) {
  double cx = 0.0;
  double cy = 0.0;
  convert(static_cast<double>(x), static_cast<double>(y), cx, cy);
  return nearestInt(cx, x) && nearestInt(cy, y);
}

}  // namespace

std::vector<Segment> readGroups(std::istream& in) {
  std::vector<Segment> groups;
  TokenReader reader(in);
  int v[4];
  while (true) {
    for (int& number : v) {
      if (!reader.nextInt(number)) return groups;
    }
    groups.push_back(Segment{v[0], v[1], v[2], v[3]});
  }
}

std::vector<Segment> readGroups(std::istream& in, const MapFrame& frame) {
  std::vector<Segment> groups = readGroups(in);
  if (frame.isPlain()) return groups;
  const auto toUnits = [&frame](double wx, double wy, double& ux, double& uy) {
    frame.worldToUnits(wx, wy, ux, uy);
  };
  for (std::size_t i = 0; i < groups.size(); ++i) {
    Segment& s = groups[i];
    if (!convertEnd(s.x1, s.y1, toUnits) || !convertEnd(s.x2, s.y2, toUnits)) {
      groups.resize(i);
      break;
    }
  }
  return groups;
}

bool writeGroups(std::ostream& out, const PointList<Segment>& groups, const MapFrame& frame) {
  if (frame.isPlain()) return writeGroups(out, groups);
  const auto toWorld = [&frame](double ux, double uy, double& wx, double& wy) {
    frame.unitsToWorld(ux, uy, wx, wy);
  };
  PointList<Segment> world;
  for (const auto* node = groups.head(); node != nullptr; node = node->next) {
    Segment s = node->payload;
    if (!convertEnd(s.x1, s.y1, toWorld) || !convertEnd(s.x2, s.y2, toWorld)) return false;
    world.insert(s);
  }
  return writeGroups(out, world);
}

bool writeGroups(std::ostream& out, const PointList<Segment>& groups) {
  std::string text;
  for (const auto* node = groups.head(); node != nullptr; node = node->next) {
    const Segment& s = node->payload;
    for (int number : {s.x1, s.y1, s.x2, s.y2}) {
      text += std::to_string(number);
      text += ' ';
    }
  }
  out << text;
  return static_cast<bool>(out);
}

}  // namespace vintrel

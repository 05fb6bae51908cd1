#include "planning/PathFiles.h"

#include <cmath>
#include <limits>
#include <string>

#include "grid/NumberText.h"
#include "grid/ReadStop.h"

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
  ReadStop stop;
  return readGroups(in, MapFrame{}, stop);
}

std::vector<Segment> readGroups(std::istream& in, const MapFrame& frame) {
  ReadStop stop;
  return readGroups(in, frame, stop);
}

std::vector<Segment> readGroups(std::istream& in, const MapFrame& frame, ReadStop& stop) {
  stop = ReadStop{};
  const bool plain = frame.isPlain();
  const auto toUnits = [&frame](double wx, double wy, double& ux, double& uy) {
    frame.worldToUnits(wx, wy, ux, uy);
  };
  std::vector<Segment> groups;
  TokenReader reader(in);
  for (;;) {
    reader.atEnd();  // skips the blanks before the group, so that its offset is its first digit
    const std::uint64_t groupStart = reader.offset();
    int v[4];
    int numbers = 0;
    TokenReader::Result result = TokenReader::Result::Number;
    while (numbers < 4 && (result = reader.readInt(v[numbers])) == TokenReader::Result::Number)
      ++numbers;
    if (numbers < 4) {
      // The end of the file after whole groups is the normal end; anything else stops early.
      if (numbers > 0 || result == TokenReader::Result::NotANumber) {
        stop.early = true;
        stop.atNonNumber = result == TokenReader::Result::NotANumber;
        stop.offset = reader.offset();
      }
      return groups;
    }
    Segment s{v[0], v[1], v[2], v[3]};
    if (!plain && (!convertEnd(s.x1, s.y1, toUnits) || !convertEnd(s.x2, s.y2, toUnits))) {
      stop.early = true;
      stop.atNonNumber = true;
      stop.offset = groupStart;
      return groups;
    }
    groups.push_back(s);
    ++stop.read;
  }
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

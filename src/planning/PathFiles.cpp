#include "planning/PathFiles.h"

#include <string>

#include "grid/NumberText.h"

namespace vintrel {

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

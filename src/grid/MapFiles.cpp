#include "grid/MapFiles.h"

#include <cmath>
#include <fstream>
#include <limits>

#include "grid/AtomicFile.h"
#include "grid/CellReader.h"
#include "grid/InputFile.h"
#include "grid/NumberText.h"

namespace vintrel {

namespace {

// A coordinate read from a file becomes a cell index only when its truncation fits an int.
bool toCellIndex(double value, int& index) {
  const double truncated = std::trunc(value);
  if (!(truncated >= std::numeric_limits<int>::min() &&
        truncated <= std::numeric_limits<int>::max()))
    return false;
  index = static_cast<int>(truncated);
  return true;
}

}  // namespace

bool readPointList(GridMap& map, std::istream& in) {
  ReadStop stop;
  return readPointList(map, in, stop);
}

bool readPointList(GridMap& map, std::istream& in, ReadStop& stop) {
  stop = ReadStop{};
  TokenReader reader(in);
  bool stored = false;
  for (;;) {
    if (reader.atEnd()) break;
    double x = 0.0;
    double y = 0.0;
    double value = 0.0;
    int cx = 0;
    int cy = 0;
    if (!reader.nextDouble(x) || !reader.nextDouble(y) || !reader.nextDouble(value) ||
        !toCellIndex(x, cx) || !toCellIndex(y, cy)) {
      // The end of the text, or a triple cut short or unusable: the reading stops there.
      const bool atEnd = reader.atEnd();
      stop.early = true;
      stop.atNonNumber = !atEnd;
      stop.offset = reader.offset();
      break;
    }
    if (value < 0.0) value = 0.0;
    if (value > 1.0) value = 1.0;
    if (!map.set(value, cx, cy)) {
      stop.early = true;
      stop.refused = true;
      stop.reason = "the point lies too far out for the map";
      stop.offset = reader.offset();
      return false;
    }
    stored = true;
    ++stop.read;
  }
  return stored;
}

void writePointList(const GridMap& map, std::ostream& out) {
  const int west = map.extent(DIR_WEST);
  const int east = map.extent(DIR_EAST);
  const int south = map.extent(DIR_SOUTH);
  const int north = map.extent(DIR_NORTH);
  std::string text;
  G6Writer number;
  CellReader<GridMap> cells(map);  // no lookup cache shared with a thread that paints the map
  for (long long x = west; x <= east; ++x) {
    for (long long y = north; y >= south; --y) {
      appendG6(text, static_cast<double>(x));
      text += ' ';
      appendG6(text, static_cast<double>(y));
      text += ' ';
      number.append(text, cells.get(static_cast<int>(x), static_cast<int>(y)));
      text += '\n';
      if (text.size() >= (1u << 20)) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
      }
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace vintrel

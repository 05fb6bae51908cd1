#include "runs/RunFile.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "grid/FileNames.h"
#include "grid/NumberText.h"
#include "runs/RobotRun.h"

namespace vintrel {

namespace {

// Run files give millimetres; a run cell is 100 mm whatever the map's own square size.
constexpr double kCellsPerMillimetre = 0.01;

// trunc(value x 0.01), or nothing when that does not fit an int.
std::optional<std::int32_t> cellOf(double millimetres) {
  const double cell = std::trunc(millimetres * kCellsPerMillimetre);
  if (!(cell >= INT32_MIN && cell <= INT32_MAX)) return std::nullopt;
  return static_cast<std::int32_t>(cell);
}

// The cell of path units, rounded down (the cell that holds the position on a framed map), or
// nothing when it does not fit an int.
std::optional<std::int32_t> floorCellOf(double units) {
  const double cell = std::floor(units * kCellsPerMillimetre);
  if (!(cell >= INT32_MIN && cell <= INT32_MAX)) return std::nullopt;
  return static_cast<std::int32_t>(cell);
}

}  // namespace

void widenRunBounds(RunBounds& bounds, double xCells, double yCells) {
  int& maxX = bounds[0];
  int& maxY = bounds[1];
  int& minX = bounds[2];
  int& minY = bounds[3];
  // Callers pass values whose truncation fits an int (the reader checked the cells).
  const int x = static_cast<int>(xCells);
  const int y = static_cast<int>(yCells);
  if (maxX == 0 && maxY == 0 && minX == 0 && minY == 0) {
    maxX = minX = x;
    maxY = minY = y;
    return;
  }
  if (xCells > maxX) maxX = x;
  if (xCells < minX) minX = x;
  if (yCells > maxY) maxY = y;
  if (yCells < minY) minY = y;
}

int readRunFile(std::istream& in, RobotRun& run, RunBounds& bounds) {
  return readRunFile(in, run, bounds, MapFrame{});
}

int readRunFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame) {
  ReadStop stop;
  return readRunFile(in, run, bounds, frame, stop);
}

int readRunFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame,
                ReadStop& stop) {
  stop = ReadStop{};
  TokenReader reader(in);
  int count = 0;
  double record[3] = {0.0, 0.0, 0.0};
  // Where the reading ended before the end of the file: at recordStart for a record that cannot
  // be kept, at the token that is not a number, or at the end within a record cut short.
  const auto stopAt = [&](bool atNonNumber, std::uint64_t offset) {
    stop.early = true;
    stop.atNonNumber = atNonNumber;
    stop.offset = offset;
    stop.read = static_cast<std::uint64_t>(count);
    return count;
  };
  for (;;) {
    reader.atEnd();  // skips the blanks before the record, so that its offset is its first digit
    const std::uint64_t recordStart = reader.offset();
    int numbers = 0;
    TokenReader::Result result = TokenReader::Result::Number;
    while (numbers < 3 && (result = reader.readDouble(record[numbers])) == TokenReader::Result::Number)
      ++numbers;
    if (numbers < 3) {
      if (numbers == 0 && result == TokenReader::Result::End) {
        stop.read = static_cast<std::uint64_t>(count);
        return count;
      }
      return stopAt(result == TokenReader::Result::NotANumber, reader.offset());
    }
    double ux = 0.0;
    double uy = 0.0;
    frame.worldToUnits(record[0], record[1], ux, uy);
    // On a framed map a pose belongs to the cell that holds it, as a TUM pose does.
    const bool framed = !frame.isPlain();
    const auto x = framed ? floorCellOf(ux) : cellOf(ux);
    const auto y = framed ? floorCellOf(uy) : cellOf(uy);
    const auto heading = cellOf(record[2]);
    if (!x || !y || !heading) {
      stop.reason = "a record out of range";
      return stopAt(true, recordStart);
    }
    if (!run.appendRecord(*x, *y, *heading)) {
      stop.reason = "the run holds no more records";
      return stopAt(false, recordStart);
    }
    widenRunBounds(bounds, framed ? *x : ux * kCellsPerMillimetre,
                   framed ? *y : uy * kCellsPerMillimetre);
    ++count;
  }
}

namespace {

// The eight numbers of a TUM line, or false when it does not hold exactly eight finite numbers.
bool parseTumLine(const std::string& line, double (&numbers)[8]) {
  std::istringstream fields(line);
  TokenReader reader(fields);
  for (double& number : numbers)
    if (!reader.nextDouble(number) || !std::isfinite(number)) return false;
  double extra = 0.0;
  return !reader.nextDouble(extra);
}

bool isSkipped(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

int readTumFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame) {
  ReadStop stop;
  return readTumFile(in, run, bounds, frame, stop);
}

int readTumFile(std::istream& in, RobotRun& run, RunBounds& bounds, const MapFrame& frame,
                ReadStop& stop) {
  stop = ReadStop{};
  constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
  int count = 0;
  std::uint64_t lineStart = 0;
  std::string line;
  const auto stopAt = [&](bool atNonNumber) {
    stop.early = true;
    stop.atNonNumber = atNonNumber;
    stop.offset = lineStart;
    stop.read = static_cast<std::uint64_t>(count);
    return count;
  };
  for (; std::getline(in, line); lineStart += line.size() + 1) {
    if (isSkipped(line)) continue;
    double n[8];
    if (!parseTumLine(line, n)) {
      stop.reason = "a line that is not eight numbers";
      return stopAt(true);
    }
    double ux = 0.0;
    double uy = 0.0;
    frame.worldToUnits(n[1] * 1000.0, n[2] * 1000.0, ux, uy);
    const auto x = floorCellOf(ux);
    const auto y = floorCellOf(uy);
    const double qx = n[4], qy = n[5], qz = n[6], qw = n[7];
    const double yaw = std::atan2(2.0 * (qw * qz + qx * qy), 1.0 - 2.0 * (qy * qy + qz * qz));
    const auto heading = cellOf((yaw - frame.yaw) * kDegreesPerRadian);
    if (!x || !y || !heading) {
      stop.reason = "a record out of range";
      return stopAt(true);
    }
    if (!run.appendRecord(*x, *y, *heading)) {
      stop.reason = "the run holds no more records";
      return stopAt(false);
    }
    widenRunBounds(bounds, *x, *y);
    ++count;
  }
  stop.read = static_cast<std::uint64_t>(count);
  return count;
}

bool isTumTrajectoryName(const std::string& path) {
  return hasExtension(path, ".tum") || hasExtension(path, ".txt");
}

}  // namespace vintrel

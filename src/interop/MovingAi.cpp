#include "interop/MovingAi.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "grid/NumberText.h"
#include "interop/MapCapacity.h"

namespace vintrel {

namespace {

constexpr std::uint8_t kFree = 0;
constexpr std::uint8_t kObstacle = 1;
constexpr std::uint8_t kNotATerrain = 2;
// Header lines are short; a longer one means this is not a benchmark map.
constexpr std::size_t kMaxHeaderLine = 256;

using TerrainTable = std::array<std::uint8_t, 256>;

TerrainTable standardTerrain() {
  TerrainTable table;
  table.fill(kNotATerrain);
  for (unsigned char c : std::string_view(".GS")) table[c] = kFree;
  for (unsigned char c : std::string_view("@OTW")) table[c] = kObstacle;
  return table;
}

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

// A header line "keyword rest"; the keyword and the rest split at the first blank.
void splitHeader(std::string_view line, std::string_view& keyword, std::string_view& rest) {
  const std::size_t blank = line.find_first_of(" \t");
  keyword = line.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
}

// A whole-line positive integer, read as every number reader of the program reads it.
bool readSize(std::string_view text, int& value) {
  std::istringstream in{std::string(text)};
  TokenReader reader(in);
  int extra = 0;
  return reader.nextInt(value) && value >= 1 &&
         reader.readInt(extra) == TokenReader::Result::End;
}

// The grid as read, one byte per cell (free or obstacle), row 0 at the top.
struct BenchmarkGrid {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> cells;
};

// Reads the header up to the "map" line, or up to the first row once height and width are known
// (the variant without a "map" line); firstRow receives that row then.
bool readHeader(std::istream& in, BenchmarkGrid& grid, TerrainTable& terrain,
                std::string& firstRow, bool& haveFirstRow, std::string& error) {
  std::string line;
  haveFirstRow = false;
  while (std::getline(in, line)) {
    const std::string_view text = withoutLineEnd(line);
    std::string_view keyword;
    std::string_view rest;
    if (text.empty()) continue;
    splitHeader(text, keyword, rest);
    if (keyword == "map" && rest.empty()) return true;
    if (keyword == "type") continue;
    if (keyword == "height" || keyword == "width") {
      int& size = keyword == "height" ? grid.height : grid.width;
      if (!readSize(rest, size)) {
        error = "the benchmark map's " + std::string(keyword) + " is not a positive number";
        return false;
      }
      continue;
    }
    if ((keyword == "free" || keyword == "obstacle") && rest.size() == 1) {
      terrain[static_cast<unsigned char>(rest[0])] = keyword == "free" ? kFree : kObstacle;
      continue;
    }
    if (grid.height > 0 && grid.width > 0 && rest.empty()) {
      firstRow = line;
      haveFirstRow = true;
      return true;
    }
    error = text.size() > kMaxHeaderLine ? "the file is not a benchmark map"
                                         : "unexpected line in the benchmark map's header: " +
                                               std::string(text);
    return false;
  }
  error = "the benchmark map ends before its rows";
  return false;
}

bool readRow(std::string_view row, int index, const TerrainTable& terrain, BenchmarkGrid& grid,
             std::string& error) {
  row = withoutLineEnd(row);
  if (row.size() != static_cast<std::size_t>(grid.width)) {
    error = "row " + std::to_string(index + 1) + " of the benchmark map has " +
            std::to_string(row.size()) + " cells, not " + std::to_string(grid.width);
    return false;
  }
  std::uint8_t* out = grid.cells.data() + static_cast<std::size_t>(index) * grid.width;
  for (std::size_t c = 0; c < row.size(); ++c) {
    const std::uint8_t kind = terrain[static_cast<unsigned char>(row[c])];
    if (kind == kNotATerrain) {
      error = "row " + std::to_string(index + 1) + " of the benchmark map holds the unknown "
              "character '" + std::string(1, row[c]) + "'";
      return false;
    }
    out[c] = kind;
  }
  return true;
}

bool readGrid(std::istream& in, const GridMap& map, BenchmarkGrid& grid, std::string& error) {
  TerrainTable terrain = standardTerrain();
  std::string line;
  bool haveFirstRow = false;
  if (!readHeader(in, grid, terrain, line, haveFirstRow, error)) return false;
  if (grid.height < 1 || grid.width < 1) {
    error = "the benchmark map's header gives no height and width";
    return false;
  }
  if (!clearedMapCanHold(map, 0, 0, grid.width, grid.height)) {
    error = "the benchmark map is larger than a map can hold";
    return false;
  }
  grid.cells.assign(static_cast<std::size_t>(grid.width) * grid.height, kFree);
  for (int row = 0; row < grid.height; ++row) {
    if (!(row == 0 && haveFirstRow) && !std::getline(in, line)) {
      error = "the benchmark map has " + std::to_string(row) + " rows, not " +
              std::to_string(grid.height);
      return false;
    }
    if (!readRow(line, row, terrain, grid, error)) return false;
  }
  while (std::getline(in, line)) {
    if (!withoutLineEnd(line).empty()) {
      error = "the benchmark map has more rows than its height";
      return false;
    }
  }
  return true;
}

}  // namespace

bool readMovingAi(const std::string& path, GridMap& map, std::string& error) {
  // Every row is at least one character and a line end, so a file longer than a few bytes per
  // cell the map can hold cannot be a map it can hold; refusing it first bounds the reading.
  std::error_code code;
  const auto size = std::filesystem::file_size(path, code);
  std::ifstream in(path, std::ios::binary);
  if (code || !in) {
    error = "cannot open " + path;
    return false;
  }
  if (size > static_cast<std::uintmax_t>(map.cellBudget()) * 3 + (1u << 16)) {
    error = "the benchmark map " + path + " is larger than a map can hold";
    return false;
  }
  BenchmarkGrid grid;
  if (!readGrid(in, map, grid, error)) return false;
  map.clear();
  bool ok = true;
  for (int row = 0; ok && row < grid.height; ++row) {
    const std::uint8_t* cells = grid.cells.data() + static_cast<std::size_t>(row) * grid.width;
    const int y = grid.height - 1 - row;
    for (int x = 0; ok && x < grid.width; ++x) ok = map.set(cells[x] == kObstacle ? 1.0 : 0.0, x, y);
  }
  if (!ok) {
    map.clear();
    error = "the benchmark map " + path + " is larger than a map can hold";
  }
  return ok;
}

}  // namespace vintrel

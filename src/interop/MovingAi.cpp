#include "interop/MovingAi.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "grid/InputFile.h"
#include "grid/NumberText.h"
#include "interop/MapCapacity.h"

namespace vintrel {

namespace {

constexpr std::uint8_t kFree = 0;
constexpr std::uint8_t kObstacle = 1;
constexpr std::uint8_t kNotATerrain = 2;
// Header lines are short; a longer one means this is not a benchmark map.
constexpr std::size_t kMaxHeaderLine = 256;

// Blanks and a carriage return a row may carry after its cells.
constexpr std::size_t kRowSlack = 64;

using TerrainTable = std::array<std::uint8_t, 256>;

// Reads one line of at most limit characters (the line end not counted) into line. False at the
// end of the input, or with tooLong set when the line is longer: nothing past the limit is kept.
bool readLine(std::istream& in, std::string& line, std::size_t limit, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (line.empty()) {
        in.setstate(std::ios::eofbit);
        return false;
      }
      return true;
    }
    if (c == '\n') return true;
    if (line.size() == limit) {
      tooLong = true;
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
}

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
  bool tooLong = false;
  // Once the width is known, the first row may follow in place of a "map" line.
  while (readLine(in, line, std::max<std::size_t>(kMaxHeaderLine, static_cast<std::size_t>(grid.width) + kRowSlack),
                  tooLong)) {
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
  error = tooLong ? "the file is not a benchmark map" : "the benchmark map ends before its rows";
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

bool readGrid(std::istream& in, std::uintmax_t fileSize, const GridMap& map, BenchmarkGrid& grid,
              std::string& error) {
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
  // Every cell is a character of the file: a header promising more cells than the file has bytes
  // is refused before anything is allocated for them.
  if (static_cast<std::uintmax_t>(grid.width) * static_cast<std::uintmax_t>(grid.height) > fileSize) {
    error = "the benchmark map's header promises " + std::to_string(grid.height) + " rows of " +
            std::to_string(grid.width) + " cells, more than the file holds";
    return false;
  }
  grid.cells.assign(static_cast<std::size_t>(grid.width) * grid.height, kFree);
  const std::size_t longest = static_cast<std::size_t>(grid.width) + kRowSlack;
  bool tooLong = false;
  for (int row = 0; row < grid.height; ++row) {
    if (!(row == 0 && haveFirstRow) && !readLine(in, line, longest, tooLong)) {
      error = tooLong ? "row " + std::to_string(row + 1) + " of the benchmark map is longer than " +
                            std::to_string(grid.width) + " cells"
                      : "the benchmark map has " + std::to_string(row) + " rows, not " +
                            std::to_string(grid.height);
      return false;
    }
    if (!readRow(line, row, terrain, grid, error)) return false;
  }
  while (readLine(in, line, longest, tooLong)) {
    if (!withoutLineEnd(line).empty()) {
      error = "the benchmark map has more rows than its height";
      return false;
    }
  }
  if (tooLong) {
    error = "the benchmark map has more rows than its height";
    return false;
  }
  return true;
}

}  // namespace

bool readMovingAi(const std::string& path, GridMap& map, std::string& error) {
  // Every row is at least one character and a line end, so a file longer than a few bytes per
  // cell the map can hold cannot be a map it can hold; refusing it first bounds the reading.
  if (!checkInputFile(path, error)) return false;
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
  if (!readGrid(in, size, map, grid, error)) return false;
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

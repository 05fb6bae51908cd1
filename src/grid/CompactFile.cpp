#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>
#include <string>

#include "grid/AtomicFile.h"
#include "grid/CompactWriter.h"
#include "grid/FileWork.h"
#include "grid/Grid3D.h"
#include "grid/InputFile.h"
#include "grid/NumberText.h"

namespace vintrel {

namespace {

constexpr std::size_t kFlushSize = 1 << 20;
constexpr int kMostLayers = 1024;       // a header asking for more layers than this is not a map
constexpr long long kRowChunk = 4096;  // values read at a time along a row

}  // namespace

bool saveCompactGrid(const FloatGrid& grid, const std::string& path) {
  std::string error;
  return saveCompactGrid(grid, path, error);
}

bool saveCompactGrid(const FloatGrid& grid, const std::string& path, std::string& error) {
  if (!grid.canWalk(std::int64_t{grid.extent(DIR_EAST)} - grid.extent(DIR_WEST) + 1,
                    std::int64_t{grid.extent(DIR_NORTH)} - grid.extent(DIR_SOUTH) + 1)) {
    error = "cannot write " + path + ": " + spanTooLarge(grid.cellBudget());
    return false;
  }
  return writeFileAtomically(path, [&](std::ostream& out) { return writeCompactGridTo(grid, out); }, error);
}

bool writeCompactGridTo(const FloatGrid& grid, std::ostream& out) {
  const int north = grid.extent(DIR_NORTH);
  const int south = grid.extent(DIR_SOUTH);
  const int east = grid.extent(DIR_EAST);
  const int west = grid.extent(DIR_WEST);
  const int layers = grid.layers();
  const auto width = static_cast<std::size_t>(std::int64_t{east} - west + 1);
  if (!grid.canWalk(std::int64_t{east} - west + 1, std::int64_t{north} - south + 1)) return false;
  {
    const std::string header = std::to_string(north) + ' ' + std::to_string(south) + ' ' +
                               std::to_string(east) + ' ' + std::to_string(west) + ' ' +
                               std::to_string(layers - 1) + ' ' +
                               std::to_string(grid.tileSize()) + '\n';
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    // Rows are fetched a layer at a time and printed into a buffer flushed every megabyte; every
    // value has room for its longest text and the blank after it.
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(layers), std::vector<double>(width));
    std::vector<char> text(kFlushSize + G6Writer::kRoom + 2);
    char* const flushAt = text.data() + kFlushSize;
    char* end = text.data();
    const auto flush = [&] {
      out.write(text.data(), end - text.data());
      end = text.data();
    };
    G6Writer number;
    const auto height = static_cast<std::uint64_t>(std::int64_t{north} - south + 1);
    for (long long y = north; y >= south; --y) {
      if (!continueFileWork(static_cast<std::uint64_t>(north - y), height)) return false;
      for (int layer = 0; layer < layers; ++layer)
        grid.getRow(rows[static_cast<std::size_t>(layer)].data(), static_cast<int>(width), west,
                    static_cast<int>(y), layer);
      for (std::size_t x = 0; x < width; ++x) {
        for (const std::vector<double>& row : rows) {
          end = number.write(end, row[x]);
          *end++ = ' ';
          if (end >= flushAt) flush();
        }
      }
      *end++ = '\n';
    }
    flush();
    return static_cast<bool>(out);
  }
}

bool loadCompactGrid(FloatGrid& grid, const std::string& path) {
  ReadStop stop;
  return loadCompactGrid(grid, path, stop);
}

bool loadCompactGrid(FloatGrid& grid, const std::string& path, ReadStop& stop) {
  stop = ReadStop{};
  std::string error;
  if (!checkInputFile(path, error)) return false;
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) return false;
  TokenReader reader(in);
  // Header: north, south, east, west, highest layer, tile size. A missing or malformed header
  // leaves the tile size unread, which refuses the file before the grid changes.
  int header[6] = {0, 0, 0, 0, 0, 0};
  for (int& value : header)
    if (!reader.nextInt(value)) return false;
  const int north = header[0];
  const int south = header[1];
  const int east = header[2];
  const int west = header[3];
  const int highestLayer = header[4];
  const int tileSize = header[5];
  if (tileSize < 1) return false;
  if (highestLayer < 0 || highestLayer >= kMostLayers) return false;
  const int layers = highestLayer + 1;
  if (!grid.resetShape(tileSize, layers)) return false;
  // The values the header promises (saturating: a hostile header may promise more than 2^64).
  const std::uint64_t rows = north >= south ? static_cast<std::uint64_t>(std::int64_t{north} - south + 1) : 0;
  const std::uint64_t cols = east >= west ? static_cast<std::uint64_t>(std::int64_t{east} - west + 1) : 0;
  stop.promised = rows == 0 || cols <= UINT64_MAX / rows / static_cast<std::uint64_t>(layers)
                      ? rows * cols * static_cast<std::uint64_t>(layers)
                      : UINT64_MAX;
  // The file ends early or at a token that is not a number: the rest keeps the default.
  const auto stopEarly = [&] {
    stop.early = true;
    stop.atNonNumber = !reader.atEnd();
    stop.offset = reader.offset();
    return true;
  };

  if (layers == 1) {
    // Rows are read in chunks and written a tile at a time.
    std::vector<double> chunk(kRowChunk);
    for (long long y = north; y >= south; --y) {
      if (!continueFileWork(static_cast<std::uint64_t>(north - y), rows)) return false;
      for (long long x = west; x <= east;) {
        const auto wanted = static_cast<std::size_t>(std::min<long long>(east - x + 1, kRowChunk));
        const std::size_t got = reader.readDoubles(chunk.data(), wanted);
        if (!grid.setRow(chunk.data(), static_cast<int>(got), static_cast<int>(x),
                         static_cast<int>(y)))
          return false;
        stop.read += got;
        if (got < wanted) return stopEarly();
        x += static_cast<long long>(got);
      }
    }
    return true;
  }
  for (long long y = north; y >= south; --y) {
    if (!continueFileWork(static_cast<std::uint64_t>(north - y), rows)) return false;
    for (long long x = west; x <= east; ++x) {
      for (int layer = 0; layer < layers; ++layer) {
        double value = 0.0;
        if (!reader.nextDouble(value)) return stopEarly();
        if (!grid.set(value, static_cast<int>(x), static_cast<int>(y), layer)) return false;
        ++stop.read;
      }
    }
  }
  return true;
}

}  // namespace vintrel

#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "grid/GridMap.h"
#include "support/RealMaps.h"
#include "support/TempDir.h"

namespace vintrel::testing {

using TempFolder = TempDir;

// The folder itself.
inline std::filesystem::path folderOf(const TempDir& dir) { return std::filesystem::path(dir.file(".")); }

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary 8-bit PGM of the given rows (top row first).
inline std::string pgmBytes(const std::vector<std::vector<std::uint8_t>>& rows) {
  std::string bytes = "P5\n" + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                      std::to_string(rows.size()) + "\n255\n";
  for (const auto& row : rows) bytes.append(row.begin(), row.end());
  return bytes;
}

// The pixels of a binary 8-bit PGM (top row first); empty when it is not one.
struct PgmPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> levels;
};
inline PgmPixels parsePgm(const std::string& bytes) {
  PgmPixels pgm;
  std::size_t at = 0;
  std::vector<int> numbers;
  if (bytes.compare(0, 2, "P5") != 0) return pgm;
  at = 2;
  while (numbers.size() < 3 && at < bytes.size()) {
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    } else if (std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      int value = 0;
      while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
        value = value * 10 + (bytes[at++] - '0');
      numbers.push_back(value);
      continue;
    }
    ++at;
  }
  ++at;  // the single whitespace after the maximum value
  if (numbers.size() != 3 || numbers[2] != 255) return pgm;
  const std::size_t count = static_cast<std::size_t>(numbers[0]) * numbers[1];
  if (bytes.size() < at + count) return pgm;
  pgm.width = numbers[0];
  pgm.height = numbers[1];
  pgm.levels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
  return pgm;
}

// A map holding one written cell, to see that a refused file leaves a map untouched.
inline void markMap(GridMap& map) { map.set(0.25, 7, -3); }
inline void expectMarkedOnly(const GridMap& map) {
  EXPECT_EQ(map.get(7, -3), 0.25);
  EXPECT_EQ(map.extent(DIR_WEST), 7);
  EXPECT_EQ(map.extent(DIR_EAST), 7);
  EXPECT_EQ(map.extent(DIR_NORTH), -3);
  EXPECT_EQ(map.extent(DIR_SOUTH), -3);
}

}  // namespace vintrel::testing

// Images read a row at a time straight into the map's tiles give the same map as the whole image
// decoded first; large generated images load through every reader with the right corners and
// extent; images too large for the budget or cut short load nothing.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "InteropFixtures.h"
#include "grid/GridMemory.h"
#include "interop/ImageFiles.h"
#include "interop/ImageRows.h"
#include "interop/MapCapacity.h"
#include "interop/MapFileFormats.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

using testing::TempFolder;
using testing::writeText;

// Pixels of every grey level, opaque and transparent, in every channel layout: level l at pixel
// i is a mix of i and a scramble of it, so rows differ.
std::vector<std::uint8_t> patternPixels(int width, int height, int channels) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int i = y * width + x;
      const auto grey = static_cast<std::uint8_t>((i * 37 + y) % 256);
      switch (channels) {
        case 1:
          pixels.push_back(grey);
          break;
        case 3:
          pixels.insert(pixels.end(), {grey, static_cast<std::uint8_t>(i * 11 % 256),
                                       static_cast<std::uint8_t>(255 - grey)});
          break;
        default:
          pixels.insert(pixels.end(), {grey, static_cast<std::uint8_t>(i * 11 % 256),
                                       static_cast<std::uint8_t>(255 - grey),
                                       static_cast<std::uint8_t>(i % 5 == 0 ? i % 255 : 255)});
          break;
      }
    }
  return pixels;
}

struct Encoding {
  const char* name;
  const char* channels;  // "I", "RGB" or "RGBA"
  const char* format;    // "PGM" or "PNG"
  bool twoLevels;        // only black and white, which a PNG encoder may pack into 1-bit pixels
};

struct Description {
  const char* name;
  const char* fields;  // mode, negate and thresholds of the .yaml
};

const Description kDescriptions[] = {
    {"trinary", "negate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n"},
    {"scale", "mode: scale\nnegate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n"},
    {"raw", "mode: raw\nnegate: 0\noccupied_thresh: 0.65\nfree_thresh: 0.196\n"},
    {"negatedScale", "mode: scale\nnegate: 1\noccupied_thresh: 0.65\nfree_thresh: 0.196\n"},
    {"narrowThresholds", "mode: scale\nnegate: 0\noccupied_thresh: 0.51\nfree_thresh: 0.49\n"},
    {"wideThresholds", "negate: 1\noccupied_thresh: 0.99\nfree_thresh: 0.01\n"},
};

void expectSameMaps(const GridMap& streamed, const GridMap& decoded) {
  for (const int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) {
    EXPECT_EQ(streamed.bound(dir), decoded.bound(dir)) << dir;
    EXPECT_EQ(streamed.extent(dir), decoded.extent(dir)) << dir;
  }
  EXPECT_EQ(streamed.frame().originX, decoded.frame().originX);
  EXPECT_EQ(streamed.frame().originY, decoded.frame().originY);
  int differing = 0;
  for (int y = decoded.bound(DIR_SOUTH); y <= decoded.bound(DIR_NORTH); ++y)
    for (int x = decoded.bound(DIR_WEST); x <= decoded.bound(DIR_EAST); ++x)
      if (streamed.get(x, y) != decoded.get(x, y) && ++differing <= 5)
        ADD_FAILURE() << "cell (" << x << ", " << y << "): " << streamed.get(x, y) << " read a row at a time, "
                      << decoded.get(x, y) << " decoded whole";
  EXPECT_EQ(differing, 0);
}

class RowReadingTest : public ::testing::TestWithParam<Encoding> {};

TEST_P(RowReadingTest, GivesTheMapOfTheWholeImageDecodedUnderEveryDescription) {
  const Encoding& encoding = GetParam();
  const int width = 131;  // more than a tile across, rows not a multiple of anything
  const int height = 117;
  std::vector<std::uint8_t> pixels =
      patternPixels(width, height, static_cast<int>(std::string(encoding.channels).size()));
  if (encoding.twoLevels)
    for (std::uint8_t& p : pixels) p = p < 128 ? 0 : 255;
  std::string bytes;
  std::string error;
  ASSERT_TRUE(encodeImage(width, height, encoding.channels, pixels, encoding.format, bytes, error))
      << error;
  TempFolder folder;
  const std::string image = std::string("map.") + (encoding.format == std::string("PGM") ? "pgm" : "png");
  writeText(folder.file(image), bytes);

  // The image really is read a row at a time (not handed to the general decoder).
  ImageRowReader::Opening opening = ImageRowReader::Opening::Refused;
  EXPECT_NE(ImageRowReader::open(folder.file(image), 1'000'000, opening, error), nullptr) << error;
  EXPECT_EQ(opening, ImageRowReader::Opening::Ready);

  for (const Description& description : kDescriptions) {
    SCOPED_TRACE(description.name);
    writeText(folder.file("map.yaml"), "image: " + image +
                                           "\nresolution: 0.05\norigin: [-1.3, 2.05, 0.0]\n" +
                                           description.fields);
    GridMap streamed(100, 1, 0.5);
    GridMap decoded(100, 1, 0.5);
    std::string warning;
    ASSERT_TRUE(readRosMap(folder.file("map.yaml"), streamed, error, warning)) << error;
    ASSERT_TRUE(readRosMapDecodingWholeImage(folder.file("map.yaml"), decoded, error, warning))
        << error;
    expectSameMaps(streamed, decoded);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, RowReadingTest,
    ::testing::Values(Encoding{"GreyPgm", "I", "PGM", false},
                      Encoding{"GreyPng", "I", "PNG", false},
                      Encoding{"BlackAndWhitePng", "I", "PNG", true},
                      Encoding{"ColourPng", "RGB", "PNG", false},
                      Encoding{"ColourWithAlphaPng", "RGBA", "PNG", false},
                      Encoding{"TwoColourPng", "RGB", "PNG", true}),
    [](const ::testing::TestParamInfo<Encoding>& info) { return std::string(info.param.name); });

// Random grey images under every description, on maps of several tile sizes and defaults, with
// origins that put the image's top row anywhere in a row of tiles: the rows written into the tiles
// a band at a time give, bit for bit, the cells of the whole image decoded and written value by
// value.
TEST(RowReading, RandomGreyImagesGiveTheCellsOfTheValueByValuePathBitForBit) {
  struct Shape {
    int tileSize;
    double defaultValue;
    int width;
    int height;
    const char* origin;
  };
  const Shape shapes[] = {
      {100, 0.5, 131, 217, "[-1.3, 2.05, 0.0]"},
      {7, 0.5, 50, 33, "[0.35, -0.6, 0.0]"},
      {64, 0.0, 300, 129, "[-3.2, -3.25, 0.0]"},
      {1, 0.5, 9, 5, "[0.0, 0.0, 0.0]"},
      {100, 0.5, 1, 250, "[-0.05, 4.95, 0.0]"},
      {50, 1.0, 203, 1, "[1.0, -0.1, 0.0]"},
  };
  const std::uint8_t saverLevels[] = {0, 205, 254};
  std::mt19937 random(29);
  TempFolder folder;
  for (const Shape& shape : shapes) {
    for (const bool everyLevel : {false, true}) {
      SCOPED_TRACE(std::to_string(shape.tileSize) + " " + std::to_string(shape.width) + "x" +
                   std::to_string(shape.height) + (everyLevel ? " every level" : " saver levels"));
      std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(shape.height));
      for (auto& row : rows) {
        row.resize(static_cast<std::size_t>(shape.width));
        for (std::uint8_t& pixel : row)
          pixel = everyLevel ? static_cast<std::uint8_t>(random() % 256) : saverLevels[random() % 3];
      }
      writeText(folder.file("map.pgm"), testing::pgmBytes(rows));
      for (const Description& description : kDescriptions) {
        SCOPED_TRACE(description.name);
        writeText(folder.file("map.yaml"), std::string("image: map.pgm\nresolution: 0.05\norigin: ") +
                                               shape.origin + "\n" + description.fields);
        GridMap streamed(shape.tileSize, 1, shape.defaultValue);
        GridMap decoded(shape.tileSize, 1, shape.defaultValue);
        std::string error;
        std::string warning;
        ASSERT_TRUE(readRosMap(folder.file("map.yaml"), streamed, error, warning)) << error;
        ASSERT_TRUE(readRosMapDecodingWholeImage(folder.file("map.yaml"), decoded, error, warning))
            << error;
        for (const int dir : {DIR_EAST, DIR_WEST, DIR_NORTH, DIR_SOUTH}) {
          ASSERT_EQ(streamed.bound(dir), decoded.bound(dir)) << dir;
          ASSERT_EQ(streamed.extent(dir), decoded.extent(dir)) << dir;
        }
        ASSERT_EQ(decoded.extent(DIR_EAST) - decoded.extent(DIR_WEST) + 1, shape.width);
        for (int y = decoded.bound(DIR_SOUTH); y <= decoded.bound(DIR_NORTH); ++y)
          for (int x = decoded.bound(DIR_WEST); x <= decoded.bound(DIR_EAST); ++x)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(streamed.get(x, y)),
                      std::bit_cast<std::uint64_t>(decoded.get(x, y)))
                << "cell (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(RowReading, PgmHeaderWithCommentsIsReadLikeTheDecoderReadsIt) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), std::string("P5\n# made by hand\n3 # width\n2\n255\n") +
                                        std::string("\x00\x7f\xfe\xcd\x01\xff", 6));
  ImageRowReader::Opening opening = ImageRowReader::Opening::Refused;
  std::string error;
  ASSERT_NE(ImageRowReader::open(folder.file("map.pgm"), 100, opening, error), nullptr) << error;
  GridMap streamed(100, 1, 0.5);
  GridMap decoded(100, 1, 0.5);
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("map.pgm"), streamed, error, warning)) << error;
  ASSERT_TRUE(readRosMapDecodingWholeImage(folder.file("map.pgm"), decoded, error, warning))
      << error;
  expectSameMaps(streamed, decoded);
  EXPECT_EQ(streamed.get(0, 1), 1.0);  // the top-left pixel, black
  EXPECT_EQ(streamed.get(2, 0), 0.0);  // the bottom-right pixel, white
}

// Images cut short: the header promises more rows than the file holds.
TEST(RowReading, ImageCutShortLoadsNothingAndSaysSo) {
  const int width = 300;
  const int height = 200;
  const std::vector<std::uint8_t> pixels = patternPixels(width, height, 1);
  for (const char* format : {"PGM", "PNG"}) {
    SCOPED_TRACE(format);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(encodeImage(width, height, "I", pixels, format, bytes, error)) << error;
    TempFolder folder;
    const std::string image = std::string("cut.") + (format == std::string("PGM") ? "pgm" : "png");
    writeText(folder.file(image), bytes.substr(0, bytes.size() * 2 / 3));
    GridMap map(100, 1, 0.5);
    testing::markMap(map);
    std::string warning;
    EXPECT_FALSE(readRosMap(folder.file(image), map, error, warning));
    EXPECT_NE(error.find("cannot read the image"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    testing::expectMarkedOnly(map);
  }
}

TEST(LargeMaps, TheBudgetTakesACampusMapAndRefusesWhatCannotFit) {
  GridMap map(100, 1, 0.5);
  EXPECT_TRUE(clearedMapCanHold(map, 0, 0, 27000, 24000));
  EXPECT_TRUE(clearedMapCanHold(map, -1000, -400, 27000, 24000));
  EXPECT_FALSE(clearedMapCanHold(map, 0, 0, 40000, 40000));

  // A header that declares more cells than the budget is refused before anything is allocated.
  TempFolder folder;
  writeText(folder.file("huge.pgm"), "P5\n40000 40000\n255\n" + std::string(4096, '\0'));
  testing::markMap(map);
  const std::int64_t held = map.heldBytes();
  std::string error;
  std::string warning;
  EXPECT_FALSE(readRosMap(folder.file("huge.pgm"), map, error, warning));
  EXPECT_NE(error.find("larger than a map can hold"), std::string::npos) << error;
  EXPECT_EQ(map.heldBytes(), held);
  testing::expectMarkedOnly(map);
}

TEST(LargeMaps, ImageBeyondTheMemoryLimitIsRefusedBeforeAnythingIsAllocated) {
  TempFolder folder;
  writeText(folder.file("map.pgm"), "P5\n1000 1000\n255\n" + std::string(1000 * 1000, '\0'));
  GridMap map(100, 1, 0.5);
  testing::markMap(map);
  const std::int64_t held = GridMemory::held();
  std::string error;
  std::string warning;
  {
    // Room for 2 MB more: the 8 MB of cells do not fit.
    ScopedGridMemoryLimit limit(held + (2 << 20));
    EXPECT_FALSE(readRosMap(folder.file("map.pgm"), map, error, warning));
    EXPECT_EQ(GridMemory::held(), held);
  }
  EXPECT_NE(error.find("MB free for maps"), std::string::npos) << error;
  testing::expectMarkedOnly(map);
  // With the room it loads.
  ASSERT_TRUE(readRosMap(folder.file("map.pgm"), map, error, warning)) << error;
  EXPECT_EQ(map.get(999, 999), 1.0);
}

// A generated image of a few million cells through every reader: its corners land where they
// should and the extent is the whole image.
TEST(LargeMaps, GeneratedImageLoadsThroughEveryReader) {
  const int width = 2531;
  const int height = 1877;
  // Occupied top-left and bottom-right corners, free top-right and bottom-left, unknown inside.
  const auto levelAt = [&](int x, int y) -> std::uint8_t {
    const bool left = x == 0;
    const bool right = x == width - 1;
    const bool top = y == 0;
    const bool bottom = y == height - 1;
    if ((left && top) || (right && bottom)) return 0;
    if ((right && top) || (left && bottom)) return 254;
    return (x + y) % 3 == 0 ? 254 : 205;
  };
  TempFolder folder;
  {
    std::ofstream pgm(folder.file("large.pgm"), std::ios::binary);
    pgm << "P5\n" << width << ' ' << height << "\n255\n";
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pgm.put(static_cast<char>(levelAt(x, y)));
  }
  {
    std::ofstream png(folder.file("large.png"), std::ios::binary);
    std::string error;
    ASSERT_TRUE(writePngRows(
        png, width, height, 1,
        [&](int y, std::uint8_t* row) {
          for (int x = 0; x < width; ++x) row[x] = levelAt(x, y);
        },
        error))
        << error;
  }
  {
    // The grid benchmark map: occupied and free corners as above, free inside.
    std::ofstream grid(folder.file("large-grid.map"));
    grid << "type octile\nheight " << height << "\nwidth " << width << "\nmap\n";
    for (int y = 0; y < height; ++y) {
      std::string row(static_cast<std::size_t>(width), '.');
      for (int x : {0, width - 1})
        if (levelAt(x, y) == 0) row[static_cast<std::size_t>(x)] = '@';
      grid << row << '\n';
    }
  }
  struct Reader {
    const char* name;
    std::string file;
  };
  GridMap fromPgm(100, 1, 0.5);
  std::string error;
  std::string warning;
  ASSERT_TRUE(readRosMap(folder.file("large.pgm"), fromPgm, error, warning)) << error;
  ASSERT_TRUE(fromPgm.saveCompact(folder.file("large.map"), error)) << error;
  for (const Reader& reader : {Reader{"pgm", folder.file("large.pgm")},
                               Reader{"png", folder.file("large.png")},
                               Reader{"compact", folder.file("large.map")},
                               Reader{"grid", folder.file("large-grid.map")}}) {
    SCOPED_TRACE(reader.name);
    GridMap map(100, 1, 0.5);
    bool read = false;
    if (reader.name == std::string("grid")) {
      read = readMovingAi(reader.file, map, error);
    } else {
      read = loadMapFile(reader.file, map, error, warning);
    }
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(map.extent(DIR_WEST), 0);
    EXPECT_EQ(map.extent(DIR_SOUTH), 0);
    EXPECT_EQ(map.extent(DIR_EAST), width - 1);
    EXPECT_EQ(map.extent(DIR_NORTH), height - 1);
    EXPECT_EQ(map.get(0, height - 1), 1.0);          // top-left
    EXPECT_EQ(map.get(width - 1, 0), 1.0);           // bottom-right
    EXPECT_EQ(map.get(width - 1, height - 1), 0.0);  // top-right
    EXPECT_EQ(map.get(0, 0), 0.0);                   // bottom-left
    if (reader.name != std::string("grid")) {
      EXPECT_EQ(map.get(1, height - 2), 0.5);
      EXPECT_EQ(map.get(3, height - 1), 0.0);
    }
  }
}

}  // namespace
}  // namespace vintrel

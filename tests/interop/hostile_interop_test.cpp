// Outside formats against hostile files and failing saves: benchmark grids whose header promises
// more than the file holds, ROS map pairs whose targets are checked before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InteropFixtures.h"
#include "grid/MapFiles.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"

namespace vintrel {
namespace {

using testing::TempFolder;

std::string written(const std::string& path, const std::string& text) {
  testing::writeText(path, text);
  return path;
}

TEST(MovingAiHostile, SizesAndLinesAreCheckedAgainstTheFileBeforeAnyAllocation) {
  TempFolder folder;
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"type octile\nheight 24000\nwidth 24000\nmap\n", "more than the file holds"},
      {"type octile\nheight 1\nwidth 3\nmap\n" + std::string(1 << 20, '.') + "\n", "longer than"},
      {std::string(1 << 20, 'h') + "\n", "not a benchmark map"},
  };
  for (const auto& c : cases) {
    GridMap map;
    map.set(0.25, 7, 7);
    std::string error;
    EXPECT_FALSE(readMovingAi(written(folder.file("g.map"), c.text), map, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(map.get(7, 7), 0.25);
  }
}

TEST(RosMapPair, EveryTargetIsCheckedBeforeAnythingIsWritten) {
  TempFolder folder;
  GridMap map;
  map.set(1.0, 0, 0);
  map.set(0.0, 3, 2);
  std::filesystem::create_directory(folder.file("m.yaml"));
  std::string error;
  EXPECT_FALSE(writeRosMap(folder.file("m.yaml"), map, RosWriteMode::Trinary, error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.file("m.pgm")));
  std::filesystem::create_directory(folder.file("n.pgm"));
  EXPECT_FALSE(writeRosMap(folder.file("n.yaml"), map, RosWriteMode::Trinary, error));
  EXPECT_FALSE(std::filesystem::exists(folder.file("n.yaml")));
}

TEST(RosMapPair, AnInterruptedPairDoesNotLoadAsTheMap) {
  TempFolder folder;
  GridMap map;
  map.set(1.0, 0, 0);
  map.set(0.0, 3, 2);
  std::string error;
  ASSERT_TRUE(writeRosMap(folder.file("m.yaml"), map, RosWriteMode::Trinary, error)) << error;
  // The state a crash between the two renames leaves: the description is removed before the new
  // image takes its name, so a description never names an image another save wrote.
  std::filesystem::remove(folder.file("m.yaml"));
  GridMap loaded;
  std::string warning;
  EXPECT_FALSE(readRosMap(folder.file("m.yaml"), loaded, error, warning));
  // A second save makes a whole pair again and leaves no temporary file.
  ASSERT_TRUE(writeRosMap(folder.file("m.yaml"), map, RosWriteMode::Trinary, error)) << error;
  ASSERT_TRUE(readRosMap(folder.file("m.yaml"), loaded, error, warning)) << error;
  EXPECT_EQ(loaded.get(3, 2), 0.0);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace vintrel

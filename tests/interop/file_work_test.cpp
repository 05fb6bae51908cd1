// Loads and saves of map files report how far they got and stop when asked, a row or chunk
// later, through the FileWork of their thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "grid/Directions.h"
#include "grid/FileWork.h"
#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::TempDir;

std::vector<std::string> filesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A 3 x 200 map: many rows, so the share read can be seen.
GridMap tallMap() {
  GridMap map;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 3; ++x) map.set((x + y) % 2 == 0 ? 0.0 : 1.0, x, y);
  return map;
}

TEST(FileWork, ReadersReportTheRowsRead) {
  TempDir dir;
  std::string error;
  const GridMap source = tallMap();
  for (const char* name : {"tall.yaml", "tall.map"}) {
    ASSERT_TRUE(saveMapFile(dir.file(name), source, RosWriteMode::Trinary, error)) << error;
    FileWork work;
    EXPECT_EQ(work.percentDone(), 0);
    GridMap map;
    {
      const FileWorkScope scope(work);
      ASSERT_TRUE(loadMapFile(dir.file(name), map, error)) << name << ": " << error;
    }
    EXPECT_GE(work.percentDone(), 99) << name << ": the rows read were not reported";
    EXPECT_EQ(map.get(1, 199), source.get(1, 199)) << name;
  }
}

// Asked to stop, a load reads no further and fails (the caller drops what it read), and a save
// writes nothing, leaving the file that was there and no temporary file.
TEST(FileWork, AStopRequestEndsLoadsAndSavesWithNothingWritten) {
  TempDir dir;
  std::string error;
  const GridMap source = tallMap();
  for (const char* name : {"tall.yaml", "tall.map", "tall.png", "tall.txt"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(saveMapFile(dir.file(name), source, RosWriteMode::Trinary, error)) << error;
  }
  const std::vector<std::string> before = filesIn(dir);
  for (const char* name : {"tall.yaml", "tall.map"}) {
    FileWork work;
    work.requestStop();
    const FileWorkScope scope(work);
    GridMap map;
    EXPECT_FALSE(loadMapFile(dir.file(name), map, error)) << name;
  }
  for (const char* name : {"tall.yaml", "tall.map", "tall.png", "tall.txt"}) {
    const std::string old = TempDir::read(dir.file(name));
    GridMap other;
    other.set(1.0, 0, 0);
    FileWork work;
    work.requestStop();
    const FileWorkScope scope(work);
    EXPECT_FALSE(saveMapFile(dir.file(name), other, RosWriteMode::Trinary, error)) << name;
    EXPECT_EQ(TempDir::read(dir.file(name)), old) << name;
  }
  EXPECT_EQ(filesIn(dir), before);
}

// Without a FileWork of their own, readers and writers run to their end; a scope ends with its
// object, and one thread's FileWork is not another's.
TEST(FileWork, OnlyTheThreadsOwnWorkCounts) {
  TempDir dir;
  std::string error;
  FileWork stopped;
  stopped.requestStop();
  {
    const FileWorkScope scope(stopped);
    EXPECT_FALSE(continueFileWork(1, 2));
    EXPECT_TRUE(fileWorkStopped());
  }
  EXPECT_TRUE(continueFileWork(1, 2));
  EXPECT_FALSE(fileWorkStopped());
  EXPECT_TRUE(saveMapFile(dir.file("free.map"), tallMap(), RosWriteMode::Trinary, error)) << error;
}

}  // namespace
}  // namespace vintrel

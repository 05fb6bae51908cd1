// Grids whose memory follows what is written, and the files around them: early stops reported,
// inputs that are not files refused, saves that keep modes and clean up after killed saves.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "grid/AtomicFile.h"
#include "grid/GridMap.h"
#include "grid/GridMemory.h"
#include "grid/MapFiles.h"
#include "interop/MapFileFormats.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::TempDir;

TEST(LazyTiles, AFarCellTakesOneTileAndTheBoundsGrowAsBefore) {
  GridMap map;
  ASSERT_TRUE(map.resetShape(100, 1));  // the root tile alone, as the compact reader starts
  ASSERT_TRUE(map.set(0.25, 0, 5'000'000));  // 50001 tiles spanned, within the budget
  EXPECT_EQ(map.bound(DIR_NORTH), 5'000'099);
  EXPECT_EQ(map.bound(DIR_SOUTH), 0);
  EXPECT_EQ(map.allocatedCells(), 2 * 100 * 100);  // the root tile and the far one
  EXPECT_LT(map.heldBytes(), 1 << 20);
  EXPECT_EQ(map.get(0, 2'500'000), 0.5);
  EXPECT_EQ(map.status(), 0);  // inside the bounds, though no tile was made there
  EXPECT_EQ(map.get(0, 5'000'000), 0.25);
  double row[3] = {0, 0, 0};
  map.getRow(row, 3, -1, 2'500'000);
  EXPECT_EQ(row[0], 0.5);
  EXPECT_EQ(row[2], 0.5);
  int count = 0;
  const double* column = map.denseColumn(5, 2'500'010, 0, count);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(count, 90);
  EXPECT_EQ(column[0], 0.5);
  EXPECT_EQ(column[89], 0.5);
}

TEST(LazyTiles, ARowOfSingleCellTilesGrowsInProportionToItsLength) {
  FloatGrid grid(1, 0, 0.5, 1);
  for (int x = 0; x < 20000; ++x) ASSERT_TRUE(grid.set(1.0, x, 0));
  EXPECT_EQ(grid.bound(DIR_EAST), 19999);
  EXPECT_EQ(grid.tilesMade(), 20000);
  // Tile objects, cells and table blocks: some hundred bytes a cell, not the whole table again.
  EXPECT_LT(grid.heldBytes(), 20000 * 128);
}

TEST(LazyTiles, TheBudgetCountsEveryByteOfASpannedTile) {
  // 24000 x 24000 tiles of one cell: within the old count of cells, but every such tile takes
  // an object and a table entry besides its cell.
  FloatGrid tiny(1, 0, 0.5, 1);
  EXPECT_FALSE(tiny.set(1.0, 24000, 24000));
  EXPECT_EQ(tiny.bound(DIR_EAST), 0);
  FloatGrid usual(100, 0, 0.5, 1);
  EXPECT_TRUE(usual.set(1.0, 24000, 24000));
}

TEST(LazyTiles, MovesAndCopiesCarryTheTilesMade) {
  GridMap map;
  map.set(0.1, -5000, 7000);
  map.set(0.9, 3, 3);
  GridMap moved(std::move(map));
  EXPECT_EQ(moved.get(-5000, 7000), 0.1);
  GridMap copy;
  copy.copyFrom(moved);
  EXPECT_EQ(copy.get(-5000, 7000), 0.1);
  EXPECT_EQ(copy.get(3, 3), 0.9);
  EXPECT_EQ(copy.extent(DIR_WEST), -5000);
  EXPECT_EQ(copy.bound(DIR_WEST), moved.bound(DIR_WEST));
  EXPECT_EQ(copy.bound(DIR_NORTH), moved.bound(DIR_NORTH));
}

TEST(GridMemoryLimit, RunningOutThrowsAndLeavesTheGridAsItWas) {
  GridMap map;
  map.set(0.3, 1, 1);
  {
    // Less than one more tile: 10,000 cells of a byte (80,000 bytes once the tile is wide).
    const ScopedGridMemoryLimit limit(GridMemory::held() + 5'000);
    EXPECT_THROW(map.set(0.7, 0, 900), std::bad_alloc);
    EXPECT_EQ(map.get(0, 900), 0.5);
    EXPECT_EQ(map.get(1, 1), 0.3);
    EXPECT_EQ(map.extent(DIR_NORTH), 1);
    EXPECT_TRUE(map.set(0.4, 2, 2));  // a tile already made takes no more memory
  }
  EXPECT_TRUE(map.set(0.7, 0, 900));
  const std::int64_t held = GridMemory::held();
  map.clear();
  EXPECT_LT(GridMemory::held(), held);
}

TEST(GridMemoryLimit, ABoxPastTheBudgetIsRefusedBeforeAnyWork) {
  // Each map spans one row or column of tiles; together they make a box of 10^12 cells.
  GridMap a;
  GridMap b;
  ASSERT_TRUE(a.set(1.0, 1'000'000, 0));
  ASSERT_TRUE(b.set(1.0, 0, 1'000'000));
  EXPECT_FALSE(a.canWalk(unionOfExtents(a, b)));
  EXPECT_FALSE(a.averageInto(b, 1));
  EXPECT_EQ(a.get(0, 0), 0.5);
  EXPECT_FALSE(a.correlate(b).has_value());
  GridMap near;
  near.set(0.0, 10, 10);
  GridMap c;
  c.set(0.0, 2, 2);
  EXPECT_TRUE(c.averageInto(near, 1));
}

TEST(EarlyStops, CompactReadsTellHowMuchWasReadAndWhere) {
  TempDir dir;
  struct Case {
    const char* text;
    bool early;
    bool atNonNumber;
    std::uint64_t read;
    std::uint64_t promised;
    std::uint64_t offset;
  } cases[] = {
      {"1 0 2 0 0 100\n0 1 0\n1 0 1\n", false, false, 6, 6, 0},
      {"1 0 2 0 0 100\n0 1 nan 1 0 1\n", true, true, 2, 6, 18},
      {"1 0 2 0 0 100\n0 1 0\n1", true, false, 4, 6, 21},
      {"1 0 1 0 1 100\n0 1 0 x", true, true, 3, 8, 20},
  };
  for (const auto& c : cases) {
    GridMap map;
    ReadStop stop;
    ASSERT_TRUE(map.loadCompact(dir.write("m.map", c.text), stop)) << c.text;
    EXPECT_EQ(stop.early, c.early) << c.text;
    EXPECT_EQ(stop.read, c.read) << c.text;
    EXPECT_EQ(stop.promised, c.promised) << c.text;
    if (c.early) {
      EXPECT_EQ(stop.atNonNumber, c.atNonNumber) << c.text;
      EXPECT_EQ(stop.offset, c.offset) << c.text;
    }
  }
  std::string error, warning;
  GridMap map;
  ASSERT_TRUE(loadMapFile(dir.write("w.map", "1 0 2 0 0 100\n0 1 nan\n"), map, error, warning));
  EXPECT_NE(warning.find("only 2 of 6 cells"), std::string::npos) << warning;
  EXPECT_NE(warning.find("byte 18"), std::string::npos) << warning;
  ASSERT_TRUE(loadMapFile(dir.write("p.txt", "1 1 0.2\n2 2 x\n"), map, error, warning));
  EXPECT_NE(warning.find("after 1 points"), std::string::npos) << warning;
  ASSERT_TRUE(loadMapFile(dir.write("q.txt", "1 1 0.2\n2 2 0.3\n"), map, error, warning));
  EXPECT_EQ(warning, "");
}

TEST(InputFiles, AFifoOrAFolderIsRefusedWithoutReading) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.map");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  GridMap map;
  map.set(0.3, 1, 1);
  std::string error, warning;
  EXPECT_FALSE(loadMapFile(fifo, map, error, warning));  // would block in open() if tried
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  const std::string listFifo = dir.file("pipe.txt");
  ASSERT_EQ(mkfifo(listFifo.c_str(), 0600), 0);
  EXPECT_FALSE(loadMapFile(listFifo, map, error, warning));
  EXPECT_FALSE(map.loadCompact(fifo));
  std::filesystem::create_directory(dir.file("folder.map"));
  EXPECT_FALSE(loadMapFile(dir.file("folder.map"), map, error, warning));
  EXPECT_EQ(map.get(1, 1), 0.3);
}

TEST(Saves, FailuresGiveTheSystemsReason) {
  TempDir dir;
  GridMap map;
  map.set(0.0, 0, 0);
  std::string error;
  EXPECT_FALSE(saveMapFile(dir.file("no/such/m.map"), map, RosWriteMode::Trinary, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  std::filesystem::create_directory(dir.file("folder.txt"));
  EXPECT_FALSE(saveMapFile(dir.file("folder.txt"), map, RosWriteMode::Trinary, error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

TEST(Saves, AReplacedFileKeepsItsModeAndKilledSavesAreCleanedUp) {
  TempDir dir;
  const std::string path = dir.write("m.map", "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // What two killed saves left, and a save of another process still running (its file locked).
  const std::string stale1 = dir.write("m.map.tmp-123", "half");
  const std::string stale2 = dir.write("m.map.tmp-98765", "half");
  const std::string running = dir.write("m.map.tmp-555", "busy");
  const std::string other = dir.write("n.map.tmp-1", "not ours");
  const int held = open(running.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  GridMap map;
  map.set(0.0, 0, 0);
  std::string error;
  ASSERT_TRUE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << error;
  close(held);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_NE(TempDir::read(path), "old");
  EXPECT_FALSE(std::filesystem::exists(stale1));
  EXPECT_FALSE(std::filesystem::exists(stale2));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(other));
}

// The files of a folder, by name.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save through a symbolic link (or a chain of them, relative or absolute) writes the file at
// its end, atomically in that file's folder, and the links stay links; a link to a file not there
// yet makes it.
TEST(Saves, ASymbolicLinkIsFollowedToItsTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  std::filesystem::create_directory(dir.file("links"));
  const std::string target = dir.write("maps/real.map", "old");
  std::filesystem::create_symlink("../maps/real.map", dir.file("links/hop.map"));
  std::filesystem::create_symlink(dir.file("links/hop.map"), dir.file("links/m.map"));
  std::filesystem::create_symlink("../maps/new.map", dir.file("links/dangling.map"));
  GridMap map;
  map.set(0.0, 0, 0);
  std::string error;
  ASSERT_TRUE(saveMapFile(dir.file("links/m.map"), map, RosWriteMode::Trinary, error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("links/m.map")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("links/hop.map")));
  EXPECT_EQ(TempDir::read(target), "0 0 0 0 0 100\n0 \n");
  ASSERT_TRUE(saveMapFile(dir.file("links/dangling.map"), map, RosWriteMode::Trinary, error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("links/dangling.map")));
  EXPECT_EQ(TempDir::read(dir.file("maps/new.map")), "0 0 0 0 0 100\n0 \n");
  EXPECT_EQ(filesIn(dir.file("links")), (std::vector<std::string>{"dangling.map", "hop.map", "m.map"}));
  EXPECT_EQ(filesIn(dir.file("maps")), (std::vector<std::string>{"new.map", "real.map"}));

  // A ROS map through a link: the description the link names is replaced, its image beside it.
  dir.write("maps/ros.yaml", "old");
  std::filesystem::create_symlink("../maps/ros.yaml", dir.file("links/ros.yaml"));
  ASSERT_TRUE(saveMapFile(dir.file("links/ros.yaml"), map, RosWriteMode::Trinary, error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("links/ros.yaml")));
  EXPECT_NE(TempDir::read(dir.file("maps/ros.yaml")).find("image: ros.pgm"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.file("maps/ros.pgm")));
  GridMap back;
  ASSERT_TRUE(loadMapFile(dir.file("maps/ros.yaml"), back, error)) << error;
  EXPECT_EQ(back.get(0, 0), 0.0);

  std::filesystem::create_symlink(dir.file("links/loop2.map"), dir.file("links/loop1.map"));
  std::filesystem::create_symlink(dir.file("links/loop1.map"), dir.file("links/loop2.map"));
  EXPECT_FALSE(saveMapFile(dir.file("links/loop1.map"), map, RosWriteMode::Trinary, error));
  EXPECT_NE(error.find("loop1.map"), std::string::npos) << error;
}

// A read-only file, named or reached through a link, is refused with a reason and left as it was
// (a rename would replace it whatever its mode).
TEST(Saves, AReadOnlyFileIsRefusedNotReplaced) {
  TempDir dir;
  const std::string target = dir.write("locked.map", "old");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  std::filesystem::create_symlink(target, dir.file("link.map"));
  GridMap map;
  map.set(0.0, 0, 0);
  for (const std::string& path : {target, dir.file("link.map")}) {
    std::string error;
    EXPECT_FALSE(saveMapFile(path, map, RosWriteMode::Trinary, error)) << path;
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(TempDir::read(target), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.map")));
  }
  EXPECT_EQ(filesIn(dir.file("")), (std::vector<std::string>{"link.map", "locked.map"}));
}

TEST(Saves, AWriterThatRunsOutOfMemoryLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.write("keep.txt", "old");
  EXPECT_THROW(writeFileAtomically(path, [](std::ostream&) -> bool { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(TempDir::read(path), "old");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace vintrel

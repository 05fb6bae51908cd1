#include <gtest/gtest.h>

#include <string>

#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::TempDir;

TEST(MapFileFormats, ExtensionChoosesTheFormatExactly) {
  TempDir dir;
  GridMap source;
  source.set(0.75, 2, 3);
  std::string error;
  ASSERT_TRUE(saveMapFile(dir.file("a.map"), source, RosWriteMode::Trinary, error));
  ASSERT_TRUE(saveMapFile(dir.file("a.MAP"), source, RosWriteMode::Trinary, error));
  EXPECT_EQ(TempDir::read(dir.file("a.MAP")), "2 3 0.75\n");
  GridMap fromCompact;
  ASSERT_TRUE(loadMapFile(dir.file("a.map"), fromCompact, error));
  GridMap fromList;
  ASSERT_TRUE(loadMapFile(dir.file("a.MAP"), fromList, error));
  EXPECT_EQ(fromCompact.get(2, 3), 0.75);
  EXPECT_EQ(fromList.get(2, 3), 0.75);
  GridMap missing;
  EXPECT_FALSE(loadMapFile(dir.file("none.map"), missing, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vintrel

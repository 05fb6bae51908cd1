/*
 * Checks how saveMapFile and loadMapFile pick a format from a file name's extension. A lowercase
 * ".map" is the compact format, while ".MAP" goes to the point list, which writes one "x y value"
 * line per set cell. ".yaml", ".yml" and their mixed-case spellings write a ROS description beside
 * a P5 ".pgm" image, and ".PNG" writes a picture. Saved maps are probed cell by cell after
 * loading, so a wrongly chosen format shows up as a missing or moved value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "grid/GridMap.h"
#include "interop/MapFileFormats.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::TempDir;

// Both spellings must save. The uppercase file's text shows which writer ran, and a missing file
// must fail with a non-empty error.
TEST(MapFileFormats, ExtensionChoosesTheFormatExactly) {
  TempDir dir;
  GridMap source;
  source.set(0.75, 2, 3);
  std::string error;
  ASSERT_TRUE(saveMapFile(dir.file("a.map"), source, RosWriteMode::Trinary, error));
  ASSERT_TRUE(saveMapFile(dir.file("a.MAP"), source, RosWriteMode::Trinary, error));
  // The point list's one line for the one set cell: column 2, row 3, value 0.75.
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

// The known formats but the compact one are named without regard to case, and ".yml" is a ROS
// map's description as ".yaml" is.
TEST(MapFileFormats, RosAndPictureExtensionsIgnoreCaseAndYmlIsRos) {
  TempDir dir;
  GridMap source;
  MapFrame frame;
  frame.resolution = 0.05;
  source.setFrame(frame);
  source.set(1.0, 0, 0);
  source.set(0.0, 1, 0);
  source.set(0.0, 2, 1);
  std::string error;
  // Each spelling must write the ROS description, not the point list, whose line for cell (0, 0)
  // would be "0 0 1".
  for (const char* name : {"out.yml", "OUT.YAML", "out.Yml", "Out.YaMl"}) {
    ASSERT_TRUE(saveMapFile(dir.file(name), source, RosWriteMode::Trinary, error)) << name << ": " << error;
    const std::string text = TempDir::read(dir.file(name));
    EXPECT_NE(text.find("resolution: 0.05"), std::string::npos) << name << ":\n" << text;
    EXPECT_EQ(text.find("0 0 1\n"), std::string::npos) << name << " holds points:\n" << text;
    // The image has the description's stem with ".pgm". rfind at 0 tests that it begins with the
    // P5 binary greymap magic.
    const std::string image = std::filesystem::path(dir.file(name)).replace_extension(".pgm").string();
    EXPECT_EQ(TempDir::read(image).rfind("P5", 0), 0u) << image;
    GridMap back;
    ASSERT_TRUE(loadMapFile(dir.file(name), back, error)) << name << ": " << error;
    EXPECT_EQ(back.frame().resolution, 0.05) << name;
    EXPECT_EQ(back.get(0, 0), 1.0) << name;
    EXPECT_EQ(back.get(2, 1), 0.0) << name;
    // Cell (2, 0) was never set, so it reads back as 0.5, the value of an unset cell.
    EXPECT_EQ(back.get(2, 0), 0.5) << name;
  }
  ASSERT_TRUE(saveMapFile(dir.file("PIC.PNG"), source, RosWriteMode::Trinary, error)) << error;
  // A PNG file begins with one byte followed by the letters "PNG", so characters 1 to 3 identify
  // it.
  EXPECT_EQ(TempDir::read(dir.file("PIC.PNG")).substr(1, 3), "PNG");
  // A bare image name cannot be saved to, and the error points the caller to a ".yaml" description
  // instead.
  EXPECT_FALSE(saveMapFile(dir.file("OUT.PGM"), source, RosWriteMode::Trinary, error));
  EXPECT_NE(error.find(".yaml"), std::string::npos) << error;
  EXPECT_TRUE(isRosMapName("A.PGM"));
  // isRosMapName accepts an uppercase image name, but isCompactMapName only matches the exact
  // lowercase ".map".
  EXPECT_FALSE(isCompactMapName("a.MAP")) << "the compact format's test stays exact";
}

}  // namespace
}  // namespace vintrel

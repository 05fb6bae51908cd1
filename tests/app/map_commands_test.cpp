/*
 * Checks the Map-mode file and comparison commands through DisplayFixture's headless platform:
 * New, Load, Save, Average, Correlate and the two Match commands. The MapCommands fixture queues
 * the answers a command will need and writes map files into a temporary folder. It also reads the
 * four bounds of the current map as one comparable Extent. Each command is sent by id after its
 * dialog, file dialog or message-box answers are queued; the tests then read the messages, dialog
 * records, written files and state.map. Load picks the reader by name: exactly ".map" is compact,
 * and anything else is read as X Y VALUE triples after a question.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "support/WindowFixture.h"
#include "app/modes/MapCommands.h"
#include "grid/Directions.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

// The command ids the Map panel answers to, as these tests send them.
constexpr int ID_NEW_MAP = 0;
constexpr int ID_LOAD_MAP = 1;
constexpr int ID_SAVE_MAP = 2;
constexpr int ID_AVERAGE_MAPS = 12;
constexpr int ID_CORRELATE_MAP = 13;
constexpr int ID_MATCH_ALL_MAP = 14;
constexpr int ID_MATCH_OBSTACLES = 15;

using Step = HeadlessPlatform::DialogStep;

class MapCommands : public DisplayFixture {
 protected:
  // The New Map dialog takes the height in field 1012, the width in 1013 and the square size in
  // 1014, and button 1 accepts. The answer must be queued before ID_NEW_MAP opens the dialog.
  void answerNewMap(const std::string& height, const std::string& width, const std::string& square) {
    platform.answerDialog({{Step::Action::SetField, 1012, height},
                           {Step::Action::SetField, 1013, width},
                           {Step::Action::SetField, 1014, square},
                           {Step::Action::Press, 1, ""}});
  }

  // A compact map file of one row holding the values.
  std::string writeRow(const std::string& name, const std::string& values, int cells) {
    // The header's third number is the last column, so a row covers columns 0 to cells - 1. Three
    // cells give an east bound of 2, as LoadCompactMapFitsTheView checks. The values follow on one
    // line.
    return dir.write(name, "0 0 " + std::to_string(cells - 1) + " 0 0 100\n" + values + "\n");
  }

  // The path is queued for the open dialog that ID_LOAD_MAP shows.
  void loadFile(const std::string& path) {
    platform.answerFileDialog(path);
    platform.command(ID_LOAD_MAP);
  }

  struct Extent {
    int west, east, south, north;
    bool operator==(const Extent&) const = default;
  };
  // Reads the bounds of state.map, not of the view, so it shows what a load or edit made even when
  // the view was not refitted.
  Extent extent() {
    const GridMap& map = *state.map;
    return {map.extent(DIR_WEST), map.extent(DIR_EAST), map.extent(DIR_SOUTH), map.extent(DIR_NORTH)};
  }

  testing::TempDir dir;
};

TEST_F(MapCommands, NewMapMakesABlankMapOfTheDialogsSize) {
  answerNewMap("150", "350", "100");
  platform.command(ID_NEW_MAP);
  ASSERT_TRUE(state.mapLoaded);
  ASSERT_NE(state.map, nullptr);
  EXPECT_EQ(state.view.map(), state.map.get());
  // A width of 350 and a height of 150, in squares of 100, are expected to span -1 to 1 across and
  // 0 to 0 up. The later 10000 by 10000 map spans -50 to 50 both ways.
  EXPECT_EQ(extent(), (Extent{-1, 1, 0, 0}));
  EXPECT_EQ(state.view.getBound(DIR_WEST), -1);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 1);
  EXPECT_FALSE(state.mapChanged);
  EXPECT_EQ(state.edit.averagedCount, 1);
  ASSERT_EQ(platform.dialogs().size(), 1u);
  EXPECT_EQ(platform.dialogs()[0].templateName, "NEW_MAP_BOX");
  platform.pump();
  // A freshly made map paints as grey 50.
  EXPECT_EQ(pixel(10, 10), grey(50));

  answerNewMap("10000", "10000", "100");
  platform.command(ID_NEW_MAP);  // no unsaved changes: no question
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_EQ(extent(), (Extent{-50, 50, -50, 50}));
}

TEST_F(MapCommands, NewMapWithUnsavedChangesAnsweredNoChangesNothing) {
  GridMap& map = loadMap(10, 10, 0.0);
  state.mapChanged = true;
  state.edit.averagedCount = 3;
  // The No answer is used before any dialog, so the New Map dialog never opens. The map, its
  // bounds, its changed flag and the averaged count of 3 all stay.
  platform.answerMessageBox(false);
  answerNewMap("150", "350", "100");
  platform.command(ID_NEW_MAP);
  ASSERT_EQ(platform.messages().size(), 1u);
  EXPECT_EQ(lastMessage().text, "Are you sure?");
  EXPECT_EQ(lastMessage().caption, "Lose changes in current map?");
  EXPECT_EQ(lastMessage().buttons, MessageButtons::YesNo);
  EXPECT_TRUE(platform.dialogs().empty());
  EXPECT_EQ(state.map.get(), &map);
  EXPECT_EQ(extent(), (Extent{0, 9, 0, 9}));
  EXPECT_TRUE(state.mapChanged);
  EXPECT_EQ(state.edit.averagedCount, 3);
}

TEST_F(MapCommands, NewMapDialogCancelledOrRefusedMakesNoMap) {
  // Button 2 cancels the dialog. A height of 50 under a square of 100 is refused with a message.
  platform.answerDialog({{Step::Action::Press, 2, ""}});
  platform.command(ID_NEW_MAP);
  EXPECT_FALSE(state.mapLoaded);
  answerNewMap("50", "10000", "100");
  platform.command(ID_NEW_MAP);
  EXPECT_FALSE(state.mapLoaded);
  EXPECT_EQ(lastMessage().text, "Height and Width must be >= square size ");
}

TEST_F(MapCommands, LoadCompactMapFitsTheView) {
  const std::string path = writeRow("row.map", "0 1 0.25 ", 3);
  platform.clearLogs();
  loadFile(path);
  ASSERT_EQ(platform.fileDialogs().size(), 1u);
  const FileDialogOptions& dialogOptions = platform.fileDialogs()[0].dialogOptions;
  // The open dialog lists compact maps first, point lists second and all files third. It opens
  // with selectedFilter 1 and allows only existing files.
  ASSERT_GE(dialogOptions.filters.size(), 3u);
  EXPECT_EQ(dialogOptions.filters[0].name, "Map Files");
  EXPECT_EQ(dialogOptions.filters[0].pattern, "*.map");
  EXPECT_EQ(dialogOptions.filters[1].name, "Map As A List of Points");
  EXPECT_EQ(dialogOptions.filters[1].pattern, "*.*");
  EXPECT_EQ(dialogOptions.filters[2].name, "All");
  EXPECT_EQ(dialogOptions.selectedFilter, 1);
  EXPECT_TRUE(dialogOptions.mustExist);
  EXPECT_FALSE(platform.fileDialogs()[0].save);
  // A compact load clears the changed flag and fits the view to the three cells.
  ASSERT_TRUE(state.mapLoaded);
  EXPECT_FALSE(state.mapChanged);
  EXPECT_EQ(extent(), (Extent{0, 2, 0, 0}));
  EXPECT_EQ(state.view.getBound(DIR_EAST), 2);
  EXPECT_EQ(state.map->get(1, 0), 1.0);
  EXPECT_TRUE(platform.messages().empty());
  platform.pump();
  // Cell (0, 0) holds 0 and paints as grey 0. Cell (1, 0) holds 1, so the pixel just inside the
  // second square, one scale step to the right, is black.
  EXPECT_EQ(pixel(0, 0), grey(0));
  const int s = state.view.scale();
  EXPECT_EQ(pixel(s + 1, 1), kBlack);
}

TEST_F(MapCommands, ExtensionTestIsExactAndCaseSensitive) {
  // "X Y VALUE" text under names that are not ".map" exactly.
  for (const char* name : {"points.MAP", "pointsmap", "points.txt"}) {
    // SCOPED_TRACE names the file in any failure, since the loop body is the same for all three
    // names.
    SCOPED_TRACE(name);
    const std::string path = dir.write(name, "4 5 0.75\n-2 3 2.5\n");
    platform.clearLogs();
    // Yes to "Continue Loading?" is queued, so each file loads as points. (4, 5) gets 0.75, and
    // the 2.5 at (-2, 3) is clamped to 1.
    platform.answerMessageBox(true);
    loadFile(path);
    ASSERT_EQ(platform.messages().size(), 1u);
    EXPECT_EQ(platform.messages()[0].text,
              "Non standard map file format\nFile should be in format X Y VALUE\nContinue Loading?");
    EXPECT_EQ(platform.messages()[0].caption, "Are you sure?");
    ASSERT_TRUE(state.mapLoaded);
    EXPECT_EQ(state.map->get(4, 5), 0.75);
    EXPECT_EQ(state.map->get(-2, 3), 1.0);  // clamped
  }
}

TEST_F(MapCommands, PointListAddsToTheMapAndKeepsTheWindow) {
  GridMap& map = loadMap(10, 10, 0.0);
  // A point list is added to the loaded map rather than replacing it. (20, 20) is set, (3, 3)
  // keeps 0, and the view still ends at 9 until Reset Zoom.
  const std::string path = dir.write("more.txt", "20 20 1\n");
  platform.answerMessageBox(true);
  loadFile(path);
  EXPECT_EQ(state.map.get(), &map);
  EXPECT_EQ(map.get(3, 3), 0.0);
  EXPECT_EQ(map.get(20, 20), 1.0);
  EXPECT_EQ(state.view.getBound(DIR_EAST), 9);
  platform.command(4);  // Reset Zoom fits it
  EXPECT_EQ(state.view.getBound(DIR_EAST), 20);
}

TEST_F(MapCommands, PointListQuestionAnsweredNo) {
  loadMap(10, 10, 0.0);
  const std::string path = dir.write("points.txt", "1 1 1\n");
  platform.clearLogs();
  // No to the question loads nothing and leaves no paint pending. The map keeps 0 at (1, 1).
  platform.answerMessageBox(false);
  loadFile(path);
  EXPECT_FALSE(state.mapLoaded);
  EXPECT_EQ(platform.messages().size(), 1u);
  EXPECT_FALSE(platform.hasPendingPaint());
  EXPECT_EQ(state.map->get(1, 1), 0.0);
}

TEST_F(MapCommands, LoadFailures) {
  // A compact file that cannot be read (a header that is not numbers, a tile size of 0).
  for (const char* text : {"not a map\n", "0 0 1 0 0 0\n0.5 0.5\n"}) {
    const std::string bad = dir.write("bad.map", text);
    platform.clearLogs();
    loadFile(bad);
    EXPECT_FALSE(state.mapLoaded);
    ASSERT_EQ(platform.messages().size(), 1u);
    // For a compact file that cannot be read, the message text is the path.
    EXPECT_EQ(lastMessage().text, bad);
    EXPECT_EQ(lastMessage().caption, "Error - Invalid File");
  }
  // A point list without a single triple, into a fresh map.
  const std::string empty = dir.write("empty.txt", "1 2\n");
  // Yes is queued so the list reader runs. It finds no X Y VALUE triple in "1 2" and reports the
  // file.
  platform.answerMessageBox(true);
  loadFile(empty);
  EXPECT_FALSE(state.mapLoaded);
  EXPECT_EQ(lastMessage().text, empty);
  EXPECT_EQ(lastMessage().caption, "Error - Invalid File");
  // The dialog lets no missing file through: nothing happens.
  platform.clearLogs();
  loadFile(dir.file("missing.map"));
  EXPECT_TRUE(platform.messages().empty());
}

TEST_F(MapCommands, LoadWithUnsavedChangesAnsweredNoKeepsTheMap) {
  GridMap& map = loadMap(10, 10, 0.0);
  state.mapChanged = true;
  const std::string path = writeRow("other.map", "1 1 ", 2);
  // With unsaved changes, Load asks "Discard Current Map?". No keeps the same map object and its
  // 0..9 bounds. Yes replaces it with the two-cell row and clears the changed flag.
  platform.answerMessageBox(false);
  loadFile(path);
  EXPECT_EQ(lastMessage().text, "Are you sure?");
  EXPECT_EQ(lastMessage().caption, "Discard Current Map?");
  EXPECT_EQ(state.map.get(), &map);
  EXPECT_TRUE(state.mapLoaded);
  EXPECT_TRUE(state.mapChanged);
  EXPECT_EQ(extent(), (Extent{0, 9, 0, 9}));

  platform.answerMessageBox(true);  // Yes: the map is replaced
  loadFile(path);
  EXPECT_TRUE(state.mapLoaded);
  EXPECT_FALSE(state.mapChanged);
  EXPECT_EQ(extent(), (Extent{0, 1, 0, 0}));
  EXPECT_EQ(state.view.map(), state.map.get());
}

TEST_F(MapCommands, SaveInBothFormatsAndLoadBack) {
  GridMap& map = loadMap(3, 2, 0.0);
  map.set(1.0, 1, 1);
  state.mapChanged = true;
  // Compact, with the default extension added to a bare name.
  platform.answerFileDialog(dir.file("saved"));
  platform.command(ID_SAVE_MAP);
  ASSERT_EQ(platform.fileDialogs().size(), 1u);
  const auto& record = platform.fileDialogs()[0];
  EXPECT_TRUE(record.save);
  EXPECT_EQ(record.dialogOptions.defaultExtension, "map");
  EXPECT_TRUE(record.dialogOptions.askBeforeOverwrite);
  EXPECT_TRUE(record.dialogOptions.showHelpButton);
  EXPECT_EQ(record.dialogOptions.filters[0].name, "Map Files");
  EXPECT_FALSE(state.mapChanged);
  // The compact text holds the header, then one line per row from north to south. Row 1 reads 0 1
  // 0 for the cell set at (1, 1), and row 0 reads 0 0 0.
  EXPECT_EQ(testing::TempDir::read(dir.file("saved.map")), "1 0 2 0 0 100\n0 1 0 \n0 0 0 \n");

  // Point list after the question.
  state.mapChanged = true;
  platform.answerFileDialog(dir.file("saved.txt"));
  platform.answerMessageBox(true);
  platform.command(ID_SAVE_MAP);
  EXPECT_EQ(lastMessage().text, "Save map in format X Y VALUE?\nContinue Saving?");
  EXPECT_EQ(lastMessage().caption, "Are you sure?");
  EXPECT_FALSE(state.mapChanged);
  // The point list has one X Y VALUE line per cell. It goes column by column from x 0 to 2 and,
  // within each column, lists y 1 before y 0.
  EXPECT_EQ(testing::TempDir::read(dir.file("saved.txt")), "0 1 0\n0 0 0\n1 1 1\n1 0 0\n2 1 0\n2 0 0\n");

  // Answered No: nothing written, still changed.
  state.mapChanged = true;
  platform.answerFileDialog(dir.file("not.txt"));
  platform.answerMessageBox(false);
  platform.command(ID_SAVE_MAP);
  EXPECT_FALSE(std::filesystem::exists(dir.file("not.txt")));
  EXPECT_TRUE(state.mapChanged);

  // And the compact file loads back as it was.
  state.mapChanged = false;
  // The changed flag is cleared so the load asks no question. The reloaded map has the saved value
  // and the saved 0..2 by 0..1 bounds.
  loadFile(dir.file("saved.map"));
  EXPECT_EQ(state.map->get(1, 1), 1.0);
  EXPECT_EQ(extent(), (Extent{0, 2, 0, 1}));
}

TEST_F(MapCommands, SaveFailures) {
  // With no map loaded, Save stops with an error before any file dialog.
  platform.command(ID_SAVE_MAP);
  EXPECT_EQ(lastMessage().text, "No Map to Save");
  EXPECT_EQ(lastMessage().caption, "Error");
  EXPECT_TRUE(platform.fileDialogs().empty());

  loadMap(3, 2, 0.0);
  state.mapChanged = true;
  // A path under folders that do not exist makes both writers fail. The compact writer and the
  // point-list writer report it under different captions, and the changed flag stays set both
  // times.
  const std::string badCompact = dir.file("no/such/folder/x.map");
  platform.answerFileDialog(badCompact);
  platform.command(ID_SAVE_MAP);
  EXPECT_EQ(lastMessage().text, badCompact);
  EXPECT_EQ(lastMessage().caption, "Error-Save Failed at Path:");
  EXPECT_TRUE(state.mapChanged);

  const std::string badList = dir.file("no/such/folder/x.txt");
  platform.answerFileDialog(badList);
  platform.answerMessageBox(true);
  platform.command(ID_SAVE_MAP);
  EXPECT_EQ(lastMessage().text, badList);
  EXPECT_EQ(lastMessage().caption, "Error-Unable to open file for writing:");
  EXPECT_TRUE(state.mapChanged);
}

TEST_F(MapCommands, ComparisonsWithoutAMapOrAFile) {
  struct Case {
    int id;
    const char* noMap;
    const char* unreadable;
  };
  // Each comparison has its own no-map text, shown before any file dialog. With a map loaded, a
  // file whose header is not numbers gives "Error Loading Map" for Average Maps and "Unable to
  // open file" for the other three.
  const Case cases[] = {
      {ID_AVERAGE_MAPS, "No Map Loaded to average another map with.Load a Map first.", "Error Loading Map"},
      {ID_CORRELATE_MAP, "No Map Loaded to correlate another map with. Load a Map first.", "Unable to open file"},
      {ID_MATCH_ALL_MAP, "No Map Loaded to MATCH another map with. Load a Map first.", "Unable to open file"},
      {ID_MATCH_OBSTACLES, "No Map Loaded to MATCH another map with. Load a Map first.", "Unable to open file"},
  };
  for (const Case& c : cases) {
    platform.command(c.id);
    EXPECT_EQ(lastMessage().text, c.noMap);
    EXPECT_EQ(lastMessage().caption, "Error");
  }
  EXPECT_TRUE(platform.fileDialogs().empty());
  GridMap& map = loadMap(2, 1, 0.0);
  const std::string bad = dir.write("bad.map", "X Y VALUE\n1 1 1\n");
  for (const Case& c : cases) {
    platform.answerFileDialog(bad);
    platform.command(c.id);
    EXPECT_EQ(lastMessage().text, c.unreadable);
    EXPECT_EQ(lastMessage().caption, "Error");
  }
  // The failed comparisons leave the map, the changed flag and the averaged count alone.
  EXPECT_FALSE(state.mapChanged);
  EXPECT_EQ(state.edit.averagedCount, 1);
  EXPECT_EQ(map.get(1, 0), 0.0);
}

TEST_F(MapCommands, ComparisonResultsShowFiveDecimalsWithoutSign) {
  // The loaded row is 0 1. Correlating it with 1 0 gives -1, shown as 1.00000 because the sign is
  // dropped, and with 0 1 it gives 1. The expected match results are 0 against the same row, 1
  // against 0 0, and 2 for obstacles against 1 0.
  GridMap& map = loadMap(2, 1, 0.0);
  map.set(1.0, 1, 0);
  const std::string opposite = writeRow("opposite.map", "1 0 ", 2);
  const std::string same = writeRow("same.map", "0 1 ", 2);
  const std::string oneOff = writeRow("oneoff.map", "0 0 ", 2);
  struct Case {
    int id;
    std::string file;
    const char* text;
    const char* caption;
  };
  const Case cases[] = {
      {ID_CORRELATE_MAP, opposite, "1.00000", "Correlation Between Maps"},
      {ID_CORRELATE_MAP, same, "1.00000", "Correlation Between Maps"},
      {ID_MATCH_ALL_MAP, same, "0.00000", "Match Between Maps"},
      {ID_MATCH_ALL_MAP, oneOff, "1.00000", "Match Between Maps"},
      {ID_MATCH_OBSTACLES, opposite, "2.00000", "Match of Occupied Areas Between Maps"},
  };
  for (const Case& c : cases) {
    platform.answerFileDialog(c.file);
    platform.command(c.id);
    EXPECT_EQ(lastMessage().text, c.text) << c.file;
    EXPECT_EQ(lastMessage().caption, c.caption);
    EXPECT_EQ(lastMessage().buttons, MessageButtons::Ok);
  }
  // Comparing never marks the map as changed.
  EXPECT_FALSE(state.mapChanged);
  // A constant map has no correlation: a clear message instead of a number.
  platform.answerFileDialog(oneOff);
  platform.command(ID_CORRELATE_MAP);
  EXPECT_EQ(lastMessage().caption, "Correlation Between Maps");
  EXPECT_NE(lastMessage().text.find("undefined"), std::string::npos);
  // The other three open the dialog on the last name; Average Maps empties it first.
  platform.clearLogs();
  // No file is chosen either time; only the names the dialogs open with are compared. Match opens
  // on oneOff, the last file used, while Average Maps opens empty with two filters, the second
  // being "All".
  platform.answerFileDialog(std::nullopt);
  platform.command(ID_MATCH_ALL_MAP);
  platform.answerFileDialog(std::nullopt);
  platform.command(ID_AVERAGE_MAPS);
  ASSERT_EQ(platform.fileDialogs().size(), 2u);
  EXPECT_EQ(platform.fileDialogs()[0].shownName, oneOff);
  EXPECT_EQ(platform.fileDialogs()[1].shownName, "");
  EXPECT_EQ(platform.fileDialogs()[1].dialogOptions.filters.size(), 2u);
  EXPECT_EQ(platform.fileDialogs()[1].dialogOptions.filters[1].name, "All");
}

TEST_F(MapCommands, FormatOfResults) {
  struct Case {
    double value;
    const char* text;
  };
  // Results show the absolute value to five decimals, so -0.1234 becomes 0.12340 and 0.000004
  // rounds to 0.00000.
  const Case cases[] = {{0.5, "0.50000"},     {0.00123, "0.00123"}, {12.25, "12.25000"},
                        {-0.1234, "0.12340"}, {0.000004, "0.00000"}, {-1.0, "1.00000"}};
  for (const Case& c : cases) EXPECT_EQ(formatComparison(c.value), c.text);
}

TEST_F(MapCommands, AveragingCounts) {
  GridMap& map = loadMap(2, 1, 0.0);
  map.set(1.0, 1, 0);
  const std::string copy = writeRow("copy.map", "0 1 ", 2);
  const std::string other = writeRow("other.map", "1 0 ", 2);
  platform.answerFileDialog(copy);
  // The loaded map counts as 1. Averaging in the copy 0 1 keeps every value and raises the count
  // to 2.
  platform.command(ID_AVERAGE_MAPS);
  EXPECT_EQ(state.edit.averagedCount, 2);
  EXPECT_TRUE(state.mapChanged);
  EXPECT_EQ(map.get(0, 0), 0.0);
  EXPECT_EQ(map.get(1, 0), 1.0);
  platform.answerFileDialog(other);
  // With a count of 2, (0, 0) becomes (0 * 2 + 1) / 3 = 1/3 and (1, 0) becomes (1 * 2 + 0) / 3 =
  // 2/3.
  platform.command(ID_AVERAGE_MAPS);
  EXPECT_EQ(state.edit.averagedCount, 3);
  EXPECT_DOUBLE_EQ(map.get(0, 0), 1.0 / 3);  // current values weigh 2, the new map 1
  EXPECT_DOUBLE_EQ(map.get(1, 0), 2.0 / 3);
  // The repaint after averaging covers the map area only, without erase.
  const auto last = platform.invalidations().back();
  EXPECT_EQ(last.rect, state.mapRect);
  EXPECT_FALSE(last.erase);
  // Loading resets the count.
  state.mapChanged = false;
  loadFile(copy);
  EXPECT_EQ(state.edit.averagedCount, 1);
}

TEST_F(MapCommands, RosMapsSaveAndLoad) {
  GridMap& map = loadMap(4, 3, 0.0);
  map.set(1.0, 2, 1);
  map.set(0.5, 3, 2);
  state.mapChanged = true;
  const std::string yaml = dir.file("office.yaml");
  // Saving to .yaml writes the description with a .pgm image beside it and clears the changed
  // flag. The save dialog offers a fourth filter that includes *.yaml.
  platform.answerFileDialog(yaml);
  platform.command(ID_SAVE_MAP);
  ASSERT_FALSE(state.mapChanged) << lastMessage().caption;
  EXPECT_TRUE(std::filesystem::exists(dir.file("office.pgm")));
  const auto& filters = platform.fileDialogs().back().dialogOptions.filters;
  ASSERT_EQ(filters.size(), 4u);
  EXPECT_NE(filters[3].pattern.find("*.yaml"), std::string::npos);

  state.mapChanged = false;
  loadFile(yaml);
  ASSERT_TRUE(state.mapLoaded) << lastMessage().text;
  // The loaded map is 4 by 3 cells, so its bounds differ by 3 and by 2. Cells are then read
  // relative to its west and south bounds, not at absolute numbers.
  EXPECT_EQ(state.map->extent(DIR_EAST) - state.map->extent(DIR_WEST), 3);
  EXPECT_EQ(state.map->extent(DIR_NORTH) - state.map->extent(DIR_SOUTH), 2);
  const int west = state.map->extent(DIR_WEST), south = state.map->extent(DIR_SOUTH);
  EXPECT_EQ(state.map->get(west + 2, south + 1), 1.0);
  EXPECT_EQ(state.map->get(west, south), 0.0);
  EXPECT_NEAR(state.map->get(west + 3, south + 2), 0.5, 0.01);  // on the scale between thresholds

  // Free, unknown and occupied cells only: saved in trinary mode, as the map saver writes it.
  EXPECT_NE(testing::TempDir::read(yaml).find("mode: trinary"), std::string::npos) << testing::TempDir::read(yaml);

  // A bare image has no description to go with it: refused, nothing written.
  state.mapChanged = true;
  // A bare .pgm name is refused as a failed save. No image is written and the flag stays set.
  platform.answerFileDialog(dir.file("bare.pgm"));
  platform.command(ID_SAVE_MAP);
  EXPECT_EQ(lastMessage().caption, "Error-Save Failed at Path:");
  EXPECT_FALSE(std::filesystem::exists(dir.file("bare.pgm")));
  EXPECT_TRUE(state.mapChanged);
}

// A graded map keeps its gradations in scale mode, and its unknown cells come back unknown: the
// image is a PNG whose unknown pixels are transparent, as the map server needs them.
TEST_F(MapCommands, RosSaveOfAGradedMapKeepsUnknownCells) {
  // The 0.3 at (0, 2) makes the map graded, so it is saved in scale mode to a .png. On loading,
  // the unknown 0.5 comes back exactly and the 0.3 within 0.005.
  GridMap& map = loadMap(4, 3, 0.0);
  map.set(1.0, 2, 1);
  map.set(0.5, 3, 2);
  map.set(0.3, 0, 2);
  state.mapChanged = true;
  const std::string yaml = dir.file("graded.yaml");
  platform.answerFileDialog(yaml);
  platform.command(ID_SAVE_MAP);
  ASSERT_FALSE(state.mapChanged) << lastMessage().caption;
  const std::string description = testing::TempDir::read(yaml);
  EXPECT_NE(description.find("mode: scale"), std::string::npos) << description;
  EXPECT_NE(description.find("image: graded.png"), std::string::npos) << description;

  state.mapChanged = false;
  loadFile(yaml);
  ASSERT_TRUE(state.mapLoaded) << lastMessage().text;
  const int west = state.map->extent(DIR_WEST), south = state.map->extent(DIR_SOUTH);
  EXPECT_EQ(state.map->get(west + 3, south + 2), 0.5);
  EXPECT_EQ(state.map->get(west + 2, south + 1), 1.0);
  EXPECT_EQ(state.map->get(west + 1, south), 0.0);
  EXPECT_NEAR(state.map->get(west, south + 2), 0.3, 0.005);
}

}  // namespace
}  // namespace vintrel

#include <gtest/gtest.h>

#include <string>

#include "RunFixture.h"
#include "app/EditorActions.h"
#include "app/HeadlessPlatform.h"
#include "app/modes/MapMasks.h"
#include "bags/BagScenes.h"
#include "bags/BagWriter.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;
const Step kOk{Step::Action::Press, 1, ""};
const Step kCancel{Step::Action::Press, 2, ""};
Step type(int id, const std::string& text) { return {Step::Action::SetField, id, text}; }

// The square bag over a map of free cells from (9, 19) m to (13, 23) m with a wall at x = 12.5 m.
class BagRunWindow : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    using namespace vintrel::testing;
    bag = files.file("square.mcap");
    writeFile(bag, mcapFile(squareTopics(), squareMessages(), {"lz4", true, 64, true, true}));
    GridMap& map = loadMap(0, 0, 0.0);
    for (int x = 90; x <= 130; ++x)
      for (int y = 190; y <= 230; ++y) map.set(x == 125 ? 1.0 : 0.0, x, y);
    state.view.setMap(state.map.get());
  }
  std::string bag;
};

TEST_F(BagRunWindow, LoadsTheBestSourceInTheMapsFrame) {
  platform.answerDialog({kOk});
  loadRun(bag);
  ASSERT_FALSE(platform.dialogs().empty());
  const auto& dialog = platform.dialogs().back();
  EXPECT_EQ(dialog.templateName, "BAG_SOURCE_BOX");
  EXPECT_EQ(dialog.fieldsAtOpen.at(1122), "3");
  EXPECT_NE(dialog.fieldsAtOpen.at(1120).find("3  tf map base_link  tf  161  16.0 s\n"), std::string::npos)
      << dialog.fieldsAtOpen.at(1120);
  ASSERT_EQ(state.runs.runCount, 1);
  const RobotRun& run = *state.runs.robotRuns[0];
  ASSERT_EQ(run.recordCount(), 161);
  // Cells of the map: the odom frame sits at (10, 20) m.
  EXPECT_EQ(run.get(0, 0), 100);
  EXPECT_EQ(run.get(0, 1), 200);
  EXPECT_EQ(run.get(40, 0), 120);
  EXPECT_EQ(run.get(40, 1), 200);
  EXPECT_EQ(run.get(80, 0), 120);
  EXPECT_EQ(run.get(80, 1), 220);

  // The report measures it over the map and marks where it came closest to the wall.
  platform.action(EditorAction::RunReport);
  ASSERT_FALSE(platform.messages().empty());
  const auto& report = platform.messages().back();
  EXPECT_EQ(report.caption, "Run Report");
  EXPECT_NE(report.text.find("Run 1\n  poses: 161\n  duration: 16.000 s\n  distance: 8.000 m\n"), std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find("least clearance: 0.500 m at 4.000 s, at (12.000, 20.000)"), std::string::npos)
      << report.text;
  ASSERT_EQ(state.runs.reportMarks.size(), 1u);
  EXPECT_EQ(state.runs.reportMarks[0], std::make_pair(120, 200));
}

// The masks open over the map take part in the report: a keepout zone across the square's first
// side (x 11.5 to 11.9 m) is one entry, marked on the map where the run entered it;
// a speed zone of 20 percent (0.2 m/s) over the whole square puts the whole run above its limit.
TEST_F(BagRunWindow, TheReportMeasuresTheRunsAgainstTheOpenMasks) {
  platform.answerDialog({kOk});
  loadRun(bag);
  ASSERT_EQ(state.runs.runCount, 1);
  // The masks as Map mode's Paint Keepout Mask and Paint Speed Mask open them.
  choosePaintLayer(state, PaintLayer::Keepout);
  choosePaintLayer(state, PaintLayer::Speed);
  choosePaintLayer(state, PaintLayer::Map);
  ASSERT_TRUE(state.masks.keepout.grid && state.masks.speed.grid);
  for (int x = 115; x <= 118; ++x)
    for (int y = 195; y <= 205; ++y) state.masks.keepout.grid->set(1.0, x, y);
  for (int x = 90; x <= 130; ++x)
    for (int y = 190; y <= 230; ++y) state.masks.speed.grid->set(0.2, x, y);
  platform.action(EditorAction::RunReport);
  const std::string& text = platform.messages().back().text;
  EXPECT_NE(text.find("  keepout entries: 1\n    at "), std::string::npos) << text;
  EXPECT_NE(text.find("in speed zones: 16.000 s, above the limit: 16.000 s (100.0% of the run)"), std::string::npos)
      << text;
  ASSERT_EQ(state.runs.reportMarks.size(), 2u);
  EXPECT_GE(state.runs.reportMarks[1].first, 115);
  EXPECT_LE(state.runs.reportMarks[1].first, 118);
  EXPECT_EQ(state.runs.reportMarks[1].second, 200);
}

// Runs are recorded in the world and placed on the cells when loaded: after Map Info moves the
// map in the world they would stand on other cells than the report measures (it kept them where
// they were drawn), so they are cleared with a note, by the change and by its undo; a Map Info
// that keeps the frame, and a run loaded after the change, stay.
TEST_F(BagRunWindow, RunsGoWhenMapInfoMovesTheMapInTheWorld) {
  platform.answerDialog({kOk});
  loadRun(bag);
  ASSERT_EQ(state.runs.runCount, 1);
  mapInfo({});
  EXPECT_EQ(state.runs.runCount, 1);
  // One metre north: the square's first side now runs along cell row 190.
  const double shownY = std::stod(platform.dialogs().back().fieldsAtOpen.at(1104));
  mapInfo({{1104, std::to_string(shownY + 1.0)}});
  ASSERT_EQ(platform.dialogs().back().result, 1);
  EXPECT_EQ(state.runs.runCount, 0);
  EXPECT_NE(platform.statusText().find("Map moved in the world: cleared the robot runs"), std::string::npos)
      << platform.statusText();
  platform.answerDialog({kOk});
  loadRun(bag);
  ASSERT_EQ(state.runs.runCount, 1);
  EXPECT_EQ(state.runs.robotRuns[0]->get(0, 1), 190);
  platform.action(EditorAction::RunReport);
  EXPECT_EQ(state.runs.reportMarks.at(0), std::make_pair(120, 190));
  ASSERT_TRUE(platform.key("Ctrl+Z"));
  EXPECT_EQ(state.runs.runCount, 0);
  EXPECT_TRUE(state.runs.reportMarks.empty());
}

TEST_F(BagRunWindow, OtherSourcesCancelAndBadBags) {
  // Odometry in its own frame: the square from (0, 0).
  platform.answerDialog({type(1122, "2"), kOk});
  loadRun(bag);
  ASSERT_EQ(state.runs.runCount, 1);
  EXPECT_EQ(state.runs.robotRuns[0]->get(40, 0), 20);
  EXPECT_EQ(state.runs.robotRuns[0]->get(40, 1), 0);
  // A number out of the list is refused inside the dialog; Cancel then loads nothing.
  platform.answerDialog({type(1122, "9"), kOk, kCancel});
  loadRun(bag);
  EXPECT_EQ(state.runs.runCount, 1);
  EXPECT_EQ(platform.messages().back().text, "Enter a number from 1 to 5");
  // A file that looks like a bag but is not one.
  const std::string cut = files.write("bad.mcap", std::string("\x89MCAP0\r\n", 8) + "garbage");
  platform.answerDialog({kOk});
  loadRun(cut);
  EXPECT_EQ(state.runs.runCount, 1);
  EXPECT_NE(platform.messages().back().text.find("no trajectory"), std::string::npos) << platform.messages().back().text;
}

}  // namespace
}  // namespace vintrel

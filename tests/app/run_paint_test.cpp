/*
 * Tests how runs are painted, both whole and frame by frame while animating, by reading pixels of
 * the rendered map area. Each run slot is drawn in its own colour, even slots as squares and odd
 * slots as circles, with later timesteps and later runs painted over earlier ones. The RunPaint
 * helpers stand in for the animation thread by setting shownTo and requesting a non-erasing paint,
 * so each frame is deterministic. With a tail length, each paint restores one earlier position to
 * the map's colour, or to white when there is no map.
 */
#include <string>
#include <vector>

#include "RunFixture.h"
#include "grid/Directions.h"

namespace vintrel {
namespace {

// Paints of the runs, whole and as the frames of an animation. The frames are driven here by
// setting the shown timesteps as the animation thread would, so every picture is exact.
class RunPaint : public RunFixture {
 protected:
  // The first frame of an animation: the erasing repaint that draws the map layer.
  void beginAnimation(int tailLength) {
    // runFirstFrame with an erasing invalidation makes the paint draw the map layer before any run
    // timesteps.
    state.runs.tailLength = tailLength;
    state.runs.runAnimating = true;
    state.runs.runFirstFrame = true;
    state.runs.shownFrom = 0;
    state.runs.shownTo = 0;
    platform.invalidate(state.mapRect, true);
    platform.pump();
  }
  // The paint after the thread has added timesteps up to shownTo.
  void frame(int shownTo) {
    state.runs.shownTo = shownTo;
    // Frames after the first do not erase, so only the new timesteps and the tail's restored cell
    // change.
    platform.invalidate(state.mapRect, false);
    platform.pump();
  }
};

// Timestep t is at cell (t, y), so the x of each cell equals its timestep.
std::vector<RunCell> eastAlong(int y, int count) {
  std::vector<RunCell> cells;
  for (int t = 0; t < count; ++t) cells.push_back({t, y});
  return cells;
}

TEST_F(RunPaint, EvenSlotsAreSquaresOddSlotsCirclesInTheirColours) {
  loadMap(20, 20, 0.0);
  // Run r covers x = 2 + 5r and 3 + 5r on row 3, leaving the cell at 4 + 5r free so the map's own
  // colour can be checked beside each run.
  for (int r = 0; r < 3; ++r) loadRun(writeRun("r" + std::to_string(r) + ".run", {{2 + 5 * r, 3}, {3 + 5 * r, 3}}));
  platform.pump();
  // At more than 10 px a cell, a cell's centre and corner pixels are far enough apart to tell a
  // square from a circle.
  ASSERT_GT(state.view.scale(), 10);
  const Colour colours[] = {kRunRed, kRunBlue, kRunGreen};
  for (int r = 0; r < 3; ++r) {
    for (int x : {2 + 5 * r, 3 + 5 * r}) {
      EXPECT_EQ(cellCentre(x, 3), colours[r]) << "run " << r + 1;
      // A square covers its cell's corner, a circle leaves the map showing there.
      EXPECT_EQ(cellCorner(x, 3), r % 2 == 0 ? colours[r] : grey(0)) << "run " << r + 1;
    }
    EXPECT_EQ(cellCentre(4 + 5 * r, 3), grey(0));
  }
}

// An 800 by 700 map fits at 1 px a cell, so each mark covers just its own pixel and leaves the
// pixels above and below it in the map's colour.
TEST_F(RunPaint, OnePixelPerCellMarksAreSinglePixels) {
  loadMap(800, 700, 0.0);
  loadRun(writeRun("a.run", {{100, 100}, {101, 100}}));
  loadRun(writeRun("b.run", {{300, 200}}));
  platform.pump();
  ASSERT_EQ(state.view.scale(), 1);
  ASSERT_FALSE(state.view.subsampled());
  for (auto [x, y, colour] : {std::tuple{100, 100, kRunRed}, {101, 100, kRunRed}, {300, 200, kRunBlue}}) {
    const Rect r = cellRect(x, y);
    EXPECT_EQ(pixel(r.left, r.top), colour);
    EXPECT_EQ(pixel(r.left, r.top - 1), grey(0));
    EXPECT_EQ(pixel(r.left, r.top + 1), grey(0));
  }
  EXPECT_EQ(cellCorner(99, 100), grey(0));
  EXPECT_EQ(cellCorner(102, 100), grey(0));
}

// A map 3000 cells wide is subsampled, so a cell's rectangle is one pixel wide and the pixel to
// its right keeps the map's colour.
TEST_F(RunPaint, SubsampledMarksAreThePixelOfTheirBlock) {
  loadMap(3000, 100, 0.0);
  loadRun(writeRun("a.run", {{1500, 50}}));
  platform.pump();
  ASSERT_TRUE(state.view.subsampled());
  const Rect r = cellRect(1500, 50);
  EXPECT_EQ(r.width(), 1);
  EXPECT_EQ(pixel(r.left, r.top), kRunRed);
  EXPECT_EQ(pixel(r.left + 1, r.top), grey(0));
}

TEST_F(RunPaint, LaterTimestepsAndLaterRunsCoverEarlierOnes) {
  loadMap(10, 10, 0.0);
  // Cell (1, 1): run 3 at timestep 0, run 1 at timestep 1. Cell (5, 5): runs 1 and 3 at 0.
  loadRun(writeRun("a.run", {{5, 5}, {1, 1}}));
  loadRun(writeRun("b.run", {{8, 8}, {8, 7}}));
  loadRun(writeRun("c.run", {{1, 1}, {5, 5}}));
  platform.pump();
  // Run 1 reaches (1, 1) at timestep 1, after run 3 did at timestep 0, so red is on top.
  EXPECT_EQ(cellCentre(1, 1), kRunRed) << "the later timestep covers";
  // Both runs are at (5, 5) at timestep 0, and run 3 is drawn after run 1.
  EXPECT_EQ(cellCentre(5, 5), kRunGreen) << "at one timestep the later run covers";
}

// Only timesteps 4 to 8 are drawn: shownFrom is included and shownTo is not.
TEST_F(RunPaint, OnlyTheShownTimestepsAreDrawn) {
  loadMap(30, 5, 0.0);
  loadRun(writeRun("a.run", eastAlong(2, 20)));
  state.runs.shownFrom = 4;
  state.runs.shownTo = 9;
  repaintAll();
  for (int x = 0; x < 20; ++x) EXPECT_EQ(cellCentre(x, 2), x >= 4 && x < 9 ? kRunRed : grey(0)) << x;
}

// Without a map the area is white, so the bottom-right pixel stays white.
TEST_F(RunPaint, WithoutAMapRunsAreDrawnOnWhite) {
  loadRun(writeRun("a.run", eastAlong(1, 6)));
  platform.pump();
  for (int x = 0; x < 6; ++x) EXPECT_EQ(cellCentre(x, 1), kRunRed);
  EXPECT_EQ(pixel(state.mapRect.right - 1, state.mapRect.bottom - 1), kWhite);
}

// With a tail of 5, frames up to shownTo 11 draw timesteps 0 to 10; cells 1 to 5 go back to the
// map's grey at both centre and corner, cells 6 to 10 stay red, and cell 11 has not been drawn
// yet.
TEST_F(RunPaint, TailRestoresTheMapFiveTimestepsBehind) {
  loadMap(30, 5, 0.2);
  loadRun(writeRun("a.run", eastAlong(2, 20)));
  beginAnimation(5);
  for (int shownTo = 1; shownTo <= 11; ++shownTo) frame(shownTo);  // the last draws timestep 10
  EXPECT_EQ(state.runs.shownFrom, 10);
  EXPECT_EQ(cellCentre(0, 2), kRunRed) << "timestep 0 is never erased";
  for (int x = 1; x <= 5; ++x) {
    EXPECT_EQ(cellCentre(x, 2), grey(20)) << x;
    EXPECT_EQ(cellCorner(x, 2), grey(20)) << x;
  }
  for (int x = 6; x <= 10; ++x) EXPECT_EQ(cellCentre(x, 2), kRunRed) << x;
  EXPECT_EQ(cellCentre(11, 2), grey(20));
}

// After timestep 10 is drawn, cell 5 stays red even though timestep 5 falls behind the tail,
// because the robot stands there again, while cell 4 from timestep 4 is restored.
TEST_F(RunPaint, TailLeavesACellTheRobotStandsOnAgain) {
  loadMap(30, 5, 0.2);
  // x by timestep: 0 1 2 3 4 5 6 7 7 6 5 4 3 ...: at timesteps 5 and 10 the robot is on cell 5.
  std::vector<RunCell> cells;
  for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1}) cells.push_back({x, 2});
  loadRun(writeRun("a.run", cells));
  beginAnimation(5);
  for (int shownTo = 1; shownTo <= 11; ++shownTo) frame(shownTo);
  EXPECT_EQ(cellCentre(5, 2), kRunRed);
  EXPECT_EQ(cellCentre(4, 2), grey(20));
}

// With no map, a restored cell turns white at its centre and corner.
TEST_F(RunPaint, TailWithoutAMapRestoresWhite) {
  loadRun(writeRun("a.run", eastAlong(1, 20)));
  beginAnimation(5);
  for (int shownTo = 1; shownTo <= 11; ++shownTo) frame(shownTo);
  EXPECT_EQ(cellCentre(0, 1), kRunRed);
  EXPECT_EQ(cellCentre(5, 1), kWhite);
  EXPECT_EQ(cellCorner(5, 1), kWhite);
  EXPECT_EQ(cellCentre(6, 1), kRunRed);
}

// A single jump to shownTo 11 draws timesteps 0 to 10 but restores only timestep 5, leaving cells
// 1 to 4 red; restoring lags behind when several timesteps arrive in one paint.
TEST_F(RunPaint, TimestepsArrivingTogetherEraseOnePositionPerPaint) {
  loadMap(30, 5, 0.2);
  loadRun(writeRun("a.run", eastAlong(2, 20)));
  beginAnimation(5);
  frame(11);
  EXPECT_EQ(cellCentre(5, 2), grey(20));
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(cellCentre(x, 2), kRunRed) << x;
  frame(13);  // draws 10..12 and erases only timestep 7
  EXPECT_EQ(cellCentre(7, 2), grey(20));
  EXPECT_EQ(cellCentre(6, 2), kRunRed);
  EXPECT_EQ(cellCentre(12, 2), kRunRed);
}

// With a tail of 3 and frames up to shownTo 16, the long run keeps only cells 13 to 15, while the
// short run, which ends at timestep 7, keeps cells 4 to 7 after its first three cells are
// restored.
TEST_F(RunPaint, ATrailStopsBeingErasedAtItsLastTimestep) {
  loadMap(30, 6, 0.2);
  loadRun(writeRun("short.run", eastAlong(1, 8)));   // last timestep 7
  loadRun(writeRun("long.run", eastAlong(4, 20)));
  beginAnimation(3);
  for (int shownTo = 1; shownTo <= 16; ++shownTo) frame(shownTo);
  for (int x = 1; x <= 3; ++x) EXPECT_EQ(cellCentre(x, 1), grey(20)) << x;
  for (int x = 4; x <= 7; ++x) EXPECT_EQ(cellCentre(x, 1), kRunRed) << x;
  for (int x = 1; x <= 12; ++x) EXPECT_EQ(cellCentre(x, 4), grey(20)) << x;
  for (int x = 13; x <= 15; ++x) EXPECT_EQ(cellCentre(x, 4), kRunBlue) << x;
}

// Animate pressed while runAnimating is set stops the animation and resets the range to 0 through
// 20, so the next paint shows every cell, including those the tail had restored.
TEST_F(RunPaint, StopAnimatingAfterTheLastFrameShowsTheRunsWhole) {
  loadMap(30, 5, 0.2);
  loadRun(writeRun("a.run", eastAlong(2, 20)));
  beginAnimation(4);
  for (int shownTo = 1; shownTo <= 20; ++shownTo) frame(shownTo);
  ASSERT_EQ(cellCentre(3, 2), grey(20));
  // The thread has ended by itself: no frame request of its own follows the stop.
  platform.clearLogs();
  platform.command(RUN_ANIMATE);
  EXPECT_FALSE(state.runs.runAnimating);
  EXPECT_EQ(state.runs.shownFrom, 0);
  EXPECT_EQ(state.runs.shownTo, 20);
  platform.pump();
  for (int x = 0; x < 20; ++x) EXPECT_EQ(cellCentre(x, 2), kRunRed) << x;
}

// A tail length of 0 restores no cell, so every drawn timestep stays red.
TEST_F(RunPaint, ATailOfZeroErasesNothing) {
  loadMap(30, 5, 0.2);
  loadRun(writeRun("a.run", eastAlong(2, 20)));
  beginAnimation(0);
  for (int shownTo = 1; shownTo <= 15; ++shownTo) frame(shownTo);
  for (int x = 0; x < 15; ++x) EXPECT_EQ(cellCentre(x, 2), kRunRed) << x;
}

// The new colour applies only to the second run at (6, 6); the first run keeps its red.
TEST_F(RunPaint, SetColourRepaintsInTheNewColour) {
  loadMap(10, 10, 0.0);
  loadRun(writeRun("a.run", {{2, 2}}));
  loadRun(writeRun("b.run", {{6, 6}}));
  platform.pump();
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::SetField, 1036, "2"},
                         {HeadlessPlatform::DialogStep::Action::SetField, 1037, "200"},
                         {HeadlessPlatform::DialogStep::Action::SetField, 1038, "100"},
                         {HeadlessPlatform::DialogStep::Action::SetField, 1039, "0"},
                         {HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  platform.command(RUN_SET_COLOUR);
  platform.pump();
  EXPECT_EQ(cellCentre(6, 6), (Colour{200, 100, 0}));
  EXPECT_EQ(cellCentre(2, 2), kRunRed);
}

}  // namespace
}  // namespace vintrel

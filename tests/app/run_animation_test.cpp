/*
 * Runs the robot-run animation on its real thread. RunFixture loads a map and runs, the panel's
 * Animate button starts and stops the thread, and pumping paints while the thread advances the
 * shared atomic counters shownFrom and shownTo. The tests wait on those counters or on
 * waitForRunAnimationEnd, never on time. They also check the step length from runThreadArgsFor and
 * animateRuns called with no runs.
 */
#include <thread>
#include <vector>

#include "RunFixture.h"
#include "app/modes/RunAnimation.h"

namespace vintrel {
namespace {

// The animation with its real thread. Nothing here depends on how fast the thread goes: the
// tests wait for states (a timestep reached, the thread ended), never for a time.
class RunAnimation : public RunFixture {
 protected:
  // Two runs on a 40 by 6 map, one cell per timestep: 30 timesteps along row 1 and 20 along row 4.
  // The longer run therefore ends at timestep 29.
  void loadTwoRuns(int tailLength) {
    loadMap(40, 6, 0.2);
    std::vector<RunCell> first, second;
    for (int t = 0; t < 30; ++t) first.push_back({t, 1});
    for (int t = 0; t < 20; ++t) second.push_back({t, 4});
    loadRun(writeRun("a.run", first));
    loadRun(writeRun("b.run", second));
    state.runs.tailLength = tailLength;
    platform.pump();
  }

  // press returns false for a hidden button, which the Load RobotRun check relies on.
  bool pressAnimate() { return platform.press(state.runPanel.at(size_t(RUN_BUTTON_ANIMATE))); }

  // Paints, as the message loop would, until the thread has added that many timesteps.
  void paintUntilShown(int timesteps) {
    // shownTo is read atomically because the thread writes it, and yield lets the thread run
    // between pumps.
    while (state.runs.shownTo.load() < timesteps) {
      platform.pump();
      std::this_thread::yield();
    }
    platform.pump();
  }

  // Red fills row 1 for x 0 to 29 and blue fills row 4 for x 0 to 19. The cell just past each run
  // keeps grey(20).
  void expectRunsWhole() {
    for (int x = 0; x < 30; ++x) EXPECT_EQ(cellCentre(x, 1), kRunRed) << x;
    for (int x = 0; x < 20; ++x) EXPECT_EQ(cellCentre(x, 4), kRunBlue) << x;
    EXPECT_EQ(cellCentre(30, 1), grey(20));
    EXPECT_EQ(cellCentre(20, 4), grey(20));
  }
};

TEST_F(RunAnimation, AnimateShowsOnlyStopAndExitUntilStopped) {
  loadTwoRuns(3);
  state.runs.timestepsPerSecond = 1000;
  ASSERT_TRUE(pressAnimate());
  EXPECT_TRUE(state.runs.runAnimating);
  EXPECT_TRUE(state.runs.runThread.joinable());
  EXPECT_EQ(runButton(RUN_BUTTON_ANIMATE).caption, "Stop Animating");
  EXPECT_EQ(visibleRunButtons(), 2);
  EXPECT_TRUE(runButton(10).visible) << "Exit";
  EXPECT_FALSE(platform.press(state.runPanel.at(0))) << "Load RobotRun is hidden";

  // Waiting for 12 timesteps makes sure paints ran while animating, which clears runFirstFrame.
  paintUntilShown(12);
  EXPECT_FALSE(state.runs.runFirstFrame) << "the first paint drew the map layer";
  ASSERT_TRUE(pressAnimate());
  EXPECT_FALSE(state.runs.runAnimating);
  EXPECT_EQ(runButton(RUN_BUTTON_ANIMATE).caption, "Animate");
  EXPECT_EQ(visibleRunButtons(), 11);
  waitForRunAnimationEnd(state);
  EXPECT_EQ(state.runs.shownFrom, 0);
  // A shownTo of 30 or more covers all 30 timesteps of the longer run.
  EXPECT_GE(state.runs.shownTo, 30);
  platform.pump();
  expectRunsWhole();
}

TEST_F(RunAnimation, TheThreadEndsAfterTheLastTimestepButTheAnimationStaysOn) {
  loadTwoRuns(4);
  state.runs.timestepsPerSecond = 1000;
  ASSERT_TRUE(pressAnimate());
  waitForRunAnimationEnd(state);  // no paint in between: a paint would move shownFrom on
  EXPECT_EQ(state.runs.shownTo, 30) << "one timestep per step up to the last timestep, 29";
  EXPECT_EQ(state.runs.shownFrom, 0);
  EXPECT_TRUE(state.runs.runAnimating);
  EXPECT_EQ(runButton(RUN_BUTTON_ANIMATE).caption, "Stop Animating");

  ASSERT_TRUE(pressAnimate());
  platform.pump();
  expectRunsWhole();
}

TEST_F(RunAnimation, AnimateAgainWaitsForThePreviousThread) {
  loadTwoRuns(0);
  state.runs.timestepsPerSecond = 1;  // a step of a whole second: the stop must cut the wait short
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(pressAnimate());
    EXPECT_EQ(state.runs.shownFrom, 0);
    platform.pump();
    ASSERT_TRUE(pressAnimate());
  }
  waitForRunAnimationEnd(state);
  EXPECT_FALSE(state.runs.runThread.joinable());
  const int shownTo = state.runs.shownTo;
  EXPECT_TRUE(shownTo == 30 || shownTo == 31) << "a step after the stop is harmless: " << shownTo;
  platform.pump();
  expectRunsWhole();
}

TEST_F(RunAnimation, DestroyingTheWindowStopsTheThreadFirst) {
  loadTwoRuns(0);
  state.runs.timestepsPerSecond = 1;
  ASSERT_TRUE(pressAnimate());
  platform.pump();
  platform.destroyWindow();
  EXPECT_FALSE(state.runs.runThread.joinable());
  // Destroying the window also releases every loaded run.
  for (const auto& run : state.runs.robotRuns) EXPECT_EQ(run, nullptr);
}

TEST_F(RunAnimation, StepLengthIsWholeMillisecondsOfTheSpeed) {
  loadTwoRuns(0);
  // msPerStep is 1000 divided by the speed, truncated: 7 a second gives 142.857, so 142, and 3
  // gives 333.
  for (auto [speed, ms] : {std::pair{50, 20}, {3, 333}, {1000, 1}, {1, 1000}, {7, 142}}) {
    state.runs.timestepsPerSecond = speed;
    EXPECT_EQ(runThreadArgsFor(state).msPerStep, ms) << speed;
  }
  const RunThreadArgs args = runThreadArgsFor(state);
  EXPECT_EQ(args.runCount, 2);
  EXPECT_EQ(args.runs[0], state.runs.robotRuns[0].get());
  // Slots past runCount hold null.
  EXPECT_EQ(args.runs[2], nullptr);
  EXPECT_EQ(args.mapArea, state.mapRect);
}

TEST(RunAnimationThread, WithoutRunsItOnlyResetsShownFrom) {
  ManualResetEvent stop;
  std::atomic<int> shownFrom{5};
  std::atomic<int> shownTo{9};
  RunThreadArgs args;
  args.stopEvent = &stop;
  args.shownFrom = &shownFrom;
  args.shownTo = &shownTo;
  animateRuns(args);  // no window is needed: nothing is repainted
  EXPECT_EQ(shownFrom, 0);
  EXPECT_EQ(shownTo, 9);
}

}  // namespace
}  // namespace vintrel

/*
 * Checks that HelperPool runs each task once per round on helper threads it reuses, refuses
 * overlapping or empty starts, and that Voronoi calculations give the single-run graph when the
 * shared pool is busy or two run at once.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "voronoi/HelperPool.h"
#include "voronoi/VoronoiFixtures.h"
#include "voronoi/VoronoiGraph.h"

namespace vintrel {
namespace {

TEST(HelperPool, RunsEveryTaskOncePerRoundOnThreadsItKeeps) {
  HelperPool pool;
  // Rounds of different sizes reuse one pool; afterwards it holds 3 threads, the largest round,
  // not the sum.
  for (const int count : {3, 1, 3, 2}) {
    std::vector<std::atomic<int>> runs(4);
    std::vector<std::thread::id> ids(4);
    ASSERT_TRUE(pool.start(count, [&](int k) {
      runs[static_cast<std::size_t>(k)]++;
      ids[static_cast<std::size_t>(k)] = std::this_thread::get_id();
    }));
    pool.finish();
    // Tasks at or beyond the round's count do not run.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(runs[static_cast<std::size_t>(k)], k < count ? 1 : 0);
    for (int k = 0; k < count; ++k)
      EXPECT_NE(ids[static_cast<std::size_t>(k)], std::this_thread::get_id());
  }
  EXPECT_EQ(pool.threadCount(), 3);
}

TEST(HelperPool, RefusesASecondCalculationUntilTheFirstFinished) {
  HelperPool pool;
  std::atomic<bool> release{false};
  ASSERT_TRUE(pool.start(1, [&](int) {
    while (!release) std::this_thread::yield();
  }));
  // The first task is still spinning, so a second start is refused until finish returns.
  EXPECT_FALSE(pool.start(1, [](int) {}));
  release = true;
  pool.finish();
  std::atomic<int> runs{0};
  EXPECT_TRUE(pool.start(1, [&](int) { ++runs; }));
  pool.finish();
  EXPECT_EQ(runs, 1);
  // A start with zero tasks is refused.
  EXPECT_FALSE(pool.start(0, [](int) {}));
}

// A calculation that finds the shared pool held starts threads of its own; two calculations at
// once share it the same way. Either way the graph is the one a calculation alone draws.
TEST(HelperPool, CalculationsFindingThePoolHeldGiveTheGraphOfOneAlone) {
  GridMap whole = testing::blankMap();
  ASSERT_TRUE(testing::loadRealMap("movingai/brc202d.map", whole));
  const GridMap map = testing::cropOf(whole, 200, 200, 48, 48);
  VoronoiRunControl control;
  control.threads = 2;
  VoronoiGraph alone;
  ASSERT_TRUE(alone.calculate(&map, 0.5, 1.0, -1.0, -1.0, control));
  const std::string expected = testing::compactText(alone);
  ASSERT_NE(expected.find("0.5"), std::string::npos) << "a graph without edges proves nothing";

  std::atomic<bool> release{false};
  HelperPool& pool = HelperPool::shared();
  // A spinning task holds the shared pool, so the calculation below cannot use it.
  ASSERT_TRUE(pool.start(1, [&](int) {
    while (!release) std::this_thread::yield();
  }));
  VoronoiGraph whileHeld;
  const bool calculated = whileHeld.calculate(&map, 0.5, 1.0, -1.0, -1.0, control);
  release = true;
  pool.finish();
  ASSERT_TRUE(calculated);
  EXPECT_EQ(testing::compactText(whileHeld), expected);

  // A map's reads move its lookup cache, so each calculation reads a map of its own.
  const GridMap otherMap = testing::cropOf(whole, 200, 200, 48, 48);
  for (int round = 0; round < 3; ++round) {
    VoronoiGraph first, second;
    // Two calculations run at once on separate map copies, compared three times.
    std::thread other([&] { first.calculate(&otherMap, 0.5, 1.0, -1.0, -1.0, control); });
    ASSERT_TRUE(second.calculate(&map, 0.5, 1.0, -1.0, -1.0, control));
    other.join();
    EXPECT_EQ(testing::compactText(first), expected);
    EXPECT_EQ(testing::compactText(second), expected);
  }
}

}  // namespace
}  // namespace vintrel

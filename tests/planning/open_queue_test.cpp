#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "planning/OpenQueue.h"

namespace vintrel {
namespace {

// Random pushes and pops against a plain sorted list kept in the planner's order (lowest cost
// first, the later insertion first among equal costs): rising costs with many ties, as the search
// makes them, and costs that fall below the last one taken, which turn the queue into a heap.
TEST(OpenQueue, TakesNodesInThePlannersOrderWithTiesAndFallingCosts) {
  for (const bool falling : {false, true}) {
    std::mt19937 random(falling ? 7 : 3);
    OpenQueue queue;
    queue.clear();
    // The nodes still queued, in insertion order; a node's cell is the step that inserted it.
    std::vector<OpenNode> reference;
    double floor = 0.0;
    int pops = 0;
    for (int step = 0; step < 20000; ++step) {
      if (reference.empty() || random() % 3 != 0) {
        // Costs on a coarse grid above the last one taken, so that ties are frequent.
        double f = floor + double(random() % 6) * 0.25;
        if (falling && step == 12000) f = floor - 1.0;
        if (f < 0) f = 0;
        const OpenNode node{f, std::uint32_t(step), std::uint32_t(step % 7)};
        queue.push(node);
        reference.push_back(node);
        continue;
      }
      // Lowest cost first; the last inserted (the last in the list) among equal costs.
      auto first = reference.begin();
      for (auto it = reference.begin(); it != reference.end(); ++it)
        if (it->f <= first->f) first = it;
      const OpenNode expected = *first;
      reference.erase(first);
      ASSERT_FALSE(queue.empty());
      const OpenNode taken = queue.pop();
      ASSERT_EQ(taken.cell, expected.cell) << "pop " << pops;
      ASSERT_EQ(taken.f, expected.f);
      ASSERT_EQ(taken.depth, expected.depth);
      floor = taken.f;
      ++pops;
    }
    EXPECT_GT(pops, 5000);
  }
}

// The lowest queued node in the planner's order, taken out of the reference list (kept in
// insertion order): lowest cost, the last inserted among equal costs.
OpenNode takeFirst(std::vector<OpenNode>& reference) {
  auto first = reference.begin();
  for (auto it = reference.begin(); it != reference.end(); ++it)
    if (it->f <= first->f) first = it;
  const OpenNode node = *first;
  reference.erase(first);
  return node;
}

// Wave fronts as a search makes them: thousands of nearly distinct costs a step above the wave
// being taken (some exactly equal), pushed while that wave is taken; then, in one case, costs
// that fall inside the wave being taken, short of its end and far from it. The queue must give the
// literal order, and what it says is coming must come when no push intervenes.
TEST(OpenQueue, TakesWaveFrontsOfDistinctCostsInOrderAndForetellsTheNextNodes) {
  struct Case {
    const char* name;
    int waveSize;
    int insideFromWave;  // from this wave on, every fifth push lands inside the wave being taken
    bool clustered = false;  // seven costs in eight within a billionth of each other
  };
  for (const Case& c : {Case{"long waves", 3000, 99}, Case{"short waves", 40, 99}, Case{"pushes into the run", 3000, 3},
                        Case{"pushes into short runs", 20, 2}, Case{"clustered long waves", 3000, 99, true}}) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> fraction(0.0, 1.5);
    std::vector<double> used;
    const auto cost = [&](int wave) {
      // One cost in ten repeats an earlier one of its wave.
      const double spread = c.clustered && random() % 8 != 0 ? 0.75 + fraction(random) * 1e-9 : fraction(random);
      const double f = !used.empty() && random() % 10 == 0 ? used[random() % used.size()] : 8.0 * wave + spread;
      used.push_back(f);
      return f;
    };
    OpenQueue queue;
    queue.clear();
    std::vector<OpenNode> reference;
    std::uint32_t inserted = 0;
    const auto push = [&](double f) {
      const OpenNode node{f, inserted, inserted % 5};
      ++inserted;
      queue.push(node);
      reference.push_back(node);
    };
    for (int i = 0; i < c.waveSize; ++i) push(cost(0));
    double floor = 0.0;
    for (int wave = 0; wave < 6; ++wave) {
      used.clear();
      for (int i = 0; i < c.waveSize; ++i) {
        const OpenNode expected = takeFirst(reference);
        const OpenNode taken = queue.pop();
        ASSERT_EQ(taken.cell, expected.cell) << "wave " << wave << " pop " << i;
        ASSERT_EQ(taken.f, expected.f);
        floor = taken.f;
        if (wave >= c.insideFromWave && i % 5 == 0)
          push(floor + (8.0 * wave + 1.5 - floor) * fraction(random) / 1.5);
        else
          push(cost(wave + 1));
      }
    }
    // Nothing pushed any more: what the queue foretells is what it gives.
    int foretold = 0;
    while (!reference.empty()) {
      const OpenNode* later = queue.upcoming(3);
      const OpenNode expectedLater = later ? *later : OpenNode{};
      std::vector<OpenNode> taken;
      for (int k = 0; k < 4 && !reference.empty(); ++k) {
        const OpenNode expected = takeFirst(reference);
        taken.push_back(queue.pop());
        ASSERT_EQ(taken.back().cell, expected.cell);
      }
      if (later) {
        ASSERT_EQ(taken.size(), 4u);
        EXPECT_EQ(taken.back().cell, expectedLater.cell);
        ++foretold;
      }
    }
    EXPECT_TRUE(queue.empty());
    if (c.insideFromWave > 6) {
      EXPECT_GT(foretold, 0);
    }
  }
}

// A level's children put in the run's order at once: the same order as a stable sort by falling
// cost, for nodes that come nearly rising (as children of nodes taken lowest first do) and for
// nodes in no order, short and long, with ties.
TEST(OpenQueue, SortsARunAsAStableSortByFallingCost) {
  for (const bool nearlyRising : {true, false}) {
    for (const int n : {2, 30, 1000, 5000}) {
      std::mt19937 random(unsigned(n) + (nearlyRising ? 1u : 2u));
      std::uniform_real_distribution<double> jitter(0.0, 1.0);
      std::vector<OpenNode> nodes;
      for (int i = 0; i < n; ++i) {
        double f = nearlyRising ? 8.0 + (i + 4.0 * jitter(random)) * 1e-3 : 8.0 + jitter(random);
        if (i > 0 && random() % 8 == 0) f = nodes[random() % nodes.size()].f;
        nodes.push_back(OpenNode{f, std::uint32_t(i), 3});
      }
      std::vector<OpenNode> expected = nodes;
      std::stable_sort(expected.begin(), expected.end(), [](const OpenNode& a, const OpenNode& b) { return a.f > b.f; });
      OpenQueue queue;
      queue.sortRun(nodes);
      ASSERT_EQ(nodes.size(), expected.size());
      for (std::size_t i = 0; i < nodes.size(); ++i)
        ASSERT_EQ(nodes[i].cell, expected[i].cell) << (nearlyRising ? "nearly rising, " : "no order, ") << n << " at " << i;
    }
  }
}

}  // namespace
}  // namespace vintrel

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

}  // namespace
}  // namespace vintrel

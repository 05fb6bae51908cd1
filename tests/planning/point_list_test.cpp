/*
 * Tests PointList, the linked point list, in its APPEND, PREPEND, ASCENDING and DESCENDING modes.
 * The cases cover insertion order, find, remove, popFront and the built-in reader cursor driven by
 * resetIterator and next. Next come IndexedPointList, which keeps one entry per cell, and the
 * point recording of PlannerBase, reached through a subclass that stubs everything else. Each test
 * works on a fresh list, so no state is shared between them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "planning/IndexedPointList.h"
#include "planning/PlannerBase.h"
#include "planning/PointList.h"

namespace vintrel {
namespace {

// Resets the list's own cursor first, so the values are always read from the head regardless of
// earlier reads.
std::vector<double> values(PointList<ValuedPoint>& list) {
  std::vector<double> out;
  list.resetIterator();
  ValuedPoint p;
  while (list.next(p)) out.push_back(p.value);
  return out;
}

// A cursor that has run past the tail still sees a node appended later, with no reset needed in
// between.
TEST(PointList, NextOnEmptyOrFinishedListIsFalseAndSeesLaterAppends) {
  PointList<CellPoint> list;
  CellPoint p;
  EXPECT_FALSE(list.next(p));
  list.insert({1, 2});
  list.resetIterator();
  ASSERT_TRUE(list.next(p));
  EXPECT_EQ(p.x, 1);
  EXPECT_FALSE(list.next(p));
  list.insert({3, 4});
  ASSERT_TRUE(list.next(p));
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
}

// In PREPEND mode every insert becomes the new head, so inserting 0 to 3 reads back as 3, 2, 1, 0.
TEST(PointList, PrependPutsNewEntriesFirst) {
  PointList<CellPoint> list(PREPEND);
  for (int i = 0; i < 4; ++i) list.insert({i, 0});
  std::vector<int> xs;
  list.resetIterator();
  CellPoint p;
  while (list.next(p)) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<int>{3, 2, 1, 0}));
}

// Equal keys such as the two 3s are both kept side by side, and the count includes every inserted
// point.
TEST(PointList, OrderedModesKeepTheirOrderWhereverTheCursorIs) {
  struct Case {
    ListMode mode;
    std::vector<double> keys;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {ASCENDING, {5, 1, 3, 3, 9}, {1, 3, 3, 5, 9}},
      {ASCENDING, {9, 8, 7, 1, 2, 10, 0}, {0, 1, 2, 7, 8, 9, 10}},
      {DESCENDING, {5, 1, 3, 3, 9}, {9, 5, 3, 3, 1}},
      {DESCENDING, {1, 2, 3, 0, 7, 4}, {7, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    PointList<ValuedPoint> list(c.mode);
    int x = 0;
    for (double k : c.keys) list.insert({x++, 0, k});
    EXPECT_EQ(values(list), c.expected);
    EXPECT_EQ(list.getCount(), int(c.keys.size()));
  }
}

// A CellPoint's sort key is x + y. The inserted points therefore order by their sums: -3, 1, 4,
// 10.
TEST(PointList, CellPointsAreOrderedByCoordinateSum) {
  PointList<CellPoint> list(ASCENDING);
  list.insert({5, 5});
  list.insert({0, 1});
  list.insert({-3, 0});
  list.insert({2, 2});
  std::vector<int> sums;
  list.resetIterator();
  CellPoint p;
  while (list.next(p)) sums.push_back(p.x + p.y);
  EXPECT_EQ(sums, (std::vector<int>{-3, 1, 4, 10}));
}

// In APPEND mode find matches on coordinates alone, so the key 123.0 does not matter. In a sorted
// list the key decides where the walk ends.
TEST(PointList, FindInAppendListIgnoresKeyButSortedListNeedsIt) {
  PointList<ValuedPoint> append(APPEND);
  append.insert({1, 1, 0.3});
  append.insert({2, 2, 0.7});
  EXPECT_NE(append.find(2, 2, 123.0), nullptr);
  EXPECT_EQ(append.find(5, 5, 0.7), nullptr);

  PointList<ValuedPoint> sorted(ASCENDING);
  // Point i sits at key i * 0.1, so point 3, 0 is stored under 0.3.
  for (int i = 0; i < 6; ++i) sorted.insert({i, 0, i * 0.1});
  // Searched under another key, the walk stops where that key belongs.
  EXPECT_EQ(sorted.find(3, 0, 0.5), nullptr);
  EXPECT_EQ(sorted.find(0, 0, 0.45), nullptr);
  auto* hit = sorted.find(3, 0, 0.3);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->payload.x, 3);
}

// Removing a middle node and then the tail must relink the neighbours and move the tail pointer.
// The later insert of 7 then lands after 2.
TEST(PointList, RemoveAndPopFrontKeepLinksAndCount) {
  PointList<ValuedPoint> list(APPEND);
  for (int i = 0; i < 4; ++i) list.insert({i, 0, double(i)});
  list.remove(list.find(1, 0, 0));  // middle
  list.remove(list.find(3, 0, 0));  // tail
  EXPECT_EQ(values(list), (std::vector<double>{0, 2}));
  EXPECT_EQ(list.getCount(), 2);
  list.insert({7, 0, 7});
  EXPECT_EQ(values(list), (std::vector<double>{0, 2, 7}));
  ValuedPoint p;
  ASSERT_TRUE(list.popFront(p));
  EXPECT_EQ(p.x, 0);
  // popFront clears the new head's back link as well as moving the head.
  EXPECT_EQ(list.head()->prev, nullptr);
  EXPECT_EQ(list.getCount(), 2);
}

// Popping the only entry must clear both ends. Otherwise the next insert would link onto a freed
// node instead of becoming head and tail at once.
TEST(PointList, PopFrontOfLastEntryEmptiesAndNextInsertIsHeadAndTail) {
  PointList<CellPoint> list;
  list.insert({1, 1});
  CellPoint p;
  ASSERT_TRUE(list.popFront(p));
  EXPECT_EQ(list.head(), nullptr);
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_FALSE(list.popFront(p));
  list.insert({2, 2});
  EXPECT_EQ(list.head(), list.tail());
  EXPECT_EQ(list.head()->payload.x, 2);
}

// Removing the node the cursor stands on must not break next(), which goes on to the following
// node, 2.
TEST(PointList, ReaderStandingOnRemovedEntryMovesOn) {
  PointList<CellPoint> list;
  for (int i = 0; i < 3; ++i) list.insert({i, 0});
  list.resetIterator();
  CellPoint p;
  ASSERT_TRUE(list.next(p));  // reader now on entry 1
  list.remove(list.find(1, 0, 0));
  ASSERT_TRUE(list.next(p));
  EXPECT_EQ(p.x, 2);
}

// Inserting a cell that is already present replaces its value and moves it to the tail, so the
// count stays 2 and the order becomes 2, 1.
TEST(IndexedPointList, ReplacingACellMovesItToTheTail) {
  IndexedPointList list;
  list.insertOrReplace(1, 1, 0.1);
  list.insertOrReplace(2, 2, 0.2);
  list.insertOrReplace(1, 1, 0.9);
  EXPECT_EQ(list.getCount(), 2);
  list.resetIterator();
  ValuedPoint p;
  ASSERT_TRUE(list.next(p));
  EXPECT_EQ(p.x, 2);
  ASSERT_TRUE(list.next(p));
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.value, 0.9);
  EXPECT_TRUE(list.isMember(1, 1));
  list.clear();
  EXPECT_FALSE(list.isMember(1, 1));
  EXPECT_EQ(list.getCount(), 0);
}

// The smallest planner: only what the base class gives.
class RecordingPlanner : public PlannerBase {
 public:
  // Every override returns a fixed value, so only PlannerBase's own recording is exercised.
  bool setMap(const GridMap*, int) override { return false; }
  bool begin(int, int, int, int) override { return false; }
  const PointList<CellPoint>* result() const override { return nullptr; }
  bool step() override { return false; }
  void setKeepOff(int) override {}
};

// A second addPoint for cell 4, 4 drops the first entry and appends the new value 0.7 at the tail,
// after cell 5, 5.
TEST(PlannerBase, AddPointKeepsOneEntryPerCellWithLatestValueAtTail) {
  RecordingPlanner planner;
  planner.addPoint(4, 4, 0.2);
  planner.addPoint(5, 5, 0.3);
  planner.addPoint(4, 4, 0.7);
  EXPECT_EQ(planner.pointCount(), 2);
  planner.resetIterator();
  int x, y;
  double v;
  ASSERT_TRUE(planner.nextPoint(x, y, v));
  EXPECT_EQ(x, 5);
  ASSERT_TRUE(planner.nextPoint(x, y, v));
  EXPECT_EQ(x, 4);
  EXPECT_EQ(v, 0.7);
  EXPECT_FALSE(planner.nextPoint(x, y, v));
}

// With recording off, addPoint stores nothing at all.
TEST(PlannerBase, RecordingOffIgnoresPoints) {
  RecordingPlanner planner;
  planner.setRecording(false);
  planner.addPoint(1, 1, 0.5);
  EXPECT_EQ(planner.pointCount(), 0);
}

}  // namespace
}  // namespace vintrel

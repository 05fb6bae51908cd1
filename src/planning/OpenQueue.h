#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace vintrel {

// An open node of the goal planner's search: its cost, its cell and its steps from the start.
struct OpenNode {
  double f;
  std::uint32_t cell;
  std::uint32_t depth;
};

// The goal planner's open list: lowest cost first, and among equal costs the node inserted last.
// While no node is inserted below the lowest cost of the run being taken (the case for the goal
// planner's costs, which rise by at least the step's share along every step) it is a radix queue
// on the bits of the costs: far nodes wait in buckets by the highest bit in which their cost
// differs from that lowest cost, in insertion order, and the lowest bucket, once reached, is sorted
// whole into a run taken from its end (the costs of a search's wave front are nearly all distinct
// and spread evenly, so a bucket sorted by one stable counting pass on the highest digit of the
// bits its costs differ in, and short insertion sorts after it, moves each node about once, where
// splitting buckets again would move it at every split). The run's order is known
// ahead, so the search can fetch the state of the cells it is about to expand. An insertion below
// that lowest cost, or into a long run, turns the queue into a 4-ary heap for the rest of the
// search, its nodes numbered in insertion order among equal costs. Both take nodes in the very same
// order.
class OpenQueue {
 public:
  void clear() {
    for (auto& bucket : buckets_) bucket.clear();
    run_.clear();
    heap_.clear();
    last_ = 0;
    runTop_ = 0;
    filled_ = 0;
    size_ = 0;
    order_ = 0;
    radix_ = true;
  }
  bool empty() const { return size_ == 0; }

  void push(const OpenNode& node) {
    ++size_;
    if (radix_) [[likely]] {
      // Costs are never negative: their bits order them as numbers do.
      const std::uint64_t key = std::bit_cast<std::uint64_t>(node.f);
      if (node.f >= 0.0 && key >= last_) [[likely]] {
        if (run_.empty() || key > runTop_) [[likely]] {
          put(bucketOf(key), node);
          return;
        }
        if (run_.size() <= kLongestRunInsert) {
          // After every node of a higher or equal cost: the latest among equal costs goes first.
          const auto at = std::partition_point(run_.begin(), run_.end(),
                                               [&](const OpenNode& queued) { return queued.f >= node.f; });
          run_.insert(at, node);
          return;
        }
      }
      becomeHeap();
    }
    pushHeap(Numbered{node, ++order_});
  }

  // The first node; the queue must not be empty.
  OpenNode pop() {
    --size_;
    if (!radix_) [[unlikely]]
      return popHeap();
    if (run_.empty()) takeLowestBucket();
    const OpenNode node = run_.back();
    run_.pop_back();
    return node;
  }

  // The node that a pop will take after `ahead` others, where it is known already (nullptr
  // otherwise); a hint only, as pushes may come before it.
  const OpenNode* upcoming(std::size_t ahead) const {
    return ahead < run_.size() ? &run_[run_.size() - 1 - ahead] : nullptr;
  }

  // Puts nodes of costs that are numbers and never negative in the run's order: highest cost
  // first, equal costs in the order given (so that taken from the end, they come as this queue
  // would give them, pushed in that order).
  void sortRun(std::vector<OpenNode>& nodes) {
    if (nodes.size() < 2) return;
    std::uint64_t lowest = UINT64_MAX, highest = 0;
    for (const OpenNode& node : nodes) {
      const auto key = std::bit_cast<std::uint64_t>(node.f);
      lowest = std::min(lowest, key);
      highest = std::max(highest, key);
    }
    if (sortBackwards(nodes)) return;
    sortFalling(nodes, lowest, highest);
  }

  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const OpenNode& node : run_) visit(node);
    for (const auto& bucket : buckets_)
      for (const OpenNode& node : bucket) visit(node);
    for (const Numbered& entry : heap_) visit(entry.node);
  }

 private:
  // Runs longer than this take no insertions: the shift would cost more than the heap.
  static constexpr std::size_t kLongestRunInsert = 64;
  static constexpr std::size_t kLongestComparisonSort = 1024;

  // A heap node and the number of its insertion (numbers rise).
  struct Numbered {
    OpenNode node;
    std::uint64_t order;
  };
  static bool takenFirst(const Numbered& a, const Numbered& b) {
    return a.node.f < b.node.f || (a.node.f == b.node.f && a.order > b.order);
  }

  void put(std::size_t bucket, const OpenNode& node) {
    buckets_[bucket].push_back(node);
    if (bucket != 0) filled_ |= std::uint64_t{1} << (bucket - 1);
  }

  std::size_t bucketOf(std::uint64_t key) const {
    return key == last_ ? 0 : 64 - static_cast<std::size_t>(std::countl_zero(key ^ last_));
  }

  // Makes the lowest bucket that holds nodes the run: highest cost first, equal costs in insertion
  // order. Every node of a higher bucket costs more than any of it, and stays in its bucket under
  // the new lowest cost.
  void takeLowestBucket() {
    if (!buckets_[0].empty()) {
      // Costs equal to the lowest: insertion order is the run's order.
      run_.swap(buckets_[0]);
      runTop_ = last_;
      return;
    }
    const auto i = static_cast<std::size_t>(std::countr_zero(filled_)) + 1;
    filled_ &= filled_ - 1;
    std::vector<OpenNode>& from = buckets_[i];
    std::uint64_t lowest = UINT64_MAX, highest = 0;
    for (const OpenNode& node : from) {
      const auto key = std::bit_cast<std::uint64_t>(node.f);
      lowest = std::min(lowest, key);
      highest = std::max(highest, key);
    }
    last_ = lowest;
    runTop_ = highest;
    sortFalling(from, lowest, highest);
    run_.swap(from);
    from.clear();
  }

  // Stable sort by falling cost, the costs' bits lying from lowest to highest.
  void sortFalling(std::vector<OpenNode>& nodes, std::uint64_t lowest, std::uint64_t highest) {
    const std::size_t n = nodes.size();
    if (n < 2) return;
    if (n <= kLongestComparisonSort) {
      // A radix pass costs its table's length whatever the count: short runs are sorted by
      // comparison. A level's nodes come in nearly rising (children of nodes taken lowest
      // first), so they are put in order backwards by insertion; a run far from that order is
      // merged instead.
      if (sortBackwards(nodes)) return;
      if (n <= 32)
        sortShort(nodes.begin(), nodes.end());
      else
        std::stable_sort(nodes.begin(), nodes.end(), [](const OpenNode& a, const OpenNode& b) { return a.f > b.f; });
      return;
    }
    // One counting pass on the highest digit of the costs' distance below the highest (the bits
    // of costs that are never negative rise with them), into about as many groups as nodes: a
    // wave front's costs spread fairly evenly over their range, so its groups come out a few nodes
    // long, each then put in order by insertion (merged, should one come out long). Every pass is
    // stable.
    const int shift = std::max(static_cast<int>(std::bit_width(highest - lowest)) - static_cast<int>(std::bit_width(n)), 0);
    const std::size_t groups = static_cast<std::size_t>((highest - lowest) >> shift) + 1;
    const auto digitOf = [&](const OpenNode& node) {
      return static_cast<std::size_t>((highest - std::bit_cast<std::uint64_t>(node.f)) >> shift);
    };
    std::vector<std::uint32_t>& start = groupStart_;
    start.assign(groups + 1, 0);
    for (const OpenNode& node : nodes) ++start[digitOf(node) + 1];
    for (std::size_t d = 1; d <= groups; ++d) start[d] += start[d - 1];
    scratch_.resize(n);
    std::vector<std::uint32_t>& next = groupNext_;
    next.assign(start.begin(), start.end() - 1);
    for (const OpenNode& node : nodes) scratch_[next[digitOf(node)]++] = node;
    for (std::size_t d = 0; d < groups; ++d) {
      const auto first = scratch_.begin() + start[d];
      const auto last = scratch_.begin() + start[d + 1];
      if (last - first > 32)
        std::stable_sort(first, last, [](const OpenNode& a, const OpenNode& b) { return a.f > b.f; });
      else
        sortShort(first, last);
    }
    nodes.swap(scratch_);
  }

  // Stable sort by falling cost of nodes that come nearly rising: the nodes reversed, then each,
  // inserted before the nodes of no higher cost (those inserted after it), in scratch_; false,
  // with the nodes as they were, once the moves pass a few for each node.
  bool sortBackwards(std::vector<OpenNode>& nodes) {
    const std::size_t n = nodes.size();
    scratch_.assign(nodes.rbegin(), nodes.rend());
    std::size_t moves = 0;
    const std::size_t mostMoves = 8 * n;
    for (std::size_t i = 1; i < n; ++i) {
      const OpenNode node = scratch_[i];
      std::size_t j = i;
      for (; j > 0 && scratch_[j - 1].f <= node.f; --j) scratch_[j] = scratch_[j - 1];
      scratch_[j] = node;
      moves += i - j;
      if (moves > mostMoves) return false;
    }
    nodes.swap(scratch_);
    return true;
  }

  // Stable insertion sort by falling cost.
  static void sortShort(std::vector<OpenNode>::iterator first, std::vector<OpenNode>::iterator last) {
    if (first == last) return;
    for (auto i = first + 1; i < last; ++i) {
      const OpenNode node = *i;
      auto j = i;
      for (; j > first && (j - 1)->f < node.f; --j) *j = *(j - 1);
      *j = node;
    }
  }

  void becomeHeap() {
    radix_ = false;
    // Numbered in insertion order among equal costs: the run from its start, then the buckets.
    for (const OpenNode& node : run_) pushHeap(Numbered{node, ++order_});
    run_.clear();
    for (auto& bucket : buckets_) {
      for (const OpenNode& node : bucket) pushHeap(Numbered{node, ++order_});
      bucket.clear();
    }
    filled_ = 0;
  }

  void pushHeap(const Numbered& node) {
    std::size_t at = heap_.size();
    heap_.push_back(node);
    while (at > 0) {
      const std::size_t parent = (at - 1) / 4;
      if (!takenFirst(node, heap_[parent])) break;
      heap_[at] = heap_[parent];
      at = parent;
    }
    heap_[at] = node;
  }

  OpenNode popHeap() {
    const Numbered first = heap_.front();
    const Numbered last = heap_.back();
    heap_.pop_back();
    const std::size_t n = heap_.size();
    if (n == 0) return first.node;
    std::size_t at = 0;
    while (true) {
      const std::size_t child = 4 * at + 1;
      if (child >= n) break;
      std::size_t best = child;
      const std::size_t end = std::min(child + 4, n);
      for (std::size_t c = child + 1; c < end; ++c)
        if (takenFirst(heap_[c], heap_[best])) best = c;
      if (!takenFirst(heap_[best], last)) break;
      heap_[at] = heap_[best];
      at = best;
    }
    heap_[at] = last;
    return first.node;
  }

  std::array<std::vector<OpenNode>, 65> buckets_;
  // The lowest bucket sorted: highest cost first, taken from the end.
  std::vector<OpenNode> run_;
  std::vector<OpenNode> scratch_;
  std::vector<std::uint32_t> groupStart_, groupNext_;  // the long sort's groups
  std::vector<Numbered> heap_;
  std::uint64_t last_ = 0;    // the lowest cost of the run (bits), which the buckets are split by
  std::uint64_t runTop_ = 0;  // the run's highest cost (bits) when it was made
  std::uint64_t filled_ = 0;  // bit i - 1 set while bucket i (1 to 64) holds nodes
  std::size_t size_ = 0;
  std::uint64_t order_ = 0;
  bool radix_ = true;
};

}  // namespace vintrel

#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace vintrel {

// An open node of the goal planner's search: its cost, the number of its insertion, its cell, its
// steps from the start and the direction it was reached in.
struct OpenNode {
  double f;
  std::uint32_t order;
  std::uint32_t cell;
  std::uint32_t depth;
  std::uint8_t from;
};

// The goal planner's open list: lowest cost first, and among equal costs the node inserted last
// (insertion numbers rise). While no node is inserted below the cost last taken (the case for the
// goal planner's costs, which rise by at least the step's share along every step) it is a radix
// queue on the bits of the costs, whose buckets keep their nodes in insertion order; an insertion
// below that cost turns it into a 4-ary heap for the rest of the search. Both take nodes in the
// very same order.
class OpenQueue {
 public:
  static bool takenFirst(const OpenNode& a, const OpenNode& b) {
    return a.f < b.f || (a.f == b.f && a.order > b.order);
  }

  void clear() {
    for (auto& bucket : buckets_) bucket.clear();
    heap_.clear();
    last_ = 0;
    size_ = 0;
    radix_ = true;
  }
  bool empty() const { return size_ == 0; }

  void push(const OpenNode& node) {
    ++size_;
    if (radix_) {
      // Costs are never negative: their bits order them as numbers do.
      const std::uint64_t key = std::bit_cast<std::uint64_t>(node.f);
      if (node.f >= 0.0 && key >= last_) {
        buckets_[bucketOf(key)].push_back(node);
        return;
      }
      becomeHeap();
    }
    pushHeap(node);
  }

  // The first node; the queue must not be empty.
  OpenNode pop() {
    --size_;
    if (!radix_) return popHeap();
    if (buckets_[0].empty()) {
      std::size_t i = 1;
      while (buckets_[i].empty()) ++i;
      std::vector<OpenNode>& from = buckets_[i];
      std::uint64_t lowest = UINT64_MAX;
      for (const OpenNode& node : from) lowest = std::min(lowest, std::bit_cast<std::uint64_t>(node.f));
      last_ = lowest;
      // Every bucket below i is empty: the nodes keep their insertion order in their new buckets.
      for (const OpenNode& node : from) buckets_[bucketOf(std::bit_cast<std::uint64_t>(node.f))].push_back(node);
      from.clear();
    }
    const OpenNode node = buckets_[0].back();
    buckets_[0].pop_back();
    return node;
  }

  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const auto& bucket : buckets_)
      for (const OpenNode& node : bucket) visit(node);
    for (const OpenNode& node : heap_) visit(node);
  }

 private:
  std::size_t bucketOf(std::uint64_t key) const {
    return key == last_ ? 0 : 64 - static_cast<std::size_t>(std::countl_zero(key ^ last_));
  }

  void becomeHeap() {
    radix_ = false;
    for (auto& bucket : buckets_) {
      for (const OpenNode& node : bucket) pushHeap(node);
      bucket.clear();
    }
  }

  void pushHeap(const OpenNode& node) {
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
    const OpenNode first = heap_.front();
    const OpenNode last = heap_.back();
    heap_.pop_back();
    const std::size_t n = heap_.size();
    if (n == 0) return first;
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
    return first;
  }

  std::array<std::vector<OpenNode>, 65> buckets_;
  std::vector<OpenNode> heap_;
  std::uint64_t last_ = 0;
  std::size_t size_ = 0;
  bool radix_ = true;
};

}  // namespace vintrel

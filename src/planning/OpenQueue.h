#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace vintrel {

// An open node of the goal planner's search: its cost, its cell and its steps from the start.
struct OpenNode {
  double f;
  std::uint32_t cell;
  std::uint32_t depth;
};

// The goal planner's open list: lowest cost first, and among equal costs the node inserted last.
// While no node is inserted below the cost last taken (the case for the goal planner's costs,
// which rise by at least the step's share along every step) it is a radix queue on the bits of
// the costs, whose buckets keep their nodes in insertion order (equal costs always share a
// bucket, so a bucket's order is all the ties need); an insertion below that cost turns it into a
// 4-ary heap for the rest of the search, its nodes numbered in that same order. Both take nodes
// in the very same order.
class OpenQueue {
 public:
  void clear() {
    for (auto& bucket : buckets_) bucket.clear();
    heap_.clear();
    last_ = 0;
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
        put(bucketOf(key), node);
        return;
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
    std::vector<OpenNode>& first = buckets_[0];
    if (first.empty()) {
      // The lowest bucket that holds nodes, from the marks of the buckets 1 to 64.
      const auto i = static_cast<std::size_t>(std::countr_zero(filled_)) + 1;
      filled_ &= filled_ - 1;
      std::vector<OpenNode>& from = buckets_[i];
      std::uint64_t lowest = UINT64_MAX;
      for (const OpenNode& node : from) lowest = std::min(lowest, std::bit_cast<std::uint64_t>(node.f));
      last_ = lowest;
      // Every bucket below i is empty: the nodes keep their insertion order in their new buckets.
      for (const OpenNode& node : from) put(bucketOf(std::bit_cast<std::uint64_t>(node.f)), node);
      from.clear();
    }
    const OpenNode node = first.back();
    first.pop_back();
    return node;
  }

  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const auto& bucket : buckets_)
      for (const OpenNode& node : bucket) visit(node);
    for (const Numbered& entry : heap_) visit(entry.node);
  }

 private:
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

  void becomeHeap() {
    radix_ = false;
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
  std::vector<Numbered> heap_;
  std::uint64_t last_ = 0;
  std::uint64_t filled_ = 0;  // bit i - 1 set while bucket i (1 to 64) holds nodes
  std::size_t size_ = 0;
  std::uint64_t order_ = 0;
  bool radix_ = true;
};

}  // namespace vintrel

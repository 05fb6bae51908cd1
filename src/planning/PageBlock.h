#pragma once

#include <cstddef>

namespace vintrel {

// Untyped memory of a PageArray: a large block (2 MB and up) straight from the system in huge
// pages where it offers them, a small one from the heap.
class PageBlock {
 public:
  PageBlock() = default;
  // Throws std::bad_alloc when the memory is refused, as a vector would.
  explicit PageBlock(std::size_t bytes);
  ~PageBlock();
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;

  void* data() const { return memory_; }

 private:
  void release();

  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
  bool mapped_ = false;  // straight from the system, else from the heap
};

}  // namespace vintrel

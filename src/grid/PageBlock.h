#pragma once

#include <cstddef>

namespace vintrel {

// Untyped memory for a large array read at places all over it: a block of 2 MB and up straight
// from the system, in huge pages where it offers them (the address translation of a scattered read
// then seldom misses) and provided page by page, zeroed, as it is first written; a small block from
// the heap, whose memory is reused from one calculation to the next.
class PageBlock {
 public:
  PageBlock() = default;
  // A small block is cleared to zero bytes when `zeroed` is set (a large one always reads zero).
  // Without `hugePages` a large block takes the system's ordinary pages: where the system gathers
  // huge pages for a hinted block as it is first written, a machine whose memory is fragmented
  // waits for that longer than the address translation saves. Throws std::bad_alloc when the
  // memory is refused, as a vector would.
  explicit PageBlock(std::size_t bytes, bool zeroed = false, bool hugePages = true);
  ~PageBlock();
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;

  void* data() const { return memory_; }
  std::size_t bytes() const { return bytes_; }

 private:
  void release();

  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
  bool mapped_ = false;  // straight from the system, else from the heap
};

}  // namespace vintrel

#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace vintrel {

// An array of zero bytes for lookup tables. A large one (2 MB and up) takes its memory straight
// from the system, which provides it page by page as it is first written, so a table of which a
// calculation touches only a part costs only that part; a small one comes from the heap.
// For plain data only (every element starts as all-zero bytes).
class ZeroedPagesBase {
 protected:
  ZeroedPagesBase() = default;
  explicit ZeroedPagesBase(std::size_t bytes);
  ~ZeroedPagesBase();
  ZeroedPagesBase(const ZeroedPagesBase&) = delete;
  ZeroedPagesBase& operator=(const ZeroedPagesBase&) = delete;

  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
  bool mapped_ = false;  // straight from the system, else from the heap
};

template <typename T>
class ZeroedPages : private ZeroedPagesBase {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  ZeroedPages() = default;
  // Throws std::bad_alloc when the system refuses the address space.
  explicit ZeroedPages(std::size_t count) : ZeroedPagesBase(count * sizeof(T)), count_(count) {}

  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return static_cast<T*>(memory_)[i]; }
  const T& operator[](std::size_t i) const { return static_cast<const T*>(memory_)[i]; }

 private:
  std::size_t count_ = 0;
};

}  // namespace vintrel

#pragma once

#include <cstddef>
#include <type_traits>

#include "grid/PageBlock.h"

namespace vintrel {

// A fixed array of plain records over a whole map, read at places all over it, in memory straight
// from the system. Not hinted to huge pages: the planner's state is written once over most of a
// large map, and on a long-running machine the system's gathering of huge pages for it took twice
// the whole plan's time (the misses of the address translation cost a fifth of that).
template <typename T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  void assign(std::size_t count, const T& value) {
    if (count != count_) {
      block_ = PageBlock();
      count_ = 0;
      block_ = PageBlock(count * sizeof(T), false, false);
      count_ = count;
    }
    T* at = data();
    for (std::size_t i = 0; i < count; ++i) at[i] = value;
  }
  // Every record zero bytes: a large block comes fresh from the system, which hands out zeroed
  // pages, so the records are not written once more here.
  void assignZeroed(std::size_t count) {
    block_ = PageBlock();
    count_ = 0;
    block_ = PageBlock(count * sizeof(T), true, false);
    count_ = count;
  }
  std::size_t size() const { return count_; }
  T* data() { return static_cast<T*>(block_.data()); }
  const T* data() const { return static_cast<const T*>(block_.data()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + count_; }

 private:
  PageBlock block_;
  std::size_t count_ = 0;
};

}  // namespace vintrel

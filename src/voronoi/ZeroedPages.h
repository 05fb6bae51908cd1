#pragma once

#include <cstddef>
#include <type_traits>

#include "grid/PageBlock.h"

namespace vintrel {

// An array of zero bytes for lookup tables. A large one takes its memory straight from the system,
// which provides it page by page as it is first written, so a table of which a calculation touches
// only a part costs only that part. For plain data only (every element starts as all-zero bytes).
template <typename T>
class ZeroedPages {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  ZeroedPages() = default;
  // Throws std::bad_alloc when the system refuses the address space.
  explicit ZeroedPages(std::size_t count) : block_(count * sizeof(T), true), count_(count) {}

  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return static_cast<T*>(block_.data())[i]; }
  const T& operator[](std::size_t i) const { return static_cast<const T*>(block_.data())[i]; }

 private:
  PageBlock block_;
  std::size_t count_ = 0;
};

}  // namespace vintrel

#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace vintrel {

// A large array of zero bytes whose memory the system provides page by page as it is first
// written: a lookup table of which a calculation touches only a part costs only that part.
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

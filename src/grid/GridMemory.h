#pragma once

#include <cstdint>
#include <string>

namespace vintrel {

// The memory every grid of the process holds, against a limit for the whole process. A grid
// charges what it allocates before it allocates it; passing the limit fails the way the system
// failing would (std::bad_alloc), which every command catches at its boundary. The limit is the
// machine's memory, or VINTREL_MEMORY_LIMIT_MB when set; tests lower it to bring out the failure.
class GridMemory {
 public:
  // Records bytes as held; throws std::bad_alloc, recording nothing, past the limit.
  static void charge(std::int64_t bytes);
  static void release(std::int64_t bytes) noexcept;

  static std::int64_t held();
  static std::int64_t limit();
  // A limit in bytes; 0 or less restores the default.
  static void setLimit(std::int64_t bytes);
};

// The refusal of work over a box of more cells than a grid's budget, as one phrase.
std::string spanTooLarge(std::int64_t cellBudget);

// Sets a lower limit for the life of a scope (tests).
class ScopedGridMemoryLimit {
 public:
  explicit ScopedGridMemoryLimit(std::int64_t bytes) : previous_(GridMemory::limit()) {
    GridMemory::setLimit(bytes);
  }
  ~ScopedGridMemoryLimit() { GridMemory::setLimit(previous_); }
  ScopedGridMemoryLimit(const ScopedGridMemoryLimit&) = delete;
  ScopedGridMemoryLimit& operator=(const ScopedGridMemoryLimit&) = delete;

 private:
  std::int64_t previous_;
};

}  // namespace vintrel

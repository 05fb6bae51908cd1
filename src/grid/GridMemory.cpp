/*
 * Counts the bytes all grids hold against one process-wide limit, both kept in atomics behind
 * function-local statics so they exist at first use. charge reserves by compare-and-swap and
 * throws std::bad_alloc past the limit, and release gives bytes back.
 */
#include "grid/GridMemory.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace vintrel {

namespace {

// Only a whole positive decimal below 2^43 counts, so the shift (512 becomes 536870912 bytes)
// cannot overflow; otherwise the limit is the machine's physical memory, or 2^40 bytes when
// sysconf cannot tell.
std::int64_t defaultLimit() {
  if (const char* text = std::getenv("VINTREL_MEMORY_LIMIT_MB")) {
    char* end = nullptr;
    errno = 0;
    const long long megabytes = std::strtoll(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0' && megabytes > 0 &&
        megabytes < (std::int64_t{1} << 43))
      return megabytes << 20;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return std::int64_t{pages} * pageSize;
  return std::int64_t{1} << 40;
}

std::atomic<std::int64_t>& heldBytes() {
  static std::atomic<std::int64_t> bytes{0};
  return bytes;
}

std::atomic<std::int64_t>& limitBytes() {
  static std::atomic<std::int64_t> bytes{defaultLimit()};
  return bytes;
}

}  // namespace

void GridMemory::charge(std::int64_t bytes) {
  if (bytes <= 0) return;
  auto& held = heldBytes();
  const std::int64_t limit = limitBytes().load(std::memory_order_relaxed);
  std::int64_t current = held.load(std::memory_order_relaxed);
  do {
    // Testing bytes against limit - current cannot overflow; a failed exchange reloads current, so
    // the test reruns on the newer total.
    if (bytes > limit - current) throw std::bad_alloc();
  } while (!held.compare_exchange_weak(current, current + bytes, std::memory_order_relaxed));
}

void GridMemory::release(std::int64_t bytes) noexcept {
  if (bytes > 0) heldBytes().fetch_sub(bytes, std::memory_order_relaxed);
}

std::int64_t GridMemory::held() { return heldBytes().load(std::memory_order_relaxed); }

std::int64_t GridMemory::limit() { return limitBytes().load(std::memory_order_relaxed); }

void GridMemory::setLimit(std::int64_t bytes) {
  limitBytes().store(bytes > 0 ? bytes : defaultLimit(), std::memory_order_relaxed);
}

std::string spanTooLarge(std::int64_t cellBudget) {
  return "the map spans more than the " + std::to_string(cellBudget) + " cells a map can hold";
}

}  // namespace vintrel

#include "voronoi/ZeroedPages.h"

#include <sys/mman.h>

#include <cstring>

namespace vintrel {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kAlignment = 64;
}  // namespace

ZeroedPagesBase::ZeroedPagesBase(std::size_t bytes) : bytes_(bytes) {
  if (bytes == 0) return;
  if (bytes < kHugePage) {
    // Small tables come from the heap, whose memory is reused from one calculation to the next
    // (fresh pages from the system are costly); clearing them is cheap.
    memory_ = ::operator new(bytes, std::align_val_t{kAlignment});
    std::memset(memory_, 0, bytes);
    return;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  memory_ = memory;
  mapped_ = true;
  // Lookups land all over such a table: huge pages, where the system offers them, spare the
  // address translation misses that would otherwise cost more than the lookups themselves.
  madvise(memory, bytes, MADV_HUGEPAGE);
}

ZeroedPagesBase::~ZeroedPagesBase() {
  if (!memory_) return;
  if (mapped_)
    munmap(memory_, bytes_);
  else
    ::operator delete(memory_, std::align_val_t{kAlignment});
}

}  // namespace vintrel

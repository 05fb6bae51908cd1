#include "voronoi/ZeroedPages.h"

#include <sys/mman.h>

namespace vintrel {

ZeroedPagesBase::ZeroedPagesBase(std::size_t bytes) : bytes_(bytes) {
  if (bytes == 0) return;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  memory_ = memory;
  // Lookups land all over such a table: huge pages, where the system offers them, spare the
  // address translation misses that would otherwise cost more than the lookups themselves.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes >= kHugePage) madvise(memory, bytes, MADV_HUGEPAGE);
}

ZeroedPagesBase::~ZeroedPagesBase() {
  if (memory_) munmap(memory_, bytes_);
}

}  // namespace vintrel

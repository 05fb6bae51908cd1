#include "voronoi/ZeroedPages.h"

#include <sys/mman.h>

namespace vintrel {

ZeroedPagesBase::ZeroedPagesBase(std::size_t bytes) : bytes_(bytes) {
  if (bytes == 0) return;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  memory_ = memory;
}

ZeroedPagesBase::~ZeroedPagesBase() {
  if (memory_) munmap(memory_, bytes_);
}

}  // namespace vintrel

/*
 * Owns one block of raw memory: requests under 2 MiB come from the heap aligned to 64 bytes,
 * larger ones from an anonymous private mapping that may be hinted toward huge pages. The
 * destructor and move assignment both free through release, which uses whichever route allocated,
 * so a moved-from block holds nothing and frees nothing.
 */
#include "grid/PageBlock.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace vintrel {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kAlignment = 64;
}  // namespace

PageBlock::PageBlock(std::size_t bytes, bool zeroed, bool hugePages) : bytes_(bytes) {
  if (bytes == 0) return;
  // Only the heap path honours zeroed, since anonymous mappings already start zero-filled.
  if (bytes < kHugePage) {
    memory_ = ::operator new(bytes, std::align_val_t{kAlignment});
    if (zeroed) std::memset(memory_, 0, bytes);
    return;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A failed mapping throws bad_alloc, just as a failed operator new does.
  if (memory == MAP_FAILED) throw std::bad_alloc();
  memory_ = memory;
  mapped_ = true;
  if (hugePages) madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: refusal is harmless
}

PageBlock::~PageBlock() { release(); }

PageBlock::PageBlock(PageBlock&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    release();
    memory_ = std::exchange(other.memory_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

// Resets all three fields, so a second call does nothing.
void PageBlock::release() {
  if (!memory_) return;
  if (mapped_)
    munmap(memory_, bytes_);
  else
    ::operator delete(memory_, std::align_val_t{kAlignment});
  memory_ = nullptr;
  bytes_ = 0;
  mapped_ = false;
}

}  // namespace vintrel

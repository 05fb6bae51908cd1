#include "grid/TileArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

namespace vintrel {

namespace {

constexpr std::size_t kAlignment = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kFirstBlock = std::size_t{256} << 10;
constexpr std::size_t kLargestBlock = std::size_t{64} << 20;

std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

TileArena::~TileArena() { release(); }

TileArena::TileArena(TileArena&& other) noexcept
    : blocks_(std::move(other.blocks_)), used_(other.used_), reserved_(other.reserved_) {
  other.blocks_.clear();
  other.used_ = 0;
  other.reserved_ = 0;
}

TileArena& TileArena::operator=(TileArena&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = std::move(other.blocks_);
    used_ = other.used_;
    reserved_ = other.reserved_;
    other.blocks_.clear();
    other.used_ = 0;
    other.reserved_ = 0;
  }
  return *this;
}

void* TileArena::allocate(std::size_t bytes) {
  bytes = roundUp(std::max<std::size_t>(bytes, 1), kAlignment);
  if (blocks_.empty() || blocks_.back().size - used_ < bytes) {
    // Blocks double with the grid, up to a limit: a small map stays small, a large one takes
    // few blocks. Blocks of a huge page or more are whole huge pages.
    std::size_t size = std::max({bytes, kFirstBlock, std::min(reserved_, kLargestBlock)});
    if (size >= kHugePage) size = roundUp(size, kHugePage);
    blocks_.reserve(blocks_.size() + 1);  // so that recording the block cannot fail after mmap
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    if (size >= kHugePage) madvise(memory, size, MADV_HUGEPAGE);  // a hint: refusal is harmless
    blocks_.push_back({static_cast<char*>(memory), size});
    used_ = 0;
    reserved_ += size;
  }
  void* result = blocks_.back().base + used_;
  used_ += bytes;
  return result;
}

void TileArena::release() {
  for (const Block& block : blocks_) munmap(block.base, block.size);
  blocks_.clear();
  used_ = 0;
  reserved_ = 0;
}

}  // namespace vintrel

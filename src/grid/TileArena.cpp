/*
 * Hands out memory for dense tiles by moving an offset forward through the last block. When a
 * request does not fit, it takes a new, larger block, and release frees all blocks together. Every
 * block is charged to GridMemory before it is obtained, and the whole total is given back when the
 * blocks go.
 */
#include "grid/TileArena.h"

#include "grid/GridMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vintrel {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kFirstBlock = std::size_t{4} << 10;
constexpr std::size_t kLargestBlock = std::size_t{64} << 20;

std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

TileArena::~TileArena() { release(); }

TileArena::TileArena(TileArena&& other) noexcept
    : blocks_(std::move(other.blocks_)), used_(other.used_), reserved_(other.reserved_) {
  // The source is emptied so that its destructor frees nothing and gives back no charge.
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
  // Sizes are rounded to the alignment so each result stays aligned: with 16-byte alignment, 20
  // bytes take 32 and 0 bytes take 16.
  bytes = roundUp(std::max<std::size_t>(bytes, 1), kAlignment);
  if (blocks_.empty() || blocks_.back().size - used_ < bytes) {
    // Blocks double with the grid, up to a limit: a small grid takes its memory from the heap
    // like any other object; a large one takes whole 2 MB blocks straight from the system.
    std::size_t size = std::max({bytes, kFirstBlock, std::min(reserved_, kLargestBlock)});
    const bool mapped = size >= kHugePage;
    if (mapped) size = roundUp(size, kHugePage);
    blocks_.reserve(blocks_.size() + 1);  // so that recording the block cannot fail afterwards
    // The block is charged before it is obtained and given back on each failure, so the charge
    // always equals reserved_.
    GridMemory::charge(static_cast<std::int64_t>(size));
    void* memory = nullptr;
    if (mapped) {
      memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (memory == MAP_FAILED) {
        GridMemory::release(static_cast<std::int64_t>(size));
        throw std::bad_alloc();
      }
    } else {
      try {
        memory = ::operator new(size, std::align_val_t{kAlignment});
      } catch (...) {
        GridMemory::release(static_cast<std::int64_t>(size));
        throw;
      }
    }
    blocks_.push_back({static_cast<char*>(memory), size, mapped});
    used_ = 0;
    reserved_ += size;
  }
  void* result = blocks_.back().base + used_;
  used_ += bytes;
  return result;
}

void TileArena::release() {
  for (const Block& block : blocks_) {
    if (block.mapped)
      munmap(block.base, block.size);
    else
      ::operator delete(block.base, std::align_val_t{kAlignment});
  }
  GridMemory::release(static_cast<std::int64_t>(reserved_));
  blocks_.clear();
  used_ = 0;
  reserved_ = 0;
}

}  // namespace vintrel

#pragma once

#include <cstddef>
#include <vector>

namespace vintrel {

// Memory for the cells of a grid's dense tiles. Tiles live as long as their grid (they are only
// ever freed all at once), so their storage comes from a few large blocks that grow with the grid.
// Blocks of 2 MB and more come straight from the system, in its ordinary pages: hinted to huge
// pages they saved at best a fifth of a large map's load, and on a machine whose memory is
// fragmented the system's gathering of huge pages for them made the load ten times slower.
// Smaller blocks come from the heap, so small grids made and dropped often reuse memory as any
// object does.
class TileArena {
 public:
  TileArena() = default;
  ~TileArena();
  TileArena(const TileArena&) = delete;
  TileArena& operator=(const TileArena&) = delete;
  TileArena(TileArena&& other) noexcept;
  TileArena& operator=(TileArena&& other) noexcept;

  // That many bytes of uninitialised memory, aligned for any cell type; valid until release() or
  // the arena's end. Throws std::bad_alloc when the system has no more memory.
  void* allocate(std::size_t bytes);

  // Frees every block at once.
  void release();

  // Bytes reserved from the system (blocks), for tests and reports.
  std::size_t reservedBytes() const { return reserved_; }

 private:
  struct Block {
    char* base;
    std::size_t size;
    bool mapped;  // straight from the system, else from the heap
  };

  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // bytes handed out from the last block
  std::size_t reserved_ = 0;
};

}  // namespace vintrel

#pragma once

namespace vintrel {

// Reads a grid's cells through a cursor of its own. A grid's get moves lookup caches inside the
// grid, so two threads that read one map through get race; a thread that reads a map another
// thread paints (a save on a worker) reads it through a CellReader, which touches nothing of the
// grid's. One reader serves one thread.
template <typename Grid>
class CellReader {
 public:
  using Cell = typename Grid::CellType;

  explicit CellReader(const Grid& grid) : grid_(grid) {}

  Cell get(int x, int y, int layer = 0) { return grid_.get(x, y, layer, cursor_); }
  // count cells eastwards from (x, y); the grid's getRow keeps no cache either.
  void getRow(Cell* out, int count, int x, int y, int layer = 0) const {
    grid_.getRow(out, count, x, y, layer);
  }

 private:
  const Grid& grid_;
  typename Grid::ReadCursor cursor_;
};

}  // namespace vintrel

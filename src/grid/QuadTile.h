#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace vintrel {

// A square block of a grid stored as a quadtree: only the nodes on the way to written cells exist,
// so grids with few scattered writes stay small.
template <typename Cell>
class QuadTile {
 public:
  static constexpr bool kDense = false;

  QuadTile(int originX, int originY, int size, int layers, Cell defaultValue)
      : originX_(originX),
        originY_(originY),
        size_(size),
        default_(defaultValue),
        values_(static_cast<std::size_t>(layers)),
        root_(static_cast<std::size_t>(layers), defaultValue) {}

  int originX() const { return originX_; }
  int originY() const { return originY_; }

  // Descends towards (i, j) as far as nodes exist; the deepest node's value is the cell's.
  Cell get(int i, int j, int layer) const {
    const Node* node = &root_;
    int side = size_;
    while (side > 1) {
      const int half = side / 2;
      const int quadrant = quadrantOf(i, j, half);
      const Node* child = node->children[quadrant].get();
      if (!child) break;
      shiftInto(quadrant, half, i, j);
      node = child;
      side = half;
    }
    return node->values[static_cast<std::size_t>(layer)];
  }

  // Writes a cell the grid has located in this tile.
  void store(Cell value, int i, int j, int layer) { set(value, i, j, layer); }

  // Bytes held by the nodes below the root (the tile object holds the root).
  std::size_t nodeBytes() const { return nodes_ * sizeof(Node) + nodes_ * values_ * sizeof(Cell); }

  // Makes the nodes down to the single cell (i, j) and stores the value there.
  bool set(Cell value, int i, int j, int layer) {
    if (i < 0 || j < 0 || i >= size_ || j >= size_ || layer < 0 ||
        layer >= static_cast<int>(root_.values.size()))
      return false;
    Node* node = &root_;
    int side = size_;
    while (side > 1) {
      const int half = side / 2;
      const int quadrant = quadrantOf(i, j, half);
      auto& child = node->children[quadrant];
      if (!child) {
        child = std::make_unique<Node>(root_.values.size(), default_);
        ++nodes_;
      }
      shiftInto(quadrant, half, i, j);
      node = child.get();
      side = half;
    }
    node->values[static_cast<std::size_t>(layer)] = value;
    return true;
  }

 private:
  struct Node {
    Node(std::size_t layers, Cell value) : values(layers, value) {}
    std::vector<Cell> values;
    std::array<std::unique_ptr<Node>, 4> children;
  };

  // Child order: north-west, north-east, south-west, south-east.
  static int quadrantOf(int i, int j, int half) {
    if (j >= half) return i < half ? 0 : 1;
    return i < half ? 2 : 3;
  }
  static void shiftInto(int quadrant, int half, int& i, int& j) {
    if (quadrant == 1 || quadrant == 3) i -= half;
    if (quadrant == 0 || quadrant == 1) j -= half;
  }
  int originX_;
  int originY_;
  int size_;
  Cell default_;
  std::size_t values_;
  std::size_t nodes_ = 0;
  Node root_;
};

}  // namespace vintrel

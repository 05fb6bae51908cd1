#pragma once

#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

namespace vintrel {

// A cell with a value: the planner's displayed points and its open lists.
struct ValuedPoint {
  int x = 0;
  int y = 0;
  double value = 0.0;
};

// A bare cell: the cells of a found path.
struct CellPoint {
  int x = 0;
  int y = 0;
};

// A straight piece of a path in path units (cell x 100).
struct Segment {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};

// Ordering keys of the entry kinds; segments are only ever appended.
inline double listKey(const ValuedPoint& p) { return p.value; }
inline int listKey(const CellPoint& p) { return p.x + p.y; }
inline int listKey(const Segment&) { return 0; }

// Where insert puts a new entry.
enum ListMode : std::int16_t { APPEND = 1, PREPEND = 2, ASCENDING = 3, DESCENDING = 4 };

// Doubly linked list of planner points with a search cursor and a read iterator.
template <typename Entry>
class PointList {
 public:
  using Key = decltype(listKey(Entry{}));

  struct Node {
    Entry payload;
    Node* prev = nullptr;
    Node* next = nullptr;
  };

  PointList() = default;
  explicit PointList(ListMode mode) : mode_(mode) {}
  PointList(const PointList&) = delete;
  PointList& operator=(const PointList&) = delete;

  ListMode mode() const { return mode_; }
  // Entries already present keep their places.
  void setMode(ListMode mode) { mode_ = mode; }

  int getCount() const { return count_; }
  bool empty() const { return head_ == nullptr; }
  const Node* head() const { return head_; }
  const Node* tail() const { return head_ ? tail_ : nullptr; }

  // Places a new entry according to the mode; returns it.
  Node* insert(const Entry& payload) {
    if (cursor_ == nullptr) cursor_ = head_;
    ++count_;
    Node* node = allocate(payload);
    if (head_ == nullptr) {
      head_ = tail_ = iterator_ = node;
      return node;
    }
    switch (mode_) {
      case PREPEND:
        linkBefore(node, head_);
        break;
      case ASCENDING:
        insertOrdered(node, true);
        break;
      case DESCENDING:
        insertOrdered(node, false);
        break;
      case APPEND:
      default:
        appendNode(node);
        break;
    }
    return node;
  }

  // The entry of cell (x, y), searched around the place where key belongs in
  // an ordered list; an entry of that cell under another key is not found.
  Node* find(int x, int y, Key key)
    requires(!std::is_same_v<Entry, Segment>)
  {
    if (head_ == nullptr) return nullptr;
    if (cursor_ != nullptr && isCell(cursor_, x, y)) return cursor_;
    if (mode_ == APPEND || mode_ == PREPEND) {
      for (cursor_ = head_; cursor_ != nullptr; cursor_ = cursor_->next) {
        if (isCell(cursor_, x, y)) return cursor_;
      }
      return nullptr;
    }
    if (cursor_ == nullptr) cursor_ = head_;
    const bool ascending = mode_ == ASCENDING;
    // Walk towards the tail when the key lies "later" in the order.
    const bool forward = ascending ? listKey(cursor_->payload) <= key : listKey(cursor_->payload) >= key;
    Node* walk = cursor_;
    while (true) {
      cursor_ = walk;
      if (isCell(walk, x, y)) return walk;
      const Key k = listKey(walk->payload);
      const bool reached = forward ? (ascending ? k >= key : k <= key) : (ascending ? k <= key : k >= key);
      if (reached) return nullptr;
      Node* following = forward ? walk->next : walk->prev;
      if (following == nullptr) return nullptr;
      walk = following;
    }
  }

  // Unlinks and frees one entry; the count falls by one.
  void remove(Node* node) {
    const bool wasHead = node == head_;
    const bool wasTail = node == tail_;
    if (wasHead) {
      head_ = node->next;
      if (head_) head_->prev = nullptr;
    }
    if (wasTail) {
      tail_ = node->prev;
      if (tail_) tail_->next = nullptr;
    }
    if (!wasHead && !wasTail) {
      node->prev->next = node->next;
      node->next->prev = node->prev;
    }
    if (cursor_ == node || (!wasHead && !wasTail)) cursor_ = head_;
    // A reader must never be left on a freed entry.
    if (iterator_ == node) {
      iterator_ = node->next;
      if (iterator_ == nullptr) iteratorDone_ = true;
    }
    --count_;
    release(node);
  }

  // Takes the first entry out; false when the list is empty.
  bool popFront(Entry& out) {
    if (head_ == nullptr) return false;
    Node* old = head_;
    out = old->payload;
    --count_;
    head_ = old->next;
    if (head_) head_->prev = nullptr;
    if (iterator_ == old) {
      iterator_ = head_;
      if (iterator_ == nullptr) iteratorDone_ = true;
    }
    cursor_ = head_;
    release(old);
    return true;
  }

  void clear() {
    head_ = tail_ = cursor_ = iterator_ = nullptr;
    iteratorDone_ = false;
    count_ = 0;
    storage_.clear();
    freeNodes_.clear();
  }

  void resetIterator() {
    iterator_ = head_;
    iteratorDone_ = false;
  }

  // Copies the next entry for a reader; false at the end.
  bool next(Entry& out) {
    if (head_ == nullptr || iterator_ == nullptr) return false;
    out = iterator_->payload;
    iterator_ = iterator_->next;
    if (iterator_ == nullptr) iteratorDone_ = true;
    return true;
  }

 private:
  static bool isCell(const Node* node, int x, int y) { return node->payload.x == x && node->payload.y == y; }

  // Nodes live in a deque so their addresses stay put; freed ones are reused.
  Node* allocate(const Entry& payload) {
    Node* node;
    if (!freeNodes_.empty()) {
      node = freeNodes_.back();
      freeNodes_.pop_back();
    } else {
      node = &storage_.emplace_back();
    }
    node->payload = payload;
    node->prev = node->next = nullptr;
    return node;
  }
  void release(Node* node) {
    if (head_ == nullptr) {
      // Last entry gone: drop the whole store rather than keep it.
      storage_.clear();
      freeNodes_.clear();
      tail_ = cursor_ = nullptr;
      return;
    }
    freeNodes_.push_back(node);
  }

  void appendNode(Node* node) {
    node->prev = tail_;
    tail_->next = node;
    tail_ = node;
    // A reader that had reached the end sees the new entry next.
    if (iterator_ == nullptr && iteratorDone_) iterator_ = node;
  }
  void linkBefore(Node* node, Node* at) {
    node->next = at;
    node->prev = at->prev;
    if (at->prev) at->prev->next = node; else head_ = node;
    at->prev = node;
  }
  void linkAfter(Node* node, Node* at) {
    if (at == tail_) {
      appendNode(node);
      return;
    }
    node->prev = at;
    node->next = at->next;
    at->next->prev = node;
    at->next = node;
  }

  // before(a, b): a key that must come before b in this order.
  static bool before(Key a, Key b, bool ascending) { return ascending ? a < b : a > b; }

  void insertOrdered(Node* node, bool ascending) {
    const Key k = listKey(node->payload);
    const Key c = listKey(cursor_->payload);
    if (before(c, k, ascending)) {
      Node* walk = cursor_;
      while (walk != nullptr && before(listKey(walk->payload), k, ascending)) {
        cursor_ = walk;
        walk = walk->next;
      }
      if (walk == nullptr) {
        appendNode(node);
      } else {
        cursor_ = walk;
        linkBefore(node, walk);
      }
    } else if (before(k, c, ascending)) {
      Node* walk = cursor_;
      while (walk != nullptr && before(k, listKey(walk->payload), ascending)) {
        cursor_ = walk;
        walk = walk->prev;
      }
      if (walk == nullptr) {
        linkBefore(node, head_);
      } else {
        cursor_ = walk;
        linkAfter(node, walk);
      }
    } else {
      linkBefore(node, cursor_);
    }
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* cursor_ = nullptr;
  Node* iterator_ = nullptr;
  bool iteratorDone_ = false;
  ListMode mode_ = APPEND;
  int count_ = 0;
  std::deque<Node> storage_;
  std::vector<Node*> freeNodes_;
};

}  // namespace vintrel

#pragma once
// The bookkeeping of the grid's A* search (GridMap::Search): one node per place of the grid, in flat
// arrays of the grid rather than in the cells, and the open list over them. A place is a column and
// row; the grid's stored span has a node each at column + row * span, places beyond it get theirs
// as a search reaches them.
//
// A node's record is kept in three arrays, each read where the search needs it: its stamp (every
// neighbour is tested against it), its place in the open list (moved with every change of the list)
// and G, H and its parent (read when it is reached). A search tells its nodes from older ones by the
// stamp, so nothing is cleared between searches: a node whose stamp is the search's own is reached
// and open, one with the stamp after it is closed, any other is unreached.
//
// Ties are broken by fixed rules (neighbour order, heap order), so every peer finds the same path.
// Costs add up saturating at the largest int32: a metric's "never" cannot wrap into a cheap route.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// The step of the search's inner loop is forced inline: it runs eight times per expanded node.
#if defined(__GNUC__)
#define ASTAR_INLINE __attribute__((always_inline))
#else
#define ASTAR_INLINE
#endif

namespace map {

struct CellGround;

namespace astar {

// G + step cost and G + H without overflow: a sum beyond the range takes its end (only two numbers
// of one sign can overflow, towards their sign).
inline std::int32_t AddCost(std::int32_t a, std::int32_t b) {
  std::int32_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return a > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

// A node's costs and parent in a search. F is G + H (saturated); the open list holds it.
struct Node {
  std::int32_t G = 0;  // cost from the start
  std::int32_t H = 0;  // estimate to the goal
  std::int32_t Parent = -1;  // the node reached from; the start is its own
};

// What a metric reads of a place: its ground (that of the stored cell, or of the template standing
// for a place without one) and its centre in grid coordinates. Node is the place's node in the
// search.
struct Place {
  const CellGround* Ground;
  std::int32_t X;
  std::int32_t Y;
  std::int32_t Node;
};

// Whether a search strategy gives the steps out of a place at once (see GridMap::Search).
template <class Strategy, class = void>
struct ExpandsByPlace : std::false_type {};
template <class Strategy>
struct ExpandsByPlace<Strategy, std::void_t<decltype(std::declval<Strategy&>().Expand(std::declval<const Place&>()))>>
    : std::true_type {};

// The open list: a binary min-heap of (F, node) entries. Each node's place in the list is kept up
// to date in an array by node (-1 once off the list). An entry rises above parents of equal F; going down, an entry moves below
// a child of equal F and takes the right child only when it is strictly smaller than the left.
class OpenList {
 public:
  struct Entry {
    std::int32_t F;
    std::int32_t Node;
  };

  bool Empty() const { return heap_.empty(); }
  std::size_t Size() const { return heap_.size(); }
  const std::vector<Entry>& Entries() const { return heap_; }

  ASTAR_INLINE void Push(std::int32_t* heapIndex, std::int32_t node, std::int32_t f) {
    heap_.push_back({f, node});
    SiftUp(heapIndex, heap_.size() - 1);
  }

  // Takes the entry of smallest F off the list.
  Entry PopFront(std::int32_t* heapIndex) {
    const Entry front = heap_.front();
    Take(heapIndex, 0);
    return front;
  }

  // Takes the entry at the index off the list.
  void RemoveAt(std::int32_t* heapIndex, std::size_t index) { Take(heapIndex, index); }  // For tests.

  // The node at the index got a smaller F: its entry takes it and rises as in Push.
  void Decreased(std::int32_t* heapIndex, std::size_t index, std::int32_t f) {
    heap_[index].F = f;
    SiftUp(heapIndex, index);
  }

  // Empties the list; the places kept for its nodes stay as they were (their stamps tell).
  void Clear() { heap_.clear(); }

 private:
  // Off the list at the index; the last entry fills the place and finds its own.
  ASTAR_INLINE void Take(std::int32_t* heapIndex, std::size_t index) {
    heapIndex[heap_[index].Node] = -1;
    const Entry moving = heap_.back();
    heap_.pop_back();
    if (index >= heap_.size()) return;
    if (index > 0 && moving.F < heap_[(index - 1) / 2].F) {
      Put(heapIndex, index, moving);
      SiftUp(heapIndex, index);
    } else {
      SiftDownFrom(heapIndex, index, moving);
    }
  }

  // The entries are read once into values and written with their places: a place written may share
  // its storage type with an entry, so nothing read before a write is read again after it.
  static void Put(Entry* heap, std::int32_t* heapIndex, std::size_t index, const Entry entry) {
    heapIndex[entry.Node] = static_cast<std::int32_t>(index);
    heap[index] = entry;
  }
  void Put(std::int32_t* heapIndex, std::size_t index, const Entry& entry) { Put(heap_.data(), heapIndex, index, entry); }

  ASTAR_INLINE void SiftUp(std::int32_t* heapIndex, std::size_t index) {
    Entry* const heap = heap_.data();
    const Entry moving = heap[index];
    while (index > 0) {
      const std::size_t parent = (index - 1) / 2;
      const Entry above = heap[parent];
      if (above.F < moving.F) break;
      Put(heap, heapIndex, index, above);
      index = parent;
    }
    Put(heap, heapIndex, index, moving);
  }

  // The entry goes down from the hole at the index while a child is not larger. Done bottom-up:
  // the hole first sinks along the smaller children to a leaf, then the entry rises from there
  // while its parent is larger. The children on the way are sorted, so it ends where a step-by-step
  // descent would, below children of equal F, with half the comparisons.
  void SiftDownFrom(std::int32_t* heapIndex, std::size_t index, const Entry moving) {
    Entry* const heap = heap_.data();
    const std::size_t size = heap_.size();
    const std::size_t top = index;
    for (;;) {
      const std::size_t left = 2 * index + 1;
      if (left >= size) break;
      std::size_t child = left;
      Entry smaller = heap[left];
      if (left + 1 < size) {
        const Entry right = heap[left + 1];
        if (right.F < smaller.F) {
          child = left + 1;
          smaller = right;
        }
      }
      Put(heap, heapIndex, index, smaller);
      index = child;
    }
    while (index > top) {
      const std::size_t parent = (index - 1) / 2;
      const Entry above = heap[parent];
      if (!(moving.F < above.F)) break;
      Put(heap, heapIndex, index, above);
      index = parent;
    }
    Put(heap, heapIndex, index, moving);
  }

  std::vector<Entry> heap_;
};

}  // namespace astar

}  // namespace map

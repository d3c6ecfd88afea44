#pragma once
// The A* search over the path grid's cells. The search is a template over its strategy, so the metric
// calls of the hot loop are direct: the game hands a detail::DetourPathHelper (which asks the unit),
// tests and benchmarks hand metrics of their own. A strategy offers
//
//   std::int32_t Estimate(const Cell& cell, const Cell& goal);      // H
//   std::int32_t StepCost(const Cell& from, const Cell& to);        // added to G
//   bool CanStep(const Cell& from, const Cell& to);                 // may the step be taken
//   std::int32_t BudgetLeft;                                        // counted down per expansion
//   std::int32_t* Counter;                                          // the search's own count, likewise
//
// Ties are broken by fixed rules (neighbour order, heap order), so every peer finds the same path.
// Costs add up saturating at the largest int32: a metric's "never" cannot wrap into a cheap route.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "GameComponents/GameMap/Cell.h"

// The step of the search's inner loop is forced inline: it runs eight times per expanded node.
#if defined(__GNUC__)
#define ASTAR_INLINE __attribute__((always_inline))
#else
#define ASTAR_INLINE
#endif

namespace map::astar {

// G + step cost and G + H without overflow.
inline std::int32_t AddCost(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

// The cursor takes a reference on the next node and drops the one on the previous (static nodes are
// not counted).
inline void NextNode(CellPtr& cursor, Cell* next) { cursor = next; }

// The open list: a binary min-heap on F. Each node keeps its place (HeapIndex) up to date. An entry
// rises above parents of equal F; going down, an entry moves below a child of equal F and takes the
// right child only when it is strictly smaller than the left. Every entry holds a reference on its
// node, taken by Push and handed over by PopFront.
class OpenList {
 public:
  struct Entry {
    std::int32_t F;
    Cell* Node;
  };

  OpenList() = default;
  OpenList(const OpenList&) = delete;
  OpenList& operator=(const OpenList&) = delete;
  ~OpenList() { Clear(); }

  bool Empty() const { return heap_.empty(); }
  std::size_t Size() const { return heap_.size(); }
  const std::vector<Entry>& Entries() const { return heap_; }

  // Enters the node with its current F.
  void Push(Cell* node) {
    heap_.push_back({node->F, node});
    intrusive_ptr_add_ref(node);
    SiftUp(heap_.size() - 1);
  }

  // Takes the entry of smallest F off the list, with its reference.
  CellPtr PopFront() {
    Cell* front = heap_.front().Node;
    Take(0);
    return CellPtr(front, false);
  }

  // Takes the entry at the index off the list and drops its reference.
  void RemoveAt(std::size_t index) {
    Cell* node = heap_[index].Node;
    Take(index);
    intrusive_ptr_release(node);
  }

  // The node at the index got a smaller F: its entry takes it and rises as in Push.
  void Decreased(std::size_t index) {
    heap_[index].F = heap_[index].Node->F;
    SiftUp(index);
  }

  // Empties the list; every node left on it is unreached again.
  void Clear() {
    // A node freed here only leaves the grid's cache; the entries after it hold their own nodes.
    for (const Entry& entry : heap_) {
      entry.Node->HeapIndex = -1;
      entry.Node->Parent.reset();
      intrusive_ptr_release(entry.Node);
    }
    heap_.clear();
  }

 private:
  // Off the list at the index; the last entry fills the place and finds its own.
  void Take(std::size_t index) {
    heap_[index].Node->HeapIndex = -1;
    const Entry moving = heap_.back();
    heap_.pop_back();
    if (index >= heap_.size()) return;
    if (index > 0 && moving.F < heap_[(index - 1) / 2].F) {
      Place(index, moving);
      SiftUp(index);
    } else {
      SiftDownFrom(index, moving);
    }
  }

  void Place(std::size_t index, const Entry& entry) {
    entry.Node->HeapIndex = static_cast<std::int32_t>(index);
    heap_[index] = entry;
  }

  void SiftUp(std::size_t index) {
    const Entry moving = heap_[index];
    while (index > 0) {
      const std::size_t parent = (index - 1) / 2;
      if (heap_[parent].F < moving.F) break;
      Place(index, heap_[parent]);
      index = parent;
    }
    Place(index, moving);
  }

  // The entry goes down from the hole at the index while a child is not larger. Done bottom-up:
  // the hole first sinks along the smaller children to a leaf, then the entry rises from there
  // while its parent is larger. The children on the way are sorted, so it ends where a step-by-step
  // descent would, below children of equal F, with half the comparisons.
  void SiftDownFrom(std::size_t index, const Entry& moving) {
    const std::size_t size = heap_.size();
    const std::size_t top = index;
    for (;;) {
      const std::size_t left = 2 * index + 1;
      if (left >= size) break;
      std::size_t child = left;
      if (left + 1 < size && heap_[left + 1].F < heap_[left].F) child = left + 1;
      Place(index, heap_[child]);
      index = child;
    }
    while (index > top) {
      const std::size_t parent = (index - 1) / 2;
      if (!(moving.F < heap_[parent].F)) break;
      Place(index, heap_[parent]);
      index = parent;
    }
    Place(index, moving);
  }

  std::vector<Entry> heap_;
};

// The search from start to goal on the grid. The output runs from the start's successor to the goal,
// or to the closed cell of smallest F when the goal is out of reach or the expansions ran out (the
// earliest of equal ones); it is empty when start and goal are one cell or nothing beat the start.
// Afterwards every cell the search reached is unreached again, also when the strategy throws.
//
// The grid provides the open and closed lists (open_, closed_), the neighbour lookup (NeighbourIndices,
// GetGrid().FindBlock, GetCellAt) and the expansion count (lastExpansions_).
template <class GridT, class Strategy>
void Search(GridT& grid, Cell& start, Cell& goal, std::vector<CellPtr>& out, Strategy& strategy) {
  out.clear();
  grid.lastExpansions_ = 0;
  if (&start == &goal) return;

  OpenList& open = grid.open_;
  std::vector<CellPtr>& closed = grid.closed_;
  // Leaves every reached cell unreached, however the search ends. Every listed cell holds its own
  // reference, so a cell's parent outlives the reset of the cell's link to it.
  struct Cleanup {
    OpenList& open;
    std::vector<CellPtr>& closed;
    ~Cleanup() {
      open.Clear();
      for (CellPtr& node : closed) {
        node->Parent.reset();
        node.reset();
      }
      closed.clear();
    }
  } cleanup{open, closed};

  // Every cell is entered in a list before it gets its parent: a strategy that throws leaves no
  // reached cell outside the lists.
  start.H = strategy.Estimate(start, goal);
  start.G = 0;
  start.F = AddCost(start.G, start.H);
  start.Closed = 0;
  Cell* best = &start;
  std::int32_t bestF = start.F;
  open.Push(&start);
  start.Parent = &start;

  Cell* current = nullptr;
  // One neighbour of the current cell. A cell closed in this search stays as it is whatever the
  // step would cost, so the metric (which has no side effects) is not asked about it.
  const auto visit = [&](Cell* next) ASTAR_INLINE {
    if (next->Closed && next->IsReached()) return;
    if (!strategy.CanStep(*current, *next)) return;
    const std::int32_t newG = AddCost(current->G, strategy.StepCost(*current, *next));
    if (!next->IsReached()) {
      next->H = strategy.Estimate(*next, goal);
      next->G = newG;
      next->F = AddCost(next->G, next->H);
      next->Closed = 0;
      open.Push(next);
      next->Parent = current;
    } else if (newG < next->G) {
      // A cheaper route to a cell still open: it keeps its place in the search with the better
      // parent, and rises in the list as far as its new F takes it.
      next->Parent = current;
      next->G = newG;
      next->F = AddCost(newG, next->H);
      open.Decreased(static_cast<std::size_t>(next->HeapIndex));
    }
  };

  static constexpr int Offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  std::int32_t expansions = 0;
  while (!open.Empty()) {
    // Room first, so that the popped cell cannot be lost to a failed allocation.
    if (closed.size() == closed.capacity()) closed.reserve(closed.capacity() * 2 + 64);
    closed.push_back(open.PopFront());
    current = closed.back().get();
    current->Closed = 1;
    if (current->F < bestF) {
      best = current;
      bestF = current->F;
    }
    if (current == &goal) {
      best = &goal;
      break;
    }
    --strategy.BudgetLeft;
    --*strategy.Counter;
    if (strategy.BudgetLeft < 0 || *strategy.Counter < 0) break;
    ++expansions;

    // The neighbours are the cells containing the grid coordinates one side away, in a fixed order.
    std::int32_t columns[3];
    std::int32_t rows[3];
    bool columnOk[3];
    bool rowOk[3];
    grid.NeighbourIndices(current->X, columns, columnOk);
    grid.NeighbourIndices(current->Y, rows, rowOk);
    if (Cell* centre = grid.GetGrid().FindBlock(columns, columnOk, rows, rowOk)) {
      // All nine in one stored patch: the neighbours are found by their place in it.
      const std::ptrdiff_t stride = grid.GetGrid().GetPatchSize();
      for (const auto& offset : Offsets) visit(centre + offset[1] * stride + offset[0]);
      continue;
    }
    for (const auto& offset : Offsets) {
      const int dx = offset[0] + 1;
      const int dy = offset[1] + 1;
      if (!columnOk[dx] || !rowOk[dy]) continue;
      const CellPtr next = grid.GetCellAt(columns[dx], rows[dy]);
      if (next) visit(next.get());
    }
  }
  grid.lastExpansions_ = expansions;

  // The start is the one node that is its own parent; the walk goes from Best back to it, so the
  // list is filled from its end.
  std::size_t length = 0;
  for (const BasicNode* node = best; node->Parent.get() != node; node = node->Parent.get()) ++length;
  out.resize(length);
  CellPtr cursor(best);
  while (length > 0) {
    out[--length] = cursor;
    NextNode(cursor, static_cast<Cell*>(cursor->Parent.get()));
  }
}

}  // namespace map::astar

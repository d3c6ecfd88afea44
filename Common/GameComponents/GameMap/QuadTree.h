#pragma once
// A full quadtree over the square of the map, kept in arrays: the map's patch grid (one leaf per
// terrain patch) and its object index (leaves of 32 units) are both such trees. Internal node boxes
// are numbered 0..n-1 with the root at 0 and the children of node i at 4i+1..4i+4; an index i >= n
// names leaf i - n. Child k of a node is the quarter of its box split at the centre in x and z:
// 0 x below and z above the centre, 1 x above and z above, 2 x above and z below, 3 x below and z
// below; each keeps its parent's y range. Leaves are numbered through that scheme, not row by row
// (the patch files carry these numbers).
//
// Walks visit nodes depth first in child order and collect the leaves they reach, so their order is
// fixed by the tree alone. The point lookup keeps the last leaf it found, but answers a point only
// from the region its descent would have chosen, so what was asked before never changes an answer.
// Coordinates that are huge or not a number fall outside the tree; none is ever turned into an index
// without its range checked first.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/Frustrum.h"

namespace quadtree {

// Levels below the root at most: 4^9 leaves.
constexpr int MaxDepth = 9;

// Columns (along x) and rows (along z) of leaves, both ends included.
struct LeafRange {
  int Column0 = 0;
  int Column1 = -1;
  int Row0 = 0;
  int Row1 = -1;
  bool Empty() const { return Column1 < Column0 || Row1 < Row0; }
};

// The leaf type holds a `math::box Box`.
template <class Leaf>
class QuadTree {
 public:
  // Splits the root box until the leaves are at most leafSize wide. Raises common::failure for a
  // root or leaf size that is not a positive number, or for a tree deeper than MaxDepth.
  void Build(const math::box& root, float leafSize);
  // No nodes and no leaves.
  void Clear();
  bool Empty() const { return leaves_.empty(); }

  int GetNodeCount() const { return static_cast<int>(nodes_.size()); }
  int GetLeafCount() const { return static_cast<int>(leaves_.size()); }
  int GetLeavesPerSide() const { return side_; }
  const math::box& GetRootBox() const { return BoxOf(0); }
  // The box of node i (an internal node, or leaf i - n).
  const math::box& BoxOf(int index) const {
    return index < GetNodeCount() ? nodes_[static_cast<std::size_t>(index)]
                                  : leaves_[static_cast<std::size_t>(index - GetNodeCount())].Box;
  }
  math::box& BoxOf(int index) {
    return index < GetNodeCount() ? nodes_[static_cast<std::size_t>(index)]
                                  : leaves_[static_cast<std::size_t>(index - GetNodeCount())].Box;
  }
  Leaf& GetLeaf(int leaf) { return leaves_[static_cast<std::size_t>(leaf)]; }
  const Leaf& GetLeaf(int leaf) const { return leaves_[static_cast<std::size_t>(leaf)]; }
  std::vector<Leaf>& Leaves() { return leaves_; }
  const std::vector<Leaf>& Leaves() const { return leaves_; }
  // The leaf at a column (x, from the root's low x) and row (z, from the root's low z).
  int LeafAt(int column, int row) const { return leafAt_[static_cast<std::size_t>(row * side_ + column)]; }

  // Whether (x, z) lies in the root box, with the box tests' tolerance.
  bool Contains(float x, float z) const { return !Empty() && BoxOf(0).Contains2D(math::vec2(x, z)); }
  // The leaf containing (x, z), -1 outside the root box.
  int FindLeaf(float x, float z) const;

  // Leaves reached by a walk that enters a node when `test` accepts its box, appended in walk order.
  template <class Test>
  void Walk(const Test& test, std::vector<int>& leaves) const;
  void WalkRay(const math::ray& ray, std::vector<int>& leaves) const {
    Walk([&](const math::box& b) { return b.TestRay(ray.origin, ray.direction); }, leaves);
  }
  void WalkSegment(const math::segment& segment, std::vector<int>& leaves) const {
    Walk([&](const math::box& b) { return b.TestSegment(segment); }, leaves);
  }
  // Boxes overlapping the query in x and z (its height does not count).
  void WalkBox(const math::box& query, std::vector<int>& leaves) const {
    Walk([&](const math::box& b) { return Overlaps2D(b, query); }, leaves);
  }
  void WalkFrustum(const math::frustrum& frustum, std::vector<int>& leaves) const {
    Walk([&](const math::box& b) { return frustum.Intersects(b); }, leaves);
  }
  // Boxes meeting the query box placed in the world by the matrix.
  void WalkOrientedBox(const math::box& query, const math::mat4x4& transform, std::vector<int>& leaves) const {
    Walk([&](const math::box& b) { return b.TestTransformedBox(query, transform); }, leaves);
  }

  // The columns and rows of the leaves overlapping the query in x and z: the leaves a box walk
  // reaches, found without walking. Empty for a query outside the tree or not a number.
  LeafRange OverlappingLeaves(const math::box& query) const;

  // Every node and leaf takes the y range (centre and half extent).
  void SetAllHeights(float centreY, float halfY);
  // Each internal node spans its children's y ranges, computed from the leaves up.
  void ComputeNodeHeights();
  // From the leaf's parent up, each node takes the union of its children's y ranges; stops at the
  // first node that did not change.
  void PropagateHeights(int leaf);

  static bool Overlaps2D(const math::box& a, const math::box& b) {
    return std::fabs(a.centre.x - b.centre.x) <= a.half.x + b.half.x + math::Epsilon &&
           std::fabs(a.centre.z - b.centre.z) <= a.half.z + b.half.z + math::Epsilon;
  }

 private:
  // Where the descent sends a point: x in [LowX, HighX), z in [LowZ, HighZ).
  struct Region {
    float LowX, HighX, LowZ, HighZ;
    bool Contains(float x, float z) const { return x >= LowX && x < HighX && z >= LowZ && z < HighZ; }
  };

  void BuildNode(int index, const math::box& box, int depth, int column, int row, int span, const Region& region);
  bool UnionOfChildren(int index);
  // The first and last column (or row) of leaves whose extent along one axis overlaps [c - h, c + h].
  bool AxisRange(float centre, float half, const std::vector<float>& centres, float leafHalf, int& first,
                 int& last) const;

  std::vector<math::box> nodes_;
  std::vector<Leaf> leaves_;
  std::vector<Region> regions_;  // by leaf
  std::vector<int> leafAt_;      // by row * side + column
  std::vector<float> columnCentres_;
  std::vector<float> rowCentres_;
  float leafHalfX_ = 0.0f;
  float leafHalfZ_ = 0.0f;
  int side_ = 0;
  mutable int lastLeaf_ = -1;
};

// ---- Definitions ---------------------------------------------------------------------------------

template <class Leaf>
void QuadTree<Leaf>::Build(const math::box& root, float leafSize) {
  Clear();
  const float size = 2.0f * std::max(root.half.x, root.half.z);
  if (!(size > 0.0f) || !(leafSize > 0.0f) || !std::isfinite(size) || !std::isfinite(leafSize)) {
    throw common::failure(COMMON_HERE, L"A map of size %g cannot be divided into leaves of %g") % size % leafSize;
  }
  int depth = 0;
  float span = size;
  while (span > leafSize) {
    if (++depth > MaxDepth) {
      throw common::failure(COMMON_HERE, L"A map of size %g needs more than %d levels of leaves of %g") % size %
          MaxDepth % leafSize;
    }
    span *= 0.5f;
  }
  side_ = 1 << depth;
  int internal = 0;
  for (int level = 0, count = 1; level < depth; ++level, count *= 4) internal += count;
  nodes_.assign(static_cast<std::size_t>(internal), math::box());
  leaves_ = std::vector<Leaf>(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_));
  regions_.assign(leaves_.size(), Region{});
  leafAt_.assign(leaves_.size(), -1);
  columnCentres_.assign(static_cast<std::size_t>(side_), 0.0f);
  rowCentres_.assign(static_cast<std::size_t>(side_), 0.0f);
  BuildNode(0, root, depth, 0, 0, side_, Region{-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX});
  leafHalfX_ = leaves_.front().Box.half.x;
  leafHalfZ_ = leaves_.front().Box.half.z;
}

template <class Leaf>
void QuadTree<Leaf>::BuildNode(int index, const math::box& box, int depth, int column, int row, int span,
                               const Region& region) {
  if (depth == 0) {
    const int leaf = index - GetNodeCount();
    leaves_[static_cast<std::size_t>(leaf)].Box = box;
    regions_[static_cast<std::size_t>(leaf)] = region;
    leafAt_[static_cast<std::size_t>(row * side_ + column)] = leaf;
    // Every leaf of a column is split from the same x values, so they share their x extent.
    columnCentres_[static_cast<std::size_t>(column)] = box.centre.x;
    rowCentres_[static_cast<std::size_t>(row)] = box.centre.z;
    return;
  }
  nodes_[static_cast<std::size_t>(index)] = box;
  const math::vec3 half(box.half.x * 0.5f, box.half.y, box.half.z * 0.5f);
  const float below = box.centre.x - half.x;
  const float above = box.centre.x + half.x;
  const float front = box.centre.z + half.z;  // z above the centre
  const float back = box.centre.z - half.z;
  const int h = span / 2;
  const float cx = box.centre.x;
  const float cz = box.centre.z;
  const Region belowUp{region.LowX, cx, cz, region.HighZ};
  const Region aboveUp{cx, region.HighX, cz, region.HighZ};
  const Region aboveDown{cx, region.HighX, region.LowZ, cz};
  const Region belowDown{region.LowX, cx, region.LowZ, cz};
  BuildNode(4 * index + 1, math::box({below, box.centre.y, front}, half), depth - 1, column, row + h, h, belowUp);
  BuildNode(4 * index + 2, math::box({above, box.centre.y, front}, half), depth - 1, column + h, row + h, h, aboveUp);
  BuildNode(4 * index + 3, math::box({above, box.centre.y, back}, half), depth - 1, column + h, row, h, aboveDown);
  BuildNode(4 * index + 4, math::box({below, box.centre.y, back}, half), depth - 1, column, row, h, belowDown);
}

template <class Leaf>
void QuadTree<Leaf>::Clear() {
  std::vector<math::box>().swap(nodes_);
  std::vector<Leaf>().swap(leaves_);
  std::vector<Region>().swap(regions_);
  std::vector<int>().swap(leafAt_);
  std::vector<float>().swap(columnCentres_);
  std::vector<float>().swap(rowCentres_);
  side_ = 0;
  lastLeaf_ = -1;
}

template <class Leaf>
int QuadTree<Leaf>::FindLeaf(float x, float z) const {
  if (!Contains(x, z)) return -1;
  if (lastLeaf_ >= 0 && regions_[static_cast<std::size_t>(lastLeaf_)].Contains(x, z)) return lastLeaf_;
  int index = 0;
  const int n = GetNodeCount();
  while (index < n) {
    const math::vec3& c = nodes_[static_cast<std::size_t>(index)].centre;
    const int child = x < c.x ? (z < c.z ? 3 : 0) : (z < c.z ? 2 : 1);
    index = 4 * index + 1 + child;
  }
  lastLeaf_ = index - n;
  return lastLeaf_;
}

template <class Leaf>
template <class Test>
void QuadTree<Leaf>::Walk(const Test& test, std::vector<int>& leaves) const {
  if (Empty()) return;
  const int n = GetNodeCount();
  int stack[4 * MaxDepth + 4];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const int index = stack[--top];
    if (!test(BoxOf(index))) continue;
    if (index >= n) {
      leaves.push_back(index - n);
      continue;
    }
    for (int child = 4; child >= 1; --child) stack[top++] = 4 * index + child;
  }
}

template <class Leaf>
bool QuadTree<Leaf>::AxisRange(float centre, float half, const std::vector<float>& centres, float leafHalf,
                               int& first, int& last) const {
  const auto overlaps = [&](int k) {
    return std::fabs(centre - centres[static_cast<std::size_t>(k)]) <= half + leafHalf + math::Epsilon;
  };
  const float low = centres.front() - leafHalf;
  const float step = 2.0f * leafHalf;
  // A first guess from the arithmetic, kept within the leaves while still a float, then settled by
  // the same test a walk makes.
  const float guess = (centre - half - low) / step;
  if (!(guess == guess)) return false;
  int k = static_cast<int>(std::clamp(guess, 0.0f, static_cast<float>(side_ - 1)));
  while (k > 0 && overlaps(k - 1)) --k;
  while (k < side_ && !overlaps(k)) ++k;
  if (k == side_) return false;
  first = k;
  while (k + 1 < side_ && overlaps(k + 1)) ++k;
  last = k;
  return true;
}

template <class Leaf>
LeafRange QuadTree<Leaf>::OverlappingLeaves(const math::box& query) const {
  LeafRange range;
  if (Empty() || !Overlaps2D(BoxOf(0), query)) return range;
  if (!AxisRange(query.centre.x, query.half.x, columnCentres_, leafHalfX_, range.Column0, range.Column1) ||
      !AxisRange(query.centre.z, query.half.z, rowCentres_, leafHalfZ_, range.Row0, range.Row1)) {
    return LeafRange();
  }
  return range;
}

template <class Leaf>
void QuadTree<Leaf>::SetAllHeights(float centreY, float halfY) {
  for (math::box& box : nodes_) box.centre.y = centreY, box.half.y = halfY;
  for (Leaf& leaf : leaves_) leaf.Box.centre.y = centreY, leaf.Box.half.y = halfY;
}

template <class Leaf>
bool QuadTree<Leaf>::UnionOfChildren(int index) {
  float low = FLT_MAX;
  float high = -FLT_MAX;
  for (int child = 1; child <= 4; ++child) {
    const math::box& box = BoxOf(4 * index + child);
    low = std::min(low, box.centre.y - box.half.y);
    high = std::max(high, box.centre.y + box.half.y);
  }
  math::box& box = nodes_[static_cast<std::size_t>(index)];
  const float centre = (low + high) * 0.5f;
  const float half = (high - low) * 0.5f;
  if (box.centre.y == centre && box.half.y == half) return false;
  box.centre.y = centre;
  box.half.y = half;
  return true;
}

template <class Leaf>
void QuadTree<Leaf>::ComputeNodeHeights() {
  for (int index = GetNodeCount() - 1; index >= 0; --index) UnionOfChildren(index);
}

template <class Leaf>
void QuadTree<Leaf>::PropagateHeights(int leaf) {
  int index = leaf + GetNodeCount();
  while (index > 0) {
    index = (index - 1) / 4;
    if (!UnionOfChildren(index)) return;
  }
}

}  // namespace quadtree

#pragma once
// The level-of-detail triangle trees of a relief patch: binary trees of right triangles in the
// manner of the ROAM algorithm. Two roots split the patch square along its diagonal; a triangle is
// split where the height field deviates from it, and a split forces the splits that keep every
// shared edge whole, across patch edges too, so the mesh has no T-junction and no crack.
//
// A triangle is handled as (h1, apex, h2): the hypotenuse from h1 to h2, the right angle at apex.
// Its left child is (apex, m, h1) and its right child (h2, m, apex), m the hypotenuse's midpoint.
// The left neighbour lies across the leg h1-apex, the right neighbour across apex-h2, the base
// neighbour across the hypotenuse. Corners are not stored: walks carry them down from the roots.
#include <deque>

namespace map {

class ReliefPatch;

// Names of a triangle's links.
enum LinkCode { LinkLeft = 1, LinkBase = 2, LinkRight = 3 };

struct BinTriangle {
  BinTriangle* LeftChild = nullptr;
  BinTriangle* RightChild = nullptr;
  BinTriangle* LeftNeighbour = nullptr;
  BinTriangle* RightNeighbour = nullptr;
  BinTriangle* BaseNeighbour = nullptr;
  ReliefPatch* Owner = nullptr;  // gets its relief mesh marked out of date by splits

  BinTriangle*& Link(int code) {
    return code == LinkLeft ? LeftNeighbour : (code == LinkRight ? RightNeighbour : BaseNeighbour);
  }
  bool IsSplit() const { return LeftChild != nullptr; }
};

// The nodes of one patch's trees. Nodes are freed all at once, when the trees are rebuilt or the
// patch goes; by then no neighbour links to them any more.
class TrianglePool {
 public:
  BinTriangle* New(ReliefPatch* owner) {
    nodes_.emplace_back();
    nodes_.back().Owner = owner;
    return &nodes_.back();
  }
  void Clear() { std::deque<BinTriangle>().swap(nodes_); }
  std::size_t Size() const { return nodes_.size(); }

 private:
  std::deque<BinTriangle> nodes_;
};

// The forced split: splits the base neighbour first when it is not this triangle's partner, then
// makes the two children, linked to each other, to the outer neighbours and, across the hypotenuse,
// to the base neighbour's children (splitting it too).
void Split(BinTriangle* triangle);

// Links two triangles of neighbouring patches that share a leg (each leg named by its own link
// code), down their subtrees, splitting where one side has a vertex on the edge the other lacks.
void StitchLegs(BinTriangle* ours, int ourCode, BinTriangle* theirs, int theirCode);

// Clears the link on a root's leg along a patch edge, and the links of every descendant lying
// along that edge.
void UnlinkEdge(BinTriangle* root, int code);

}  // namespace map

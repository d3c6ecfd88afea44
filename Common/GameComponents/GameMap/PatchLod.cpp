/*
 * Builds a patch's level of detail as binary triangle trees, one pair of roots for the relief and
 * one for the water. UpdateVariance analyses the heights first; BuildLod makes new roots, stitches
 * them to the neighbours' trees and splits where the analysis asks for it; RebuildMesh then turns
 * the leaves into both meshes. Neighbour links let Split keep edges free of unmatched vertices,
 * even across patches, where it marks the other patch dirty. Height queries and triangle
 * collection walk the same relief trees. Every walk uses one corner order: a triangle (h1, apex,
 * h2) has the children (apex, m, h1) and (h2, m, apex).
 */
#include "GameComponents/GameMap/PatchLod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Foundation/common/Log.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ReliefPatch.h"

namespace map {

namespace {

// The child whose hypotenuse is the leg named by the code. The left leg joins apex and h1, the
// right leg apex and h2.
BinTriangle* EdgeChild(BinTriangle* t, int code) { return code == LinkLeft ? t->LeftChild : t->RightChild; }

// Moves the neighbour's link that pointed at `from` to `to`.
void Relink(BinTriangle* neighbour, BinTriangle* from, BinTriangle* to) {
  // A neighbour may touch the triangle with its hypotenuse or with either leg, so all three links
  // are tried. Null stands for an open patch edge.
  if (!neighbour) return;
  if (neighbour->BaseNeighbour == from) {
    neighbour->BaseNeighbour = to;
  } else if (neighbour->LeftNeighbour == from) {
    neighbour->LeftNeighbour = to;
  } else if (neighbour->RightNeighbour == from) {
    neighbour->RightNeighbour = to;
  }
}

// Two triangles sharing their hypotenuse: partners, and where either is split both are, with their
// children linked across the two halves and stitched further down.
void StitchBases(BinTriangle* a, BinTriangle* b) {
  a->BaseNeighbour = b;
  b->BaseNeighbour = a;
  if (!a->IsSplit() && !b->IsSplit()) return;
  if (!a->IsSplit()) {
    // The base links set above make this split join the new children to those of the other half,
    // so only the deeper levels remain to be stitched.
    Split(a);
  } else if (!b->IsSplit()) {
    Split(b);
  } else {
    a->LeftChild->RightNeighbour = b->RightChild;
    b->RightChild->LeftNeighbour = a->LeftChild;
    a->RightChild->LeftNeighbour = b->LeftChild;
    b->LeftChild->RightNeighbour = a->RightChild;
  }
  // The two triangles run along the hypotenuse in opposite directions, so the left child of one
  // faces the right child of the other, each with a half of the hypotenuse as its leg.
  StitchLegs(a->LeftChild, LinkRight, b->RightChild, LinkLeft);
  StitchLegs(a->RightChild, LinkLeft, b->LeftChild, LinkRight);
}

}  // namespace

// Node allocation needs the owner's pool.
class PatchTrees {
 public:
  static BinTriangle* New(ReliefPatch* owner) { return owner->pool_.New(owner); }
  static void ClearPool(ReliefPatch& patch) { patch.pool_.Clear(); }
};

// Splits a triangle at the middle of its hypotenuse, and its base neighbour with it, so that the
// new vertex exists on both sides. Does nothing when the triangle is already split. New nodes come
// from the owner's pool, so a split forced into another patch allocates there.
void Split(BinTriangle* t) {
  if (t->IsSplit()) return;
  t->Owner->DirtyBits |= ReliefPatch::ReliefDirty;
  // A base neighbour that does not point back is coarser: our hypotenuse lies on one of its legs.
  // Splitting it first relinks us to its child, which is our true partner. Those forced splits can
  // run on through further triangles, hence the second check for t.
  if (t->BaseNeighbour && t->BaseNeighbour->BaseNeighbour != t) {
    Split(t->BaseNeighbour);
    if (t->IsSplit()) return;
  }
  BinTriangle* left = PatchTrees::New(t->Owner);
  BinTriangle* right = PatchTrees::New(t->Owner);
  t->LeftChild = left;
  t->RightChild = right;
  // Each child's hypotenuse is one of the parent's legs, so it takes over the parent's neighbour
  // there; the children meet each other along the line from apex to midpoint.
  left->BaseNeighbour = t->LeftNeighbour;
  left->LeftNeighbour = right;
  right->BaseNeighbour = t->RightNeighbour;
  right->RightNeighbour = left;
  Relink(t->LeftNeighbour, t, left);
  Relink(t->RightNeighbour, t, right);
  BinTriangle* base = t->BaseNeighbour;
  if (!base) return;  // a patch edge without neighbour: the halves of the hypotenuse face nothing
  if (base->IsSplit()) {
    base->LeftChild->RightNeighbour = right;
    base->RightChild->LeftNeighbour = left;
    left->RightNeighbour = base->RightChild;
    right->LeftNeighbour = base->LeftChild;
  } else {
    // The recursion ends here: the partner points back at t, which already has children, so its
    // own split takes the branch above and links all four halves.
    Split(base);
  }
}

// Joins two triangles that share a whole leg, and continues down their subtrees. Where one side
// has a vertex on the leg that the other lacks, the other is split, so either tree may gain
// triangles.
void StitchLegs(BinTriangle* ours, int ourCode, BinTriangle* theirs, int theirCode) {
  const bool ourSplit = ours->IsSplit();
  const bool theirSplit = theirs->IsSplit();
  if (!ourSplit && !theirSplit) {
    ours->Link(ourCode) = theirs;
    theirs->Link(theirCode) = ours;
    return;
  }
  if (ourSplit && theirSplit) {
    // The edge children both have the shared leg as their hypotenuse, which makes them base
    // partners.
    StitchBases(EdgeChild(ours, ourCode), EdgeChild(theirs, theirCode));
    return;
  }
  BinTriangle* whole = ourSplit ? theirs : ours;
  const int wholeCode = ourSplit ? theirCode : ourCode;
  BinTriangle* edge = ourSplit ? EdgeChild(ours, ourCode) : EdgeChild(theirs, theirCode);
  // The split side's edge child spans the whole leg with its hypotenuse.
  whole->Link(wholeCode) = edge;
  edge->BaseNeighbour = whole;
  if (!edge->IsSplit()) return;
  // A vertex in the middle of the leg: the whole side must carry it too.
  Split(whole);
  StitchBases(EdgeChild(whole, wholeCode), edge);
}

// Clears the links that cross one leg of a root, at every depth, and leaves links inside the tree
// alone. A null root is accepted, which covers patches without trees.
void UnlinkEdge(BinTriangle* root, int code) {
  if (!root) return;
  root->Link(code) = nullptr;
  if (!root->IsSplit()) return;
  BinTriangle* edge = EdgeChild(root, code);
  edge->BaseNeighbour = nullptr;
  if (!edge->IsSplit()) return;
  // Halves of the edge child's hypotenuse lie on the patch edge: the right leg of its left child
  // and the left leg of its right child.
  UnlinkEdge(edge->LeftChild, LinkRight);
  UnlinkEdge(edge->RightChild, LinkLeft);
}

namespace {

struct Corner {
  int i;
  int j;
};

// Integer halving hits a sample exactly only if both sums are even. With corners 0 and N and N a
// power of two, this holds down to a span of 2.
Corner Mid(const Corner& a, const Corner& b) { return {(a.i + b.i) / 2, (a.j + b.j) / 2}; }
int SpanI(const Corner& a, const Corner& b) { return std::abs(a.i - b.i); }
int SpanJ(const Corner& a, const Corner& b) { return std::abs(a.j - b.j); }

// The highest sample index inside the border, counted from the first inner sample: 35 samples with
// a border of 1 give 35 - 2 - 1 = 32, so the inner samples run from 0 to 32.
int LastInner() {
  const MapInfoData& p = MapInfoData::Instance();
  return p.SamplesPerSide - 2 * p.SampleBorder - 1;
}

// Corners 0 (0, N), 1 (N, N), 2 (0, 0), 3 (N, 0); root A is (3, 2, 0), root B (0, 1, 3).
void RootCorners(int root, Corner& h1, Corner& apex, Corner& h2) {
  const int n = LastInner();
  if (root == 0) {
    h1 = {n, 0}, apex = {0, 0}, h2 = {0, n};
  } else {
    h1 = {0, n}, apex = {n, n}, h2 = {n, 0};
  }
}

// A sample met on a walk, made once and shared by the triangles that use it.
struct Record {
  int i;
  int j;
  float height;
  bool water;
  // Index in the mesh being built, or -1 until a leaf first uses the sample.
  int vertex;
  float depth;
};

// Reads the samples a walk meets.
class Walker {
 public:
  explicit Walker(const ReliefPatch& patch) : patch_(patch), p_(MapInfoData::Instance()) {}

  Record Make(const Corner& c) const {
    const float height = patch_.Heights.GetSample(c.i, c.j);
    return {c.i, c.j, height, patch_.Heights.IsWater(c.i, c.j), -1, p_.SeaLevel - height};
  }

  math::vec3 World(const Corner& c) const {
    return {patch_.Origin.x + static_cast<float>(c.i) * p_.ReliefDetail, patch_.Heights.GetSample(c.i, c.j),
            patch_.Origin.z + static_cast<float>(c.j) * p_.ReliefDetail};
  }

  // Leaves of a tree with their corner records; a parent's midpoint record is shared by its children.
  template <class Leaf>
  void Walk(const BinTriangle* t, Record& h1, Record& apex, Record& h2, Leaf& leaf) const {
    if (!t->IsSplit()) {
      leaf(h1, apex, h2);
      return;
    }
    // Both children get this record by reference and so share one vertex. The triangle across the
    // hypotenuse makes its own record for the same sample, so that point can appear twice in the
    // mesh.
    Record m = Make(Mid({h1.i, h1.j}, {h2.i, h2.j}));
    Walk(t->LeftChild, apex, m, h1, leaf);
    Walk(t->RightChild, h2, m, apex, leaf);
  }

  template <class Leaf>
  void WalkRoots(BinTriangle* const roots[2], Leaf& leaf) const {
    const int n = LastInner();
    // The four corners are shared by both roots, so the ends of the common diagonal get one vertex
    // each.
    Record corners[4] = {Make({0, n}), Make({n, n}), Make({0, 0}), Make({n, 0})};
    if (roots[0]) Walk(roots[0], corners[3], corners[2], corners[0], leaf);
    if (roots[1]) Walk(roots[1], corners[0], corners[1], corners[3], leaf);
  }

 private:
  const ReliefPatch& patch_;
  const MapInfoData& p_;
};

// Variance byte and water split of a triangle and its subtree, stored at the hypotenuse midpoints.
std::pair<std::uint8_t, bool> Analyse(ReliefPatch& patch, const Corner& h1, const Corner& apex, const Corner& h2) {
  HeightMap& heights = patch.Heights;
  const float sea = MapInfoData::Instance().SeaLevel;
  const Corner m = Mid(h1, h2);
  const float a = heights.GetSample(h1.i, h1.j);
  const float b = heights.GetSample(h2.i, h2.j);
  const float sample = heights.GetSample(m.i, m.j);
  const float interpolated = (a + b) / 2.0f;
  // The height error in tenths, capped at 255: ends at 10 and 12 with a sample of 11.5 give |11 -
  // 11.5| * 10 = 5. Errors from 25.5 upwards all store 255.
  std::uint8_t variance = static_cast<std::uint8_t>(std::min(255.0f, std::fabs(interpolated - sample) * 10.0f));
  const bool waterM = heights.IsWater(m.i, m.j);
  if (waterM) patch.HasOcean = true;
  const float depthM = sea - sample;
  const float depth1 = sea - a;
  const float depth2 = sea - b;
  const bool water1 = heights.IsWater(h1.i, h1.j);
  const bool water2 = heights.IsWater(h2.i, h2.j);
  const bool waterApex = heights.IsWater(apex.i, apex.j);
  // Water splits near the shore and on land (depth below 1.3), where the bed bends, or where the
  // corners' water flags disagree in certain ways. For the bend, depths 5 and 3 with 4.5 between
  // them give 0.5 - 0.01 = 0.49, above 0.1 * 2 = 0.2, so it splits.
  bool split = depthM < 1.3f || std::fabs((depth1 + depth2) / 2.0f - depthM) - 0.01f > std::fabs(depth1 - depth2) * 0.1f ||
               (waterApex != water1 && (waterApex == water2 || water2 != waterM));
  // The recursion ends at a span of 2 on both axes, the last whose midpoint is a sample of its
  // own.
  if (SpanI(h1, h2) > 2 || SpanJ(h1, h2) > 2) {
    const auto left = Analyse(patch, apex, m, h1);
    const auto right = Analyse(patch, h2, m, apex);
    // A parent takes the largest variance of its subtree, and the water mark likewise travels
    // upwards. Refinement can therefore stop at the first node that needs no split without missing
    // rough ground below it.
    variance = std::max({variance, left.first, right.first});
    split = split || left.second || right.second;
  }
  if (split) heights.WaterSplitFlag(m.i, m.j, 1);
  return {heights.RaiseVariance(m.i, m.j, variance), split};
}

void RefineRelief(HeightMap& heights, BinTriangle* t, const Corner& h1, const Corner& apex, const Corner& h2,
                  int threshold) {
  const Corner m = Mid(h1, h2);
  // A higher threshold gives a coarser relief. At 0 every node with a nonzero byte splits; at 255
  // none does, and only stitching or forced splits add triangles.
  if (threshold >= heights.GetVariance(m.i, m.j)) return;
  Split(t);
  // Nodes below this span have no variance of their own, so the split just made is the finest one.
  if (SpanI(h1, h2) <= 2 && SpanJ(h1, h2) <= 2) return;
  RefineRelief(heights, t->LeftChild, apex, m, h1, threshold);
  RefineRelief(heights, t->RightChild, h2, m, apex, threshold);
}

void RefineWater(HeightMap& heights, BinTriangle* t, const Corner& h1, const Corner& apex, const Corner& h2) {
  const Corner m = Mid(h1, h2);
  if (heights.WaterSplitFlag(m.i, m.j, 0) == 0) return;
  Split(t);
  // Water stops one diagonal level before the relief, at a span of 4, so its finest triangles are
  // larger.
  if (SpanI(h1, h2) <= 4 && SpanJ(h1, h2) <= 4) return;
  RefineWater(heights, t->LeftChild, apex, m, h1);
  RefineWater(heights, t->RightChild, h2, m, apex);
}

}  // namespace

void ReliefPatch::UpdateVariance() {
  Heights.ResetAnalysis();
  // Reset first, because the analysis only ever sets the flag; otherwise a patch that has lost its
  // water would keep it.
  HasOcean = false;
  if (Heights.Empty()) return;
  for (int root = 0; root < 2; ++root) {
    Corner h1, apex, h2;
    RootCorners(root, h1, apex, h2);
    // Analyse looks for water at midpoints only, so the corners of the roots are tested here.
    if (Heights.IsWater(h1.i, h1.j) || Heights.IsWater(apex.i, apex.j) || Heights.IsWater(h2.i, h2.j)) HasOcean = true;
    Analyse(*this, h1, apex, h2);
  }
}

// Rebuilds all four trees from bare roots. The order matters: cut the neighbours' links, free the
// nodes, make roots, stitch, then refine. The analysis from UpdateVariance must match the current
// heights. The second argument is not used.
void ReliefPatch::BuildLod(int threshold, int) {
  // Nothing of the neighbours may keep pointing into the trees about to go.
  for (int side = 0; side < 4; ++side) {
    if (!Neighbours[side]) continue;
    EdgeTriangles theirs;
    Neighbours[side]->GetEdgeTriangles(OppositeSide(side), theirs);
    UnlinkEdge(theirs.relief, theirs.code);
    UnlinkEdge(theirs.water, theirs.code);
  }
  // This frees the nodes of the relief and water trees together, so the old root pointers are
  // invalid until the loop below replaces them.
  PatchTrees::ClearPool(*this);
  for (BinTriangle** roots : {ReliefRoots, WaterRoots}) {
    roots[0] = PatchTrees::New(this);
    roots[1] = PatchTrees::New(this);
    // The two roots share the patch diagonal as their hypotenuse, so splitting one always splits
    // the other.
    roots[0]->BaseNeighbour = roots[1];
    roots[1]->BaseNeighbour = roots[0];
  }
  for (int side = 0; side < 4; ++side) {
    if (!Neighbours[side]) continue;
    EdgeTriangles ours;
    EdgeTriangles theirs;
    GetEdgeTriangles(side, ours);
    Neighbours[side]->GetEdgeTriangles(OppositeSide(side), theirs);
    // Stitching comes before refinement: the new roots first take on the vertices the neighbour
    // already has along the edge, and later splits then pass over the border through the links.
    if (theirs.relief) StitchLegs(ours.relief, ours.code, theirs.relief, theirs.code);
    if (theirs.water) StitchLegs(ours.water, ours.code, theirs.water, theirs.code);
  }
  if (!Heights.Empty() && !Heights.ReliefVariance.empty()) {
    for (int root = 0; root < 2; ++root) {
      Corner h1, apex, h2;
      RootCorners(root, h1, apex, h2);
      RefineRelief(Heights, ReliefRoots[root], h1, apex, h2, threshold);
    }
    // The water marks are read per height sample, so the trees are refined only when there is one
    // mark for each sample; otherwise the water keeps its stitched roots.
    if (Heights.Water.WaterSplitInfo.size() == Heights.Data.size()) {
      for (int root = 0; root < 2; ++root) {
        Corner h1, apex, h2;
        RootCorners(root, h1, apex, h2);
        RefineWater(Heights, WaterRoots[root], h1, apex, h2);
      }
    }
  }
  DirtyBits |= ReliefDirty;
}

void ReliefPatch::RebuildMesh() {
  // Split sets this bit on the owner of each triangle it divides, so a patch is also rebuilt after
  // a neighbour's refinement has changed its edge.
  if (!(DirtyBits & ReliefDirty)) return;
  Relief.Create(ReliefFormat, geometry::TriangleList, 0, 0);
  Relief.indices.Clear();
  Relief.vertices.Data().reserve(static_cast<std::size_t>(128 * Relief.vertices.Stride()));
  Relief.indices.indices.reserve(256);
  if (HasTrees() && !Heights.Empty()) {
    const MapInfoData& p = MapInfoData::Instance();
    auto vertexOf = [&](Record& r) {
      // The record remembers its vertex, so later leaves that share it reuse the index instead of
      // adding a copy.
      if (r.vertex >= 0) return static_cast<std::uint16_t>(r.vertex);
      r.vertex = Relief.AddVertex();
      const float x = static_cast<float>(r.i) * p.ReliefDetail;
      const float z = static_cast<float>(r.j) * p.ReliefDetail;
      Relief.vertices.Element<math::vec3>(r.vertex, geometry::SlotPosition) = Origin + math::vec3(x, r.height, z);
      Relief.vertices.Element<math::vec3>(r.vertex, geometry::SlotNormal) = Heights.GetNormal(r.i, r.j);
      Relief.vertices.Element<math::vec2>(r.vertex, geometry::SlotTexCoord0) =
          math::vec2(p.TexCoordScale * x + p.InvTexelsPerPatch, p.TexCoordScale * z + p.InvTexelsPerPatch);
      return static_cast<std::uint16_t>(r.vertex);
    };
    auto leaf = [&](Record& h1, Record& apex, Record& h2) {
      const std::uint16_t a = vertexOf(h1), b = vertexOf(apex), c = vertexOf(h2);
      Relief.indices.indices.insert(Relief.indices.indices.end(), {a, b, c});
    };
    Walker(*this).WalkRoots(ReliefRoots, leaf);
  }
  Relief.UpdateDrawRange();
  Relief.SetDirty();
  // Cleared only after the relief geometry is complete. The water mesh has no bit of its own here
  // and is rebuilt along with the relief.
  DirtyBits &= ~ReliefDirty;
  RecreateRenderMesh();
  RebuildWaterMesh();
}

void ReliefPatch::RebuildWaterMesh() {
  Water.Create(WaterFormat, geometry::TriangleList, 0, 0);
  Water.indices.Clear();
  if (HasOcean && HasTrees() && !Heights.Empty()) {
    const MapInfoData& p = MapInfoData::Instance();
    auto vertexOf = [&](Record& r) {
      if (r.vertex >= 0) return static_cast<std::uint16_t>(r.vertex);
      r.vertex = Water.AddVertex();
      Water.vertices.Element<math::vec3>(r.vertex, geometry::SlotPosition) =
          math::vec3(Origin.x + static_cast<float>(r.i) * p.ReliefDetail, Origin.y + p.SeaLevel,
                     Origin.z + static_cast<float>(r.j) * p.ReliefDetail);
      Water.vertices.Element<math::vec3>(r.vertex, geometry::SlotNormal) = math::AxisY;
      // The surface is flat at sea level, so the depth of the bed travels as a texture coordinate.
      // It is negative at a corner whose ground rises above the sea.
      Water.vertices.Element<float>(r.vertex, geometry::SlotTexCoord0) = r.depth;
      Water.vertices.Element<math::vec3>(r.vertex, geometry::SlotTexCoord0 + 1) = math::AxisX;
      return static_cast<std::uint16_t>(r.vertex);
    };
    auto leaf = [&](Record& h1, Record& apex, Record& h2) {
      // A triangle with at least one wet corner is kept, so the surface reaches past the
      // shoreline. Dry ones return before vertexOf and leave no unused vertices.
      if (!h1.water && !apex.water && !h2.water) return;
      const std::uint16_t a = vertexOf(h1), b = vertexOf(apex), c = vertexOf(h2);
      Water.indices.indices.insert(Water.indices.indices.end(), {a, b, c});
    };
    Walker(*this).WalkRoots(WaterRoots, leaf);
  }
  Water.UpdateDrawRange();
  Water.SetDirty();
}

namespace {

// The surface of a relief tree at a world point: the deepest triangle containing it that has an
// answer. The corners' world positions travel down the walk.
bool FindHeight(const Walker& walker, const BinTriangle* t, const Corner& h1, const Corner& apex, const Corner& h2,
                const math::vec3& a, const math::vec3& b, const math::vec3& c, float x, float z, float& height) {
  // Tested in the ground plane first, so a subtree is entered only when its triangle covers the
  // point.
  if (!math::PointInTriangle2D(math::vec2(x, z), math::vec2(a.x, a.z), math::vec2(b.x, b.z), math::vec2(c.x, c.z)))
    return false;
  if (t->IsSplit()) {
    const Corner m = Mid(h1, h2);
    const math::vec3 wm = walker.World(m);
    // The world corners are passed on in the child's order (apex, m, h1), in step with the sample
    // corners; only the midpoint has to be computed anew.
    if (FindHeight(walker, t->LeftChild, apex, m, h1, b, wm, a, x, z, height)) return true;
    if (FindHeight(walker, t->RightChild, h2, m, apex, c, wm, b, x, z, height)) return true;
  }
  const math::triangle triangle(a, b, c);
  const math::plane plane(a, b, c);
  math::vec3 hit;
  // The unit segment only gives the direction of the vertical line through the point; the second
  // test then checks the hit against the triangle's edges. The height is written on success only.
  if (plane.IntersectLine(hit, math::segment(math::vec3(x, 0.0f, z), math::vec3(x, 1.0f, z))) !=
          math::PlaneIntersection::Point ||
      !math::PointInTriangle(triangle, hit))
    return false;
  height = hit.y;
  return true;
}

void Collect(const Walker& walker, const BinTriangle* t, const Corner& h1, const Corner& apex, const Corner& h2,
             TriangleCollector& collector) {
  const math::triangle triangle(walker.World(h1), walker.World(apex), walker.World(h2));
  // A rejected triangle drops its whole subtree, so the collector's test also decides about finer
  // triangles whose heights may differ from this one. Only leaves are handed over.
  if (!collector.Test(triangle)) return;
  if (!t->IsSplit()) {
    collector.Collect(triangle);
    return;
  }
  const Corner m = Mid(h1, h2);
  Collect(walker, t->LeftChild, apex, m, h1, collector);
  Collect(walker, t->RightChild, h2, m, apex, collector);
}

}  // namespace

bool ReliefPatch::TreeHeight(float x, float z, float& height) const {
  if (!HasTrees() || Heights.Empty()) return false;
  const Walker walker(*this);
  for (int root = 0; root < 2; ++root) {
    Corner h1, apex, h2;
    RootCorners(root, h1, apex, h2);
    // Each root covers half of the square, and a point on the diagonal is answered by the first
    // that accepts it.
    if (FindHeight(walker, ReliefRoots[root], h1, apex, h2, walker.World(h1), walker.World(apex), walker.World(h2), x,
                   z, height))
      return true;
  }
  return false;
}

bool ReliefPatch::GetBaseHeight(const math::vec3& point, float& height) {
  if (!HasTrees()) {
    debug::LogLine(L"ReliefPatch::GetBaseHeight used on non editing patch");
  } else if (TreeHeight(point.x, point.z, height)) {
    return true;
  } else {
    debug::LogLine(L"ReleifPatch::GetBaseHeight Not found intersect with triangles");
  }
  // Reached without trees as well as after a miss in them: the built relief mesh is then hit from
  // above, and ground higher than 1000 is not found.
  math::vec3 hit;
  if (!geometry::IntersectTriangles(hit, Relief, math::ray(math::vec3(point.x, 1000.0f, point.z), math::AxisNegY)))
    return false;
  height = hit.y;
  return true;
}

float ReliefPatch::GetMeshHeight(float x, float z) {
  float height = 0.0f;
  // A miss gives 0, which a caller cannot tell from ground at height 0; TreeHeight reports the
  // difference.
  return TreeHeight(x, z, height) ? height : 0.0f;
}

void ReliefPatch::CollectTriangles(TriangleCollector& collector) {
  if (!HasTrees() || Heights.Empty()) return;
  const Walker walker(*this);
  for (int root = 0; root < 2; ++root) {
    Corner h1, apex, h2;
    RootCorners(root, h1, apex, h2);
    Collect(walker, ReliefRoots[root], h1, apex, h2, collector);
  }
}

// Names the root and leg that lie on a side. Root 0 has its apex at (0, 0), so its left leg runs
// along z = 0 and its right leg along x = 0; root 1 mirrors this from (N, N). Roots are null
// before the trees are built, and an unknown side leaves the output unchanged.
void ReliefPatch::GetEdgeTriangles(int side, EdgeTriangles& out) {
  switch (side) {
    case SidePlusZ: out = {ReliefRoots[1], WaterRoots[1], LinkLeft}; break;
    case SideMinusZ: out = {ReliefRoots[0], WaterRoots[0], LinkLeft}; break;
    case SideMinusX: out = {ReliefRoots[0], WaterRoots[0], LinkRight}; break;
    case SidePlusX: out = {ReliefRoots[1], WaterRoots[1], LinkRight}; break;
    default: break;
  }
}

void ReliefPatch::ClearNeighbour(int side) {
  EdgeTriangles ours;
  GetEdgeTriangles(side, ours);
  // Our links across the edge go before the base class handles the side, so no later split can
  // follow them into the former neighbour. Links pointing the other way belong to that patch and
  // are not touched here.
  UnlinkEdge(ours.relief, ours.code);
  UnlinkEdge(ours.water, ours.code);
  BasePatch::ClearNeighbour(side);
}

}  // namespace map

/*
 * Checks a quadtree that cuts a square on the x/z plane into equal leaves, with heights kept in
 * the boxes' y. The fixture builds a tree of 4 x 4 leaves, and the tests compare several routes to
 * a leaf: its number, its column and row, a point lookup, and walks by box, segment or ray. Point
 * lookups may depend on the leaf found before, and height changes made in a leaf reach the inner
 * nodes only through an explicit propagate or recompute call. Build must succeed before any of
 * these queries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "GameComponents/GameMap/QuadTree.h"

namespace {

// The leaf type is a template argument. Its Box is filled in by Build, and the height test later
// edits it in place.
struct TestLeaf {
  math::box Box;
};

using Tree = quadtree::QuadTree<TestLeaf>;

// 512 units a side from -256 to 256, heights -100 to 100, in leaves of 128: 4 x 4.
class QuadTreeTest : public ::testing::Test {
 protected:
  // The side of 512 is halved twice to reach 128, giving 4 leaves a side. GoogleTest makes a new
  // fixture for each test, so heights changed in one do not reach another.
  void SetUp() override { tree_.Build(math::box(math::vec3(), math::vec3(256.0f, 100.0f, 256.0f)), 128.0f); }

  math::vec3 LeafCentre(int leaf) const { return tree_.GetLeaf(leaf).Box.centre; }

  Tree tree_;
};

TEST_F(QuadTreeTest, NumbersLeavesThroughTheChildOrder) {
  // Only inner nodes are counted: the root and its 4 children. The 16 leaves are numbered
  // separately, from 0.
  EXPECT_EQ(tree_.GetNodeCount(), 5);
  EXPECT_EQ(tree_.GetLeafCount(), 16);
  EXPECT_EQ(tree_.GetLeavesPerSide(), 4);
  // Children of node i are 4i+1..4i+4: x below z above, x above z above, x above z below, x below z below.
  const math::box& root = tree_.BoxOf(0);
  EXPECT_EQ(tree_.BoxOf(1).centre, math::vec3(-128.0f, 0.0f, 128.0f));
  EXPECT_EQ(tree_.BoxOf(2).centre, math::vec3(128.0f, 0.0f, 128.0f));
  EXPECT_EQ(tree_.BoxOf(3).centre, math::vec3(128.0f, 0.0f, -128.0f));
  EXPECT_EQ(tree_.BoxOf(4).centre, math::vec3(-128.0f, 0.0f, -128.0f));
  EXPECT_EQ(root.half, math::vec3(256.0f, 100.0f, 256.0f));
  EXPECT_EQ(tree_.BoxOf(1).half, math::vec3(128.0f, 100.0f, 128.0f));
  // Leaf 0 is child 0 of child 0, leaf 5 child 1 of child 1, leaf 15 child 3 of child 3.
  EXPECT_EQ(LeafCentre(0), math::vec3(-192.0f, 0.0f, 192.0f));
  EXPECT_EQ(LeafCentre(5), math::vec3(192.0f, 0.0f, 192.0f));
  EXPECT_EQ(LeafCentre(6), math::vec3(192.0f, 0.0f, 64.0f));
  EXPECT_EQ(LeafCentre(15), math::vec3(-192.0f, 0.0f, -192.0f));
  // BoxOf numbers the leaves on from the inner nodes, so leaf 6 is box 5 + 6 = 11, a child of node
  // (11 - 1) / 4 = 2.
  EXPECT_EQ(tree_.BoxOf(5 + 6).centre, LeafCentre(6));
  EXPECT_EQ(tree_.LeafAt(0, 3), 0);
  EXPECT_EQ(tree_.LeafAt(3, 3), 5);
  EXPECT_EQ(tree_.LeafAt(0, 0), 15);
  // Columns grow with x and rows with z, unlike the leaf numbers: column 3 is centred at -192 +
  // 128 * 3 = 192.
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const math::vec3 centre = LeafCentre(tree_.LeafAt(column, row));
      EXPECT_EQ(centre.x, -192.0f + 128.0f * column);
      EXPECT_EQ(centre.z, -192.0f + 128.0f * row);
    }
  }
}

TEST_F(QuadTreeTest, ASingleLeafTreeIsItsRoot) {
  Tree single;
  single.Build(math::box(math::vec3(), math::vec3(50.0f, 1.0f, 50.0f)), 128.0f);
  // A side of 100 already fits in one leaf of 128, so nothing is split and there are no inner
  // nodes. Lookups and walks must still work without them.
  EXPECT_EQ(single.GetNodeCount(), 0);
  EXPECT_EQ(single.GetLeafCount(), 1);
  EXPECT_EQ(single.FindLeaf(10.0f, -10.0f), 0);
  std::vector<int> leaves;
  single.WalkBox(math::box(math::vec3(), math::vec3(1.0f, 1.0f, 1.0f)), leaves);
  EXPECT_EQ(leaves, std::vector<int>{0});
}

TEST_F(QuadTreeTest, FindsLeavesWithBordersInsideAndOddCoordinatesOutside) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, z;
    int leaf;
  };
  // The outer border counts as inside on both ends, while an inner line belongs to the leaf above
  // it, so (0, 0) is in column 2, row 2. In single precision -256 - 1e-5 rounds to -256, the
  // border itself. Finite but huge values such as 3e38 must give -1 just as NaN and infinity do.
  const Case cases[] = {
      {-256.0f, 256.0f, tree_.LeafAt(0, 3)}, {256.0f, -256.0f, tree_.LeafAt(3, 0)},
      {256.0f, 0.0f, tree_.LeafAt(3, 2)},    {-256.0f - 1e-5f, 0.0f, tree_.LeafAt(0, 2)},
      {0.0f, 0.0f, tree_.LeafAt(2, 2)},      {-1e-3f, -1e-3f, tree_.LeafAt(1, 1)},
      {257.0f, 0.0f, -1},                    {nan, 0.0f, -1},
      {0.0f, nan, -1},                       {inf, 0.0f, -1},
      {-inf, 0.0f, -1},                      {3e38f, 0.0f, -1},
      {0.0f, -1e30f, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tree_.FindLeaf(c.x, c.z), c.leaf) << c.x << ", " << c.z;
  }
  // Child 1 of the root, then its child 3: 4 * 1 + 3 = 7.
  EXPECT_EQ(tree_.LeafAt(2, 2), 7);
}

TEST_F(QuadTreeTest, TheRememberedLeafNeverChangesAnAnswer) {
  // A point on the line between two leaves belongs to the upper one, whichever leaf was found last.
  const float points[][2] = {{-64.0f, 10.0f}, {0.0f, 10.0f}, {63.999f, 10.0f}, {0.0f, 0.0f}, {-1e-7f, 0.0f},
                             {128.0f, 128.0f}, {127.9999f, 127.9999f}, {-256.0f, -256.0f}};
  std::vector<int> fresh;
  // A new tree for each point has no earlier lookup to lean on, so its answers serve as the
  // reference.
  for (const auto& p : points) {
    Tree other;
    other.Build(tree_.GetRootBox(), 128.0f);
    fresh.push_back(other.FindLeaf(p[0], p[1]));
  }
  // All ordered pairs are tried, a point after itself included, because the first lookup sets what
  // the second one starts from.
  for (std::size_t first = 0; first < std::size(points); ++first) {
    for (std::size_t second = 0; second < std::size(points); ++second) {
      tree_.FindLeaf(points[first][0], points[first][1]);
      EXPECT_EQ(tree_.FindLeaf(points[second][0], points[second][1]), fresh[second]) << first << " then " << second;
    }
  }
}

TEST_F(QuadTreeTest, WalksVisitLeavesDepthFirstInChildOrder) {
  std::vector<int> leaves;
  tree_.WalkBox(tree_.GetRootBox(), leaves);
  std::vector<int> all(16);
  for (int i = 0; i < 16; ++i) all[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(leaves, all);
  // A segment along z = 100 from +x to -x reaches the four leaves of its row in leaf order.
  leaves.clear();
  tree_.WalkSegment(math::segment(math::vec3(250.0f, 0.0f, 100.0f), math::vec3(-250.0f, 0.0f, 100.0f)), leaves);
  // The order is that of the leaf numbers, not of the path: going from +x to -x the segment
  // crosses 6, 7, 2, 3.
  EXPECT_EQ(leaves, (std::vector<int>{2, 3, 6, 7}));
  leaves.clear();
  // The ray starts beyond the +x border and points away, so it must not be extended backwards into
  // the tree.
  tree_.WalkRay(math::ray(math::vec3(300.0f, 0.0f, 100.0f), math::vec3(1.0f, 0.0f, 0.0f)), leaves);
  EXPECT_TRUE(leaves.empty());
}

TEST_F(QuadTreeTest, OverlappingLeavesAreTheLeavesABoxWalkReaches) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Covers boxes without extent on a dividing line and on the outer corner, boxes that end just
  // short of the border (300 - 43.9 = 256.1) or exactly on it (300 - 44 = 256), and huge or NaN
  // values.
  const math::box queries[] = {
      {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},        {{-128.0f, 5.0f, 64.0f}, {0.0f, 0.0f, 0.0f}},
      {{100.0f, 0.0f, -30.0f}, {40.0f, 0.0f, 200.0f}}, {{256.0f, 0.0f, 256.0f}, {0.0f, 0.0f, 0.0f}},
      {{300.0f, 0.0f, 0.0f}, {43.9f, 1.0f, 1.0f}},     {{300.0f, 0.0f, 0.0f}, {44.0f, 1.0f, 1.0f}},
      {{0.0f, 0.0f, 0.0f}, {1e30f, 0.0f, 1e30f}},      {{nan, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
      {{0.0f, 0.0f, 0.0f}, {nan, 1.0f, 1.0f}},         {{-1e30f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
  };
  for (const math::box& query : queries) {
    std::vector<int> walked;
    tree_.WalkBox(query, walked);
    const quadtree::LeafRange range = tree_.OverlappingLeaves(query);
    std::set<int> found;
    // Both ends of the range are inclusive, so an empty one needs a first row or column greater
    // than its last. Sets are compared because rows and columns do not follow the walk's order.
    for (int row = range.Row0; row <= range.Row1; ++row) {
      for (int column = range.Column0; column <= range.Column1; ++column) found.insert(tree_.LeafAt(column, row));
    }
    EXPECT_EQ(found, std::set<int>(walked.begin(), walked.end())) << query.centre.x << " " << query.half.x;
  }
}

TEST_F(QuadTreeTest, HeightsPropagateUpToTheFirstUnchangedNode) {
  tree_.SetAllHeights(0.0f, 1.0f);
  tree_.GetLeaf(5).Box.half.y = 10.0f;
  tree_.PropagateHeights(5);
  // Leaf 5 hangs under node 2, so the new height passes through node 2 to the root, and node 1
  // keeps its own.
  EXPECT_EQ(tree_.BoxOf(2).half.y, 10.0f);
  EXPECT_EQ(tree_.BoxOf(0).half.y, 10.0f);
  EXPECT_EQ(tree_.BoxOf(1).half.y, 1.0f);
  // A leaf widening inside its parent's range stops at the parent.
  tree_.GetLeaf(6).Box.centre.y = 2.0f;
  // Leaf 6 now spans -1 to 5, within the -10 to 10 that leaf 5 gave their shared parent, node 2.
  tree_.GetLeaf(6).Box.half.y = 3.0f;
  tree_.BoxOf(0).half.y = 99.0f;  // would be recomputed if the walk went on
  tree_.PropagateHeights(6);
  EXPECT_EQ(tree_.BoxOf(0).half.y, 99.0f);
  // The full recompute does not stop early, so it replaces the planted 99 with the true 10.
  tree_.ComputeNodeHeights();
  EXPECT_EQ(tree_.BoxOf(0).half.y, 10.0f);
}

TEST(QuadTreeBuild, RefusesSizesNoTreeCanHave) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const math::box root(math::vec3(), math::vec3(256.0f, 1.0f, 256.0f));
  Tree tree;
  // A leaf of 0.5 is a valid number but would need 512 / 0.5 = 1024 leaves a side, ten levels. The
  // other values cannot be a leaf size at all.
  for (const float leaf : {0.0f, -1.0f, nan, inf, 0.5f}) {
    EXPECT_THROW(tree.Build(root, leaf), common::failure) << leaf;
    EXPECT_TRUE(tree.Empty());
  }
  for (const float half : {0.0f, nan, inf}) {
    EXPECT_THROW(tree.Build(math::box(math::vec3(), math::vec3(half, 1.0f, half)), 32.0f), common::failure);
  }
  // Also shows that the same tree can be built after refused attempts.
  tree.Build(root, 1.0f);  // nine levels
  EXPECT_EQ(tree.GetLeavesPerSide(), 512);
}

}  // namespace

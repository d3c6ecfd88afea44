// Objects on a built map: the object quadtree, moves, removals, the selection, the path cells under
// standing objects and the views' draw sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::testing::Simulation;

// Objects are placed on a level map of 4 x 4 patches, and the tests compare what the map's indexes
// hold with what the positions and boxes demand. SetUp writes the object fixtures and sets the
// parameters before it builds the map, which is the shared GameMap instance. Objects enter through
// sim_.Place. They leave in two steps, RemoveObject and then FlushRemovedObjects, and the checks
// follow the flush. For views, CullObjectLeaves chooses the visible leaves and UpdateDrawSets then
// gathers the objects to draw from them.
class MapObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    map::testing::SetSmallMapParameters();
    map::testing::BuildMap(map_, {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
  }

  // A descriptor of the class with a model of the box, under its own name.
  std::wstring WriteModelDesc(const std::wstring& name, const std::wstring& className, const math::box& box,
                              float transparency = 1.0f, int passability = 0, int humanPassability = 0) {
    // The model is registered under the name the descriptor will refer to, and its box is set
    // through the returned reference, so the box is in place before any object is made from it.
    models::Model& model = sim_.AddModel(name + L".mdl");
    model.Box = box;
    descs::BasicDescPtr desc = Simulation::NewDesc(className);
    // A cast to a reference throws std::bad_cast when the class is no game object, so a wrong
    // class name ends the test here.
    auto& objectDesc = dynamic_cast<objects::GameObjectDesc&>(*desc);
    objectDesc.ModelFile = name + L".mdl";
    objectDesc.Transparency = transparency;
    objectDesc.Passability = passability;
    objectDesc.HumanPassability = humanPassability;
    sim_.WriteDesc(name + L".dsc", *desc);
    return name + L".dsc";
  }

  // Asks every leaf in turn rather than the map's own lookup, so it also finds an object left
  // behind in a leaf where it no longer belongs. The result is in ascending order.
  std::vector<int> LeavesHolding(const objects::GameObject& object) {
    std::vector<int> leaves;
    for (int leaf = 0; leaf < map_.GetObjectTree().GetLeafCount(); ++leaf) {
      if (map_.GetObjectLeaf(leaf).Objects.Contains(object.GetId())) leaves.push_back(leaf);
    }
    return leaves;
  }

  float LeafTop(int leaf) {
    const math::box& box = map_.GetObjectLeaf(leaf).Box;
    return box.centre.y + box.half.y;
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(MapObjectsTest, AnObjectStandsInEveryLeafUnderItsBoxAndNowhereElse) {
  // Leaves are 32 units from -256: the origin is a corner of four.
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(10.0f, 5.0f, 10.0f));
  // 512 units divided by 32 make 16 leaves along each side, 256 in all.
  EXPECT_EQ(map_.GetObjectTree().GetLeafCount(), 256);
  EXPECT_EQ(LeavesHolding(*tank).size(), 4u);
  // The leaves that really hold the tank must equal those the map works out for it, in the same
  // order.
  EXPECT_EQ(LeavesHolding(*tank), map_.GetObjectLeaves(*tank));
  // At (10, 10) the house fits inside the leaf from 0 to 32 on both axes, so it is in that one
  // alone.
  EXPECT_EQ(LeavesHolding(*house), std::vector<int>{map_.GetLeafIndex(10.0f, 10.0f)});
  const GameObjectPtr shell = sim_.Place(L"Shell.dsc", math::vec3(20.0f, 30.0f, 0.0f));
  EXPECT_TRUE(LeavesHolding(*shell).empty());
  // An aerial object is in no leaf and is kept in a set of its own, where code that only walks the
  // leaves will not meet it.
  EXPECT_TRUE(map_.GetUnindexedObjects().Contains(shell->GetId()));
  // Added again, each set still holds it once.
  map_.AddObject(tank);
  EXPECT_EQ(LeavesHolding(*tank).size(), 4u);
  EXPECT_EQ(map_.GetObjects().Size(), 3u);
  map_.RemoveObject(tank);
  map_.RemoveObject(shell);
  map_.FlushRemovedObjects();
  EXPECT_TRUE(LeavesHolding(*tank).empty());
  EXPECT_TRUE(map_.GetUnindexedObjects().Empty());
  // The map ends at 256, so x = 300 has no leaf, and the answer is -1 rather than the nearest one.
  EXPECT_EQ(map_.GetLeafIndex(300.0f, 0.0f), -1);
}

TEST_F(MapObjectsTest, MovesReindexAtTheNextStatesPlace) {
  const GameObjectPtr walker = sim_.Place(L"Tank.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  const std::vector<int> corner = LeavesHolding(*walker);
  ASSERT_EQ(corner.size(), 4u);
  // A step within the same leaves, then one onto two of them.
  walker->NextStateRef().SetTranslation(math::vec3(0.2f, 5.0f, 0.1f));
  // The leaves follow the next state, so the call belongs after SetTranslation. ApplyChanges comes
  // later and makes that state the current one.
  map_.MoveObject(walker);
  walker->ApplyChanges();
  EXPECT_EQ(LeavesHolding(*walker), corner);
  walker->NextStateRef().SetTranslation(math::vec3(10.0f, 5.0f, 0.0f));
  map_.MoveObject(walker);
  walker->ApplyChanges();
  // x = 10 lies inside one column of leaves, while z = 0 is the border between two rows, which
  // makes two leaves.
  EXPECT_EQ(LeavesHolding(*walker).size(), 2u);
  EXPECT_EQ(LeavesHolding(*walker), map_.GetObjectLeaves(*walker));
  walker->NextStateRef().SetTranslation(math::vec3(100.0f, 5.0f, -100.0f));
  // Clears both flags so that the check below sees only what this one move sets.
  map_.SetFlags(map::GameMap::StaticSetChanged | map::GameMap::MovingSetChanged, false);
  map_.MoveObject(walker);
  // Checked before ApplyChanges: the object is already in the leaf of its next place.
  EXPECT_EQ(LeavesHolding(*walker), std::vector<int>{map_.GetLeafIndex(100.0f, -100.0f)});
  // Moving a tank marks the moving set and leaves the static set alone, so a view's static objects
  // need no new gathering.
  EXPECT_EQ(map_.GetFlags() & 3u, map::GameMap::MovingSetChanged);
  // An aerial object stays out of the leaves; an object off the map is left alone.
  const GameObjectPtr shell = sim_.Place(L"Shell.dsc", math::vec3(20.0f, 30.0f, 0.0f));
  map_.MoveObject(shell);
  EXPECT_TRUE(LeavesHolding(*shell).empty());
  // Created but never added to the map. MoveObject must not add it by the way.
  const GameObjectPtr loose = objects::CreateObject(L"Tank.dsc", objects::Transformation());
  map_.MoveObject(loose);
  EXPECT_TRUE(LeavesHolding(*loose).empty());
  EXPECT_FALSE(map_.GetObjects().Contains(loose->GetId()));
}

TEST_F(MapObjectsTest, AnObjectLeavesTheLeavesItWasPutInWhenItsBoxChanged) {
  // The reference is kept so that the box can be changed while the object stands on the map.
  models::Model& model = sim_.AddModel(L"shrinking.mdl");
  model.Box = math::box(math::vec3(0.0f, 5.0f, 0.0f), math::vec3(60.0f, 5.0f, 60.0f));
  descs::BasicDescPtr desc = Simulation::NewDesc(L"House");
  dynamic_cast<objects::GameObjectDesc&>(*desc).ModelFile = L"shrinking.mdl";
  sim_.WriteDesc(L"shrinking.dsc", *desc);
  const GameObjectPtr house = sim_.Place(L"shrinking.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  // The box reaches from -60 to 60, which touches four leaves of 32 on each axis: 4 x 4 = 16.
  EXPECT_EQ(LeavesHolding(*house).size(), 16u);
  // The new box from -1 to 1 touches only the four leaves round the origin. A removal that worked
  // the leaves out afresh would leave the object in the other twelve.
  model.Box.half = math::vec3(1.0f, 1.0f, 1.0f);  // the model changed under the object
  map_.RemoveObject(house);
  map_.FlushRemovedObjects();
  EXPECT_TRUE(LeavesHolding(*house).empty());
}

TEST_F(MapObjectsTest, LeafHeightsRiseAtOnceAndShrinkOnlyWhenRefreshed) {
  const int leaves = map_.GetObjectTree().GetLeafCount();
  // The argument is a number of leaves to refresh, counted on from a cursor the map keeps. The
  // full count is one whole round.
  map_.RefreshObjectLeaves(leaves);
  const int leaf = map_.GetLeafIndex(10.0f, 10.0f);
  EXPECT_EQ(LeafTop(leaf), 0.0f);  // empty leaves shrink to the sea level
  EXPECT_EQ(map_.GetObjectTree().GetRootBox().half.y, 0.0f);
  // The box runs from 0 to 200 in height and stands on ground at 5, which gives the 205 expected
  // of the leaf and the root.
  const std::wstring tower = WriteModelDesc(L"tower", L"House", math::box({0, 100, 0}, {2, 100, 2}));
  const GameObjectPtr house = sim_.Place(tower, math::vec3(10.0f, 5.0f, 10.0f));
  EXPECT_FLOAT_EQ(LeafTop(leaf), 205.0f);
  EXPECT_FLOAT_EQ(map_.GetObjectTree().GetRootBox().centre.y + map_.GetObjectTree().GetRootBox().half.y, 205.0f);
  map_.RemoveObject(house);
  map_.FlushRemovedObjects();
  // Removal does not lower the leaf, so between refreshes a leaf's box may be too tall for what it
  // holds.
  EXPECT_FLOAT_EQ(LeafTop(leaf), 205.0f);
  // The cursor went round once and starts again at leaf 0.
  map_.RefreshObjectLeaves(leaf);
  // Refreshing that many leaves covers 0 to leaf - 1 and stops just before this one. The next
  // single step reaches it.
  EXPECT_FLOAT_EQ(LeafTop(leaf), 205.0f);
  map_.RefreshObjectLeaves(1);
  EXPECT_EQ(LeafTop(leaf), 0.0f);
  // No other leaf was raised, so the root comes down together with it.
  EXPECT_EQ(map_.GetObjectTree().GetRootBox().half.y, 0.0f);
}

TEST_F(MapObjectsTest, SelectionModesKeepTheListAndTheFlags) {
  const GameObjectPtr a = sim_.Place(L"Tank.dsc");
  const GameObjectPtr b = sim_.Place(L"Soldier.dsc");
  const GameObjectPtr c = sim_.Place(L"Cannon.dsc");
  // Ids in the order the map keeps its list, which is the order of selecting.
  const auto selected = [&]() {
    std::vector<int> ids;
    for (const GameObjectPtr& object : map_.GetSelection()) ids.push_back(object->GetId());
    return ids;
  };
  // Ids of the flagged objects, always in the order a, b, c. Flags and list are read separately
  // because the map must keep both in step.
  const auto flagged = [&]() {
    std::vector<int> ids;
    for (const GameObjectPtr& object : {a, b, c}) {
      if (object->GetFlags() & objects::flags::Selected) ids.push_back(object->GetId());
    }
    return ids;
  };
  // A call and the state expected after it. The steps build on one another, so their order in the
  // table is part of the test.
  struct Step {
    GameObjectPtr object;
    int mode;
    std::vector<int> list;
    std::vector<int> flags;
  };
  const int ia = a->GetId(), ib = b->GetId(), ic = c->GetId();
  const Step steps[] = {
      {a, map::GameMap::SelectOnly, {ia}, {ia}},
      {b, map::GameMap::SelectAdd, {ia, ib}, {ia, ib}},
      {b, map::GameMap::SelectAdd, {ia, ib}, {ia, ib}},
      {c, map::GameMap::SelectToggle, {ia, ib, ic}, {ia, ib, ic}},
      {a, map::GameMap::SelectToggle, {ib, ic}, {ib, ic}},
      {c, map::GameMap::SelectRemove, {ib}, {ib}},
      {a, 7, {ib}, {ib}},
      {c, map::GameMap::SelectOnly, {ic}, {ic}},
  };
  for (const Step& step : steps) {
    map_.SelectObject(step.object, step.mode);
    EXPECT_EQ(selected(), step.list) << step.mode;
    EXPECT_EQ(flagged(), step.flags) << step.mode;
  }
  b->SetFlags(objects::flags::Selected, false);
  map_.AddToSelection({a, c, b});
  // c was selected already and keeps its first place without being listed twice; a and b follow in
  // the order given.
  EXPECT_EQ(selected(), (std::vector<int>{ic, ia, ib}));
  EXPECT_EQ(flagged(), (std::vector<int>{ia, ib, ic}));
  EXPECT_EQ(map_.GetFirstSelected(), c);
  // Acts on the flags of the selected objects; the calls after it set the selection anew.
  map_.SetSelectedFlags(false);
  EXPECT_TRUE(flagged().empty());
  map_.SetSelection({b});
  EXPECT_EQ(flagged(), std::vector<int>{ib});
  map_.RemoveObject(b);
  map_.FlushRemovedObjects();
  EXPECT_TRUE(map_.GetSelection().empty());
  // With nothing selected the answer is the shared null object, so callers must compare with that.
  EXPECT_EQ(map_.GetFirstSelected(), objects::GetNullGameObject());
  map_.SelectSingle(a);
  map_.ClearSelection();
  EXPECT_FALSE(a->GetFlags() & objects::flags::Selected);
  EXPECT_TRUE(map_.GetSelection().empty());
}

TEST_F(MapObjectsTest, PathCellsTakeThePassabilityOfTheObjectsStandingOnThem) {
  // The grid exists before the first object is placed, so each placing has cells to write into.
  map::testing::BuildMapGrid(map_, map::testing::Level);
  map::GridMap& grid = map_.GetGridMap();
  const auto cellAt = [&](float x, float z) { return grid.GetCell(x, z); };
  // Cells are 4 units from -256: (2, 2) is the centre of a cell, the box of a wall covers 3 x 3 cells.
  const std::wstring wall = WriteModelDesc(L"wall", L"House", math::box({0, 2, 0}, {5, 2, 5}), 0.5f, 40, 70);
  // Half size 5 about (2, 2) reaches from -3 to 7 and touches the cells from -4, 0 and 4 on each
  // axis. (-2, 6) is in the corner cell, while (10, 2) is outside.
  const GameObjectPtr first = sim_.Place(wall, math::vec3(2.0f, 5.0f, 2.0f));
  EXPECT_EQ(cellAt(2.0f, 2.0f)->Passability, 40);
  EXPECT_EQ(cellAt(2.0f, 2.0f)->HumanPassability, 70);
  EXPECT_EQ(cellAt(2.0f, 2.0f)->Transparency, 0.5f);
  EXPECT_EQ(cellAt(-2.0f, 6.0f)->Passability, 40);
  EXPECT_EQ(cellAt(10.0f, 2.0f)->Passability, 0);
  const GameObjectPtr second = sim_.Place(wall, math::vec3(2.0f, 5.0f, 2.0f));
  // Two walls on one cell: 40 + 40 = 80 for vehicles, 70 + 70 = 140 held at 100 for people, and
  // transparencies multiplied, 0.5 x 0.5 = 0.25.
  EXPECT_EQ(cellAt(2.0f, 2.0f)->Passability, 80);
  EXPECT_EQ(cellAt(2.0f, 2.0f)->HumanPassability, 100);  // capped
  EXPECT_EQ(cellAt(2.0f, 2.0f)->Transparency, 0.25f);
  // Bridges and mobile objects never count; a tree only on the cell of its trunk.
  const std::wstring span = WriteModelDesc(L"span", L"Bridge", math::box({0, 2, 0}, {5, 2, 5}), 0.5f, 40, 40);
  const std::wstring crown = WriteModelDesc(L"crown", L"Tree", math::box({0, 2, 0}, {9, 2, 9}), 0.5f, 10, 10);
  const std::wstring block = WriteModelDesc(L"block", L"Tank", math::box({0, 2, 0}, {5, 2, 5}), 0.5f, 40, 40);
  sim_.Place(span, math::vec3(50.0f, 5.0f, 50.0f));
  sim_.Place(block, math::vec3(50.0f, 5.0f, 50.0f));
  EXPECT_EQ(cellAt(50.0f, 50.0f)->Passability, 0);
  EXPECT_EQ(cellAt(50.0f, 50.0f)->Transparency, 1.0f);
  sim_.Place(crown, math::vec3(-50.0f, 5.0f, -50.0f));
  // The crown reaches from -59 to -41, yet only the cell from -52 to -48 round the trunk takes the
  // 10. The cell at z = -54 lies under the crown and stays 0.
  EXPECT_EQ(cellAt(-50.0f, -50.0f)->Passability, 10);
  EXPECT_EQ(cellAt(-50.0f, -54.0f)->Passability, 0);
  // The search reads the ground from the grid's own table, which follows every change.
  EXPECT_TRUE(grid.GetGrid().GroundMatchesCells());
  // Leaving, the walls take their share with them.
  map_.RemoveObject(second);
  map_.FlushRemovedObjects();
  // One of the two equal walls is gone, so its 40 comes off the 80 and the other wall's share
  // remains.
  EXPECT_EQ(cellAt(2.0f, 2.0f)->Passability, 40);
  map_.RemoveObject(first);
  map_.FlushRemovedObjects();
  EXPECT_EQ(cellAt(2.0f, 2.0f)->Passability, 0);
  EXPECT_EQ(cellAt(2.0f, 2.0f)->Transparency, 1.0f);
  EXPECT_TRUE(grid.GetGrid().GroundMatchesCells());
}

TEST_F(MapObjectsTest, ReinsertedObjectsReplaceEveryObjectOfTheIndex) {
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(10.0f, 5.0f, 10.0f));
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(-10.0f, 5.0f, 10.0f));
  // Left unflushed on purpose, so that a removal is still pending when the objects are replaced.
  map_.RemoveObject(tank);
  const GameObjectPtr loaded = objects::CreateObject(L"Tank.dsc", objects::Transformation());
  // Replaces the whole index: the house goes without a removal of its own, and the queue is
  // emptied along with the tank's flag.
  map_.ReinsertObjects({loaded});
  EXPECT_TRUE(LeavesHolding(*house).empty());
  EXPECT_EQ(LeavesHolding(*loaded).size(), 4u);
  EXPECT_FALSE(map_.GetFlags() & map::GameMap::RemovalsPending);
  EXPECT_FALSE(tank->GetFlags() & objects::flags::RemovalQueued);
  // With the queue emptied there is nothing to do here, and the object put in by ReinsertObjects
  // must still be found.
  map_.FlushRemovedObjects();
  EXPECT_EQ(map_.GetObjectById(loaded->GetId()), loaded);
}

// ---- Views ------------------------------------------------------------------------------------------

math::BaseCamera TopCamera(float x, float z, float height) {
  math::BaseCamera camera;
  camera.SetOrthographic(height, 1.0f, 1000.0f);
  // Looks straight down, so the up vector has to lie in the ground plane. The vertical axis would
  // be parallel to the view and give no orientation.
  camera.SetView(math::vec3(x, 500.0f, z), math::vec3(0.0f, -1.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f));
  return camera;
}

TEST_F(MapObjectsTest, ViewsDrawEachObjectOnceWhateverLeavesItSpans) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  const GameObjectPtr tree = sim_.Place(L"Tree.dsc", math::vec3(-200.0f, 5.0f, -200.0f));
  const GameObjectPtr shell = sim_.Place(L"Shell.dsc", math::vec3(200.0f, 30.0f, 200.0f));
  map::ViewCache whole;
  map::ViewCache corner;
  math::BaseCamera all = TopCamera(0.0f, 0.0f, 600.0f);
  math::BaseCamera near = TopCamera(-200.0f, -200.0f, 40.0f);
  map_.CullObjectLeaves(whole, all);
  // A view 600 high covers the whole map of 512, so all 256 leaves are visible.
  EXPECT_EQ(whole.VisibleLeaves.size(), 256u);
  map_.UpdateDrawSets(whole);
  EXPECT_FALSE(map_.GetFlags() & (map::GameMap::StaticSetChanged | map::GameMap::MovingSetChanged));
  // House and tree are static, tank and shell moving. The tank and the house each touch several
  // leaves but are gathered once.
  EXPECT_EQ(whole.StaticSet.Size(), 2u);
  EXPECT_EQ(whole.MovingSet.Size(), 2u);  // the tank once, the shell from the unindexed set
  EXPECT_EQ(tank->GetCameraViewCount(), 1);
  EXPECT_EQ(house->GetCameraViewCount(), 1);
  map_.CullObjectLeaves(corner, near);
  EXPECT_LT(corner.VisibleLeaves.size(), 16u);
  map_.UpdateDrawSets(corner);
  EXPECT_EQ(corner.StaticSet.Size(), 1u);
  EXPECT_TRUE(corner.StaticSet.Contains(tree->GetId()));
  // The count is per object over all views, so the tree, seen by both, has 2.
  EXPECT_EQ(tree->GetCameraViewCount(), 2);  // in both views
  // A culling that finds the same leaves flags nothing; a new object does.
  map_.CullObjectLeaves(corner, near);
  EXPECT_FALSE(map_.GetFlags() & map::GameMap::StaticSetChanged);
  sim_.Place(L"Stand.dsc", math::vec3(-200.0f, 5.0f, -195.0f));
  // No new culling is needed: the leaves are the same, and the flag set by placing the object is
  // enough to gather the set again.
  map_.UpdateDrawSets(corner);
  EXPECT_EQ(corner.StaticSet.Size(), 2u);
  // Nothing is compared for these calls; they need only run through with the sets gathered above.
  map_.UpdateAnimations(whole);
  map_.RenderObjects(whole);
  map_.RenderObjectShadows(whole);
  map_.RenderObjectOverlays(whole);
  map_.Render(whole);
}

TEST_F(MapObjectsTest, TheCameraGroundPointIsWhereTheViewLooksAtTheGround) {
  map::ViewCache view;
  math::BaseCamera camera = TopCamera(30.0f, 40.0f, 100.0f);
  // The view holds a pointer, so the later SetView on this same camera is what the second call
  // sees.
  view.Camera = &camera;
  const math::vec3 point = map_.GetCameraGroundPoint(view);
  EXPECT_NEAR(point.x, 30.0f, 1e-3f);
  EXPECT_NEAR(point.z, 40.0f, 1e-3f);
  EXPECT_NEAR(point.y, 5.0f, 0.01f);
  // The point is returned and also stored in the view.
  EXPECT_EQ(view.CameraGroundPoint, point);
  // Looking past the map: the default ground level.
  camera.SetView(math::vec3(1000.0f, 50.0f, 0.0f), math::Normalize(math::vec3(1.0f, -1.0f, 0.0f)), math::AxisY);
  // The camera stands at x = 1000, far beyond the edge at 256, and looks further away and
  // downwards. There is no ground to meet, so y is the default level of 3.
  EXPECT_NEAR(map_.GetCameraGroundPoint(view).y, 3.0f, 1e-4f);
}

}  // namespace

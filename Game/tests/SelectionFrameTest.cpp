// The rubber-band selection on the game screen and the map's query of the objects inside a view
// volume that it rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Game/Session/Game.h"
#include "GameWindowInputFixture.h"

namespace {

using gametest::GameWindowInputTest;

class SelectionFrameTest : public GameWindowInputTest {
 protected:
  // A drag from one screen point to the other, the button still held.
  void Drag(const gui::Point& from, const gui::Point& to, bool add = false) {
    window->SetMousePosition(from);
    window->BeginFrameSelection(add);
    window->SetMousePosition(to);
    window->UpdateFrameSelection();
  }
  // A drag around the own units, 20 pixels beyond them.
  void DragAroundOwn(bool add = false) {
    const gui::Point a = ScreenOf(mission.own[0]);
    const gui::Point b = ScreenOf(mission.own[2]);
    Drag(gui::Point{std::min(a.x, b.x) - 20, std::min(a.y, b.y) - 20},
         gui::Point{std::max(a.x, b.x) + 20, std::max(a.y, b.y) + 20}, add);
  }
};

TEST_F(SelectionFrameTest, ADragSelectsTheOwnUnitsInsideLiveAndKeepsThemAtTheRelease) {
  DragAroundOwn();
  EXPECT_EQ(Selection(), mission.own);
  EXPECT_TRUE(window->GetSelectionFrame().IsDragging());
  EXPECT_EQ(gui::WindowManager::Instance().GetCaptureWindow(), window.get());
  window->EndMouseDrag();
  EXPECT_EQ(Selection(), mission.own);
  EXPECT_FALSE(window->GetSelectionFrame().IsDragging());
  EXPECT_EQ(gui::WindowManager::Instance().GetCaptureWindow(), nullptr);
}

TEST_F(SelectionFrameTest, ARectangleBelowSixPixelsEitherWaySelectsAndDrawsNothing) {
  struct Case {
    int Dx, Dy;
    bool Selects;
  };
  const Case cases[] = {{5, 50, false}, {50, 5, false}, {6, 6, true}, {-6, -6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Dx) + " x " + std::to_string(c.Dy));
    Select({});
    const gui::Point centre = ScreenOf(mission.own[1]);
    const gui::Point from{centre.x - c.Dx / 2, centre.y - c.Dy / 2};
    Drag(from, gui::Point{from.x + c.Dx, from.y + c.Dy});
    EXPECT_EQ(Selection().size(), c.Selects ? 1u : 0u);
    gui::WindowManager::Instance().GetBufferPool().Release();
    gui::WindowManager::Instance().GetBufferPool().CreateEffects();
    window->GetSelectionFrame().Draw(0.5f);
    const std::vector<Drawn> drawn = PoolRects();
    if (c.Selects) {
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_TRUE(drawn[0].Outline);
      EXPECT_EQ(drawn[0].Colour, SelectionFrame::Colour);
      EXPECT_EQ(drawn[0].Left, static_cast<float>(std::min(from.x, from.x + c.Dx)));
      EXPECT_EQ(drawn[0].Bottom, static_cast<float>(std::max(from.y, from.y + c.Dy)));
    } else {
      EXPECT_TRUE(drawn.empty());
    }
    window->EndMouseDrag();
  }
}

TEST_F(SelectionFrameTest, ShiftDragAddsToTheSelectionAndOthersUnitsOrCarriedOnesNeverJoin) {
  Select({mission.enemy[0]});
  mission.own[1]->SetFlags(objects::flags::Cargo, true);
  DragAroundOwn(true);
  EXPECT_EQ(Selection(), (std::vector<objects::GameObjectPtr>{mission.enemy[0], mission.own[0], mission.own[2]}));
  window->EndMouseDrag();
  // Enemies inside a frame are left out.
  LookAt(mission.enemy[1]);
  const gui::Point a = ScreenOf(mission.enemy[0]);
  const gui::Point b = ScreenOf(mission.enemy[2]);
  Drag(gui::Point{std::min(a.x, b.x) - 20, std::min(a.y, b.y) - 20},
       gui::Point{std::max(a.x, b.x) + 20, std::max(a.y, b.y) + 20});
  EXPECT_TRUE(Selection().empty());
}

TEST_F(SelectionFrameTest, LeavingThroughTheMenuRestoresTheSelectionOfTheDragsStart) {
  Select({mission.own[0]});
  DragAroundOwn();
  ASSERT_EQ(Selection().size(), 3u);
  // The menu key.
  input::GameActions actions(1);
  actions[0].ID = 122;
  window->OnGameActions(actions);
  EXPECT_EQ(Selection(), (std::vector<objects::GameObjectPtr>{mission.own[0]}));
  EXPECT_TRUE(mission.own[0]->GetFlags() & objects::flags::Selected);
  EXPECT_FALSE(mission.own[1]->GetFlags() & objects::flags::Selected);
  EXPECT_FALSE(window->GetSelectionFrame().IsDragging());
  // A frame too small to count keeps what it selected... which is nothing new.
  Select({mission.own[2]});
  const gui::Point centre = ScreenOf(mission.own[1]);
  Drag(centre, gui::Point{centre.x + 3, centre.y + 40});
  window->FinishFrameSelection();
  EXPECT_EQ(Selection(), (std::vector<objects::GameObjectPtr>{mission.own[2]}));
}

TEST_F(SelectionFrameTest, TheFrameFollowsTheCursorPointUpdatesAndIgnoresLockedInput) {
  const gui::Point a = ScreenOf(mission.own[0]);
  window->SetMousePosition(gui::Point{a.x - 10, a.y - 10});
  window->BeginFrameSelection(false);
  window->SetMousePosition(gui::Point{a.x + 10, a.y + 10});
  // The per-frame cursor update drives the frame while it is dragged.
  window->UpdateCursorPoint();
  EXPECT_EQ(Selection(), (std::vector<objects::GameObjectPtr>{mission.own[0]}));
  window->SetInputLocked(true);
  window->EndMouseDrag();
  EXPECT_TRUE(window->GetSelectionFrame().IsDragging());
  window->SetInputLocked(false);
  window->EndMouseDrag();
  window->SetInputLocked(true);
  window->BeginFrameSelection(false);
  EXPECT_FALSE(window->GetSelectionFrame().IsDragging());
}

// ---- The map's query

TEST_F(SelectionFrameTest, TheQueryFindsEachObjectInsideTheVolumeOnceByLayer) {
  map::GameMap& map = map::GameMap::Instance();
  const map::MapCamera& camera = Game::Instance().GetCamera();
  std::vector<objects::GameObjectPtr> found;
  map.CollectObjectsInFrustum(camera, 0, map::GameMap::AllLayers, found);
  std::set<std::int32_t> ids;
  for (const objects::GameObjectPtr& object : found) EXPECT_TRUE(ids.insert(object->GetId()).second);
  for (const objects::GameObjectPtr& unit : mission.own) EXPECT_EQ(ids.count(unit->GetId()), 1u);
  // The camera looks at the own units; the enemies stand behind it or beyond its far plane.
  for (const objects::GameObjectPtr& unit : mission.enemy) {
    EXPECT_EQ(ids.count(unit->GetId()), camera.Intersects(unit->GetWorldBoundingBox()) ? 1u : 0u);
  }
  // Units are layer 0: a query of the later layers leaves them.
  found.clear();
  map.CollectObjectsInFrustum(camera, 1, 4, found);
  for (const objects::GameObjectPtr& object : found) EXPECT_NE(object->GetKind(), objects::KindUnit);
  // An empty range or one past the last kind finds nothing.
  found.clear();
  map.CollectObjectsInFrustum(camera, 3, 2, found);
  map.CollectObjectsInFrustum(camera, 7, 9, found);
  EXPECT_TRUE(found.empty());
}

TEST_F(SelectionFrameTest, TheQueryTestsTheBoxInTheObjectsOwnFrame) {
  // A thin volume just beside a unit: the unit's box turned 45 degrees reaches into it, its
  // untouched box does not.
  const objects::GameObjectPtr unit = mission.own[1];
  const math::vec3 p = PositionOf(unit);
  const math::box local = unit->GetLocalBoundingBox();
  math::frustrum volume;
  const float edge = p.x + local.half.x + 0.2f;  // past the box's side, within its turned reach
  volume.planes[math::frustrum::Near] = math::plane(math::vec3(edge, 0, 0), math::vec3(1, 0, 0));
  volume.planes[math::frustrum::Far] = math::plane(math::vec3(edge + 10.0f, 0, 0), math::vec3(-1, 0, 0));
  volume.planes[math::frustrum::Left] = math::plane(math::vec3(0, 0, p.z - 10.0f), math::vec3(0, 0, 1));
  volume.planes[math::frustrum::Right] = math::plane(math::vec3(0, 0, p.z + 10.0f), math::vec3(0, 0, -1));
  volume.planes[math::frustrum::Top] = math::plane(math::vec3(0, 100.0f, 0), math::vec3(0, -1, 0));
  volume.planes[math::frustrum::Bottom] = math::plane(math::vec3(0, -100.0f, 0), math::vec3(0, 1, 0));
  std::vector<objects::GameObjectPtr> found;
  map::GameMap::Instance().CollectObjectsInFrustum(volume, 0, 0, found);
  EXPECT_EQ(std::count(found.begin(), found.end(), unit), 0);

  math::mat4x4 turned;
  const float c = std::cos(0.7853982f);
  const float s = std::sin(0.7853982f);
  turned.m[0][0] = c;
  turned.m[0][2] = -s;
  turned.m[2][0] = s;
  turned.m[2][2] = c;
  turned.m[3][0] = p.x;
  turned.m[3][1] = p.y;
  turned.m[3][2] = p.z;
  const_cast<objects::GameObjectState&>(unit->CurrentState()).Matrix = turned;
  found.clear();
  map::GameMap::Instance().CollectObjectsInFrustum(volume, 0, 0, found);
  EXPECT_EQ(std::count(found.begin(), found.end(), unit), 1);
}

}  // namespace

// What the session does with the objects of a mission: the script table's object functions, the map
// view's objects collected again after a device reset, and the particle templates it lets go of.
#include <gtest/gtest.h>

#include "Engine/render/Renderer.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "Particles/ParticleSystemPool.h"
#include "support/LevelMapTest.h"

namespace {

// Prepares the session singleton on top of the level map fixture. The base's SetUp runs first,
// then the map view is registered and the camera reset.
class GameObjectsSessionTest : public objects::testing::LevelMapTest {
 protected:
  void SetUp() override {
    LevelMapTest::SetUp();
    game.RegisterMapView();
    game.ResetCamera(true);
  }
  // The session is a singleton that outlives each test, so it is reset here. DestroyRenderer also
  // runs after tests that created no renderer.
  void TearDown() override {
    render::DestroyRenderer();
    game.Reset();
  }

  // Reads the value from the top of the object's Lua stack and pops it again, so repeated calls
  // leave the stack balanced.
  double ObjectGlobal(const objects::GameObjectPtr& object, const char* name) {
    scripts::LuaState& state = object->GetScriptState();
    state.GetGlobal(name);
    const double value = state.ToNumber(-1);
    state.Pop();
    return value;
  }

  Game& game = Game::Instance();
};

TEST_F(GameObjectsSessionTest, DoObjectScriptRunsTheTextInTheObjectsScript) {
  const objects::GameObjectPtr tank = sim_.Place(L"Tank.dsc", {10, 0, 20}, 0.0f, L"marker = 1");
  ASSERT_TRUE(tank->GetScriptState().IsOpen());
  game.GetScriptState().PushInteger(tank->GetId());
  game.GetScriptState().SetGlobal("tank");
  // Only the first call carries text, so marker goes from 1 to 2. The tank's own script defines
  // marker; run in the session's state, the addition would meet a nil.
  game.GetScriptState().DoString(L"game.DoObjectScript(tank, 'marker = marker + 1')\n"
                                 L"game.DoObjectScript(tank)\n",
                                 L"=test");
  EXPECT_EQ(ObjectGlobal(tank, "marker"), 2.0);
}

TEST_F(GameObjectsSessionTest, CameraFollowKeepsTheObjectInView) {
  const objects::GameObjectPtr tank = sim_.Place(L"Tank.dsc", {10, 0, 20});
  game.GetScriptState().PushInteger(tank->GetId());
  game.GetScriptState().SetGlobal("tank");
  // Settles the camera change left by SetUp, so that the moved flag checked below speaks for
  // CameraFollow.
  game.ApplyCameraChange();
  game.GetScriptState().DoString(L"game.CameraFollow(tank)", L"=test");
  EXPECT_EQ(game.GetCamera().GetFlightState(), map::MapCamera::Following);
  EXPECT_EQ(game.GetCamera().GetFollowedObject(), tank);
  EXPECT_TRUE(game.IsCameraMoved());
  // The local pointer still holds the tank, so the followed object can only become empty because
  // the camera lets go of it.
  game.Clear();
  EXPECT_FALSE(game.GetCamera().GetFollowedObject());
}

TEST_F(GameObjectsSessionTest, AfterADeviceResetTheViewsObjectsAreCollectedAgain) {
  const objects::GameObjectPtr house = sim_.Place(L"House.dsc", {0, 0, 10});
  const objects::GameObjectPtr tank = sim_.Place(L"Tank.dsc", {5, 0, 5});
  render::Renderer* renderer = render::CreateRenderer(render::Renderer::NullKind);
  ASSERT_NE(renderer, nullptr);
  game.LoadCommonSettings();
  render::RestoreResourceHandler* handler = renderer->GetRestoreResourceHandler();
  ASSERT_NE(handler, nullptr);

  game.UpdateView(true);
  map::ViewCache* view = game.GetMapView();
  ASSERT_NE(view, nullptr);
  map::GameMap::Instance().UpdateDrawSets(*view);
  // Without these two checks, finding the ids after the restore would not show that they had been
  // there before.
  ASSERT_TRUE(view->StaticSet.Contains(house->GetId()));
  ASSERT_TRUE(view->MovingSet.Contains(tank->GetId()));
  // What the lost device took with it.
  view->StaticSet.Clear();
  view->MovingSet.Clear();
  // No UpdateDrawSets call stands between the clearing and the checks, so the handler itself has
  // to collect the objects again.
  handler->Restore();
  EXPECT_TRUE(view->StaticSet.Contains(house->GetId()));
  EXPECT_TRUE(view->MovingSet.Contains(tank->GetId()));

  // Once the managers are released the renderer no longer calls the session.
  game.ReleaseManagers();
  EXPECT_EQ(renderer->GetRestoreResourceHandler(), nullptr);
}

TEST_F(GameObjectsSessionTest, ReleasingTheManagersForgetsTheParticleTemplates) {
  sim_.WriteParticleSystem(L"smoke.psy");
  partsys::ParticleSystemPool& pool = partsys::ParticleSystemPool::Instance();
  const partsys::ParticleSystemPtr smoke = pool.Create(L"smoke.psy");
  ASSERT_EQ(pool.GetTemplateCount(), 1u);
  game.ReleaseManagers();
  // The pool drops the template although a system created from it is still held here.
  EXPECT_EQ(pool.GetTemplateCount(), 0u);
  EXPECT_TRUE(smoke);
}

}  // namespace

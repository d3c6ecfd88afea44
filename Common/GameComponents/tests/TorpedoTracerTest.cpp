// The two projectile leaves beside shells: torpedoes, which keep to the sea level and leave nothing
// behind when they hit, and tracers, which fly without a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/TorpedoDesc.h"
#include "Descs/objects/TracerDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/ShellObject/Torpedo.h"
#include "GameComponents/GameObjects/Tracer/Tracer.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/GridFixtures.h"
#include "support/MapFixtures.h"
#include "support/SavedGame.h"
#include "support/Simulation.h"

namespace torpedo_tracer_tests {

using objects::GameObjectPtr;
using objects::testing::Simulation;

class TorpedoTracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    map::testing::BuildGrid(map_.GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, map::Cell& cell) {
      cell.WaterDepth = 10.0f;
    });
    sim_.AddModel(L"torpedo.mdl").Box = math::box(math::vec3(), math::vec3(1.0f, 0.2f, 0.2f));
  }

  GameObjectPtr Make(const std::wstring& desc, const math::vec3& at) {
    objects::Transformation placement;
    placement.SetTranslation(at);
    return objects::CreateObject(desc, placement);
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(TorpedoTracerTest, LeavesCarryTheirIdsAndWords) {
  struct Case {
    const wchar_t* desc;
    int leafId;
    std::uint32_t flags;
  };
  for (const Case& c : {Case{L"Torpedo.dsc", 17, objects::flags::Water | objects::flags::Mobile},
                        Case{L"Tracer.dsc", 18, objects::flags::Aerial | objects::flags::Mobile}}) {
    SCOPED_TRACE(common::WideToNarrow(c.desc));
    const GameObjectPtr object = Make(c.desc, math::vec3());
    EXPECT_EQ(object->GetLeafId(), c.leafId);
    EXPECT_EQ(object->GetKind(), objects::KindTransient);
    EXPECT_EQ(object->GetFlags() & c.flags, c.flags);
    EXPECT_EQ(object->GetOptions(), 0u);
  }
}

TEST_F(TorpedoTracerTest, ATorpedoKeepsToTheSeaLevel) {
  struct Case {
    float height;
    bool dead;
    float expected;
  };
  const Case cases[] = {{4.0f, false, 0.0f}, {-2.0f, false, 0.0f}, {0.03f, false, 0.03f}, {4.0f, true, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + (c.dead ? " dead" : ""));
    const GameObjectPtr torpedo = Make(L"Torpedo.dsc", math::vec3(5.0f, c.height, -7.0f));
    if (c.dead) torpedo->SetFlags(objects::flags::Dead);
    torpedo->SetFlags(objects::flags::Changed, false);
    torpedo->CorrectPlacement();
    EXPECT_FALSE(torpedo->HasFlags(objects::flags::PlacementPending));
    EXPECT_EQ(torpedo->HasFlags(objects::flags::Changed), !c.dead);
    EXPECT_FLOAT_EQ(torpedo->NextState().GetPosition().y, c.expected);
    EXPECT_FLOAT_EQ(torpedo->NextState().GetPosition().z, -7.0f);
  }
}

TEST_F(TorpedoTracerTest, AHitTorpedoDiesAndLeavesNothing) {
  auto desc = Simulation::NewDesc(L"Torpedo");
  static_cast<objects::ShellObjectDesc&>(*desc).ModelFile = L"torpedo.mdl";
  sim_.WriteDesc(L"torpedo.dsc", *desc);
  const GameObjectPtr torpedo = sim_.Place(L"torpedo.dsc", math::vec3(0.0f, 0.0f, 0.0f));
  sim_.Start();
  // Never launched (nothing launches a torpedo), it waits where it was made.
  sim_.Run(3);
  EXPECT_FALSE(torpedo->IsDyingOrDead());
  EXPECT_EQ(torpedo->NextState().GetPosition(), math::vec3());
  const std::size_t before = map_.GetObjects().Size();

  for (const bool terrain : {true, false}) {
    SCOPED_TRACE(terrain ? "terrain" : "object");
    const GameObjectPtr hit = sim_.Place(L"torpedo.dsc", math::vec3(8.0f, 0.0f, 0.0f));
    dynamic_cast<objects::ShellObject&>(*hit).Hit(terrain);
    EXPECT_TRUE(hit->IsDyingOrDead());
  }
  sim_.Run(3);
  // Both hit torpedoes went; no detonation or anything else came.
  EXPECT_EQ(map_.GetObjects().Size(), before);
}

// A torpedo launched as a gun launches its shells runs on at its speed each tick, at sea level
// whenever the map places it, until it meets the ship in its way: it dies there and leaves nothing.
TEST_F(TorpedoTracerTest, ALaunchedTorpedoRunsUntilItMeetsAShipAndLeavesNothing) {
  // Open sea: ocean patches everywhere, the sea level at 0.
  map::testing::SetSmallMapParameters();
  map::testing::BuildMap(map_, {"oooo", "oooo", "oooo", "oooo"}, map::testing::Level);
  auto desc = Simulation::NewDesc(L"Torpedo");
  auto& torpedoDesc = static_cast<objects::ShellObjectDesc&>(*desc);
  torpedoDesc.ModelFile = L"torpedo.mdl";
  torpedoDesc.Speed = 2.0f;
  sim_.WriteDesc(L"torpedo.dsc", *desc);
  sim_.AddModel(L"hull.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 2.0f, 3.0f));
  auto ship = Simulation::NewDesc(L"Ship");
  static_cast<objects::GameObjectDesc&>(*ship).ModelFile = L"hull.mdl";
  sim_.WriteDesc(L"hull.dsc", *ship);

  const GameObjectPtr launcher = sim_.Place(L"Tank.dsc", math::vec3(-20.0f, 0.0f, 0.0f));
  const GameObjectPtr target = sim_.Place(L"hull.dsc", math::vec3(20.0f, 0.0f, 0.0f));
  const GameObjectPtr torpedo = Make(L"torpedo.dsc", math::vec3(-16.0f, 0.0f, 0.0f));
  auto& shell = dynamic_cast<objects::ShellObject&>(*torpedo);
  shell.Launch(dynamic_cast<objects::Unit&>(*launcher), 0, L"", math::vec3(1.0f, 0.0f, 0.0f),
               math::vec3(40.0f, 0.0f, 0.0f));
  torpedo->Start();
  map_.AddObject(torpedo);
  sim_.Start();
  const std::size_t before = map_.GetObjects().Size();

  // The run counts from the launch: 2 units a tick from x -16, on the water (a tick's step is the
  // current state of the next).
  int ticks = 0;
  while (!torpedo->IsDyingOrDead() && ticks < 40) {
    sim_.Run(1);
    ++ticks;
    if (torpedo->IsDyingOrDead()) break;
    const objects::GameObjectState& at = torpedo->CurrentState();
    const int run = std::max(0, at.Tick - shell.GetLaunchTick() - 1);
    EXPECT_FLOAT_EQ(at.GetPosition().x, -16.0f + 2.0f * static_cast<float>(run)) << ticks;
    EXPECT_FLOAT_EQ(at.GetPosition().y, 0.0f) << ticks;
  }
  ASSERT_TRUE(torpedo->IsDyingOrDead());
  // It stopped at the ship's side (x 17).
  EXPECT_NEAR(torpedo->NextState().GetPosition().x, 17.0f, 1e-3f);
  EXPECT_FALSE(target->IsDyingOrDead());
  sim_.Run(2);
  // The torpedo went; nothing came in its place.
  EXPECT_EQ(map_.GetObjects().Size(), before - 1);
}

TEST_F(TorpedoTracerTest, ATracerHasNoModel) {
  auto modelled = Simulation::NewDesc(L"Tracer");
  static_cast<objects::ShellObjectDesc&>(*modelled).ModelFile = L"torpedo.mdl";
  sim_.WriteDesc(L"modelled.dsc", *modelled);
  try {
    Make(L"modelled.dsc", math::vec3());
    FAIL() << "a tracer with a model was made";
  } catch (const common::exception& error) {
    EXPECT_NE(error.message().find(L"modelled.dsc should be non-model object"), std::wstring::npos)
        << common::WideToNarrow(error.message());
  }

  const GameObjectPtr tracer = sim_.Place(L"Tracer.dsc", math::vec3(1.0f, 6.0f, 2.0f));
  EXPECT_FALSE(tracer->GetModel().IsValid());
  sim_.Start();
  sim_.Run(2);
  // Unlaunched it stays where it was made; the frame's operations run without a model.
  EXPECT_EQ(tracer->CurrentState().GetPosition(), math::vec3(1.0f, 6.0f, 2.0f));
  tracer->UpdateAnimation();
  tracer->RenderShadow();
  tracer->RenderEditor();
}

TEST_F(TorpedoTracerTest, ProjectilesAreSavedUnderTheirOwnNames) {
  const std::int32_t torpedo = sim_.Place(L"Torpedo.dsc", math::vec3(3.0f, 0.0f, 3.0f))->GetId();
  const std::int32_t tracer = sim_.Place(L"Tracer.dsc", math::vec3(4.0f, 5.0f, 4.0f))->GetId();
  const std::string saved = objects::testing::SaveGame(true);
  EXPECT_NE(saved.find("Torpedo"), std::string::npos);
  EXPECT_NE(saved.find("Tracer"), std::string::npos);
  objects::testing::ResetSimulationSingletons();
  ASSERT_EQ(objects::testing::LoadGame(saved, true), 0);
  ASSERT_TRUE(map_.GetObjectById(torpedo));
  ASSERT_TRUE(map_.GetObjectById(tracer));
  EXPECT_EQ(map_.GetObjectById(torpedo)->GetLeafId(), 17);
  EXPECT_EQ(map_.GetObjectById(tracer)->CurrentState().GetPosition(), math::vec3(4.0f, 5.0f, 4.0f));
}

}  // namespace torpedo_tracer_tests

// Death in its stages and the remains a dying object leaves: ruins, effects and decals picked with the
// object's own generator, each standing alone when it cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/EventTable.h"
#include "support/LevelMapTest.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectDesc;
using objects::GameObjectPtr;
using objects::testing::LogCapture;
using objects::testing::Simulation;
namespace flags = objects::flags;

// The tests write descriptor files through the helpers, place an object from them, call
// SpawnRemains or Die, and then tell from the id counter and the map's decal counts what was left
// behind.
class RemainsTest : public objects::testing::LevelMapTest {
 protected:
  void SetUp() override {
    LevelMapTest::SetUp();
    // WriteHouse and WriteBroken name this model, so it has to be registered before a test places
    // one of their objects. It gets no locators here, which WriteBroken relies on.
    sim_.AddModel(L"plain.mdl");
  }

  // A house descriptor with the given remains lists (a descriptor without a model has no ruins).
  void WriteHouse(const std::wstring& name, const std::vector<std::wstring>& ruins,
                  const std::vector<std::wstring>& effects, const std::vector<std::wstring>& decals,
                  const std::wstring& model = L"plain.mdl", int effectLocator = -1) {
    // NewDesc hands back the base descriptor, and the cast by reference throws std::bad_cast for a
    // class whose descriptor is no GameObjectDesc, so a wrong class name fails here and not later.
    descs::BasicDescPtr made = Simulation::NewDesc(L"House");
    auto& desc = dynamic_cast<GameObjectDesc&>(*made);
    desc.Name = L"House";
    desc.RuinDescs = ruins;
    desc.EffectDescs = effects;
    desc.DecalDescs = decals;
    desc.ModelFile = model;
    // An index into the locators of the model. The default -1 names none, so an effect then has no
    // locator to stand at.
    desc.EffectLocator = effectLocator;
    sim_.WriteDesc(name, desc);
  }

  // A ruin descriptor whose Name tells the ruins apart.
  void WriteRuin(const std::wstring& name) {
    descs::BasicDescPtr made = Simulation::NewDesc(L"Ruine");
    dynamic_cast<GameObjectDesc&>(*made).Name = name;
    sim_.WriteDesc(name, *made);
  }

  // A descriptor that names a turning part its model lacks: it cannot be set up.
  void WriteBroken(const std::wstring& name) {
    descs::BasicDescPtr made = Simulation::NewDesc(L"House");
    auto& desc = dynamic_cast<GameObjectDesc&>(*made);
    desc.ModelFile = L"plain.mdl";
    desc.Rotations.resize(1);
    // The descriptor is written without trouble; the failure comes when an object is made from it,
    // which is the moment SpawnRemains has to survive.
    desc.Rotations[0].Locator = 5;
    sim_.WriteDesc(name, desc);
  }

  // The objects on the map made after the given id, in id order.
  std::vector<GameObjectPtr> MadeAfter(std::int32_t id) const {
    std::vector<GameObjectPtr> made;
    // The counter holds the last id handed out, so the loop includes it. With an id of 5 given and
    // the counter at 7, ids 6 and 7 are looked at.
    const std::int32_t last = managers::ObjectManager::Instance().GetObjectIds();
    for (std::int32_t i = id + 1; i <= last; ++i) {
      // An id handed out does not prove that its object is on the map, so each one is checked
      // before Find.
      if (map_.GetObjects().Contains(i)) made.push_back(map_.GetObjects().Find(i));
    }
    return made;
  }

  // The object on the map with the id, or null.
  GameObjectPtr OnMap(std::int32_t id) const {
    return map_.GetObjects().Contains(id) ? map_.GetObjects().Find(id) : GameObjectPtr();
  }
};

// The ruin, effect and decal picks each take one number even when their list is empty, and a decal
// that is made takes a fourth for its turn. A change in the number of draws would shift each later
// value of the object's generator.
TEST_F(RemainsTest, EachPickDrawsOnceAndTheDecalsTurnOnceMore) {
  struct Case {
    std::vector<std::wstring> ruins, effects, decals;
    int draws;
    std::size_t objects, decalsMade;
  };
  // Each row gives the ruins, effects and decals, then the expected draws, objects and decals. The
  // first row leaves nothing and still draws 3; the third makes one decal, so it draws 4 but adds
  // no object.
  const Case cases[] = {
      {{}, {}, {}, 3, 0, 0},
      {{L"Ruine.dsc"}, {L"Effect.dsc"}, {}, 3, 2, 0},
      {{}, {}, {L"crater"}, 4, 0, 1},
      {{L"Ruine.dsc"}, {L"Effect.dsc"}, {L"crater"}, 4, 2, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // The name uses n before the step and the position below uses it after: the first house is
    // house0.dsc at x = -100 + 20 = -80, the last house3.dsc at x = -20.
    const std::wstring name = L"house" + std::to_wstring(n++) + L".dsc";
    WriteHouse(name, c.ruins, c.effects, c.decals);
    const GameObjectPtr house = sim_.Place(name, math::vec3(-100.0f + 20.0f * n, 5.0f, -100.0f));
    // The generator may have been used while the house was set up, and the decal count carries
    // over from earlier cases, so both are compared as differences.
    const int before = house->GetRandomGenerator().GetCalls();
    const std::size_t decalsBefore = map_.GetDecals().GetCreatedCount();
    const std::int32_t lastId = managers::ObjectManager::Instance().GetObjectIds();
    house->SpawnRemains();
    EXPECT_EQ(house->GetRandomGenerator().GetCalls() - before, c.draws);
    EXPECT_EQ(MadeAfter(lastId).size(), c.objects);
    EXPECT_EQ(map_.GetDecals().GetCreatedCount() - decalsBefore, c.decalsMade);
  }
}

// The generator of an object is seeded from its id, so houses with different ids may pick
// different ruins, while the same ids must lead to the same picks again.
TEST_F(RemainsTest, PicksDifferByIdAndRepeatOnEveryRun) {
  std::vector<std::wstring> ruins;
  for (int i = 0; i < 8; ++i) {
    ruins.push_back(L"ruin" + std::to_wstring(i) + L".dsc");
    WriteRuin(ruins.back());
  }
  WriteHouse(L"house.dsc", ruins, {}, {});
  const auto run = [&] {
    std::vector<std::wstring> picked;
    for (int i = 0; i < 6; ++i) {
      const GameObjectPtr house = sim_.Place(L"house.dsc", math::vec3(-150.0f + 30.0f * i, 5.0f, 0.0f));
      house->SpawnRemains();
      // The house has no effects or decals, so its ruin is the last object made and the counter
      // gives its id.
      const GameObjectPtr ruin = OnMap(managers::ObjectManager::Instance().GetObjectIds());
      picked.push_back(ruin ? ruin->DescName : L"");
    }
    return picked;
  };
  const std::vector<std::wstring> first = run();
  // Only more than one distinct pick is asked for, because two of the six houses may well draw the
  // same one of the eight ruins.
  EXPECT_GT(std::set<std::wstring>(first.begin(), first.end()).size(), 1u);
  for (const std::wstring& name : first) EXPECT_NE(name, L"");

  // A new mission hands out the same ids, so the same remains.
  map_.Reset();
  // Clearing the manager starts the ids over. The map must be built again before run() places its
  // houses, while the descriptor files stay as they were written and are found under the same
  // names.
  managers::ObjectManager::Instance().Clear();
  map::testing::BuildLevelMap(map_);
  EXPECT_EQ(run(), first);
}

TEST_F(RemainsTest, RuinTakesOverTheModelAsItWasAndStandsInPlay) {
  models::Model& model = sim_.AddModel(L"house.mdl");
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 2.0f));
  // Two frames and one damage zone give the state entries FrameStates[1] and ZoneActive[0] that
  // are changed below.
  model.Frames.resize(2);
  model.DamageZones.resize(1);
  model.DamageZones[0].Box = model.Box;
  WriteHouse(L"house.dsc", {L"Ruine.dsc"}, {}, {}, L"house.mdl");
  const GameObjectPtr house = sim_.Place(L"house.dsc", math::vec3(40.0f, 5.0f, 60.0f), 0.5f);
  // Both changes are made on the placed house and not on the shared model, so a ruin that only
  // took the model file would show frame 1 visible and zone 0 active and fail the checks.
  house->GetModel().GetState().FrameStates[1].Visible = false;
  house->GetModel().ActivateDamageZone(0, false);

  house->SpawnRemains();
  // Only the ruin list is filled, so the ruin gets the id right after the house.
  const GameObjectPtr ruin = OnMap(house->GetId() + 1);
  ASSERT_TRUE(ruin);
  EXPECT_EQ(ruin->GetLeafId(), 10);
  EXPECT_EQ(ruin->GetModel().GetModel(), house->GetModel().GetModel());
  EXPECT_FALSE(ruin->GetModel().GetState().FrameStates[1].Visible);
  EXPECT_EQ(ruin->GetModel().GetState().ZoneActive[0], 0);
  EXPECT_FALSE(ruin->GetFlags() & flags::Mobile);
  // The house was placed with a turn of 0.5, so the equal matrix covers the direction as well as
  // the place.
  EXPECT_EQ(ruin->CurrentState().Matrix, house->CurrentState().Matrix);

  // Any other class named as a ruin keeps its own look.
  WriteHouse(L"odd.dsc", {L"Stand.dsc"}, {}, {}, L"house.mdl");
  const GameObjectPtr odd = sim_.Place(L"odd.dsc", math::vec3(-40.0f, 5.0f, 60.0f));
  odd->SpawnRemains();
  const GameObjectPtr stand = OnMap(odd->GetId() + 1);
  ASSERT_TRUE(stand);
  EXPECT_EQ(stand->GetLeafId(), 14);
  // The stand has no model of its own, so a valid one here would mean that it took over house.mdl.
  EXPECT_FALSE(stand->GetModel().IsValid());
}

// A detonation stands at the effect locator when the model has it and otherwise at the object's
// position. The terrain type it carries tells the two apart: 14 on the object, the map's own type
// on the ground.
TEST_F(RemainsTest, DetonationBurstsAtTheLocatorOnTheObjectOrOnTheGroundBelow) {
  models::Model& model = sim_.AddModel(L"fx.mdl");
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 2.0f));
  model.Locators.resize(1);
  model.Locators[0].Name = L"fx";
  model.Locators[0].Transform.SetTranslation(math::vec3(0.0f, 3.0f, 0.0f));
  WriteHouse(L"located.dsc", {}, {L"Detonation.dsc"}, {}, L"fx.mdl", 0);
  // The model has one locator, so index 4 is out of range and must count as no locator. In the
  // next descriptor index 0 would be valid, but there is no model to look it up in.
  WriteHouse(L"unlocated.dsc", {}, {L"Detonation.dsc"}, {}, L"fx.mdl", 4);
  WriteHouse(L"bare.dsc", {}, {L"Detonation.dsc"}, {}, L"", 0);

  struct Case {
    const wchar_t* desc;
    float height;
    bool onObject;
  };
  int n = 0;
  // The houses stand at height 5. The locator lies 3 above the origin of the model, which gives 8
  // for the first case; the other two stay at 5.
  for (const Case& c : {Case{L"located.dsc", 8.0f, true}, Case{L"unlocated.dsc", 5.0f, false},
                        Case{L"bare.dsc", 5.0f, false}}) {
    SCOPED_TRACE(n);
    const math::vec3 at(-60.0f + 40.0f * n++, 5.0f, 20.0f);
    const GameObjectPtr house = sim_.Place(c.desc, at);
    house->SpawnRemains();
    const GameObjectPtr effect = OnMap(house->GetId() + 1);
    ASSERT_TRUE(effect);
    const auto& detonation = dynamic_cast<const objects::Detonation&>(*effect);
    EXPECT_EQ(effect->CurrentState().GetPosition(), math::vec3(at.x, c.height, at.z));
    EXPECT_EQ(detonation.GetTerrainType(), c.onObject ? 14 : map_.GetTerrainType(at));
    EXPECT_EQ(detonation.GetCaliber(), -1.0f);
  }
}

// Where remains stand is part of the simulation, so it must not depend on how many frames a
// machine has drawn.
TEST_F(RemainsTest, AnEffectAtALocatorStandsWhereTheTicksPutItsBoneHoweverManyFramesWereDrawn) {
  // A part that drawing spins (a radar dish) carries the effect's locator, 3 units off its axis.
  models::Model& model = sim_.AddModel(L"dish.mdl");
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(4.0f, 1.0f, 4.0f));
  model.RootBone = new models::Bone;
  model.BoneCount = 1;
  model.Locators.resize(2);
  for (models::Locator& locator : model.Locators) {
    // Both locators hang on bone 0, the only bone. Turning the part at locator 0 therefore carries
    // locator 1 along, which is what could move the effect.
    locator.ParentBone = 0;
    locator.Type = 0;
  }
  model.Locators[0].Name = L"dish";
  model.Locators[1].Name = L"fx";
  model.Locators[1].Transform.SetTranslation(math::vec3(3.0f, 0.0f, 0.0f));
  // The descriptor is filled by hand because WriteHouse sets no turning parts.
  descs::BasicDescPtr made = Simulation::NewDesc(L"House");
  auto& desc = dynamic_cast<GameObjectDesc&>(*made);
  desc.EffectDescs = {L"Detonation.dsc"};
  desc.ModelFile = L"dish.mdl";
  desc.EffectLocator = 1;
  desc.Rotations.resize(1);
  desc.Rotations[0].Locator = 0;
  desc.Rotations[0].Speed = 0.3f;
  sim_.WriteDesc(L"radar.dsc", desc);

  int n = 0;
  // With 0 frames the part has not been turned by drawing, and 1 and 7 must give the same place as
  // that.
  for (const int frames : {0, 1, 7}) {
    SCOPED_TRACE(frames);
    const math::vec3 at(-60.0f + 40.0f * n++, 5.0f, -20.0f);
    const GameObjectPtr radar = sim_.Place(L"radar.dsc", at);
    for (int frame = 0; frame < frames; ++frame) radar->DoUpdateAnimation(1.0f);
    radar->SpawnRemains();
    const GameObjectPtr effect = OnMap(radar->GetId() + 1);
    ASSERT_TRUE(effect);
    const math::vec3 placed = effect->CurrentState().GetPosition();
    // The expected place is that of the unturned part, 3 units along x. A turn of only 0.1 radians
    // would move a point 3 units off the axis by about 0.3, far beyond the tolerance of 1e-4.
    EXPECT_NEAR(placed.x, at.x + 3.0f, 1e-4f);
    EXPECT_NEAR(placed.z, at.z, 1e-4f);
  }
}

// The two houses fail at different steps: the first at its ruin, with the effect and decal still
// to come, the second at its effect, after its ruin was made.
TEST_F(RemainsTest, ARemainsStepThatFailsIsLoggedAndTheOthersStillAppear) {
  WriteBroken(L"badruin.dsc");
  WriteBroken(L"badeffect.dsc");
  WriteHouse(L"house.dsc", {L"badruin.dsc"}, {L"Effect.dsc"}, {L"crater"});
  WriteHouse(L"broken.dsc", {L"Ruine.dsc"}, {L"badeffect.dsc"}, {});
  const GameObjectPtr house = sim_.Place(L"house.dsc", math::vec3(10.0f, 5.0f, 10.0f));
  // Both houses are placed before any remains appear, so every object with an id beyond this one
  // is a remain.
  const GameObjectPtr broken = sim_.Place(L"broken.dsc", math::vec3(50.0f, 5.0f, 10.0f));
  LogCapture log;
  house->SpawnRemains();
  broken->SpawnRemains();
  EXPECT_TRUE(log.Contains("Incorrect RuinDesc(badruin.dsc) in house.dsc!"));
  EXPECT_TRUE(log.Contains("Incorrect EffectDesc(badeffect.dsc) in broken.dsc!"));
  std::vector<std::wstring> made;
  for (const GameObjectPtr& object : MadeAfter(broken->GetId())) made.push_back(object->GetObjectTypeName());
  // In id order: the effect of the first house, whose ruin failed, then the ruin of the second,
  // whose effect failed.
  EXPECT_EQ(made, (std::vector<std::wstring>{L"Effect", L"Ruine"}));
  EXPECT_EQ(map_.GetDecals().GetCreatedCount(), 1u);
}

TEST_F(RemainsTest, ADecalAloneLeavesOnlyTheDecalTurnedWithinHalfATurn) {
  WriteHouse(L"house.dsc", {}, {}, {L"crater"});
  const math::vec3 at(-30.0f, 5.0f, -30.0f);
  const GameObjectPtr house = sim_.Place(L"house.dsc", at);
  const std::int32_t lastId = managers::ObjectManager::Instance().GetObjectIds();
  house->SpawnRemains();
  // A decal is no map object and takes no id, so the unmoved counter also shows that the empty
  // ruin and effect lists made nothing.
  EXPECT_EQ(managers::ObjectManager::Instance().GetObjectIds(), lastId);
  ASSERT_EQ(map_.GetPendingDecalCount(), 1u);
  // The grid cell under the house counts the decal at once, while the decal itself is still among
  // the pending ones.
  EXPECT_EQ(map_.GetGridMap().GetCell(at)->DecalCount, 1);
}

// The drawn place lies between two states and differs between machines, so remains placed by it
// would differ too.
TEST_F(RemainsTest, RemainsStandWhereTheSimulationHasTheObjectNotWhereItIsDrawn) {
  WriteHouse(L"house.dsc", {L"Ruine.dsc"}, {}, {});
  const GameObjectPtr house = sim_.Place(L"house.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  // A frame halfway to a new place: only this machine drew it there.
  house->SetTransform(math::mat4x4::Translation(math::vec3(10.0f, 5.0f, 0.0f)));
  house->DoUpdateAnimation(0.5f);
  // This keeps the test meaningful: if both places were the same, the last check would pass
  // whichever one the ruin used.
  ASSERT_NE(house->GetRenderTransform().GetTranslation(), house->CurrentState().GetPosition());
  house->SpawnRemains();
  const GameObjectPtr ruin = OnMap(house->GetId() + 1);
  ASSERT_TRUE(ruin);
  EXPECT_EQ(ruin->CurrentState().GetPosition(), house->CurrentState().GetPosition());
}

// The projectiles and explosions die as every object does, then leave their descriptor's remains:
// here an effect and a crater (without a model they have no ruin).
TEST_F(RemainsTest, ProjectilesAndDetonationsLeaveTheirRemainsWhenTheyDie) {
  const wchar_t* classes[] = {L"Shell", L"Torpedo", L"Tracer", L"Detonation"};
  float x = -60.0f;
  for (const wchar_t* className : classes) {
    // The name is narrowed character by character, which is enough for these plain ASCII class
    // names.
    SCOPED_TRACE(std::string(className, className + std::wcslen(className)));
    descs::BasicDescPtr made = Simulation::NewDesc(className);
    auto& desc = dynamic_cast<GameObjectDesc&>(*made);
    desc.EffectDescs = {L"Effect.dsc"};
    desc.DecalDescs = {L"crater"};
    const std::wstring name = std::wstring(className) + L"_remains.dsc";
    sim_.WriteDesc(name, desc);
    const math::vec3 at(x, 5.0f, 40.0f);
    x += 30.0f;
    const GameObjectPtr object = sim_.Place(name, at);
    // A detonation's file keeps only the basic descriptor: its lists come from scripts.
    auto& loaded = const_cast<GameObjectDesc&>(*object->GetDesc());
    // The lists go straight into the descriptor the placed object uses, so all four classes have
    // them whatever their file kept.
    loaded.EffectDescs = desc.EffectDescs;
    loaded.DecalDescs = desc.DecalDescs;
    LogCapture log;
    const std::int32_t lastId = managers::ObjectManager::Instance().GetObjectIds();
    const std::size_t decals = map_.GetPendingDecalCount();
    const int draws = object->GetRandomGenerator().GetCalls();
    // SpawnRemains is not called here: Die has to do it by itself.
    object->Die();
    EXPECT_TRUE(object->HasFlags(flags::Dying));
    // Ruin, effect and decal picks and the decal's turn.
    EXPECT_EQ(object->GetRandomGenerator().GetCalls() - draws, 4);
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    const std::vector<GameObjectPtr> left = MadeAfter(lastId);
    // The dying object is still older than lastId, so the list holds its remains alone.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front()->DescName, L"Effect.dsc");
    // Pending decals add up over the four classes, so the count is compared with the one taken
    // before this death.
    EXPECT_EQ(map_.GetPendingDecalCount(), decals + 1);
  }
}

// ---- Death --------------------------------------------------------------------------------------

TEST_F(RemainsTest, DieSilencesCutsLinksAndLeavesTheMapAtTheNextFlush) {
  auto& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr owner(new objects::Player(L"Player"));
  owner->Id = manager.NewPlayerId();
  manager.AddPlayer(owner);
  // The trench is placed first and takes id 1, so the house has id 2, the number expected in the
  // log line.
  const GameObjectPtr trench = sim_.Place(L"Trench.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  auto& hole = static_cast<objects::Trench&>(*trench);
  // The link has two ends, the occupant of the trench and the holder of the house. Both are set
  // here, and Die must clear both, or one would go on pointing at the other.
  hole.SetOccupant(house);
  house->SetHolder(trench);
  house->SetPlayer(owner);
  // These flags are raised beforehand so that the check below can see Die take them away.
  house->SetFlags(flags::Dead | flags::VisibleByCamera | flags::Visible);
  scripts::EventTable::Instance().Set(L"log.object.Die", nullptr);
  LogCapture log;

  house->Die();
  EXPECT_TRUE(log.Contains("ObjectDie: 2,\"House\""));
  EXPECT_TRUE(house->HasFlags(flags::Dying | flags::Changed | flags::RemovalQueued | flags::InfoChanged));
  EXPECT_FALSE(house->GetFlags() & (flags::Dead | flags::VisibleByCamera | flags::Visible));
  EXPECT_EQ(hole.GetOccupied(), 0);
  EXPECT_FALSE(hole.GetOccupant());
  EXPECT_FALSE(house->GetHolder());
  EXPECT_EQ(house->GetOwnerId(), 0);
  // The owner is cut from both sides too: the house has owner id 0 and the player's list no longer
  // holds it.
  EXPECT_TRUE(owner->Units.empty());
  // Die only queues the removal, so the object can still be found by its id until the map flushes.
  EXPECT_TRUE(map_.GetObjects().Contains(house->GetId()));
  map_.FlushRemovedObjects();
  EXPECT_FALSE(map_.GetObjects().Contains(house->GetId()));
}

TEST_F(RemainsTest, SetDeadRaisesTheEventWithTheIdAndTakesNoMoreCommands) {
  const GameObjectPtr named = sim_.Place(L"House.dsc");
  const GameObjectPtr unnamed = sim_.Place(L"Tank.dsc");
  named->DieEventName = L"house.lost";
  auto& events = scripts::EventTable::Instance();
  // The event exists beforehand with the value true, so finding the id in it shows that SetDead
  // wrote to it.
  events.Set(L"house.lost", scripts::EventPtr(new scripts::Event(scripts::LuaValue(true))));
  named->SetDead();
  unnamed->SetDead();
  const scripts::EventPtr raised = events.Find(L"house.lost");
  ASSERT_TRUE(raised);
  // The event carries a Lua value, so the integer id is compared as a double.
  EXPECT_EQ(raised->Value, scripts::LuaValue(double(named->GetId())));
  // The tank has no die event name and must not leave an event under an empty one.
  EXPECT_FALSE(events.IsPresent(L""));
  // What follows holds for both objects, since losing commands and scripts does not depend on
  // having an event name.
  for (const GameObjectPtr& object : {named, unnamed}) {
    EXPECT_TRUE(object->HasFlags(flags::NoMoreCommands | flags::Dead | flags::Changed));
    EXPECT_FALSE(object->GetOptions() & objects::options::Controllable);
    EXPECT_EQ(object->GetScriptFlags(), 0u);
  }
}

}  // namespace

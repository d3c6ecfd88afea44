// The world a mission is made of: houses with their garrisons, trees, ruins, bridges, stands, effect
// objects, triggers and demolitions, on the small level map (ground at 5) with the simulation harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/EffectDesc.h"
#include "Descs/objects/HouseDesc.h"
#include "Descs/objects/RuineDesc.h"
#include "Descs/objects/TreeDesc.h"
#include "Descs/objects/TrenchDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/Camera.h"
#include "Engine/render/RenderWindow.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/geometry/Primitives.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/EffectObject/Effect.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Mine/Mine.h"
#include "GameComponents/GameObjects/SpecialObject/Demolition.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/Bridge.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/StandingObject/Ruine.h"
#include "GameComponents/GameObjects/StandingObject/Stand.h"
#include "GameComponents/GameObjects/StandingObject/Tree.h"
#include "GameComponents/GameObjects/Trigger/Trigger.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Particles/ParticleSystemPool.h"
#include "Particles/SkinEffects.h"
#include "support/DrawnModels.h"
#include "support/LevelMapTest.h"
#include "support/Players.h"
#include "support/SavedGame.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::testing::Simulation;
namespace flags = objects::flags;

// Builds a pure translation: a default-constructed matrix is the identity, so setting the
// translation is enough, with no rotation or scale.
math::mat4x4 WorldAt(float x, float y, float z) {
  math::mat4x4 m;
  m.SetTranslation(math::vec3(x, y, z));
  return m;
}

// The pointer form of dynamic_cast gives null when the class name produces another descriptor
// type, and the callers dereference the result at once, so the template argument and the class
// name must agree. The new counted pointer takes its own reference before the temporary from
// NewDesc lets go.
template <class Desc>
boost::intrusive_ptr<Desc> WorldNewDesc(const wchar_t* className) {
  return boost::intrusive_ptr<Desc>(dynamic_cast<Desc*>(Simulation::NewDesc(className).get()));
}

// A descriptor of the class that runs the script file, written first when a text is given.
void WorldWriteScripted(const Simulation& sim, const std::wstring& descName, const wchar_t* className,
                        const std::wstring& scriptName, const std::string& text) {
  // With an empty text no script file is written and the descriptor still names one. The trigger
  // test uses this to get an object whose script is missing.
  if (!text.empty()) sim.WriteScript(scriptName, text);
  descs::BasicDescPtr desc = Simulation::NewDesc(className);
  // The reference form of dynamic_cast throws std::bad_cast if the class's descriptor is not a
  // GameObjectDesc, so a wrong class name stops the test here instead of writing a descriptor
  // without its script.
  dynamic_cast<objects::GameObjectDesc&>(*desc).LuaScriptName = scriptName;
  sim.WriteDesc(descName, *desc);
}

// Shared ground for the tests on houses, ruins, effects, triggers and saves. SetUp puts one
// barracks model, two house descriptors and a scripted soldier into the harness. The helpers then
// fill houses and find out, by comparing object ids, what an action put on the map.
class WorldObjectsTest : public objects::testing::LevelMapTest {
 protected:
  void SetUp() override {
    LevelMapTest::SetUp();
    // Expected heights are written relative to this reading, so it has to be taken before any test
    // places an object at (10, 20).
    map_.GetGroundHeight(math::vec3(10.0f, 0.0f, 20.0f), ground_);
    models::Model& barracks = sim_.AddModel(L"barracks.mdl");
    // A box is a centre and half extents: this one reaches from -4 to 4 in x and z and from 0 to 4
    // in height, so its underside lies at the model's origin.
    barracks.Box = math::box(math::vec3(0.0f, 2.0f, 0.0f), math::vec3(4.0f, 2.0f, 4.0f));
    // One name is in lower case and the other in upper case, so binding them both depends on a
    // comparison that ignores case.
    for (const wchar_t* name : {L"locator_fireposition_01", L"LOCATOR_FIREPOSITION_02"}) {
      barracks.Locators.emplace_back();
      barracks.Locators.back().Name = name;
    }
    // Both locators sit 3 above the model's origin, 1 to either side. For an unturned house at
    // (10, ground, 20) the seats therefore come out at x 11 and x 9, which are the numbers the
    // house tests expect.
    barracks.Locators[0].Transform = WorldAt(1.0f, 3.0f, 0.0f);
    barracks.Locators[1].Transform = WorldAt(-1.0f, 3.0f, 0.0f);
    // Three places against two locators leaves the last place without a fire position. The shed
    // below has no places at all, which is the other edge the order test needs.
    WriteHouse(L"barracks.dsc", 3, 2);
    WriteHouse(L"shed.dsc", 0, 2);

    // Soldiers that take damage through their script, as the mission's soldiers do.
    WorldWriteScripted(sim_, L"rifleman.dsc", L"Soldier", L"soldier.lua",
                       "function CheckDamage(d) object.SetHealth(object.GetHealth() - d)"
                       " if object.GetHealth() <= 0 then object.Die() end end");
  }

  // Writes a house descriptor on the shared barracks model. The places become the garrison's
  // capacity and the delay counts ticks between an order's start and a member stepping out.
  // Without a script name the house has no script.
  void WriteHouse(const std::wstring& name, int places, int unloadDelay,
                  const std::wstring& script = std::wstring()) {
    auto desc = WorldNewDesc<objects::HouseDesc>(L"House");
    desc->ModelFile = L"barracks.mdl";
    desc->Garrison = places;
    desc->UnloadDelay = unloadDelay;
    desc->LuaScriptName = script;
    sim_.WriteDesc(name, *desc);
  }

  // Soldiers taken into the house as boarding puts them there, in order.
  std::vector<GameObjectPtr> Garrison(objects::House& house, int count) {
    std::vector<GameObjectPtr> members;
    for (int i = 0; i < count; ++i) {
      const GameObjectPtr man = sim_.Place(L"rifleman.dsc", math::vec3(20.0f + 2.0f * i, 0.0f, 20.0f));
      // The seat index is the garrison's size before the man is added, so it names the first free
      // place. Were AddToGarrison called first, the third man of a three-place house would ask for
      // seat 3, one past the last.
      man->OnLoad(house.GetGarrisonSeat(house.GetGarrisonSize()), house);
      house.AddToGarrison(man);
      members.push_back(man);
    }
    return members;
  }

  // Returns a copy, so a list taken before a tick can still be compared after the garrison has
  // changed.
  static std::vector<GameObjectPtr> Members(const objects::House& house) {
    return std::vector<GameObjectPtr>(house.GarrisonBegin(), house.GarrisonEnd());
  }

  // The level map's ground where most of these objects stand, (10, 20).
  float ground_ = 0.0f;

  // Asks Contains before Find and answers null for an id that is not on the map, so callers can
  // use the result as a plain yes or no.
  GameObjectPtr OnMap(std::int32_t id) const {
    return map_.GetObjects().Contains(id) ? map_.GetObjects().Find(id) : GameObjectPtr();
  }

  // The objects on the map made after the id, in id order.
  std::vector<GameObjectPtr> MadeAfter(std::int32_t id) const {
    // Walks the ids from the one after the mark up to the latest one given out, both ends
    // included. An object that was made but is not on the map, or has left it since, is skipped.
    // Callers read GetObjectIds as the mark just before the action they watch.
    std::vector<GameObjectPtr> made;
    for (std::int32_t i = id + 1; i <= managers::ObjectManager::Instance().GetObjectIds(); ++i) {
      if (const GameObjectPtr object = OnMap(i)) made.push_back(object);
    }
    return made;
  }
};

// ---- Houses ---------------------------------------------------------------------------------------

TEST_F(WorldObjectsTest, AHouseBindsItsFirePositionsAndOffersItsOrdersByPlaces) {
  const GameObjectPtr barracks = sim_.Place(L"barracks.dsc", math::vec3(10.0f, 0.0f, 20.0f));
  const GameObjectPtr shed = sim_.Place(L"shed.dsc", math::vec3(-10.0f, 0.0f, 20.0f));
  auto& house = static_cast<objects::House&>(*barracks);
  // The names are matched without regard to case; the third place has no locator.
  EXPECT_EQ(house.FirePositions(), (std::vector<int>{0, 1, -1}));
  EXPECT_EQ(house.GetGarrison().GetCapacity(), 3);
  EXPECT_TRUE(house.HasFreePlace());
  EXPECT_TRUE(house.GetOptions() & objects::options::Controllable);
  EXPECT_TRUE(house.GetOptions() & objects::options::Pickable);
  // A place without a locator seats its member at the house itself.
  EXPECT_TRUE(house.GetGarrisonSeat(1).GetTranslation().Equals(math::vec3(9.0f, ground_ + 3.0f, 20.0f), 1e-4f));
  EXPECT_TRUE(house.GetGarrisonSeat(2).Equals(house.CurrentState().Matrix, 0.0f));

  auto& empty = static_cast<objects::House&>(*shed);
  EXPECT_FALSE(empty.HasFreePlace());
  EXPECT_FALSE(empty.GetOptions() & objects::options::Controllable);

  struct Case {
    objects::House* house;
    int members;
    std::vector<std::int32_t> ids;
    std::vector<bool> enabled;
  };
  // The first two cases share one house, so their order matters: the buttons of the empty house
  // must be read before a man is put into it. Button 23 is disabled with nobody inside and enabled
  // with one member, and the house without places ends up with button 7 alone.
  for (const Case& c : {Case{&house, 0, {23, 7}, {false, true}}, Case{&house, 1, {23, 7}, {true, true}},
                        Case{&empty, 0, {7}, {true}}}) {
    if (c.members > 0) Garrison(*c.house, c.members);
    // The list handed over already holds one entry, so GetOrderCommands is exercised on a list
    // that is not empty, and the sizes checked below count what is in it afterwards.
    std::vector<objects::GameObjectOrderCommandDescPtr> buttons{new objects::StopAllOrderDesc(1, false)};
    c.house->GetOrderCommands(buttons);
    ASSERT_EQ(buttons.size(), c.ids.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->CommandId, c.ids[i]);
      EXPECT_EQ(buttons[i]->Enabled, c.enabled[i]);
    }
  }
}

TEST_F(WorldObjectsTest, MembersEnterOnceAtTheirFirePositionsAndLiveWithTheHouse) {
  auto& house = static_cast<objects::House&>(*sim_.Place(L"barracks.dsc", math::vec3(10.0f, 0.0f, 20.0f)));
  const std::vector<GameObjectPtr> men = Garrison(house, 2);
  // Taking the cargo mark clears it, and the next line clears the info mark by hand. Any of the
  // two seen after the repeated AddToGarrison could then come from that call alone.
  EXPECT_TRUE(house.TakeCargoChanged());
  house.SetFlags(flags::InfoChanged, false);
  house.AddToGarrison(men[0]);
  EXPECT_EQ(house.GetGarrisonSize(), 2);
  EXPECT_FALSE(house.HasFlags(flags::CargoChanged));
  EXPECT_FALSE(house.HasFlags(flags::InfoChanged));
  EXPECT_EQ(Members(house), men);
  EXPECT_TRUE(men[1]->HasFlags(flags::Cargo));

  // The house's tick drives the seated members: their states move on with it.
  sim_.Start();
  sim_.Run(3);
  // A seated man is off the map, so the ticks his states show below must have reached him through
  // the house.
  EXPECT_FALSE(OnMap(men[1]->GetId()));
  EXPECT_EQ(men[0]->NextState().Tick, 3);
  EXPECT_EQ(men[0]->CurrentState().Tick, house.CurrentState().Tick);
  // Seat 0 is the locator at x +1 and height 3, which puts him at x 10 + 1 = 11.
  EXPECT_TRUE(men[0]->CurrentState().GetPosition().Equals(math::vec3(11.0f, ground_ + 3.0f, 20.0f), 1e-4f));

  // Selection passes from the house to the men inside, and deselecting takes it off them again.
  house.Select();
  EXPECT_TRUE(men[1]->HasFlags(flags::Selected));
  house.Deselect();
  EXPECT_FALSE(men[0]->HasFlags(flags::Selected));
}

// The map draws a house with the soldiers at its fire positions, in the scene and in the shadow
// pass; they are off the map and in no draw set of their own.
TEST_F(WorldObjectsTest, AGarrisonedHouseDrawsItsSoldiersAtTheirFirePositions) {
  // The renderer must exist and be initialised before the skin effects are installed, and the
  // teardown at the end runs the other way round: effects first, then the renderer.
  render::CreateRenderer(render::Renderer::NullKind);
  render::RenderWindow window;
  render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
  models::InstallSkinEffects();
  models::Model& lodge = sim_.AddModel(L"lodge.mdl");
  lodge.Box = math::box(math::vec3(0.0f, 2.0f, 0.0f), math::vec3(4.0f, 2.0f, 4.0f));
  lodge.Locators.resize(2);
  lodge.Locators[0].Name = L"locator_fireposition_01";
  lodge.Locators[0].Transform = WorldAt(1.0f, 3.0f, 0.0f);
  lodge.Locators[1].Name = L"locator_fireposition_02";
  lodge.Locators[1].Transform = WorldAt(-1.0f, 3.0f, 0.0f);
  // One subset for the lodge and one for the soldier model make one draw call per object, which is
  // what lets the expected draws be counted by hand.
  objects::testing::GiveOneSubset(lodge);
  auto lodgeDesc = WorldNewDesc<objects::HouseDesc>(L"House");
  lodgeDesc->ModelFile = L"lodge.mdl";
  lodgeDesc->Garrison = 2;
  sim_.WriteDesc(L"lodge.dsc", *lodgeDesc);
  objects::testing::GiveOneSubset(sim_.AddSoldierModel(L"man.mdl", math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.3f))));
  auto gunner = WorldNewDesc<objects::GameObjectDesc>(L"Soldier");
  gunner->ModelFile = L"man.mdl";
  sim_.WriteDesc(L"gunner.dsc", *gunner);
  {
    // This inner block ends before the skin effects are uninstalled, so the counted pointers to
    // the house and its men, the camera and the references into the map's view do not outlast the
    // renderer.
    const GameObjectPtr barracks = sim_.Place(L"lodge.dsc", math::vec3(10.0f, 0.0f, 20.0f));
    auto& house = static_cast<objects::House&>(*barracks);
    std::vector<GameObjectPtr> men;
    for (int i = 0; i < 2; ++i) {
      men.push_back(sim_.Place(L"gunner.dsc", math::vec3(20.0f + 2.0f * i, 0.0f, 20.0f)));
      // The house starts empty, so the loop index and the garrison's size are the same number
      // here.
      men.back()->OnLoad(house.GetGarrisonSeat(i), house);
      house.AddToGarrison(men.back());
      // The men are taken off the map by hand before the game starts, so nothing but the house is
      // left to draw them.
      map_.RemoveObject(men.back());
    }
    sim_.Start();
    sim_.Run(1);

    render::Camera camera;
    camera.SetPerspective(1.2f, 1.0f, 500.0f);
    // The camera looks down from (10, 60, -20) along (0, -60, 40); the full length of that vector
    // ends at (10, 0, 20), so the house stands in the middle of the picture.
    camera.SetViewNormalized(math::vec3(10.0f, 60.0f, -20.0f), math::Normalize(math::vec3(0.0f, -60.0f, 40.0f)),
                             math::AxisY);
    // The view goes through its steps in order: it is registered, the patches it sees are streamed
    // in, the draw sets are gathered from them, the animations are brought up to date, and then
    // the objects are drawn. The checks in between depend on the steps before them.
    map::ViewCache& view = map_.GetCacheEntry(map_.RegisterView(&camera));
    map_.StreamVisiblePatches(view);
    map_.UpdateDrawSets(view);
    // The house has to be in the view's set while its men are not. Otherwise the draws counted
    // below would not show that the house passes its garrison on.
    ASSERT_TRUE(view.StaticSet.Contains(barracks->GetId()));
    for (const GameObjectPtr& member : men) EXPECT_FALSE(view.MovingSet.Contains(member->GetId()));
    map_.UpdateAnimations(view);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(men[i]->GetRenderTransform().GetTranslation().Equals(house.GetGarrisonSeat(i).GetTranslation(), 1e-4f));
    }
    const auto& console = static_cast<const render::ConsoleRenderer&>(*render::GetRenderer());
    // Counts the recorded draws made with the skin effect. It is read after each pass, and the
    // record must start afresh between passes: the expected counts are 3, 3 and 0, not running
    // totals.
    const auto skinDraws = [&] {
      return std::count_if(console.Draws().begin(), console.Draws().end(),
                           [](const render::ConsoleDraw& draw) { return draw.Effect == L"MSkin"; });
    };
    map_.RenderObjects(view);
    // One draw for the house and one for each of the two men: 1 + 2 = 3. The shadow pass below has
    // to come to the same number.
    EXPECT_EQ(skinDraws(), 3);
    render::GetRenderer()->EndScene();
    map_.RenderObjectShadows(view);
    EXPECT_EQ(skinDraws(), 3);
    render::GetRenderer()->EndScene();
    // A house out of sight draws neither itself nor its garrison.
    barracks->SetFlags(flags::Visible, false);
    map_.RenderObjects(view);
    EXPECT_EQ(skinDraws(), 0);
    // The map lets go of its objects here, while the renderer and the effects still exist.
    map_.Reset();
  }
  models::UninstallSkinEffects();
  render::DestroyRenderer();
}

TEST_F(WorldObjectsTest, UnloadAllEmptiesTheHouseLastInFirstOutThenGivesItUp) {
  const objects::PlayerPtr side = objects::testing::AddPlayer(L"Player", 1);
  auto& house = static_cast<objects::House&>(*sim_.Place(L"barracks.dsc", math::vec3(10.0f, 0.0f, 20.0f)));
  // The house is given a real owner first, so that finding the null player as its owner at the end
  // shows a change.
  house.SetPlayer(side);
  const std::vector<GameObjectPtr> men = Garrison(house, 3);
  sim_.Start();
  // The order is held by a counted pointer of the test's own, so its state can still be read after
  // the house is done with it.
  const boost::intrusive_ptr<GameObjectCommand> order(new objects::UnloadAllCommand(true));
  sim_.Queue(&house, order.get(), GameObjectCommand::Replace);

  std::vector<std::pair<int, std::int32_t>> left;  // tick, member id
  for (int tick = 1; tick <= 12 && order->State != GameObjectCommand::Done; ++tick) {
    // Who left is found by comparison: the members before the tick against the garrison after it.
    // This gives the exact tick of each departure, and the loop ends early once the order is done.
    const std::vector<GameObjectPtr> before = Members(house);
    sim_.Run(1);
    for (const GameObjectPtr& man : before) {
      if (!house.GetGarrison().Contains(*man)) left.emplace_back(tick, man->GetId());
    }
  }
  // The order starts on tick 1 and the delay is 2 ticks, so the last man in steps out on tick 1 +
  // 2 = 3. The countdown then begins again for the next one, giving ticks 5 and 7.
  const std::vector<std::pair<int, std::int32_t>> expected{
      {3, men[2]->GetId()}, {5, men[1]->GetId()}, {7, men[0]->GetId()}};
  EXPECT_EQ(left, expected);
  EXPECT_EQ(order->State, GameObjectCommand::Done);
  EXPECT_EQ(house.GetOwnerPlayer(), objects::GetNullPlayer());
  for (const GameObjectPtr& man : men) {
    // A man who has stepped out is no longer cargo and is an object of the map again.
    EXPECT_FALSE(man->HasFlags(flags::Cargo));
    EXPECT_TRUE(OnMap(man->GetId()));
  }
}

// The cancelled order is not dropped on the spot. The countdown already under way runs to its end,
// one man leaves, and then the order reports Done and the house is free again.
TEST_F(WorldObjectsTest, CancellingUnloadAllStillLetsThePendingMemberOut) {
  auto& house = static_cast<objects::House&>(*sim_.Place(L"barracks.dsc", math::vec3(10.0f, 0.0f, 20.0f)));
  const std::vector<GameObjectPtr> men = Garrison(house, 3);
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> order(new objects::UnloadAllCommand(true));
  sim_.Queue(&house, order.get(), GameObjectCommand::Replace);
  sim_.Run(2);  // started, one tick of the countdown
  ASSERT_EQ(order->State, GameObjectCommand::Running);
  order->State = GameObjectCommand::Cancelled;
  // With these four ticks the run is six ticks long. An order left running would have let men out
  // on ticks 3 and 5; after the cancelling just the last one in, men[2], may be missing.
  sim_.Run(4);
  EXPECT_EQ(order->State, GameObjectCommand::Done);
  EXPECT_EQ(Members(house), (std::vector<GameObjectPtr>{men[0], men[1]}));
  EXPECT_FALSE(house.IsInTransport());
}

// Three orders are given to the same house one after another, so the garrison carries over: the
// first lets men[0] out, and the other two name a stranger and nobody, which must leave men[1]
// inside. All three still take the full delay and finish.
TEST_F(WorldObjectsTest, UnloadLetsOnlyAMemberOutAfterTheDelay) {
  auto& house = static_cast<objects::House&>(*sim_.Place(L"barracks.dsc", math::vec3(10.0f, 0.0f, 20.0f)));
  const std::vector<GameObjectPtr> men = Garrison(house, 2);
  const GameObjectPtr stranger = sim_.Place(L"rifleman.dsc", math::vec3(-30.0f, 0.0f, -30.0f));
  const math::vec3 strangerAt = stranger->CurrentState().GetPosition();
  sim_.Start();
  struct Case {
    GameObjectPtr named;
    std::vector<GameObjectPtr> staying;
  };
  for (const Case& c : {Case{men[0], {men[1]}}, Case{stranger, {men[1]}}, Case{GameObjectPtr(), {men[1]}}}) {
    const boost::intrusive_ptr<GameObjectCommand> order(new objects::UnloadCommand(c.named, true));
    sim_.Queue(&house, order.get(), GameObjectCommand::Replace);
    // From its start, the order takes the delay's two ticks.
    int started = 0, ended = 0;
    for (int tick = 1; tick <= 8 && ended == 0; ++tick) {
      sim_.Run(1);
      // The start is the first tick after which the order is no longer New. Measuring from there
      // keeps the length apart from the tick at which the house picks the order up. If it never
      // finished, ended would stay 0 and the difference would not be 2.
      if (started == 0 && order->State != GameObjectCommand::New) started = tick;
      if (order->State == GameObjectCommand::Done) ended = tick;
    }
    EXPECT_EQ(ended - started, 2);
    EXPECT_EQ(Members(house), c.staying);
  }
  EXPECT_FALSE(men[0]->HasFlags(flags::Cargo));
  // An object that is not a member is left where it is.
  EXPECT_EQ(stranger->CurrentState().GetPosition(), strangerAt);
}

TEST_F(WorldObjectsTest, GarrisonDamageFromTheHouseScriptHurtsOneMemberAndDropsTheDead) {
  // The script does nothing by itself, so the damage in this test comes from the calls run through
  // DoScript.
  sim_.WriteScript(L"barracks.lua", "function Main() end");
  WriteHouse(L"scripted.dsc", 3, 2, L"barracks.lua");
  auto& house = static_cast<objects::House&>(*sim_.Place(L"scripted.dsc", math::vec3(10.0f, 0.0f, 20.0f)));
  const std::vector<GameObjectPtr> men = Garrison(house, 3);
  sim_.Start();
  const float full = men[0]->GetHealth();
  // The men need more than 10 health, or the single hit of 10 below would kill instead of wound.
  ASSERT_GT(full, 10.0f);

  // Calls that must hurt nobody: a place past the last member (the three count from 0 to 2), a
  // negative place, a missing amount, and a place or an amount that is not a number.
  const std::wstring ignored[] = {L"house.DoGarrisonDamage(3, 10)", L"house.DoGarrisonDamage(-1, 10)",
                                  L"house.DoGarrisonDamage(0)", L"house.DoGarrisonDamage('a', 10)",
                                  L"house.DoGarrisonDamage(0, 'x')"};
  for (const std::wstring& call : ignored) {
    house.DoScript(call, L"test");
    for (const GameObjectPtr& man : men) EXPECT_EQ(man->GetHealth(), full) << common::WideToNarrow(call);
  }
  // Places count from 0, so this hits the second man and leaves the size of the garrison alone.
  house.DoScript(L"house.DoGarrisonDamage(1, 10)", L"test");
  EXPECT_EQ(men[1]->GetHealth(), full - 10.0f);
  EXPECT_EQ(house.GetGarrisonSize(), 3);

  house.DoScript(L"house.DoGarrisonDamage(0, 100000)", L"test");
  EXPECT_TRUE(men[0]->IsDyingOrDead());
  // The others keep their order, each now paired with the place one lower.
  EXPECT_EQ(Members(house), (std::vector<GameObjectPtr>{men[1], men[2]}));
  EXPECT_TRUE(house.TakeCargoChanged());
}

// ---- Placement ----------------------------------------------------------------------------------------

TEST_F(WorldObjectsTest, StandingObjectsSettleOnTheGroundAndStandUprightWhenTheyMust) {
  // One object for each row, made at an offset from the ground. The upright column tells what
  // becomes of a leaning object; one made straight stays straight either way.
  struct Case {
    const wchar_t* desc;
    float offset;  // above the ground
    bool tilted;
    float height;  // after placement
    bool upright;
  };
  // A house keeps a small gap: 0.029 above or below the ground stays as it is, while 0.031 is
  // pulled to the ground, so the tolerance lies between the two. A ruin, a demolition and a mine
  // keep the height and the lean they were made with; a stand comes down to the ground but goes on
  // leaning.
  const Case cases[] = {
      {L"House.dsc", 0.029f, false, ground_ + 0.029f, true}, {L"House.dsc", -0.029f, false, ground_ - 0.029f, true},
      {L"House.dsc", 0.031f, false, ground_, true},         {L"House.dsc", 2.0f, true, ground_, true},
      {L"Stand.dsc", 2.0f, true, ground_, false},           {L"Tree.dsc", 0.5f, true, ground_, true},
      {L"Bridge.dsc", 3.0f, true, ground_, true},           {L"Ruine.dsc", 3.0f, true, ground_ + 3.0f, false},
      {L"Demolition.dsc", 3.0f, true, ground_ + 3.0f, false}, {L"Mine.dsc", 2.0f, true, ground_ + 2.0f, false},
  };
  const math::vec3 lean = math::Normalize(math::vec3(0.3f, 1.0f, 0.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(common::WideToNarrow(c.desc) + " " + std::to_string(c.offset));
    objects::Transformation placement;
    // The placement is built by hand because it needs a leaning up direction as well as a yaw of
    // 0.5. The yaw must come through even where the object is set upright.
    placement.Set(c.tilted ? lean : math::AxisY, 0.5f, math::vec3(10.0f, ground_ + c.offset, 20.0f));
    const GameObjectPtr object = objects::CreateObject(c.desc, placement);
    // The object is marked as changed and started before it goes on the map; the state read below
    // is the one left after all three steps.
    object->SetFlags(flags::Changed);
    object->Start();
    map_.AddObject(object);
    EXPECT_NEAR(object->CurrentState().GetPosition().y, c.height, 1e-5f);
    EXPECT_EQ(object->CurrentState().Normal.Equals(math::AxisY, 1e-5f), c.upright || !c.tilted);
    EXPECT_NEAR(object->CurrentState().Yaw, 0.5f, 1e-5f);
    // The inverse follows the move.
    EXPECT_TRUE((object->CurrentState().Matrix * object->CurrentState().Inverse).Equals(math::mat4x4(), 1e-4f));
  }
}

// A bridge rests on the base height of the patch under it, and always upright: over open sea and
// over a lake the sea level, over a gorge the gorge's floor; where the map gives no base height (a
// patch without ground, or no patch outside the map) it keeps its height and waits for one.
TEST_F(WorldObjectsTest, ABridgeRestsOnThePatchBaseHeightOverWaterAndGorges) {
  // Rows of patches, the highest z first: open sea; a gorge 30 deep across x -30 to 30, its floor 10
  // above the sea; a patch without ground; a lake whose bed lies 10 below the sea.
  const auto field = [](float x, float z) {
    if (z < -128.0f) return -10.0f;
    return std::fabs(x) < 30.0f ? 10.0f : 40.0f;
  };
  map::testing::SetSmallMapParameters();
  map::testing::BuildMap(map_, {"oooo", "rrrr", "eeee", "rrrr"}, field);
  map::testing::BuildMapGrid(map_, field);
  // The deck reaches 20 to either side in x and 4 in z, so even when turned its corners stay about
  // 20.4 from the middle. That is within the 30 to the gorge's edge, and the whole bridge lies
  // over the floor.
  sim_.AddModel(L"deck.mdl").Box = math::box(math::vec3(0.0f, 2.0f, 0.0f), math::vec3(20.0f, 2.0f, 4.0f));
  auto desc = WorldNewDesc<objects::GameObjectDesc>(L"Bridge");
  desc->ModelFile = L"deck.mdl";
  sim_.WriteDesc(L"deck.dsc", *desc);
  struct Case {
    const char* what;
    math::vec3 at;
    bool found;
    float height;
  };
  // The rows are 128 deep and start at z 256, so z 190, 64, -64 and -190 pick one row each from
  // the first to the last. All begin at height 20, which no found base height equals, so a height
  // of 20 afterwards means the bridge was not moved.
  const Case cases[] = {
      {"open sea", {0.0f, 20.0f, 190.0f}, true, 0.0f},
      {"a gorge", {0.0f, 20.0f, 64.0f}, true, 10.0f},
      {"a lake", {0.0f, 20.0f, -190.0f}, true, 0.0f},
      {"a patch without ground", {0.0f, 20.0f, -64.0f}, false, 20.0f},
      {"outside the map", {400.0f, 20.0f, 0.0f}, false, 20.0f},
  };
  const math::vec3 lean = math::Normalize(math::vec3(0.2f, 1.0f, 0.1f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    objects::Transformation placement;
    placement.Set(lean, 0.75f, c.at);
    const GameObjectPtr bridge = objects::CreateObject(L"deck.dsc", placement);
    // The placement is opened again by hand: no longer placed, and pending. FixPlacement then has
    // work to do, and the pending flag afterwards tells whether it settled.
    bridge->SetFlags(flags::Placed, false);
    bridge->SetFlags(flags::PlacementPending);
    objects::testing::LogCapture log;
    // True means the bridge has its height and waits no longer. False leaves the pending flag set,
    // so it can be tried again. In both cases the bridge is set upright while its x and its yaw
    // stay.
    EXPECT_EQ(bridge->FixPlacement(), c.found);
    EXPECT_EQ(bridge->HasFlags(flags::PlacementPending), !c.found);
    EXPECT_NEAR(bridge->NextState().GetPosition().y, c.height, 1e-3f);
    EXPECT_FLOAT_EQ(bridge->NextState().GetPosition().x, c.at.x);
    EXPECT_TRUE(bridge->NextState().Normal.Equals(math::AxisY, 1e-5f));
    EXPECT_NEAR(bridge->NextState().Yaw, 0.75f, 1e-5f);
    // The logged message is expected for a patch that exists without a base height; the point
    // outside the map, at x 400, is left out.
    if (!c.found && c.at.x < 256.0f) {
      EXPECT_TRUE(log.Contains("Base Height not found for 0"));
    }
  }
}

TEST_F(WorldObjectsTest, PlacementWaitsForTheGroundButTakesTheHeightItIsGiven) {
  // The grid alone answers for a patch without its table: not ready, an estimate all the same.
  map_.Reset();
  map::testing::BuildMap(map_, {"eeee", "eeee", "eeee", "eeee"}, map::testing::Level);
  map::testing::BuildMapGrid(map_, map::testing::Level);
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(10.0f, 9.0f, 20.0f));
  EXPECT_TRUE(house->HasFlags(flags::PlacementPending));
  EXPECT_FALSE(house->FixPlacement());
  // The house takes the estimate of 5 from the grid in place of the 9 it was given, and still
  // reports that it is not finished.
  EXPECT_NEAR(house->NextState().GetPosition().y, 5.0f, 1e-4f);
  // A dead tree or ruin is never fitted again: its pending placement just ends.
  for (const wchar_t* desc : {L"Tree.dsc", L"Ruine.dsc"}) {
    const GameObjectPtr object = sim_.Place(desc, math::vec3(10.0f, 9.0f, 20.0f));
    // The height is written again after placing, since placing may already have moved the object.
    // Finding 9 at the end then shows that FixPlacement left it alone.
    object->NextStateRef().SetTranslation(math::vec3(10.0f, 9.0f, 20.0f));
    object->SetFlags(flags::Dead | flags::PlacementPending);
    EXPECT_TRUE(object->FixPlacement());
    EXPECT_FALSE(object->HasFlags(flags::PlacementPending));
    EXPECT_EQ(object->NextState().GetPosition().y, 9.0f);
  }
}

// ---- Trees ------------------------------------------------------------------------------------------

class TreeTest : public WorldObjectsTest {
 protected:
  void SetUp() override {
    WorldObjectsTest::SetUp();
    models::Model& pine = sim_.AddModel(L"pine.mdl");
    pine.Box = math::box(math::vec3(0.0f, 4.0f, 0.0f), math::vec3(1.0f, 4.0f, 1.0f));
    pine.Frames.resize(2);
    // The crown group holds the second frame and is the first group of the model, so its id is 0.
    // Hiding it must leave the trunk's frame alone.
    pine.Groups.push_back({L"Crown", {1}});
    // The zone is narrower and lower than the model's own box, half extents 0.5 and 2 against 1
    // and 4, so a test can tell which of them the tree reports.
    pine.DamageZones.push_back({L"trunk", math::box(math::vec3(0.0f, 2.0f, 0.0f), math::vec3(0.5f, 2.0f, 0.5f)), -1});
    for (const wchar_t* effect : {L"burst.dsc", L"leaves.dsc"}) {
      descs::BasicDescPtr desc = Simulation::NewDesc(L"Effect");
      dynamic_cast<objects::GameObjectDesc&>(*desc).Name = effect;
      sim_.WriteDesc(effect, *desc);
    }
    WriteTree(L"pine.dsc", L"pine.mdl", L"burst.dsc", L"leaves.dsc");
  }

  void WriteTree(const std::wstring& name, const std::wstring& model, const std::wstring& destruction,
                 const std::wstring& leaves, const std::wstring& script = std::wstring()) {
    auto desc = WorldNewDesc<objects::TreeDesc>(L"Tree");
    desc->ModelFile = model;
    desc->Health = 100.0f;
    desc->CrownLevel = 26;
    desc->DestructionEffect = destruction;
    desc->LeavesEffect = leaves;
    // Left empty so that the lists of new objects, which the tests compare exactly, hold the
    // destruction and the leaves effects and nothing else.
    desc->WaveEffect.clear();
    desc->LuaScriptName = script;
    sim_.WriteDesc(name, *desc);
  }

  objects::Tree& PlaceTree(const std::wstring& desc = L"pine.dsc") {
    // The member holds the tree by a counted pointer while the caller works with a plain
    // reference. The next call replaces it, so a test should go on with the newest tree.
    tree_ = sim_.Place(desc, math::vec3(10.0f, 0.0f, 20.0f));
    return static_cast<objects::Tree&>(*tree_);
  }

  // The names of the effect objects made since the id.
  std::vector<std::wstring> EffectsAfter(std::int32_t id) const {
    // Lists whatever was put on the map since the mark, effect or not, in the order it was made.
    // An exact comparison therefore also shows that nothing else appeared.
    std::vector<std::wstring> names;
    for (const GameObjectPtr& object : MadeAfter(id)) names.push_back(object->DescName);
    return names;
  }

  // The sphere's centre is 2 to the side of the trees placed at (10, 20) and 1 above the ground at
  // 5, so with radius 5 it reaches the trunk.
  const math::sphere blast_{math::vec3(12.0f, 6.0f, 20.0f), 5.0f};
  GameObjectPtr tree_;
};

TEST_F(TreeTest, UnscriptedHitsHurtByTheirOwnShares) {
  struct Case {
    bool splash;
    float damage;
    float health;  // after the hit
  };
  // A direct hit of 200 is too weak to hurt at all, while one of 300 takes a third, the whole 100.
  // A splash of 330 takes 330 / 33 = 10 and leaves 90. A new tree is placed for each case, so no
  // damage carries over.
  for (const Case& c : {Case{false, 200.0f, 100.0f}, Case{false, 300.0f, 100.0f - 300.0f * 0.33333334f},
                        Case{true, 330.0f, 100.0f - 330.0f * 0.030303031f}, Case{true, 0.0f, 100.0f}}) {
    objects::Tree& tree = PlaceTree();
    if (c.splash) {
      tree.CheckSplashDamage(c.damage, -1.0f, {}, blast_);
    } else {
      tree.CheckDirectDamage(c.damage, 50.0f, 0, math::vec3(), 100.0f);
    }
    EXPECT_FLOAT_EQ(tree.GetHealth(), c.health) << c.splash << " " << c.damage;
  }
}

TEST_F(TreeTest, ASplashThrowsUpTheDestructionEffectThenTheLeaves) {
  objects::Tree& tree = PlaceTree();
  std::int32_t mark = managers::ObjectManager::Instance().GetObjectIds();
  // 330 takes 10 and leaves 90, well above the crown level of 26, so the tree answers with the
  // destruction effect.
  tree.CheckSplashDamage(330.0f, 40.0f, {}, blast_);
  EXPECT_EQ(EffectsAfter(mark), std::vector<std::wstring>{L"burst.dsc"});
  EXPECT_TRUE(tree.HasCrown());

  tree.SetHealth(27.0f);
  mark = managers::ObjectManager::Instance().GetObjectIds();
  tree.CheckSplashDamage(33.0f, 40.0f, {}, blast_);  // 1 off: 26 is not below the crown level
  EXPECT_TRUE(tree.HasCrown());
  // This second point takes the health from 26 to 25, below the level, and the crown goes. The
  // mark is read again afterwards, so the next splash is judged by its own effects: a tree without
  // a crown throws leaves.
  tree.CheckSplashDamage(33.0f, 40.0f, {}, blast_);
  EXPECT_FALSE(tree.HasCrown());
  mark = managers::ObjectManager::Instance().GetObjectIds();
  tree.CheckSplashDamage(33.0f, 40.0f, {}, blast_);
  EXPECT_EQ(EffectsAfter(mark), std::vector<std::wstring>{L"leaves.dsc"});

  // No effect named, or one that cannot be made: the damage still counts.
  WriteTree(L"bare.dsc", L"pine.mdl", L"", L"missing.dsc");
  // The two healths lie on either side of the crown level of 26. In both cases a splash of 33 must
  // take its 1 point and make no object.
  for (float health : {100.0f, 20.0f}) {
    objects::Tree& bare = PlaceTree(L"bare.dsc");
    bare.SetHealth(health);
    mark = managers::ObjectManager::Instance().GetObjectIds();
    bare.CheckSplashDamage(33.0f, -1.0f, {}, blast_);
    EXPECT_TRUE(EffectsAfter(mark).empty());
    EXPECT_FLOAT_EQ(bare.GetHealth(), health - 1.0f);
  }
}

TEST_F(TreeTest, AnExplosionNearbyReachesTheTreeOnce) {
  auto blast = WorldNewDesc<objects::DetonationDesc>(L"Detonation");
  // 660 divided by 33 is 20, so one hit leaves the tree at 80. Being reached twice within the run
  // would leave 60.
  blast->Damage = 660.0f;
  blast->Radius = 6.0f;
  sim_.WriteDesc(L"blast.dsc", *blast);
  objects::Tree& tree = PlaceTree();
  sim_.Start();
  objects::Transformation at;
  at.SetPosition(math::vec3(12.0f, ground_ + 1.0f, 20.0f));
  const GameObjectPtr made = objects::CreateObject(L"blast.dsc", at);
  auto& detonation = static_cast<objects::Detonation&>(*made);
  // The detonation is set off and started before it goes on the map, and the mark is read after
  // that, so the blast itself is not among the new objects.
  detonation.Detonate(0, -1.0f);
  detonation.Start();
  map_.AddObject(made);
  const std::int32_t mark = managers::ObjectManager::Instance().GetObjectIds();
  sim_.Run(6);
  EXPECT_FLOAT_EQ(tree.GetHealth(), 100.0f - 660.0f * 0.030303031f);
  EXPECT_EQ(EffectsAfter(mark), std::vector<std::wstring>{L"burst.dsc"});
}

TEST_F(TreeTest, TheCrownFallsBelowTheCrownLevelAndTheTreeAtZero) {
  struct Case {
    float health;
    bool crown;
  };
  // A health beyond the int range keeps its crown under a hit of nothing, as any health above the
  // level does.
  for (const Case& c : {Case{25.9f, false}, Case{26.0f, true}, Case{26.5f, true}, Case{3.0e9f, true},
                        Case{1.0e30f, true}}) {
    objects::Tree& tree = PlaceTree();
    const int crown = tree.GetModel().GetFrameGroupId(L"Crown");
    ASSERT_EQ(crown, 0);
    tree.SetHealth(c.health);
    // A hit of nothing makes the tree compare its health with the crown level without changing the
    // health, so the value just set is the one judged. The level itself keeps the crown: 26.0
    // stays, 25.9 does not.
    tree.CheckDamage(0.0f);
    EXPECT_EQ(tree.HasCrown(), c.crown) << c.health;
    EXPECT_EQ(tree.GetModel().GetGroupVisible(crown), c.crown) << c.health;
    EXPECT_TRUE(tree.HasFlags(flags::InfoChanged));
  }
  // A model without the group: the crown still goes at the threshold, nothing is hidden.
  WriteTree(L"bush.dsc", L"barracks.mdl", L"", L"");
  objects::Tree& bush = PlaceTree(L"bush.dsc");
  // 100 - 80 = 20 is below 26, so the crown is lost although there is no group to hide.
  bush.CheckDamage(80.0f);
  EXPECT_FALSE(bush.HasCrown());

  objects::Tree& tree = PlaceTree();
  // The health stops at 0 and does not go down to -900.
  tree.CheckDamage(1000.0f);
  EXPECT_EQ(tree.GetHealth(), 0.0f);
  EXPECT_TRUE(tree.IsDyingOrDead());
  // A felled tree is not felled again by the next hit.
  const std::int32_t mark = managers::ObjectManager::Instance().GetObjectIds();
  tree.CheckSplashDamage(330.0f, -1.0f, {}, blast_);
  EXPECT_TRUE(tree.IsDyingOrDead());
  EXPECT_EQ(EffectsAfter(mark).size(), 1u);
}

TEST_F(TreeTest, ScriptedHooksTakeTheHitsInstead) {
  // The hooks write down what they are called with and change nothing, so the health must still be
  // 100 at the end and the joined list shows which hook took which hit, in order.
  sim_.WriteScript(L"pine.lua",
                   "hits = {} function CheckDirectDamage(d) hits[#hits + 1] = 'direct' .. d end"
                   " function CheckSplashDamage(d) hits[#hits + 1] = 'splash' .. d end"
                   " function CheckDamage(d) hits[#hits + 1] = 'damage' .. d end");
  WriteTree(L"scripted.dsc", L"pine.mdl", L"burst.dsc", L"leaves.dsc", L"pine.lua");
  objects::Tree& tree = PlaceTree(L"scripted.dsc");
  tree.Start();
  const std::int32_t mark = managers::ObjectManager::Instance().GetObjectIds();
  tree.CheckDirectDamage(300.0f, 50.0f, 0, math::vec3(), 10.0f);
  tree.CheckSplashDamage(330.0f, -1.0f, {}, blast_);
  // Zones met but no zone hook: the tree's own rule.
  tree.CheckSplashDamage(33.0f, -1.0f, {{0, math::vec3(0.0f, 2.0f, 0.0f)}}, blast_);
  tree.CheckDamage(5.0f);
  // Lua has no plain string for a table, so the list is first joined into one and left in a global
  // that can be read from here.
  tree.DoScript(L"result = table.concat(hits, ',')", L"test");
  scripts::LuaState& state = tree.GetScriptState();
  state.GetGlobal("result");
  EXPECT_EQ(state.ToString(-1), L"direct300,splash330,damage1,damage5");
  // GetGlobal leaves its value on the Lua stack, and the pop takes it off again so the stack is as
  // it was.
  state.Pop(1);
  EXPECT_EQ(tree.GetHealth(), 100.0f);
  EXPECT_EQ(EffectsAfter(mark), std::vector<std::wstring>{L"burst.dsc"});
}

TEST_F(TreeTest, ItsBoxIsTheFirstDamageZoneAndALoadGivesTheCrownBack) {
  objects::Tree& tree = PlaceTree();
  // The box is the trunk zone moved to the tree: its centre is 2 above the ground and its half
  // extents are the zone's, not the larger ones of the model.
  const math::box box = tree.GetWorldBoundingBox();
  EXPECT_TRUE(box.centre.Equals(math::vec3(10.0f, ground_ + 2.0f, 20.0f), 1e-4f));
  EXPECT_TRUE(box.half.Equals(math::vec3(0.5f, 2.0f, 0.5f), 1e-4f));

  tree.CheckDamage(90.0f);
  ASSERT_FALSE(tree.HasCrown());
  // The id is kept because the reset below clears away the objects, and the reference with them.
  // The loaded tree is another object found under the same id.
  const std::int32_t id = tree.GetId();
  const std::string saved = objects::testing::SaveGame(true);
  objects::testing::ResetSimulationSingletons();
  map::testing::BuildLevelMap(map_);
  ASSERT_EQ(objects::testing::LoadGame(saved, true), 0);
  auto& loaded = static_cast<objects::Tree&>(*OnMap(id));
  // The saved tree has 100 - 90 = 10 health left, below the crown level, yet it comes back with
  // its crown. The health itself is restored as saved.
  EXPECT_TRUE(loaded.HasCrown());
  EXPECT_FLOAT_EQ(loaded.GetHealth(), 10.0f);
}

// ---- Ruins, effects, triggers ---------------------------------------------------------------------

TEST_F(WorldObjectsTest, ARuinReplacesADeadHouseAndVanishesAfterItsTime) {
  struct Case {
    const wchar_t* name;
    float seconds;
    int diesAfter;  // ticks; 0: never within the run
  };
  sim_.Start();
  for (const Case& c : {Case{L"rubble", 2.5f, 25}, Case{L"heap", 0.0f, 0}, Case{L"dust", 0.05f, 0}}) {
    SCOPED_TRACE(c.seconds);
    auto ruin = WorldNewDesc<objects::RuineDesc>(L"Ruine");
    ruin->Name = c.name;
    // The lifetime is kept in whole ticks, ten to the second: 2.5 s gives 25. 0.05 s is half a
    // tick, cut down to 0, and then acts like no limit, so the dust stays just as the heap does.
    ruin->TimeToLive = static_cast<int>(c.seconds * 10.0f);
    sim_.WriteDesc(std::wstring(c.name) + L".dsc", *ruin);
    auto house = WorldNewDesc<objects::HouseDesc>(L"House");
    house->ModelFile = L"barracks.mdl";
    house->RuinDescs = {std::wstring(c.name) + L".dsc"};
    sim_.WriteDesc(std::wstring(c.name) + L"_house.dsc", *house);

    const GameObjectPtr doomed = sim_.Place(std::wstring(c.name) + L"_house.dsc", math::vec3(10.0f, 0.0f, 20.0f));
    const std::int32_t mark = managers::ObjectManager::Instance().GetObjectIds();
    // The ruin is made within Die itself, before any further tick, so the objects after the mark
    // are already complete here.
    doomed->Die();
    const std::vector<GameObjectPtr> made = MadeAfter(mark);
    ASSERT_EQ(made.size(), 1u);
    auto& rubble = static_cast<objects::Ruine&>(*made[0]);
    EXPECT_EQ(rubble.DescName, std::wstring(c.name) + L".dsc");
    // The ruin's descriptor names no model: the ruin takes over the one of the house, and its
    // exact position.
    EXPECT_EQ(rubble.GetModel().GetModel(), doomed->GetModel().GetModel());
    EXPECT_FALSE(rubble.HasFlags(flags::Mobile));
    EXPECT_TRUE(rubble.CurrentState().Matrix.Equals(doomed->CurrentState().Matrix, 0.0f));
    int died = 0;
    // 30 ticks leave room past the 25 of the longest limit; a ruin still standing at the end
    // counts as staying for good.
    for (int tick = 1; tick <= 30 && died == 0; ++tick) {
      sim_.Run(1);
      if (rubble.IsDyingOrDead()) died = tick;
    }
    EXPECT_EQ(died, c.diesAfter);
  }
}

TEST_F(WorldObjectsTest, EffectsStopEmittingOnTimeAndDieWhenTheirParticlesAreGone) {
  // Smoke emits for 0.5 s and its particles live up to 0.5 s more: 10 ticks in all, 5 after a stop.
  // Fire emits for ever and its particles live 0.25 s: 3 ticks after a stop.
  sim_.WriteParticleSystem(L"smoke.psy");
  const partsys::ParticleSystemPtr smoke = partsys::ParticleSystemPool::Instance().LoadTemplate(L"smoke.psy");
  // The timing is put on the pool's template, which the effects placed later are made from, so it
  // has to be in place before the first of them. In order it gives the start, the length of
  // emission, whether it repeats, the particles' life and the spread of that life.
  smoke->AddEmitterTiming({0.0f, 0.5f, false, 0.25f, 0.25f});
  sim_.WriteParticleSystem(L"fire.psy");
  partsys::ParticleSystemPool::Instance().LoadTemplate(L"fire.psy")->AddEmitterTiming({0.0f, 1.0f, true, 0.25f, 0.0f});
  // Haze emits for ever; its particles live 0.5 s give or take 0.25 (a spread written negative): up
  // to 0.75 s, 8 ticks after a stop.
  sim_.WriteParticleSystem(L"haze.psy");
  partsys::ParticleSystemPool::Instance().LoadTemplate(L"haze.psy")->AddEmitterTiming({0.0f, 1.0f, true, 0.5f, -0.25f});
  // Ages emits longer than any count of ticks holds: it never ends.
  sim_.WriteParticleSystem(L"ages.psy");
  partsys::ParticleSystemPool::Instance().LoadTemplate(L"ages.psy")->AddEmitterTiming({0.0f, 1.0e12f, false, 0.0f, 0.0f});
  struct Case {
    const wchar_t* name;
    std::vector<std::wstring> systems;
    int timeToLive;  // ticks
    int stopsOn;     // 0: never
    int diesOn;      // 0: never within the run
  };
  // A tick is 0.1 s, and the end is the stop plus the longest particle life, rounded up. "short"
  // stops on 3 and dies on 3 + 5 = 8, "burn" on 3 + 3 = 6, "haze" on 3 + 8 = 11. Without particles
  // the time limit alone ends "still" on 3, and "lost", whose system cannot be loaded, dies on the
  // first tick.
  const Case cases[] = {
      {L"puff", {L"smoke.psy"}, 0, 0, 10}, {L"short", {L"smoke.psy"}, 3, 3, 8}, {L"burn", {L"fire.psy"}, 3, 3, 6},
      {L"still", {}, 3, 0, 3},             {L"idle", {}, 0, 0, 0},              {L"lost", {L"none.psy"}, 0, 0, 1},
      {L"ages", {L"ages.psy"}, 0, 0, 0},    {L"haze", {L"haze.psy"}, 3, 3, 11},
  };
  sim_.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(common::WideToNarrow(c.name));
    auto desc = WorldNewDesc<objects::EffectDesc>(L"Effect");
    desc->ParticleSystems = c.systems;
    desc->TimeToLive = c.timeToLive;
    sim_.WriteDesc(std::wstring(c.name) + L".dsc", *desc);
    const GameObjectPtr made = sim_.Place(std::wstring(c.name) + L".dsc", math::vec3(10.0f, 0.0f, 20.0f));
    auto& effect = static_cast<objects::Effect&>(*made);
    EXPECT_EQ(effect.GetParticleSystem() != nullptr, !c.systems.empty() && c.systems[0] != L"none.psy");
    int stopped = 0, died = 0;
    // 12 ticks cover the latest expected death, on tick 11. Effects that outlast the run leave
    // died at 0.
    for (int tick = 1; tick <= 12 && died == 0; ++tick) {
      sim_.Run(1);
      if (stopped == 0 && effect.GetParticleSystem() && effect.GetParticleSystem()->IsStopped()) stopped = tick;
      if (effect.IsDyingOrDead()) died = tick;
    }
    EXPECT_EQ(stopped, c.stopsOn);
    EXPECT_EQ(died, c.diesOn);
  }
}

TEST_F(WorldObjectsTest, AnEffectFollowsItsTransformAndNamesAnEmptyParticleSystem) {
  sim_.WriteParticleSystem(L"smoke.psy");
  auto desc = WorldNewDesc<objects::EffectDesc>(L"Effect");
  desc->ParticleSystems = {L"smoke.psy"};
  sim_.WriteDesc(L"smoke.dsc", *desc);
  const GameObjectPtr smoke = sim_.Place(L"smoke.dsc", math::vec3(10.0f, 0.0f, 20.0f));
  auto& effect = static_cast<objects::Effect&>(*smoke);
  ASSERT_TRUE(effect.GetParticleSystem());
  EXPECT_EQ(effect.GetParticleSystem()->GetTransform().GetTranslation(), math::vec3(10.0f, 0.0f, 20.0f));
  effect.SetTransform(WorldAt(1.0f, 2.0f, 3.0f));
  // The new transform is checked on the particle system after ApplyChanges has run, not straight
  // after it is set.
  effect.ApplyChanges();
  EXPECT_EQ(effect.GetParticleSystem()->GetTransform().GetTranslation(), math::vec3(1.0f, 2.0f, 3.0f));
  // Kind 1: rays and spheres pass through it.
  EXPECT_EQ(effect.GetKind(), objects::KindTransient);

  desc->ParticleSystems = {L"smoke.psy", L""};
  sim_.WriteDesc(L"broken.dsc", *desc);
  int failures = 0;
  // The effect picks one of its listed systems each time it is made, so placing fails just when
  // the pick is the empty name. Some of the 16 tries must fail and some succeed; the 1 in the
  // message is the index of the empty name.
  for (int i = 0; i < 16; ++i) {
    try {
      sim_.Place(L"broken.dsc");
    } catch (const common::failure& error) {
      ++failures;
      EXPECT_NE(std::string(error.what()).find("ParticleSystem name not defined (1)"), std::string::npos);
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_LT(failures, 16);
}

TEST_F(WorldObjectsTest, ATriggerRunsItsScriptUntilTheScriptEndsIt) {
  // It dies on its third tick only when "Initialize" ran first.
  WorldWriteScripted(sim_, L"alarm.dsc", L"Trigger", L"alarm.lua",
                     "ticks = 0 function Initialize() ticks = 10 end"
                     " function Main() ticks = ticks + 1 if ticks == 13 then object.Die() end end");
  WorldWriteScripted(sim_, L"mute.dsc", L"Trigger", L"missing.lua", "");

  // "Initialize" sets the count to 10 and "Main" adds one on each tick: 11, 12, 13, so the trigger
  // ends on tick 3. Counting from 0 it would need 13 ticks, more than the 6 run here.
  const GameObjectPtr trigger = sim_.Place(L"alarm.dsc", math::vec3(10.0f, 0.0f, 20.0f));
  const GameObjectPtr silent = sim_.Place(L"mute.dsc", math::vec3(12.0f, 0.0f, 20.0f));
  sim_.Start();
  EXPECT_FALSE(silent->HasScript());
  int died = 0;
  for (int tick = 1; tick <= 6 && died == 0; ++tick) {
    sim_.Run(1);
    if (trigger->IsDyingOrDead()) died = tick;
  }
  EXPECT_EQ(died, 3);
  // A dead object is not off the map at once, so two more ticks pass before the map is asked for
  // it. The trigger with no script at all must still be there.
  sim_.Run(2);
  EXPECT_FALSE(OnMap(trigger->GetId()));
  EXPECT_TRUE(OnMap(silent->GetId()));
  EXPECT_FALSE(silent->IsDyingOrDead());
  // Never met by rays or spheres.
  std::vector<objects::DamageZoneHit> zones;
  EXPECT_FALSE(silent->IntersectSphere(math::sphere(math::vec3(12.0f, 0.0f, 20.0f), 5.0f), zones));
}

// ---- Saved games ----------------------------------------------------------------------------------

TEST_F(WorldObjectsTest, EveryWorldObjectSurvivesASaveAndALoad) {
  const wchar_t* classes[] = {L"House",   L"Tree",       L"Stand",  L"Bridge", L"Ruine",
                              L"Trigger", L"Demolition", L"Effect", L"Mine",   L"Trench"};
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    // Clears what the previous round left, so both formats start from the same empty state on a
    // freshly built map.
    objects::testing::ResetSimulationSingletons();
    map::testing::BuildLevelMap(map_);
    std::vector<std::pair<std::int32_t, math::mat4x4>> placed;
    float x = -40.0f;
    for (const wchar_t* name : classes) {
      const GameObjectPtr object = sim_.Place(std::wstring(name) + L".dsc", math::vec3(x, 0.0f, 20.0f), 0.25f);
      // Ids and matrices are stored by value, since the objects themselves are gone once the state
      // is reset for loading.
      placed.emplace_back(object->GetId(), object->CurrentState().Matrix);
      x += 10.0f;
    }
    auto& house = static_cast<objects::House&>(*sim_.Place(L"barracks.dsc", math::vec3(40.0f, 0.0f, -20.0f)));
    Garrison(house, 2);
    const std::int32_t houseId = house.GetId();
    const std::string saved = objects::testing::SaveGame(xml);
    if (xml) {
      // The text form shows how the record is nested: these elements for the class, its base and
      // the state layers must appear under just these names.
      for (const char* key : {"<Leaf", "<_Base", "<StandingObjectState", "<SpecialObjectState", "<GameObjectState",
                              "<TimeToLive"}) {
        EXPECT_NE(saved.find(key), std::string::npos) << key;
      }
    }

    objects::testing::ResetSimulationSingletons();
    // The map has to be built before loading, because the loaded objects are put on it.
    map::testing::BuildLevelMap(map_);
    ASSERT_EQ(objects::testing::LoadGame(saved, xml), 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      SCOPED_TRACE(common::WideToNarrow(classes[i]));
      const GameObjectPtr loaded = OnMap(placed[i].first);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->GetObjectTypeName(), classes[i]);
      EXPECT_TRUE(loaded->CurrentState().Matrix.Equals(placed[i].second, 1e-5f));
      EXPECT_TRUE(loaded->NextState().Matrix.Equals(placed[i].second, 1e-5f));
    }
    // The garrison is not saved: an empty house of full capacity.
    auto& reloaded = static_cast<objects::House&>(*OnMap(houseId));
    EXPECT_EQ(reloaded.GetGarrisonSize(), 0);
    EXPECT_EQ(reloaded.GetGarrison().GetCapacity(), 3);
  }
}

TEST_F(WorldObjectsTest, AMineWhosePlacementIsPendingSettlesUprightOnTheGround) {
  // Mines keep the placement they are made with; one whose placement is open takes the ground.
  struct Case {
    float offset;
    float height;
  };
  // The same tolerance as for standing objects: 0.02 above the ground is kept, while 2.0 above and
  // 0.5 below both end on the ground.
  const Case cases[] = {{2.0f, ground_}, {0.02f, ground_ + 0.02f}, {-0.5f, ground_}};
  const math::vec3 lean = math::Normalize(math::vec3(0.3f, 1.0f, 0.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    objects::Transformation placement;
    placement.Set(lean, 0.5f, math::vec3(10.0f, ground_ + c.offset, 20.0f));
    const GameObjectPtr mine = objects::CreateObject(L"Mine.dsc", placement);
    // Opening the placement is what makes the difference: a mine that counts as placed keeps its
    // height and lean.
    mine->SetFlags(flags::Placed, false);
    mine->SetFlags(flags::PlacementPending);
    EXPECT_TRUE(mine->FixPlacement());
    EXPECT_FALSE(mine->HasFlags(flags::PlacementPending));
    EXPECT_NEAR(mine->NextState().GetPosition().y, c.height, 1e-5f);
    EXPECT_TRUE(mine->NextState().Normal.Equals(math::AxisY, 1e-5f));
    EXPECT_NEAR(mine->NextState().Yaw, 0.5f, 1e-5f);
  }
  // A dead mine only drops its pending placement.
  objects::Transformation placement;
  placement.Set(lean, 0.0f, math::vec3(10.0f, ground_ + 2.0f, 20.0f));
  const GameObjectPtr dead = objects::CreateObject(L"Mine.dsc", placement);
  dead->SetFlags(flags::Placed, false);
  dead->SetFlags(flags::PlacementPending | flags::Dead);
  EXPECT_TRUE(dead->FixPlacement());
  EXPECT_NEAR(dead->NextState().GetPosition().y, ground_ + 2.0f, 1e-5f);
}

// Units that run into what lies on the ground: two vehicles driving off over one mine in the same
// tick set it off once; the detonation knows the ground under the mine and no caliber. A demolition
// does not react to being run over: only its script's collision hook hears of it.
TEST_F(WorldObjectsTest, UnitsRunningIntoAMineSetItOffOnceAndADemolitionOnlyTellsItsScript) {
  WorldWriteScripted(sim_, L"charge.dsc", L"Demolition", L"charge.lua",
                     "runOver = 0\nfunction CheckCollision(other) runOver = runOver + 1 end\n");
  auto jeep = WorldNewDesc<objects::UnitDesc>(L"Vehicle");
  // The same values for every terrain, so the vehicles drive alike wherever they are placed.
  for (auto& terrain : jeep->TerrainDescriptors) terrain = {1.0f, 0.25f, 0.0f, 0.0f};
  sim_.WriteDesc(L"jeep.dsc", *jeep);
  // Mines and charges keep the height they are laid at: on the ground.
  const math::vec3 mineAt(-60.0f, ground_, -60.0f);
  const math::vec3 chargeAt(60.0f, ground_, -60.0f);
  const GameObjectPtr mine = sim_.Place(L"Mine.dsc", mineAt);
  const GameObjectPtr plain = sim_.Place(L"Demolition.dsc", chargeAt + math::vec3(0.0f, 0.0f, 30.0f));
  const GameObjectPtr charge = sim_.Place(L"charge.dsc", chargeAt);
  std::vector<GameObjectPtr> drivers;
  // Two vehicles stand on the mine, half a unit apart, one on the scripted charge and one on the
  // plain demolition 30 further on. A vehicle therefore meets one of the two demolitions at most.
  for (const math::vec3& at : {mineAt, mineAt + math::vec3(0.5f, 0.0f, 0.0f), chargeAt,
                               chargeAt + math::vec3(0.0f, 0.0f, 30.0f)}) {
    drivers.push_back(sim_.Place(L"jeep.dsc", at));
  }
  sim_.Start();
  // Read after everything has been placed, so what is found past it was made by the tick itself.
  const std::int32_t lastId = managers::ObjectManager::Instance().GetObjectIds();
  for (const GameObjectPtr& driver : drivers) {
    const math::vec3 goal = driver->CurrentState().GetPosition() + math::vec3(40.0f, 0.0f, 0.0f);
    sim_.Queue(driver, new objects::MoveToCommand(goal, false, 0.0f), GameObjectCommand::Replace);
  }
  // A single tick: both vehicles meet the mine within it, and one detonation must come of that.
  sim_.Run(1);

  EXPECT_TRUE(mine->IsDyingOrDead());
  const std::vector<GameObjectPtr> made = MadeAfter(lastId);
  ASSERT_EQ(made.size(), 1u);
  // The class id is checked before the static_cast below, which would not notice an object of
  // another type.
  ASSERT_EQ(made.front()->GetLeafId(), objects::Detonation::Id);
  const auto& detonation = static_cast<const objects::Detonation&>(*made.front());
  EXPECT_EQ(detonation.GetTerrainType(), map_.GetTerrainType(mineAt));
  EXPECT_EQ(detonation.GetCaliber(), -1.0f);
  EXPECT_TRUE(detonation.CurrentState().GetPosition().Equals(mine->CurrentState().GetPosition(), 1e-5f));

  for (const GameObjectPtr& demolition : {plain, charge}) EXPECT_FALSE(demolition->IsDyingOrDead());
  EXPECT_EQ(objects::testing::Results(*charge, L"runOver"), "1");
}

// A mine whose detonation cannot be made when it goes off still goes, and says why in the log in the
// forms an impact uses.
TEST_F(WorldObjectsTest, AMineWhoseDetonationFailsStillGoesAndLogsWhy) {
  auto& manager = managers::ObjectManager::Instance();
  const struct {
    const char* what;
    managers::ObjectManager::Creator creator;
    std::string line;  // the start of the logged line, or the whole line when `whole`
    // Three ways for the creator to fail. For the game's own failure the start of the line and the
    // thrown text are looked for; a standard exception's line is compared whole, and a thrown
    // value without a message gives the line without a reason.
    bool whole;
  } cases[] = {
      {"a failure of the game",
       [](const std::wstring&, std::int32_t, const objects::Transformation&) -> GameObjectPtr {
         throw common::failure(L"no charge");
       },
       "Incorrect ExplosionDesc(Detonation.dsc): ", false},
      {"a standard error",
       [](const std::wstring&, std::int32_t, const objects::Transformation&) -> GameObjectPtr {
         throw std::runtime_error("no room");
       },
       "Incorrect ExplosionDesc(Detonation.dsc): no room", true},
      {"anything else",
       [](const std::wstring&, std::int32_t, const objects::Transformation&) -> GameObjectPtr { throw 42; },
       "Incorrect ExplosionDesc(Detonation.dsc)", true},
  };
  float x = -90.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mine = boost::dynamic_pointer_cast<objects::Mine>(sim_.Place(L"Mine.dsc", math::vec3(x, 0.0f, 90.0f)));
    x += 20.0f;
    // Takes the place of the creator registered for this class, so each round fails in its own
    // way. The mine is placed first; its detonation is made when it goes off.
    manager.RegisterCreator(L"Detonation", c.creator);
    objects::testing::LogCapture log;
    EXPECT_NO_THROW(mine->Explode());
    EXPECT_TRUE(mine->IsDyingOrDead());
    const std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return c.whole ? line == c.line : line.rfind(c.line, 0) == 0 && line.find("no charge") != std::string::npos;
    })) << (lines.empty() ? std::string() : lines.back());
  }
}

TEST_F(WorldObjectsTest, ATrenchLinksItsOccupantBackAfterALoadAndLetsRaysThroughWhileHeld) {
  auto desc = WorldNewDesc<objects::TrenchDesc>(L"Trench");
  desc->ModelFile = L"barracks.mdl";
  sim_.WriteDesc(L"dugout.dsc", *desc);
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    objects::testing::ResetSimulationSingletons();
    map::testing::BuildLevelMap(map_);
    auto& trench = static_cast<objects::Trench&>(*sim_.Place(L"dugout.dsc", math::vec3(10.0f, 0.0f, 20.0f)));
    auto& spare = static_cast<objects::Trench&>(*sim_.Place(L"dugout.dsc", math::vec3(-10.0f, 0.0f, 20.0f)));
    // The ray runs along x at 2 above the trench's origin, half the height of the 4 high box, so
    // an empty trench at (10, 20) is hit squarely.
    const math::ray across(math::vec3(0.0f, trench.CurrentState().GetPosition().y + 2.0f, 20.0f), math::AxisX);
    ASSERT_TRUE(trench.IsHitByRay(across));
    const GameObjectPtr man = sim_.Place(L"rifleman.dsc", math::vec3(10.0f, 0.0f, 20.0f));
    trench.SetOccupant(man);
    // The link has two sides, the trench's occupant and the man's holder, and both are set here by
    // hand. The pointer made from the plain reference shares the count kept in the object.
    man->SetHolder(GameObjectPtr(&trench));
    EXPECT_FALSE(trench.IsHitByRay(across));
    // The spare trench names an occupant that will not be there after the load.
    const GameObjectPtr gone = sim_.Place(L"rifleman.dsc", math::vec3(-10.0f, 0.0f, 20.0f));
    spare.SetOccupant(gone);
    const std::int32_t trenchId = trench.GetId();
    const std::int32_t spareId = spare.GetId();
    const std::int32_t manId = man->GetId();
    // The man is really gone from the map before the save: the removal has to be flushed first.
    // The spare trench then saves the id of an object that is not in the record.
    map_.RemoveObject(gone);
    map_.FlushRemovedObjects();
    const std::string saved = objects::testing::SaveGame(xml);
    if (xml) {
      EXPECT_NE(saved.find("<ObjectId>" + std::to_string(manId) + "</ObjectId>"), std::string::npos);
    }

    objects::testing::ResetSimulationSingletons();
    map::testing::BuildLevelMap(map_);
    ASSERT_EQ(objects::testing::LoadGame(saved, xml), 0);
    // The game starts its objects once every one of them is on the map.
    auto& loaded = static_cast<objects::Trench&>(*OnMap(trenchId));
    // After loading, the trench knows its occupant by id alone. Start looks the object up and ties
    // both sides together again, so it must run when all objects are on the map.
    EXPECT_EQ(loaded.GetOccupied(), manId);
    loaded.Start();
    OnMap(spareId)->Start();
    ASSERT_TRUE(loaded.GetOccupant());
    EXPECT_EQ(loaded.GetOccupant()->GetId(), manId);
    EXPECT_EQ(loaded.GetOccupant()->GetHolder().get(), &loaded);
    EXPECT_FALSE(loaded.IsHitByRay(across));
    auto& freed = static_cast<objects::Trench&>(*OnMap(spareId));
    // An id that finds nobody is dropped, and the trench counts as free rather than staying held
    // by a missing man.
    EXPECT_EQ(freed.GetOccupied(), 0);
    EXPECT_FALSE(freed.GetOccupant());
    // Once left, the trench can be hit again.
    loaded.GetOccupant()->LeaveTrench();
    EXPECT_TRUE(loaded.IsHitByRay(across));
  }
}

TEST_F(WorldObjectsTest, OlderStateRecordsAndDamagedOnesAreToldApart) {
  const GameObjectPtr stand = sim_.Place(L"Stand.dsc", math::vec3(10.0f, 0.0f, 20.0f));
  const std::int32_t id = stand->GetId();
  const std::string saved = objects::testing::SaveGame(true);
  // The version 0 layout: the object state straight under "State".
  std::string older = saved;
  const std::string from = "<StandingObjectState";
  const std::size_t open = older.find(from);
  ASSERT_NE(open, std::string::npos);
  const std::size_t openEnd = older.find('>', open);
  // Takes out the opening tag with its bracket and further down the closing tag, so the object
  // state moves up one level. Removing just one of them would leave broken XML.
  older.erase(open, openEnd + 1 - open);
  const std::size_t close = older.find("</StandingObjectState>");
  ASSERT_NE(close, std::string::npos);
  older.erase(close, std::string("</StandingObjectState>").size());
  // The state's class version is the one written at its first use; make it 0.
  const std::size_t state = older.rfind("<State ", open);
  ASSERT_NE(state, std::string::npos);
  const std::size_t version = older.find("version=\"1\"", state);
  ASSERT_LT(version, older.find('>', state));
  older.replace(version, 11, "version=\"0\"");

  objects::testing::ResetSimulationSingletons();
  map::testing::BuildLevelMap(map_);
  ASSERT_EQ(objects::testing::LoadGame(older, true), 0);
  ASSERT_TRUE(OnMap(id));
  EXPECT_TRUE(OnMap(id)->CurrentState().GetPosition().Equals(math::vec3(10.0f, ground_, 20.0f), 1e-5f));

  // A record whose state is misnamed names what it could not read.
  std::string damaged = saved;
  // The new names are as long as the old ones, and the opening and the closing tag are changed
  // alike. The XML stays well formed, and the wrong name is the one thing the loader can object
  // to.
  damaged.replace(damaged.find("<GameObjectState"), 16, "<GameObjectStuff");
  damaged.replace(damaged.find("</GameObjectState>"), 18, "</GameObjectStuff>");
  objects::testing::ResetSimulationSingletons();
  map::testing::BuildLevelMap(map_);
  try {
    objects::testing::LoadGame(damaged, true, L"broken.sav");
    ADD_FAILURE() << "a damaged record loaded";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("broken.sav"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("GameObjectState"), std::string::npos) << error.what();
  }
  // A load that fails part of the way must not leave objects behind on the map.
  EXPECT_TRUE(map_.GetObjects().Empty());
}

// ---- Determinism ----------------------------------------------------------------------------------

// A garrison leaving its post, the post dying with a burning effect for remains, a felled tree and a
// trigger, all in one run.
std::vector<std::uint64_t> RunWorldScenario() {
  Simulation sim;
  sim.WriteFixtures();
  map::testing::BuildLevelMap(map::GameMap::Instance());
  sim.WriteParticleSystem(L"smoke.psy");
  partsys::ParticleSystemPool::Instance().LoadTemplate(L"smoke.psy")->AddEmitterTiming({0.0f, 0.4f, false, 0.3f, 0.0f});
  auto effect = WorldNewDesc<objects::EffectDesc>(L"Effect");
  effect->ParticleSystems = {L"smoke.psy", L"smoke.psy"};
  effect->TimeToLive = 2;
  sim.WriteDesc(L"smoke.dsc", *effect);
  auto house = WorldNewDesc<objects::HouseDesc>(L"House");
  house->Garrison = 2;
  // With a delay of 3 the unload order, starting on tick 1, lets the men out on ticks 4 and 7.
  // Both have left before the post dies after tick 8.
  house->UnloadDelay = 3;
  house->EffectDescs = {L"smoke.dsc"};
  sim.WriteDesc(L"post.dsc", *house);
  // The trigger writes its count of ticks into its health, so its state changes with each run of
  // "Main".
  WorldWriteScripted(sim, L"count.dsc", L"Trigger", L"count.lua",
                     "n = 0 function Main() n = n + 1 object.SetHealth(n) end");

  auto& post = static_cast<objects::House&>(*sim.Place(L"post.dsc", math::vec3(0.0f, 0.0f, 0.0f)));
  for (int i = 0; i < 2; ++i) {
    const GameObjectPtr man = sim.Place(L"Soldier.dsc", math::vec3(20.0f + 2.0f * i, 0.0f, 20.0f));
    man->OnLoad(post.GetGarrisonSeat(post.GetGarrisonSize()), post);
    post.AddToGarrison(man);
  }
  const GameObjectPtr tree = sim.Place(L"Tree.dsc", math::vec3(10.0f, 0.0f, 10.0f));
  sim.Place(L"count.dsc", math::vec3(5.0f, 0.0f, 5.0f));
  sim.Start();
  sim.Queue(&post, new objects::UnloadAllCommand(true), GameObjectCommand::Replace);
  sim.Run(8);
  post.Die();
  tree->CheckDirectDamage(1000.0f, 50.0f, -1, math::vec3(), 10.0f);
  // The second half of the run covers what the deaths leave behind: the burning effect stops
  // emitting and its last particles run out while the digests go on.
  sim.Run(8);
  return sim.Digests();
}

TEST(WorldDeterminismTest, TwoRunsOfTheSameWorldAreEqualTickByTick) {
  const std::vector<std::uint64_t> first = RunWorldScenario();
  // One digest for each of the 8 + 8 ticks. Without this check two empty lists would also compare
  // equal.
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(RunWorldScenario(), first);
}

}  // namespace

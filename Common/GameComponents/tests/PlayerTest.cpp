// Players: alliances and the neutral player, the defeat test, the spotting pass every 20 ticks with
// its spread, the seen-by lists, the units' sight through owner changes and carriers, the player's
// script and its script class, and the saved record with its old versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "RecordTestSupport.h"
#include "Scripts/LuaBind.h"
#include "support/MapFixtures.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::Player;
using objects::PlayerPtr;
using objects::testing::LogCapture;
using objects::testing::Results;
using objects::testing::Simulation;
namespace flags = objects::flags;

// Converts character by character, which is enough for the plain ASCII player names used in
// messages here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The count must be exactly 1, so an object listed twice fails the check just like a missing one.
bool Holds(const std::vector<GameObjectPtr>& list, const GameObjectPtr& object) {
  return std::count(list.begin(), list.end(), object) == 1;
}

// Also demands exactly one entry, which lets the tests catch a player added again by a later pass.
bool SeenBy(const GameObjectPtr& object, const PlayerPtr& player) {
  const auto& seen = object->GetSeenBy();
  return std::count(seen.begin(), seen.end(), player) == 1;
}

// A map of 512 units (32 x 32 sight cells), four players (Red, the local one, and its computer ally
// Green against Blue; Yellow against everybody) and scouts that see 64 units (4 cells).
class PlayerTest : public ::testing::Test {
 protected:
  // The order matters: the description must be on disk before a scout is placed, the map
  // parameters set before the map is built, and the players added before one of them becomes the
  // current player.
  void SetUp() override {
    sim_.WriteFixtures();
    descs::BasicDescPtr desc = Simulation::NewDesc(L"Tank");
    // NewDesc hands out the base type. The cast to a reference throws if the description is not a
    // unit's, instead of leaving a null to write through.
    auto& scout = dynamic_cast<objects::UnitDesc&>(*desc);
    scout.Name = L"Tank";
    // A sight cell is 512 / 32 = 16 units wide, so 64 units make a radius of 4 cells.
    scout.VisibleRange = 64.0f;
    sim_.WriteDesc(L"Scout.dsc", *desc);
    map::testing::SetSmallMapParameters();
    map::testing::BuildMap(map::GameMap::Instance(), {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
    // Red is added first and gets id 1, which the script tests read back as player.Id.
    red_ = AddPlayer(L"Red", 1);
    green_ = AddPlayer(L"Green", 1);
    blue_ = AddPlayer(L"Blue", 2);
    yellow_ = AddPlayer(L"Yellow", 3);
    // Also makes Red's slot the viewing slot of the sight map, so Red has to be added to the
    // manager before.
    managers::ObjectManager::Instance().SetCurrentPlayer(red_);
  }
  void TearDown() override { objects::testing::ResetSimulationSingletons(); }

  PlayerPtr AddPlayer(const std::wstring& name, std::int32_t alliance) {
    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    PlayerPtr player = new Player(name);
    // The id is assigned before the manager takes the player.
    player->Id = manager.NewPlayerId();
    player->AllianceId = alliance;
    manager.AddPlayer(player);
    return player;
  }

  GameObjectPtr Scout(const PlayerPtr& owner, float x, float z) {
    const GameObjectPtr unit = sim_.Place(L"Scout.dsc", math::vec3(x, 5.0f, z));
    // A placed object belongs to the neutral player at first; this call hands it to its owner.
    unit->SetPlayer(owner);
    return unit;
  }

  // Mission start, then enough ticks for every circle to reach its radius, the passes still ahead.
  void StartAndLookAround() {
    sim_.Start();
    // Has to follow the start, which gives every player a countdown of its own and would overwrite
    // the value. With 100 left, no pass falls into the 6 ticks that let a circle grow to its 4
    // cells.
    for (const PlayerPtr& player : managers::ObjectManager::Instance().GetPlayers()) player->SpotCountdown = 100;
    sim_.Run(6);
  }

  // The next tick holds a pass of the player.
  void PassNow(const PlayerPtr& player) {
    // A countdown of 1 runs out in the very next tick. The pass then sets it back to the full
    // interval, so tests that want no further pass must raise it again.
    player->SpotCountdown = 1;
    sim_.Run(1);
  }

  const map::VisibilityMap& Sight() { return map::GameMap::Instance().GetVisibilityMap(); }

  // Declared before the simulation, so it is built first and destroyed last, and captures messages
  // during the simulation's whole life.
  LogCapture log_;
  Simulation sim_;
  PlayerPtr red_, green_, blue_, yellow_;
};

TEST_F(PlayerTest, AlliancesMakeAlliesAndEnemiesAndTheNeutralPlayerIsNeither) {
  const PlayerPtr neutral = managers::ObjectManager::Instance().GetNullPlayer();
  // Two players with alliance 0 are allies like those of any other alliance; the number 0 alone
  // does not make a player neutral.
  PlayerPtr zeroA = AddPlayer(L"A", 0);
  PlayerPtr zeroB = AddPlayer(L"B", 0);
  struct Case {
    PlayerPtr a, b;
    bool enemies, allies;
  };
  // A player is its own ally, but the neutral player is not even that.
  const Case cases[] = {
      {red_, green_, false, true}, {red_, blue_, true, false}, {red_, red_, false, true},
      {zeroA, zeroB, false, true}, {neutral, red_, false, false}, {neutral, neutral, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(objects::AreEnemies(*c.a, *c.b), c.enemies) << Narrow(c.a->Name + L"/" + c.b->Name);
    EXPECT_EQ(objects::AreAllies(*c.a, *c.b), c.allies) << Narrow(c.a->Name + L"/" + c.b->Name);
  }
  // The same rules asked through objects: each answer follows from the owners, and the object
  // without an owner falls under the neutral player's case.
  const GameObjectPtr mine = Scout(red_, 0, 0);
  const GameObjectPtr ally = Scout(green_, 40, 0);
  const GameObjectPtr enemy = Scout(blue_, 80, 0);
  const GameObjectPtr nobody = sim_.Place(L"Scout.dsc", math::vec3(120, 5, 0));
  EXPECT_TRUE(mine->IsAlly(*ally));
  EXPECT_TRUE(mine->IsEnemy(*enemy));
  EXPECT_FALSE(mine->IsEnemy(*nobody));
  EXPECT_FALSE(mine->IsAlly(*nobody));
  EXPECT_FALSE(nobody->IsAlly(*nobody));
}

TEST_F(PlayerTest, TheCurrentPlayerIsTheViewOfTheFogTexture) {
  map::VisibilityMap& sight = map::GameMap::Instance().GetVisibilityMap();
  // Holds without a call in this test, because the set-up already made Red the current player.
  EXPECT_EQ(sight.GetViewingSlot(), sight.FindPlayerSlot(*red_));
  managers::ObjectManager::Instance().SetCurrentPlayer(blue_);
  EXPECT_EQ(sight.GetViewingSlot(), sight.FindPlayerSlot(*blue_));
  // Without different slots for the two players the checks above could pass while the view never
  // changed.
  EXPECT_NE(sight.FindPlayerSlot(*blue_), sight.FindPlayerSlot(*red_));
}

TEST_F(PlayerTest, APlayerIsDefeatedWhenItsLastObjectDies) {
  const GameObjectPtr first = Scout(blue_, 0, 0);
  const GameObjectPtr second = Scout(blue_, 40, 0);
  blue_->AddUnit(*managers::ObjectManager::Instance().GetNullGameObject());  // id 0: never counts
  // Three objects were handed to Blue, but the null object is not listed, so it cannot keep Blue
  // from being defeated.
  EXPECT_EQ(blue_->Units.size(), 2u);
  first->Die();
  // One of two units is left, so the player still stands; the defeat comes only with the second
  // death.
  EXPECT_FALSE(blue_->IsDefeated());
  second->Die();
  EXPECT_TRUE(blue_->IsDefeated());
  // A dead unit goes back to the neutral player, whose id is 0. That takes it off Blue's list.
  EXPECT_EQ(second->GetOwnerId(), 0);
}

TEST_F(PlayerTest, TheFirstPassesSpreadOverThirteenTicks) {
  sim_.Start();
  // A second generator with the same seed repeats the draws of the mission start, one per player
  // in list order. The check breaks if the start draws anything from its generator before the
  // countdowns, or visits the players in another order.
  math::RandomGenerator expected(1);
  for (const PlayerPtr& player : managers::ObjectManager::Instance().GetPlayers()) {
    // The remainder runs from 0 to 12, so countdowns lie between 20 and 32. A draw of 27, for
    // example, gives 27 % 13 + 20 = 21.
    EXPECT_EQ(player->SpotCountdown, expected.Next() % 13 + 20) << Narrow(player->Name);
  }
}

TEST_F(PlayerTest, APassSeesEnemiesAndAlliesInSightAndMarksEnemiesForTheLocalSide) {
  const GameObjectPtr scout = Scout(red_, 8, 8);
  // 32 units or 2 cells from the scout, well within its 4; the other Blue unit is 192 units away
  // on both axes.
  const GameObjectPtr near = Scout(blue_, 40, 8);
  const GameObjectPtr far = Scout(blue_, 200, 200);
  const GameObjectPtr friendUnit = Scout(green_, 8, 40);
  StartAndLookAround();
  // The sight map already shows the place, yet the unit is not marked: only a pass turns sight
  // into flags and lists.
  EXPECT_TRUE(Sight().IsVisible(near->GetCurrentPosition(), *red_));
  EXPECT_FALSE(near->GetFlags() & flags::Visible);

  PassNow(red_);
  EXPECT_EQ(red_->SpotCountdown, Player::SpotInterval);
  // Compared as a whole list, so the far unit or a repeated entry would fail it.
  EXPECT_EQ(red_->SeenEnemies, std::vector<GameObjectPtr>{near});
  // The player's own units are among its friends, next to those of its allies.
  EXPECT_TRUE(Holds(red_->Friends, scout));
  EXPECT_TRUE(Holds(red_->Friends, friendUnit));
  EXPECT_TRUE(SeenBy(near, red_));
  EXPECT_FALSE(SeenBy(far, red_));
  // Set because the player that spotted it is the local one.
  EXPECT_TRUE(near->GetFlags() & flags::Visible);

  // The next pass comes 20 ticks later and first takes the player off what it saw.
  sim_.Run(Player::SpotInterval - 1);
  // 19 ticks after the pass the countdown stands at 1, so what was seen is still listed.
  EXPECT_TRUE(SeenBy(near, red_));
  // Changing the flag does not touch the lists at once; the pass in the following tick clears them
  // and then leaves the unit out.
  near->SetFlags(flags::Cargo);  // into a carrier: never seen there
  sim_.Run(1);
  EXPECT_FALSE(SeenBy(near, red_));
  EXPECT_TRUE(red_->SeenEnemies.empty());
}

TEST_F(PlayerTest, EnemiesSpottedByASideNotAlliedWithTheLocalOneAreNotShown) {
  // Blue is in alliance 2 and the local player Red in alliance 1. Blue's own lists fill as usual,
  // but the mark for the screen stays off.
  const GameObjectPtr watcher = Scout(blue_, 8, 8);
  const GameObjectPtr target = Scout(yellow_, 40, 8);
  StartAndLookAround();
  PassNow(blue_);
  EXPECT_TRUE(Holds(blue_->SeenEnemies, target));
  EXPECT_TRUE(SeenBy(target, blue_));
  EXPECT_FALSE(target->GetFlags() & flags::Visible);
}

// On the joiner of a network game, which plays Blue while the mission's player (the host's) is Red,
// what each side spots is shown on this machine's screen for Blue's side and, for what every
// machine's scripts read, for Red's: neither view takes the other's marks.
TEST_F(PlayerTest, WhatASideSeesIsMarkedForTheLocalViewAndTheMissionsPlayersViewApart) {
  // From here GetFlags answers for Blue, the local player, and GetSharedFlags for Red, who stays
  // the mission's current player.
  managers::ObjectManager::Instance().SetLocalPlayer(blue_);
  // Two pairs far apart: Red's scout has the target 32 units away, and Blue's has the other unit
  // 30 units away. Neither scout reaches the other pair, so each mark can come from one side only.
  const GameObjectPtr redScout = Scout(red_, 8, 8);
  const GameObjectPtr blueScout = Scout(blue_, -200, -200);
  const GameObjectPtr target = Scout(yellow_, 40, 8);
  const GameObjectPtr other = Scout(yellow_, -170, -200);
  StartAndLookAround();
  // Yellow is everybody's enemy: hidden in both views.
  for (const GameObjectPtr& unit : {target, other}) {
    EXPECT_FALSE(unit->GetFlags() & flags::Visible);
    EXPECT_FALSE(unit->GetSharedFlags() & flags::Visible);
  }
  // Each side's own scout in its view, the other's hidden there.
  EXPECT_TRUE(blueScout->GetFlags() & flags::Visible);
  EXPECT_FALSE(blueScout->GetSharedFlags() & flags::Visible);
  EXPECT_FALSE(redScout->GetFlags() & flags::Visible);
  EXPECT_TRUE(redScout->GetSharedFlags() & flags::Visible);

  // One pass each, a tick apart, and no more.
  PassNow(red_);
  // The pass has just set the countdown to 20; a second pass within the next 31 ticks would renew
  // the mark and spoil the timing below.
  red_->SpotCountdown = 100;
  EXPECT_FALSE(target->GetFlags() & flags::Visible);
  EXPECT_TRUE(target->GetSharedFlags() & flags::Visible);
  PassNow(blue_);
  blue_->SpotCountdown = 100;
  EXPECT_TRUE(other->GetFlags() & flags::Visible);
  EXPECT_FALSE(other->GetSharedFlags() & flags::Visible);
  // Each view forgets its own 30 ticks after it last saw.
  sim_.Run(29);
  // Red's pass ran one tick before Blue's. After these 29 ticks the target was last seen 30 ticks
  // ago and is forgotten, while the other unit is at 29 and needs one more tick.
  EXPECT_FALSE(target->GetSharedFlags() & flags::Visible);
  EXPECT_TRUE(other->GetFlags() & flags::Visible);
  sim_.Run(1);
  EXPECT_FALSE(other->GetFlags() & flags::Visible);
}

TEST_F(PlayerTest, AerialObjectsAndAlliesJoinTheSeenByListOnceWhateverThePasses) {
  // Plane and ally both stand 32 units from the scout, so range plays no part in how they are
  // treated.
  const GameObjectPtr scout = Scout(red_, 8, 8);
  const GameObjectPtr plane = Scout(blue_, 40, 8);
  plane->SetFlags(flags::Aerial);
  const GameObjectPtr ally = Scout(green_, 8, 40);
  StartAndLookAround();
  // Three passes in three successive ticks. Each first takes Red off the earlier lists, so the
  // entries must not pile up.
  for (int pass = 0; pass < 3; ++pass) PassNow(red_);
  // An aerial enemy is left out of the enemies seen, yet its own seen-by list does name the
  // player.
  EXPECT_TRUE(red_->SeenEnemies.empty());
  EXPECT_TRUE(SeenBy(plane, red_));
  EXPECT_FALSE(Holds(red_->Friends, plane));
  // Only Red had a pass, as the other countdowns are still far from zero, so the list is exactly
  // one entry long.
  EXPECT_EQ(ally->GetSeenBy(), std::vector<PlayerPtr>{red_});
  // Its release makes the players that saw it forget it.
  ally->ReleaseLinks();
  // Both directions are undone: the player's list of friends and the object's own seen-by list.
  EXPECT_FALSE(Holds(red_->Friends, ally));
  EXPECT_TRUE(ally->GetSeenBy().empty());
}

// The unit keeps seeing through an owner change and a short trip in a carrier, although its old
// circle was still fading when it registered again.
TEST_F(PlayerTest, UnitsKeepSeeingAfterAnOwnerChangeAndLeavingACarrierAtOnce) {
  const GameObjectPtr unit = Scout(red_, 8, 8);
  // The carrier is about 105 units from the observed place, out of its 64. Whatever is seen there
  // comes from the unit alone.
  const GameObjectPtr carrier = Scout(red_, 100, 100);
  // 42 units from the unit on the same Z, inside its 64, but far enough out that a circle which
  // has not grown again would miss it.
  const math::vec3 beside(50, 5, 8);
  sim_.Run(6);
  EXPECT_TRUE(Sight().IsVisible(beside, *red_));

  unit->SetPlayer(blue_);
  // Long enough for Red's old circle to fade and Blue's to grow to the full radius.
  sim_.Run(10);
  EXPECT_TRUE(Sight().IsVisible(beside, *blue_));
  EXPECT_FALSE(Sight().IsVisible(beside, *red_));

  unit->OnLoad(unit->NextState().Matrix, *carrier);
  // Just one tick in the carrier, so the old circle cannot have faded when the unit is unloaded.
  // The unit keeps its own matrix and comes out where it went in.
  sim_.Run(1);
  unit->OnUnload(unit->NextState().Matrix, *carrier);
  sim_.Run(10);
  EXPECT_TRUE(Sight().IsVisible(beside, *blue_));
  // Observers are kept under the object's id, the same before and after the trip.
  EXPECT_TRUE(Sight().HasObserver(unit->GetId()));

  unit->Die();  // back to the neutral player: the circle fades
  sim_.Run(10);
  // Once the circle has faded the observer itself is gone too, not merely its sight.
  EXPECT_FALSE(Sight().HasObserver(unit->GetId()));
  EXPECT_FALSE(Sight().IsVisible(beside, *blue_));
}

// ---- Script ----------------------------------------------------------------------------------------

TEST_F(PlayerTest, TheScriptStartsWithTheMissionAndMainAIServesAsMain) {
  // The script has no Main, so MainAI is called instead, once a tick: 3 ticks give a count of 3.
  // The player object is already there when Initialize runs.
  red_->Script = L"count = 0 function Initialize() started = player.Name end function MainAI() count = count + 1 end";
  // Must come before the start, which calls Initialize; the script has to be loaded by then.
  red_->SetupScript();
  sim_.Start();
  sim_.Run(3);
  EXPECT_EQ(Results(red_->ScriptState, L"started, count, player.Id"), "Red,3,1");
}

TEST_F(PlayerTest, ScriptErrorsGoToAlertAndTheTickGoesOn) {
  // The counter goes up before the error, so n = 2 after two ticks shows that Main is called again
  // although it failed the first time.
  red_->Script = L"n = 0 function Main() n = n + 1 error('red failed') end";
  red_->SetupScript();
  // This one does not even compile. The set-up and the ticks must go on without an exception.
  blue_->Script = L"function Main( end";
  blue_->SetupScript();
  sim_.Start();
  sim_.Run(2);
  EXPECT_EQ(Results(red_->ScriptState, L"n"), "2");
  // The chunk is named after the player, so a message tells whose script failed; the 1 is the line
  // within the script.
  EXPECT_TRUE(log_.Contains("[string \"PlayerScript(Red)\"]:1: red failed"));
  bool blueReported = false;
  // Only the chunk name and line are compared, as the wording after them is the Lua parser's.
  for (const std::string& line : log_.Lines()) {
    blueReported = blueReported || line.find("[string \"PlayerScript(Blue)\"]:1:") != std::string::npos;
  }
  EXPECT_TRUE(blueReported);
  // The broken script stays the player's, and is saved again.
  EXPECT_EQ(blue_->Script, L"function Main( end");
}

TEST_F(PlayerTest, TheScriptClassGuardsItsFieldsAndChecksItsObject) {
  red_->Script = L"player.Counter = 5";
  red_->SetupScript();
  scripts::LuaState& state = red_->ScriptState;
  // Scripts may add fields of their own to the player, and an unknown field reads as nil instead
  // of raising an error.
  EXPECT_EQ(Results(state, L"player.Counter, player.Name, player.Id, player.Other"), "5,Red,1,nil");
  // pcall returns false and then the message, so select(2, ...) picks the message alone.
  const std::string protectedName = Results(state, L"select(2, pcall(function() player.Name = 'x' end))");
  EXPECT_NE(protectedName.find("write protected value(Name)"), std::string::npos) << protectedName;
  // A plain table is passed as the object; the method must refuse it rather than treat it as a
  // player.
  const std::string wrongSelf = Results(state, L"select(2, pcall(player.GetZoneObjects, {}, 'zone'))");
  EXPECT_NE(wrongSelf.find("incorrect object"), std::string::npos) << wrongSelf;
  // The refused assignment left the engine's own field as it was.
  EXPECT_EQ(red_->Name, L"Red");
}

TEST_F(PlayerTest, ZoneObjectsAreTheLivingOwnObjectsInTheZoneOnceEachByAscendingId) {
  map::GameMap& gameMap = map::GameMap::Instance();
  const GameObjectPtr first = Scout(red_, 10, 10);
  const GameObjectPtr other = Scout(blue_, 12, 12);
  const GameObjectPtr outside = Scout(red_, 200, 200);
  const GameObjectPtr dying = Scout(red_, 14, 14);
  // Still Red's and inside the zone, but dying objects are not returned.
  dying->SetFlags(flags::Dying);
  const GameObjectPtr second = Scout(red_, 20, 20);
  const int leaf = gameMap.GetLeafIndex(10, 10);
  // The zone consists of whole leaves, so the second unit counts only if it shares the first one's
  // leaf.
  ASSERT_EQ(gameMap.GetLeafIndex(20, 20), leaf);
  map::Zone zone;
  zone.Id = 4;
  zone.Name = L"Camp";
  zone.Leaves = {leaf, leaf};  // listed twice: its objects still come once
  gameMap.GetZones().Insert(zone);
  // The script asks by name, so the name index is the one it needs; the objects then come from the
  // zone's own leaves.
  gameMap.GetZones().RebuildNameIndex();

  red_->Script = L"list = player:GetZoneObjects('Camp')";
  red_->SetupScript();
  // Of five scouts two remain: one is Blue's, one stands outside and one is dying.
  EXPECT_EQ(Results(red_->ScriptState, L"#list"), "2");
  EXPECT_EQ(Results(red_->ScriptState, L"type(list[1]), type(list[3])"), "userdata,nil");
  // Ascending ids: the handles carry them.
  std::vector<std::int32_t> ids;
  // Lua arrays start at 1. Each round pushes the list and then its element, so the handle is on
  // top at -1, and the stack is emptied before the next round.
  for (int i = 1; i <= 2; ++i) {
    scripts::LuaState& state = red_->ScriptState;
    state.GetGlobal("list");
    state.RawGetI(-1, i);
    std::int32_t id = 0;
    EXPECT_TRUE(scripts::ReadObjectHandle(state, -1, id));
    ids.push_back(id);
    state.SetTop(0);
  }
  // The units were placed in this order and ids grow with each placement, so ascending order puts
  // the first one in front.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{first->GetId(), second->GetId()}));

  // An unknown name, a number and a missing argument end in the same error. The 4 is the zone's
  // id, which is not accepted in place of its name.
  for (const char* call : {"player:GetZoneObjects('Nowhere')", "player:GetZoneObjects(4)", "player:GetZoneObjects()"}) {
    // Building the wide string from the two pointers widens the ASCII text character by character.
    const std::string error = Results(red_->ScriptState, L"select(2, pcall(function() return " +
                                                             std::wstring(call, call + std::strlen(call)) + L" end))");
    EXPECT_NE(error.find("Incorrect ZoneName"), std::string::npos) << call << ": " << error;
  }
}

// ---- Record ----------------------------------------------------------------------------------------

class PlayerRecordTest : public PlayerTest {
 protected:
  // Each field set here gets a value unlike an untouched one, so a field lost on the way shows up
  // in the comparison.
  PlayerPtr Filled() {
    PlayerPtr player = new Player(L"Axis");
    player->Id = 3;
    player->AllianceId = 2;
    player->Script = L"value = 7";
    player->DefaultCameraPosition = {math::vec3(1, 2, 3), math::vec3(0, 0, 1), math::vec3(0, 1, 0)};
    player->CanBeHuman = true;
    player->BriefingSound = L"brief.ogg";
    scripts::MissionObjectivePtr objective = new scripts::MissionObjective;
    objective->Name = L"Hold";
    objective->Timeout = 30;
    player->MissionObjectives.push_back(objective);
    return player;
  }

  template <class Out, class In>
  PlayerPtr RoundTrip(const PlayerPtr& saved) {
    PlayerPtr loaded;
    terraintest::RoundTrip<Out, In>(saved, loaded, "Player");
    return loaded;
  }

  static std::string XmlOf(const PlayerPtr& player) { return terraintest::XmlText(player, "Player"); }

  // The file name is only a label, which the test of damaged records expects back in the
  // exception.
  static PlayerPtr FromXml(const std::string& text) {
    PlayerPtr loaded;
    terraintest::LoadXmlText(text, "Player", loaded, L"player.xml");
    return loaded;
  }

  // Changes the first match only. A missing pattern is reported as a failure, so a changed record
  // format cannot leave a test working on unedited text. The assertion leaves this function, not
  // the calling test.
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
};

TEST_F(PlayerRecordTest, XmlAndBinaryRecordsKeepEveryField) {
  const PlayerPtr saved = Filled();
  for (const PlayerPtr& loaded :
       {RoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>(saved),
        RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(saved)}) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Id, 3);
    EXPECT_EQ(loaded->AllianceId, 2);
    EXPECT_EQ(loaded->Name, L"Axis");
    EXPECT_EQ(loaded->Script, L"value = 7");
    // SetupScript is not called here: the load itself has run the script and put the player into
    // its state.
    EXPECT_EQ(Results(loaded->ScriptState, L"value, player.Name"), "7,Axis");
    EXPECT_EQ(loaded->DefaultCameraPosition.Eye.z, 3.0f);
    EXPECT_EQ(loaded->DefaultCameraPosition.Up.y, 1.0f);
    EXPECT_TRUE(loaded->CanBeHuman);
    EXPECT_EQ(loaded->BriefingSound, L"brief.ogg");
    ASSERT_EQ(loaded->MissionObjectives.size(), 1u);
    EXPECT_EQ(loaded->MissionObjectives[0]->Name, L"Hold");
    EXPECT_EQ(loaded->MissionObjectives[0]->Timeout, 30);
    // The objective points back to the loaded player and not to the one that was saved.
    EXPECT_EQ(loaded->MissionObjectives[0]->Player, loaded);
    loaded->Clear();
  }
  saved->Clear();
}

TEST_F(PlayerRecordTest, AVersionFivePlayerRunsItsScriptFileAndAVersionTwoOneHasNoObjectives) {
  std::string text = XmlOf(Filled());
  Replace(text, "version=\"7\"", "version=\"5\"");
  // At version 5 the record holds the name of a script file where version 7 holds the script's
  // text.
  Replace(text, "<Script>value = 7</Script>", "<ScriptName>ai_1</ScriptName>");
  const std::size_t brief = text.find("<BriefingSound>");
  // Removes the whole element: the distance to the closing tag plus that tag's length. For
  // brief.ogg that is 24 + 16 = 40 characters.
  text.erase(brief, text.find("</BriefingSound>") - brief + std::string("</BriefingSound>").size());
  PlayerPtr five = FromXml(text);
  // The file name is turned into a one-line script that runs the file, so the rest of the code
  // deals with script text only.
  EXPECT_EQ(five->Script, L"dofile(\"Scripts/ai_1\");");
  EXPECT_EQ(five->AllianceId, 2);
  EXPECT_EQ(five->MissionObjectives.size(), 1u);
  five->Clear();

  // Version 2: an "Alliance" record, the script name, the flag texture dropped; nothing from 3 on.
  std::string two = XmlOf(new Player(L"Old"));
  Replace(two, "version=\"7\"", "version=\"2\"");
  // The alliance number used to sit inside a record of its own; the load takes its Id, 4, as the
  // AllianceId.
  Replace(two, "<AllianceId>0</AllianceId>",
          "<Alliance class_id=\"2\" tracking_level=\"0\" version=\"0\"><Id>4</Id></Alliance>");
  Replace(two, "<Script></Script>", "<ScriptName>x</ScriptName>");
  const std::size_t cut = two.find("<MissionObjectives");
  // Cuts from the objectives up to, but not including, CanBeHuman, which a version 2 record still
  // carries.
  two.erase(cut, two.find("<CanBeHuman>") - cut);
  const std::size_t sound = two.find("<BriefingSound>");
  two.erase(sound, two.find("</BriefingSound>") - sound + std::string("</BriefingSound>").size());
  PlayerPtr old = FromXml(two);
  EXPECT_EQ(old->AllianceId, 4);
  // Fields the old record lacks keep their defaults: no objectives and a camera at zero.
  EXPECT_TRUE(old->MissionObjectives.empty());
  EXPECT_EQ(old->DefaultCameraPosition.Eye.x, 0.0f);
  old->Clear();
}

TEST_F(PlayerRecordTest, ACameraPositionOfVersionZeroLoadsAsZeros) {
  std::string text = XmlOf(Filled());
  const std::size_t at = text.find("<DefaultCameraPosition");
  ASSERT_NE(at, std::string::npos);
  // Searched from the camera's tag on, because other records in the text may carry the same
  // version number.
  const std::size_t version = text.find("version=\"1\"", at);
  // version="1" is 11 characters long and so is its replacement, so the positions behind it stay
  // valid.
  text.replace(version, 11, "version=\"0\"");
  // Everything between the opening and the closing tag goes, leaving an empty element.
  const std::size_t inner = text.find(">", at) + 1;
  text.erase(inner, text.find("</DefaultCameraPosition>") - inner);
  PlayerPtr loaded = FromXml(text);
  EXPECT_EQ(loaded->DefaultCameraPosition.Eye.x, 0.0f);
  EXPECT_EQ(loaded->DefaultCameraPosition.Eye.z, 0.0f);
  // The rest of the record still loads, so the reader did not lose its place at the empty camera
  // element.
  EXPECT_TRUE(loaded->CanBeHuman);
  loaded->Clear();
}

TEST_F(PlayerRecordTest, DamagedAndNewerRecordsFailNamingTheFile) {
  std::string text = XmlOf(Filled());
  std::string newer = text;
  // One above the version that is written now; such a record must be refused, not read as far as
  // it happens to fit.
  Replace(newer, "version=\"7\"", "version=\"8\"");
  // Ends between two fields, where the text is still well formed up to the cut and only the
  // remainder is absent.
  std::string cut = text.substr(0, text.find("<CanBeHuman>"));
  for (const std::string& bad : {newer, cut}) {
    try {
      FromXml(bad);
      // Does not leave the test, so the second text is tried even if the first one loaded.
      ADD_FAILURE() << "a damaged record loaded";
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), L"player.xml");
    }
  }
}

}  // namespace

/*
 * Builds a running game from descriptors, models and scripts it writes itself, and checks after a
 * load that the world around the objects has come back. The constructor writes the files once;
 * they outlast a reset of the managers, so a test can build, save, reset and load against the same
 * descriptors. BuildRunningGame starts with its own reset and may be called again in one test. It
 * keeps the ids of the tank and the house, and ExpectRestoredWorld compares with the tank's id, so
 * it is of use only after a build.
 */
#include "SaveGameFixture.h"

#include <filesystem>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/MissionObjective.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "support/GridFixtures.h"

namespace objects::testing {

namespace {

// Loading the script sets initialized to 0 and only Initialize makes it 1, so a 0 after a load
// shows that Initialize was not run again. PreSave hands out 7, which PostLoad stores in restored,
// and ticks counts the calls of Main. CheckDamage does nothing but has to exist for the object to
// get its script flag.
constexpr char TankScript[] =
    "initialized = 0\n"
    "function Initialize() initialized = 1 end\n"
    "function Main() ticks = (ticks or 0) + 1 end\n"
    "function CheckDamage(damage) end\n"
    "function PreSave() return 7 end\n"
    "function PostLoad(data) restored = data end\n";

constexpr char GroupScript[] =
    "function PreSave() return 3 end\n"
    "function PostLoad(data) back = data end\n";

// A unit descriptor that drives, with the model, script and compartments given.
void WriteUnitDesc(Simulation& sim, const std::wstring& name, const std::wstring& kind, const std::wstring& model,
                   int crew, int passengers) {
  // The kind must name a unit class, or the cast gives null and the next line fails. The temporary
  // from NewDesc lives to the end of this statement, by which time desc holds its own reference.
  auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(kind).get()));
  desc->Name = kind;
  desc->ModelFile = model;
  desc->TerrainDescriptors[1] = {1.0f, 0.25f, 0.0f, 0.0f};
  desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
  desc->MaxTurnSpeed = 0.1f;
  desc->Fuel = 100;
  desc->Health = 200.0f;
  desc->Ammo = 30;
  desc->Armament.Ammo1 = 40;
  desc->Armament.Ammo2 = 10;
  desc->Crew = crew;
  // One entry for each seat, all -1, so the list is as long as the seat count: a tank with 1 crew
  // member and 2 passengers gets {-1} and {-1, -1}.
  desc->CrewLocators.assign(static_cast<std::size_t>(crew), -1);
  desc->Passengers = passengers;
  desc->PassengersLocators.assign(static_cast<std::size_t>(passengers), -1);
  if (kind == L"Tank") desc->LuaScriptName = L"tank.lua";
  sim.WriteDesc(name, *desc);
}

}  // namespace

SaveGameFixture::SaveGameFixture() {
  sim_.WriteFixtures();
  models::Model& tank = sim_.AddModel(L"tank.mdl");
  tank.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
  // BuildRunningGame changes frame 1 and damage zone 1, so the model needs at least two of each.
  tank.Frames.resize(3);
  tank.DamageZones.resize(2);
  sim_.AddSoldierModel(L"man.mdl", math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.3f)));
  WriteUnitDesc(sim_, L"tank.dsc", L"Tank", L"tank.mdl", 1, 2);
  WriteUnitDesc(sim_, L"man.dsc", L"Soldier", L"man.mdl", 0, 0);
  // The gun borrows the soldier's model; it needs a valid one but no frames or zones of its own.
  WriteUnitDesc(sim_, L"gun.dsc", L"Cannon", L"man.mdl", 0, 0);
  sim_.WriteScript(L"tank.lua", TankScript);
  // Done last so that tests which place objects without BuildRunningGame also start from empty
  // managers and a grid.
  ResetToFreshManagers();
}

void SaveGameFixture::ResetToFreshManagers() {
  ResetSimulationSingletons();
  // The callback leaves each cell as it is, so the grid has no obstacles.
  map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, map::Cell&) {});
}

// A file that does not exist is no error here. Taking one away between save and load makes the
// set-up of its objects fail.
void SaveGameFixture::RemoveDesc(const std::wstring& name) const { std::filesystem::remove(sim_.Root() / "Descs" / name); }

void SaveGameFixture::BuildRunningGame() {
  ResetToFreshManagers();
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  map::GameMap& gameMap = map::GameMap::Instance();

  PlayerPtr sides[2];
  const wchar_t* names[2] = {L"Player", L"Enemy"};
  for (int i = 0; i < 2; ++i) {
    sides[i] = new Player(names[i]);
    sides[i]->Id = manager.NewPlayerId();
    // The players get alliances 1 and 2, and the first one added is found at index 0 later.
    sides[i]->AllianceId = i + 1;
    sides[i]->Script = i == 0 ? L"side = 1" : L"side = 2";
    sides[i]->SetupScript();
    manager.AddPlayer(sides[i]);
  }
  scripts::MissionObjectivePtr objective(new scripts::MissionObjective());
  objective->Id = 1;
  objective->Name = L"Hold the bridge";
  objective->Script = L"function Main() end";
  objective->SetPlayer(sides[0]);
  objective->SetupScript();
  sides[0]->MissionObjectives.push_back(objective);
  manager.SetCurrentPlayer(sides[0]);

  const GameObjectPtr tankObject = sim_.Place(L"tank.dsc", math::vec3(-40.0f, 0.0f, 2.0f), 0.0f, L"extra = 1");
  Unit& tank = dynamic_cast<Unit&>(*tankObject);
  tankId_ = tank.GetId();
  tank.SetPlayer(sides[0]);
  tank.SetScanPosition(tank.CurrentState().GetPosition());
  const auto gun = boost::dynamic_pointer_cast<Unit>(sim_.Place(L"gun.dsc", math::vec3(-46.0f, 0.0f, 2.0f)));
  gun->SetPlayer(sides[0]);
  tank.Towing = gun;
  // Towing is a link with two ends, and both are set by hand here.
  gun->TowedBy = UnitPtr(&tank);
  sim_.Place(L"tank.dsc", math::vec3(40.0f, 0.0f, 40.0f), 3.0f)->SetPlayer(sides[1]);
  houseId_ = sim_.Place(L"House.dsc", math::vec3(0.0f, 0.0f, -30.0f))->GetId();

  // Two soldiers board the tank, one as crew and one as passenger.
  for (int i = 0; i < 2; ++i) {
    // The soldiers are made and started directly and not placed, because they live inside the tank
    // and are reached through its crew and passengers.
    const GameObjectPtr soldier = CreateObject(L"man.dsc", Transformation());
    soldier->SetPlayer(sides[0]);
    soldier->Start();
    if (i == 0) {
      tank.BoardAsCrew(soldier, 0);
    } else {
      tank.BoardAsPassenger(soldier, -1);
    }
  }

  const scripts::GroupPtr group = managers::GroupManager::Instance().AddGroup(L"Armour");
  // The size of the array includes the closing null character; the -1 keeps it out of the script
  // text.
  group->SetScript(std::wstring(GroupScript, GroupScript + sizeof(GroupScript) - 1));
  tank.SetGroup(group);

  map::Zone zone;
  zone.Id = 4;
  zone.Name = L"North";
  zone.Leaves = {0, 1};
  gameMap.GetZones().Insert(zone);
  // One above the id 4 of the zone, so that the next zone cannot take an id in use.
  gameMap.GetZones().NextFreeId = 5;
  managers::WayPointManager::Instance().Add({L"Ford", math::vec3(10.0f, 0.0f, 20.0f), 1});
  map::GameSpline spline;
  spline.Id = 2;
  spline.Points = {math::vec3(0.0f, 0.0f, 0.0f), math::vec3(5.0f, 0.0f, 9.0f)};
  gameMap.GetSplines().Insert(spline);

  sim_.Start();
  sim_.Queue(tankObject, new MoveToCommand(math::vec3(0.0f, 0.0f, 20.0f), true, 0.0f), GameObjectCommand::Replace);
  // Ten ticks put the tank under its order and let Main count, so the save is taken from a game in
  // motion.
  sim_.Run(10);

  // Damage, spent fuel and ammunition, a frame and a zone changed, a die event and the strategic mark.
  tank.SetHealth(150.5f);
  tank.ConsumeFuel(12.25f);
  tank.ConsumeAmmo(4);
  tank.Armament.Ammo1 = 33;
  tank.Armament.Ammo2 = 2;
  tank.GetModel().GetState().FrameStates[1] = {0.5f, false};
  tank.GetModel().GetState().ZoneActive[1] = 0;
  // The frame and zone states were written directly, so the flags that mark them as changed are
  // raised here by hand.
  tank.SetFlags(flags::FramesChanged | flags::ZonesChanged | flags::Strategic);
  tank.DieEventName = L"TankLost";
  // The object and player counters stay as they are. The alliance and objective counters get 7 and
  // 3, which differ from the ids in use, so a load that recomputed them would be noticed.
  manager.SetIds(manager.GetObjectIds(), manager.GetPlayerIds(), 7, 3);
}

void SaveGameFixture::ExpectRestoredWorld() const {
  const managers::ObjectManager& manager = managers::ObjectManager::Instance();
  // A failed ASSERT leaves only this method, and the calling test runs on. It stops here so that
  // the index below is not used on an empty list.
  ASSERT_EQ(manager.GetPlayers().size(), 2u);
  const PlayerPtr player = manager.GetPlayers()[0];
  EXPECT_EQ(player->Name, L"Player");
  EXPECT_EQ(player->Script, L"side = 1");
  // Compares pointers: the current player must be the very object in the list and not an equal
  // copy.
  EXPECT_EQ(manager.GetCurrentPlayer(), player);
  ASSERT_EQ(player->MissionObjectives.size(), 1u);
  EXPECT_EQ(player->MissionObjectives[0]->Name, L"Hold the bridge");
  EXPECT_EQ(manager.GetAllianceIds(), 7);
  EXPECT_EQ(manager.GetObjectiveIds(), 3);

  const scripts::GroupPtr group = managers::GroupManager::Instance().GetGroup(L"Armour");
  ASSERT_EQ(group->GetMembers().size(), 1u);
  EXPECT_EQ(group->GetMembers()[0]->GetId(), tankId_);
  map::GameMap& gameMap = map::GameMap::Instance();
  ASSERT_TRUE(gameMap.GetZones().FindById(4));
  EXPECT_EQ(gameMap.GetZones().FindById(4)->Name, L"North");
  EXPECT_EQ(gameMap.GetZones().NextFreeId, 5);
  EXPECT_EQ(managers::WayPointManager::Instance().Find(L"Ford").Flags, 1);
  ASSERT_TRUE(gameMap.GetSplines().Find(2));
  EXPECT_EQ(gameMap.GetSplines().Find(2)->Points.size(), 2u);
}

double SaveGameFixture::ScriptNumber(GameObject& object, const char* name) {
  scripts::LuaState& state = object.GetScriptState();
  if (!state.IsOpen()) return 0.0;
  // GetGlobal pushes one value. Going back to the remembered top removes it, so reading a number
  // leaves the script's stack as it was.
  const int top = state.GetTop();
  state.GetGlobal(name);
  const double value = state.IsNumber(-1) ? state.ToNumber(-1) : 0.0;
  state.SetTop(top);
  return value;
}

}  // namespace objects::testing

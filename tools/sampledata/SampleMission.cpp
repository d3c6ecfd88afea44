// The sample mission "Games/Sample" on the map "Maps/Valley": the record "Game.dat" written by the game
// session's own record writer and its objects "Objects.xml" written by the object container, with the
// players "Player" (west) and "Enemy" (east), each of its own alliance, and the objective of "Player".
// Each side has three riflemen, a field gun, a light tank and a truck on its side of the valley, each
// named "<player> <kind> <n>" (the mission script orders the computer side's units by these names);
// pines stand on a ring round the lake and a farmhouse behind each side's line. The mission's script
// ("Script.lua", hand-written beside it) gives the computer side its orders at the start; the
// descriptors the objects are made from are the hand-written ones of "Descs/".
//
// Read back as the game reads it: the folder loads with its map, players, objective and objects, six
// units on each side.
#include <cmath>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Game/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "SampleData.h"

namespace sampledata {

namespace {

const wchar_t* const MissionName = L"Sample";
const wchar_t* const MapName = L"Valley";

// Each side's units, in the order they are made (so their ids follow it): the descriptor, the short
// name, and the place relative to the side's line (dx towards the enemy).
struct UnitKind {
  const wchar_t* desc;
  const wchar_t* name;
  float dx, dz;
};
const UnitKind Kinds[] = {
    {L"Units/rifleman.dsc", L"rifleman 1", 0.0f, -20.0f},  {L"Units/rifleman.dsc", L"rifleman 2", 0.0f, -10.0f},
    {L"Units/rifleman.dsc", L"rifleman 3", 0.0f, 0.0f},    {L"Units/field_gun.dsc", L"field gun", -15.0f, 10.0f},
    {L"Units/light_tank.dsc", L"light tank", 15.0f, 0.0f}, {L"Units/truck.dsc", L"truck", -30.0f, -10.0f},
};

struct SideLine {
  const wchar_t* player;
  float x, yaw, towards;
};
const SideLine Sides[] = {{L"Player", -120.0f, 1.5708f, 1.0f}, {L"Enemy", 120.0f, -1.5708f, -1.0f}};
// Both lines stand south of the lake, within a short march of each other, so that a short game sees
// them meet.
constexpr float LineZ = -150.0f;

// "Player" holds the valley's west side until the time runs out; the objective's script marks it
// completed after five minutes of the mission as long as the player has units left.
const wchar_t* const HoldObjectiveScript =
    L"function Initialize()\n"
    L"end\n"
    L"function Main()\n"
    L"  if GetGameTime() >= 300 then objective.State = 2 end\n"
    L"end\n";

// The computer side's own script: it reports once in a while that it is there; its orders come from
// the mission script.
const wchar_t* const EnemyScript =
    L"function Initialize()\n"
    L"  log('Enemy: ready')\n"
    L"end\n";

void AddPlayers() {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  manager.Clear();
  const wchar_t* names[] = {L"Player", L"Enemy"};
  std::vector<objects::PlayerPtr> players;
  for (int side = 0; side < 2; ++side) {
    const objects::PlayerPtr player(new objects::Player(names[side]));
    player->Id = manager.NewPlayerId();
    player->AllianceId = side + 1;
    player->CanBeHuman = side == 0;
    manager.AddPlayer(player);
    players.push_back(player);
  }
  players[1]->Script = EnemyScript;

  scripts::MissionObjectivePtr hold(new scripts::MissionObjective);
  hold->Id = 1;
  hold->Name = L"Hold";
  hold->Text = L"Hold the west side of the valley";
  hold->BriefText = L"The enemy comes over the eastern ridge. Hold the west side of the valley for five minutes.";
  hold->Script = HoldObjectiveScript;
  hold->Timeout = 10;
  hold->SetPlayer(players[0]);
  players[0]->MissionObjectives.push_back(hold);
  // Ids of objects, players, alliances, objectives used so far.
  manager.SetIds(0, 2, 2, 1);
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// An object of the descriptor standing on the ground at (x, z), turned by yaw, added to the list.
objects::GameObjectPtr Stand(std::vector<objects::GameObjectPtr>& made, const wchar_t* desc, float x, float z,
                             float yaw) {
  math::vec3 point(x, 0.0f, z);
  map::GameMap::Instance().GetGroundHeight(point, point.y);
  objects::Transformation placement;
  placement.SetTranslation(point);
  placement.SetAngle(yaw);
  const objects::GameObjectPtr object = objects::CreateObject(desc, placement);
  made.push_back(object);
  return object;
}

// The map's objects: the pines and farmhouses (of no player), then each side's units.
std::vector<objects::GameObjectPtr> MakeObjects() {
  std::vector<objects::GameObjectPtr> made;
  for (int i = 0; i < 12; ++i) {
    const float angle = float(i) * 3.14159265f / 6.0f;
    Stand(made, L"World/pine.dsc", 60.0f + 140.0f * std::cos(angle), 40.0f + 140.0f * std::sin(angle), angle);
  }
  for (const float x : {-380.0f, 380.0f}) Stand(made, L"World/farmhouse.dsc", x, 60.0f, 0.0f);
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  for (const SideLine& side : Sides) {
    const objects::PlayerPtr player = manager.FindPlayerByName(side.player);
    for (const UnitKind& kind : Kinds) {
      const objects::GameObjectPtr unit =
          Stand(made, kind.desc, side.x + kind.dx * side.towards, LineZ + kind.dz, side.yaw);
      if (unit->GetKind() != objects::KindUnit) throw SampleDataError("Descs/" + Narrow(kind.desc) + " does not make a unit");
      unit->Name = std::wstring(side.player) + L' ' + kind.name;
      unit->SetPlayer(player);
      // An object runs the script text others send it (the mission's DoObjectScript orders) only
      // with a script state, which a script of its own gives it.
      unit->AdditionalScript = L"-- ordered by the mission script\n";
    }
  }
  return made;
}

void WriteMission() {
  Game& game = Game::Instance();
  game.Reset();
  AddPlayers();
  game.SetMapName(MapName);
  game.GetFog().Density = 0.002f;
  game.GetFog().Enable = true;
  game.ResetCamera(false);
  game.LookAt(math::vec3(-200.0f, 0.0f, 0.0f));
  game.SetGameFolder(MissionName, true);
  // The objects stand on the map's ground.
  map::GameMap::Instance().Load(MapName);
  const managers::ObjectContainer objects(MakeObjects());
  managers::ObjectManager::Instance().SetIds(static_cast<std::int32_t>(objects.Objects.size()), 2, 2, 1);
  common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
  common::SaveArchive<common::XmlOArchiveFile>(objects, "Objects", L"Objects.xml", game.GetGameFolder());
  game.Reset();
  managers::ObjectManager::Instance().Clear();
  map::GameMap::Instance().Unload();
}

void ReadMissionBack() {
  Game& game = Game::Instance();
  if (!game.LoadSavedGame(MissionName)) throw SampleDataError("Games/Sample does not load (see the log)");
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr player = manager.FindPlayerByName(L"Player");
  const objects::PlayerPtr enemy = manager.FindPlayerByName(L"Enemy");
  if (game.GetMapName() != MapName || player == manager.GetNullPlayer() || enemy == manager.GetNullPlayer() ||
      player->MissionObjectives.size() != 1 || player->AllianceId == enemy->AllianceId || !game.HasScripts() ||
      manager.GetCurrentPlayer() != player) {
    throw SampleDataError("Games/Sample reads back wrong");
  }
  for (const objects::PlayerPtr& side : {player, enemy}) {
    if (side->Units.size() != std::size(Kinds)) throw SampleDataError("Games/Sample: a side reads back without its units");
  }
  if (!map::GameMap::Instance().GetObjectByName(L"Enemy light tank")) {
    throw SampleDataError("Games/Sample: the units read back without their names");
  }
  game.Reset();
  managers::ObjectManager::Instance().Clear();
  map::GameMap::Instance().Unload();
}

void WriteSampleMission(const Output& output) {
  output.Mount(L"Descs/", "Media/Descs");
  output.Mount(L"Scripts", "Media/Scripts");
  output.Mount(L"Particles/", "Media/Particles");
  output.Mount(L"MapsRoot/", "Media/Maps");
  output.Mount(L"Models/", "Media/Models");
  output.Mount(L"Games/", "Media/Games");
  descs::DescCache::Instance().Initialize(true);
  managers::ObjectManager::Instance().RegisterClasses();
  WriteMission();
  ReadMissionBack();
}

}  // namespace

SAMPLEDATA_GENERATOR("sample_mission", WriteSampleMission);

}  // namespace sampledata

// The sample mission "Games/Sample" on the map "Maps/Valley": the record "Game.dat" written by the game
// session's own record writer and an empty "Objects.xml", with the players "Player" (west) and "Enemy" (east), each of its own
// alliance, and the objective of "Player". The mission's script ("Script.lua", hand-written beside it)
// places the units, pines and farmhouses at the start; the descriptors it names are the hand-written
// ones of "Descs/".
//
// Read back as the game reads it: the folder loads with its map, players and objective, and every
// descriptor of the mission loads and makes its object (a unit for each unit kind).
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

// The unit kinds the mission's script places, by descriptor file.
const std::vector<std::wstring>& UnitDescs() {
  static const std::vector<std::wstring> names = {L"Units/rifleman.dsc", L"Units/field_gun.dsc", L"Units/light_tank.dsc",
                                                  L"Units/truck.dsc"};
  return names;
}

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
  common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
  // The map's objects: none stand there before the script places them.
  common::SaveArchive<common::XmlOArchiveFile>(managers::ObjectContainer(), "Objects", L"Objects.xml",
                                               game.GetGameFolder());
  game.Reset();
  managers::ObjectManager::Instance().Clear();
  map::GameMap::Instance().Unload();
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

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
  objects::Transformation placement;
  placement.SetTranslation(math::vec3(-300.0f, 0.0f, 0.0f));
  for (const std::wstring& name : UnitDescs()) {
    const objects::GameObjectPtr unit = objects::CreateObject(name, placement);
    if (unit->GetKind() != objects::KindUnit) throw SampleDataError("Descs/" + Narrow(name) + " does not make a unit");
  }
  for (const wchar_t* name : {L"World/pine.dsc", L"World/farmhouse.dsc"}) objects::CreateObject(name, placement);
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

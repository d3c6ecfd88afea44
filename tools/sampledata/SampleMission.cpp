// The sample missions on the map "Maps/Valley", each a game folder under "Games/": the record
// "Game.dat" written by the game session's own record writer, its objects "Objects.xml" written by the
// object container and its splines "Splines.dat" (the railway's, SampleLayout.h, which becomes the
// mission's rail line), with the players "Player" (west) and "Enemy" (east), each of its own alliance,
// and an objective of "Player" (in "Sample" one of "Enemy" too, and the camera "Enemy" starts with,
// over its own units). Their scripts are hand-written beside them: "Script.lua" gives the computer
// side and the world their orders, and the files of "Record/" are the objectives' and the computer
// side's scripts, which this generator writes into the record; the descriptors the objects are made
// from are those of "Descs/".
//
// "Games/Sample", the fight south of the lake: each side has three riflemen, a field gun, a light tank
// and a truck on its side of the valley, each named "<player> <kind> <n>" (the mission script orders
// the computer side's units by these names); "Player" also has an airfield with two airplanes
// ("Player airfield") south-west of its line, which only the mission script orders, two riflemen
// beside its farmhouse (whom the demo sends into it), three riflemen in trenches before its line and
// a locomotive with two wagons on the railway behind its line, which the script sends north; signals
// stand by the track, the enemy's way forward is mined, pines stand on a ring round the lake and a
// farmhouse behind each side's line. The mission ends with the objectives: "Player" holds the west
// side of the valley for five minutes ("Hold", won) unless its line falls first (lost); "Enemy" has
// the other side of it ("Break through").
//
// "Games/Lake", on the lake and the river north of it: the player commands the gunboat against the
// enemy's submarine on the lake (the mission gives the ship to its side: ships take no player's orders
// otherwise), both floating at sea level; the player's truck takes the north road over the bridge
// once the gunboat has driven off the submarine, which the mission script sends to shell the truck
// from the river's mouth, and once it has crossed, the bridge's watch (a trigger) sets off the charge
// laid on the bridge; a fire burns by the river; enemy riflemen hold the north-east. The mission ends
// with its objective "Cross" of "Player": won once the truck is over the river, lost with the truck.
//
// Read back as the game reads it: each folder loads with its map, players, objective, objects and
// rail line.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GameSpline.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Platform/Text/CodePage.h"
#include "SampleData.h"
#include "SampleLayout.h"

namespace sampledata {

namespace {

const wchar_t* const MissionName = L"Sample";
const wchar_t* const LakeMissionName = L"Lake";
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
const wchar_t* const AirfieldDesc = L"Units/airfield.dsc";
constexpr float AirfieldX = -230.0f;
constexpr float AirfieldZ = -270.0f;

// The scripts of the missions' records are hand-written Lua files of the tree (data/Media/Games/...,
// copied into the output before the generators run): an objective's script is the text of its files
// one after the other, the computer side's the text of its file.
const char* const FrontScript = "Sample/Record/Front.lua";
const char* const EnemyScript = "Sample/Record/Enemy.lua";

// The text of the files below the output's "Media/Games/", one after the other, as wide text.
std::wstring ScriptText(const Output& output, const std::vector<const char*>& files) {
  std::string bytes;
  for (const char* file : files) {
    const std::filesystem::path path = output.Root() / "Media/Games" / file;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) throw SampleDataError("Media/Games/" + std::string(file) + " cannot be read");
    bytes += text.str();
  }
  const std::optional<std::wstring> wide = platform::Utf8ToWide(bytes);
  if (!wide) throw SampleDataError("a script of " + std::string(files.front()) + " is not UTF-8 text");
  return *wide;
}

struct ObjectivePlan {
  const wchar_t* name;
  const wchar_t* text;
  const wchar_t* brief;
  // Its script: the files' text, one after the other.
  std::vector<const char*> script;
};

scripts::MissionObjectivePtr Objective(const Output& output, std::int32_t id, const ObjectivePlan& plan,
                                       const objects::PlayerPtr& player) {
  scripts::MissionObjectivePtr objective(new scripts::MissionObjective);
  objective->Id = id;
  objective->Name = plan.name;
  objective->Text = plan.text;
  objective->BriefText = plan.brief;
  objective->Script = ScriptText(output, plan.script);
  objective->Timeout = 10;
  objective->SetPlayer(player);
  player->MissionObjectives.push_back(objective);
  return objective;
}

// A view from the eye towards the point, level to the horizon.
math::CameraPosition View(const math::vec3& eye, const math::vec3& lookAt) {
  const math::vec3 direction = math::Normalize(lookAt - eye);
  const math::vec3 right = math::Normalize(math::vec3(direction.z, 0.0f, -direction.x));
  return {eye, direction, math::Cross(direction, right)};
}

// The players "Player" (the mission's own camera) and "Enemy" (the camera of its own in the record,
// when the plan gives one), each with its objective when the plan gives one.
void AddPlayers(const Output& output, const ObjectivePlan& plan, const ObjectivePlan* enemyPlan,
                const math::CameraPosition& enemyCamera) {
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
  players[1]->Script = ScriptText(output, {EnemyScript});
  players[1]->DefaultCameraPosition = enemyCamera;

  Objective(output, 1, plan, players[0]);
  if (enemyPlan != nullptr) Objective(output, 2, *enemyPlan, players[1]);
  // Ids of objects, players, alliances, objectives used so far.
  manager.SetIds(0, 2, 2, enemyPlan != nullptr ? 2 : 1);
}

// An object of the descriptor at the point, turned by yaw, added to the list.
objects::GameObjectPtr Seat(std::vector<objects::GameObjectPtr>& made, const wchar_t* desc, const math::vec3& point,
                            float yaw) {
  objects::Transformation placement;
  placement.SetTranslation(point);
  placement.SetAngle(yaw);
  const objects::GameObjectPtr object = objects::CreateObject(desc, placement);
  made.push_back(object);
  return object;
}

// An object of the descriptor standing on the ground at (x, z), turned by yaw, added to the list.
objects::GameObjectPtr Stand(std::vector<objects::GameObjectPtr>& made, const wchar_t* desc, float x, float z,
                             float yaw) {
  math::vec3 point(x, 0.0f, z);
  map::GameMap::Instance().GetGroundHeight(point, point.y);
  return Seat(made, desc, point, yaw);
}

// The object, named, of the player, running the text its orders are sent as.
objects::GameObjectPtr Name(const objects::GameObjectPtr& object, const std::wstring& name, const wchar_t* player) {
  object->Name = name;
  if (player != nullptr) object->SetPlayer(managers::ObjectManager::Instance().FindPlayerByName(player));
  // An object runs the script text others send it (DoObjectScript) only with a script state, which
  // a script of its own gives it.
  object->AdditionalScript = L"-- ordered by the mission script\n";
  return object;
}

// An object of the descriptor named, of the player, standing on the ground at (x, z).
objects::GameObjectPtr Named(std::vector<objects::GameObjectPtr>& made, const wchar_t* desc, const std::wstring& name,
                             const wchar_t* player, float x, float z, float yaw) {
  return Name(Stand(made, desc, x, z, yaw), name, player);
}

// The railway's spline: its points every few units along the track, on the track's top.
map::GameSpline RailwaySpline() {
  map::GameSpline rail;
  rail.Id = layout::RailwaySplineId;
  map::GameMap& map = map::GameMap::Instance();
  for (float z = layout::RailwayFromZ; z <= layout::RailwayToZ + 0.5f; z += layout::RailPointSpacing) {
    math::vec3 point(layout::RailwayX, 0.0f, z);
    map.GetGroundHeight(point, point.y);
    rail.Points.push_back(point);
  }
  return rail;
}

// The railway's train (a locomotive pushing two wagons north once it has run into them), its signals
// and the farmhouse's garrison-to-be, the trenches with their riflemen and the minefield.
void MakeSampleWorks(std::vector<objects::GameObjectPtr>& made) {
  const float x = layout::RailwayX;
  // The cars' length runs along their model's x, which a yaw of minus a quarter turn points north,
  // along the track: a car stands on its rail as it will run on it.
  const float north = -1.5708f;
  Named(made, L"Units/locomotive.dsc", L"Player locomotive", L"Player", x, -60.0f, north);
  Named(made, L"Units/wagon.dsc", L"Player wagon 1", L"Player", x, -42.0f, north);
  Named(made, L"Units/wagon.dsc", L"Player wagon 2", L"Player", x, -29.0f, north);
  for (const float z : {-200.0f, 20.0f, 220.0f}) Stand(made, L"World/signal.dsc", x + 5.0f, z, 0.0f);
  // Beside the player's farmhouse, the two who garrison it.
  Named(made, L"Units/rifleman.dsc", L"Player rifleman 4", L"Player", -371.0f, 53.0f, 1.5708f);
  Named(made, L"Units/rifleman.dsc", L"Player rifleman 5", L"Player", -371.0f, 67.0f, 1.5708f);
  // Three trenches before the player's line, a rifleman in each (a soldier standing in a trench takes
  // it when the mission starts).
  const float trenchZ[] = {-185.0f, -167.0f, -133.0f};
  for (int i = 0; i < 3; ++i) {
    Stand(made, L"World/trench.dsc", -98.0f, trenchZ[i], 1.5708f);
    Named(made, L"Units/rifleman.dsc", L"Player rifleman " + std::to_wstring(6 + i), L"Player", -98.0f, trenchZ[i], 1.5708f);
  }
  // The player's mines on the enemy's way to the middle of the valley.
  for (const auto& at : {std::pair<float, float>{80.0f, -150.0f}, {88.0f, -160.0f}, {84.0f, -140.0f}, {96.0f, -152.0f}}) {
    Named(made, L"World/mine.dsc", L"Mine", L"Player", at.first, at.second, 0.0f);
  }
}

// The map's objects: the pines and farmhouses (of no player), then each side's units.
std::vector<objects::GameObjectPtr> MakeObjects() {
  std::vector<objects::GameObjectPtr> made;
  for (int i = 0; i < 12; ++i) {
    const float angle = float(i) * 3.14159265f / 6.0f;
    Stand(made, L"World/pine.dsc", 60.0f + 140.0f * std::cos(angle), 40.0f + 140.0f * std::sin(angle), angle);
  }
  for (const float x : {-380.0f, 380.0f}) {
    Stand(made, L"World/farmhouse.dsc", x, 60.0f, 0.0f)->Name = x < 0.0f ? L"Farmhouse west" : L"Farmhouse east";
  }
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
  // The player's airfield, south-west behind its line, its runway along x with the take-off run
  // towards the enemy; its two airplanes come with it. Made after the units, so that the units' ids
  // stay as the demo's orders count them.
  const objects::GameObjectPtr airfield = Stand(made, AirfieldDesc, AirfieldX, AirfieldZ, 3.14159265f);
  if (airfield->GetKind() != objects::KindUnit) throw SampleDataError("Descs/Units/airfield.dsc does not make a unit");
  airfield->Name = L"Player airfield";
  airfield->SetPlayer(manager.FindPlayerByName(L"Player"));
  airfield->AdditionalScript = L"-- ordered by the mission script\n";
  // Its squadron parks aboard it, as placing it in the editor makes it.
  static_cast<objects::Unit&>(*airfield).CreateCrew();
  MakeSampleWorks(made);
  return made;
}

// The lake mission's objects: the boats on the lake, the truck and the bridge with its charge and
// watch on the north road, a fire by the river, the enemy's riflemen in the north-east, pines.
std::vector<objects::GameObjectPtr> MakeLakeObjects() {
  std::vector<objects::GameObjectPtr> made;
  for (int i = 0; i < 8; ++i) {
    const float angle = float(i) * 3.14159265f / 4.0f + 0.3f;
    Stand(made, L"World/pine.dsc", 60.0f + 150.0f * std::cos(angle), 40.0f + 150.0f * std::sin(angle), angle);
  }
  // The boats float on the lake, at the map's sea level (placed on the ground they would lie on the
  // lake's bed until they first move, their guns firing from under the water).
  const float sea = map::MapInfoData::Instance().SeaLevel;
  const objects::GameObjectPtr gunboat =
      Name(Seat(made, L"Units/gunboat.dsc", math::vec3(0.0f, sea, 40.0f), 0.0f), L"Player gunboat", L"Player");
  static_cast<objects::Unit&>(*gunboat).CreateCrew();
  // A ship takes no player's orders unless its mission gives it to its side, as the editor does: the
  // option is saved with the object and comes back over the ship's own set-up when it loads.
  gunboat->SetOptions(objects::options::Controllable, true);
  const objects::GameObjectPtr submarine = Name(
      Seat(made, L"Units/submarine.dsc", math::vec3(120.0f, sea, 60.0f), 3.14159265f), L"Enemy submarine", L"Enemy");
  static_cast<objects::Unit&>(*submarine).CreateCrew();
  // The bridge's deck runs along its model's x, which a yaw of 0 leaves along the world's x: along the
  // north road, across the river. It stands where the engine seats a bridge, on the map's base height
  // (over the river the water's surface), its deck at the road's height; the charge lies on the deck.
  Name(Seat(made, L"World/bridge.dsc", math::vec3(layout::BridgeX, sea, layout::BridgeZ), 0.0f),
       L"Bridge", nullptr);
  Named(made, L"World/charge.dsc", L"Charge", nullptr, layout::BridgeX + 4.0f, layout::BridgeZ + 3.0f, 0.0f);
  Named(made, L"World/bridge_watch.dsc", L"Bridge watch", nullptr, layout::BridgeX + 50.0f, layout::BridgeZ, 0.0f);
  Named(made, L"Units/truck.dsc", L"Player truck", L"Player", -90.0f, layout::NorthRoadZ, 1.5708f);
  Stand(made, L"World/fire.dsc", 25.0f, 325.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    Named(made, L"Units/rifleman.dsc", L"Enemy rifleman " + std::to_wstring(i + 1), L"Enemy", 300.0f, 380.0f + 8.0f * i,
          -1.5708f);
  }
  return made;
}

// The lowest a turn of the camera tilts the view: 10 degrees below the horizon; and the camera's
// dolly speed factor, which a wheel notch moves it by for 0.025 s (the default is 20).
constexpr float LowestViewAngle = 0.17453293f;
constexpr float WheelZoomSpeed = 60.0f;

struct MissionPlan {
  const wchar_t* name;
  ObjectivePlan objective;
  std::vector<objects::GameObjectPtr> (*makeObjects)();
  // The camera the mission starts with: from the eye towards the point (the demos begin with it).
  math::vec3 eye, lookAt;
  // The other side's objective and its camera (from the eye towards the point), when it has them.
  bool enemyObjective = false;
  ObjectivePlan enemy = {};
  math::vec3 enemyEye, enemyLookAt;
};

const MissionPlan Missions[] = {
    {MissionName,
     {L"Hold", L"Hold the west side of the valley",
      L"The enemy comes over the eastern ridge. Hold the west side of the valley for five minutes.",
      {FrontScript, "Sample/Record/Hold.lua"}},
     &MakeObjects,
     // Behind the player's line on the west side, looking east over it down the valley.
     {-180.0f, 28.0f, -158.0f},
     {-118.0f, 4.0f, -152.0f},
     true,
     {L"Break through", L"Take the west side of the valley",
      L"The enemy holds the west side of the valley. Break its line before five minutes are out.",
      {FrontScript, "Sample/Record/Break.lua"}},
     // Behind its units on the east side, looking west over them down the valley.
     {190.0f, 40.0f, -150.0f},
     {120.0f, 12.0f, -150.0f}},
    {LakeMissionName,
     {L"Cross", L"Bring the truck over the river",
      L"An enemy submarine is in the lake: from the river's mouth its deck gun reaches the bridge on the north road, "
      L"where your truck waits to cross. Sail the gunboat against it and keep it under fire: hit, it answers the "
      L"gunboat; hit hard, it breaks off, and the truck crosses. The mission is won once the truck is over the "
      L"river, and lost with it.",
      {"Lake/Record/Cross.lua"}},
     &MakeLakeObjects,
     {-10.0f, 40.0f, -70.0f},
     {60.0f, 0.0f, 40.0f},
     false,
     {},
     {},
     {}},
};

void WriteMission(const Output& output, const MissionPlan& plan) {
  Game& game = Game::Instance();
  game.Reset();
  AddPlayers(output, plan.objective, plan.enemyObjective ? &plan.enemy : nullptr,
             plan.enemyObjective ? View(plan.enemyEye, plan.enemyLookAt) : math::CameraPosition{});
  game.SetMapName(MapName);
  // A light haze the colour of the sky: the far valley fades into the horizon.
  game.GetFog().Density = 0.0025f;
  game.GetFog().Color = render::ColorValue(0.62f, 0.73f, 0.85f, 1.0f);
  game.GetFog().Enable = true;
  game.ResetCamera(false);
  // The missions open on the valley at a low angle, 13 to 22 degrees below the horizon: a turn of
  // the camera may tilt it as low as 10, so that its first turn does not throw the view to the
  // default limit of 45 degrees, where no turn back brings it. A wheel notch moves the camera three
  // times the default's way, so that ten notches cross the zoom range rather than thirty.
  map::MapCameraSettings& camera = game.GetCamera().Settings;
  camera.MinAngle = LowestViewAngle;
  camera.ZoomSpeed = WheelZoomSpeed;
  const math::CameraPosition view = View(plan.eye, plan.lookAt);
  game.SetCamera(view.Eye, view.Dir, view.Up);
  game.SetGameFolder(plan.name, true);
  // The objects stand on the map's ground.
  map::GameMap::Instance().Load(MapName);
  const managers::ObjectContainer objects(plan.makeObjects());
  managers::ObjectManager::Instance().SetIds(static_cast<std::int32_t>(objects.Objects.size()), 2, 2,
                                             plan.enemyObjective ? 2 : 1);
  map::GameSplineContainer splines;
  splines.Insert(RailwaySpline());
  common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
  common::SaveArchive<common::XmlOArchiveFile>(objects, "Objects", L"Objects.xml", game.GetGameFolder());
  common::SaveArchive<common::BinaryOArchiveFile>(splines, "Splines", L"Splines.dat", game.GetGameFolder());
  game.Reset();
  managers::ObjectManager::Instance().Clear();
  map::GameMap::Instance().Unload();
}

void ReadBack(const wchar_t* name, const std::function<bool()>& check) {
  Game& game = Game::Instance();
  const std::string folder = "Games/" + Narrow(name);
  if (!game.LoadSavedGame(name)) throw SampleDataError(folder + " does not load (see the log)");
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr player = manager.FindPlayerByName(L"Player");
  const objects::PlayerPtr enemy = manager.FindPlayerByName(L"Enemy");
  const map::RailPointsPtr rail = map::GameMap::Instance().GetRails().Find(layout::RailwaySplineId, 0);
  if (game.GetMapName() != MapName || player == manager.GetNullPlayer() || enemy == manager.GetNullPlayer() ||
      player->MissionObjectives.size() != 1 || player->AllianceId == enemy->AllianceId || !game.HasScripts() ||
      manager.GetCurrentPlayer() != player || !rail || rail->size() < 4 || !check()) {
    throw SampleDataError(folder + " reads back wrong");
  }
  game.Reset();
  managers::ObjectManager::Instance().Clear();
  map::GameMap::Instance().Unload();
}

void ReadMissionsBack() {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const map::GameMap& map = map::GameMap::Instance();
  const auto named = [&map](const wchar_t* name) { return map.GetObjectByName(name)->GetId() != 0; };
  ReadBack(MissionName, [&] {
    // Each side its units; the player's also its airfield with two airplanes, the garrison-to-be, the
    // riflemen in the trenches, the train and the mines.
    return manager.FindPlayerByName(L"Player")->Units.size() == std::size(Kinds) + 3 + 2 + 3 + 3 + 4 &&
           manager.FindPlayerByName(L"Enemy")->Units.size() == std::size(Kinds) && named(L"Enemy light tank") &&
           named(L"Player airfield") && named(L"Player locomotive") &&
           manager.FindPlayerByName(L"Enemy")->MissionObjectives.size() == 1 &&
           manager.FindPlayerByName(L"Enemy")->DefaultCameraPosition.Dir.x < 0.0f;
  });
  ReadBack(LakeMissionName, [&] {
    return named(L"Player gunboat") && named(L"Enemy submarine") && named(L"Bridge") && named(L"Player truck");
  });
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
  for (const MissionPlan& plan : Missions) WriteMission(output, plan);
  ReadMissionsBack();
}

}  // namespace

SAMPLEDATA_GENERATOR("sample_mission", WriteSampleMission);

}  // namespace sampledata

// The demo recorder: the game program with a player at the controls. Started like the program, in a
// folder whose "VRK.ini" asks for a recorded command stream ("Replay"/"Type" = 1) and with a bounded
// run (TACTICS_TICKS), it plays the mission the ini names and, between frames, gives the player's
// units the orders of that mission's plan below through the same path the game window's orders take,
// and moves the camera along what happens. The session records the orders, every tick's check and
// the camera; shut-down writes the stream to "Replays/" + "Replay"/"Name".
//
// "Sample": the orders name the units by the names the sample mission gives them ("Player rifleman 1",
// "Enemy light tank", ...). "Lake": the player's gunboat sails north across the lake towards the
// submarine, which makes for the river's mouth to shell the truck waiting at the bridge, and fires on
// it every three seconds until it breaks off; the mission's script gives the truck and the submarine
// their orders, and the camera watches.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "Foundation/common/MessageBox.h"
#include "Foundation/common/NetCommand.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Application/GameApplication.h"
#include "Game/Base/ErrorMessage.h"
#include "Game/Output/ProgramOutput.h"
#include "Game/Session/Game.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Platform/Window/Messages.h"
#include "Platform/Window/Window.h"

namespace {

// The units of both sides, by the names the sample mission gives them: "Player " or "Enemy " and one of
// these.
enum Unit { Rifleman1, Rifleman2, Rifleman3, FieldGun, LightTank, Truck };
const wchar_t* const UnitNames[] = {L"rifleman 1", L"rifleman 2", L"rifleman 3", L"field gun", L"light tank", L"truck"};

objects::GameObjectPtr Named(const std::wstring& name) { return map::GameMap::Instance().GetObjectByName(name); }
objects::GameObjectPtr Own(Unit unit) { return Named(std::wstring(L"Player ") + UnitNames[unit]); }
objects::GameObjectPtr Enemy(Unit unit) { return Named(std::wstring(L"Enemy ") + UnitNames[unit]); }
bool Fighting(const objects::GameObjectPtr& object) { return object->GetId() != 0 && !object->IsDyingOrDead(); }

// A move of one of the player's units to a point.
struct Order {
  int tick;
  Unit unit;
  float x, z;
};

// West is the player's side; both lines stand south of the lake (z about -150), the player's about
// x = -120, the enemy's about x = 120, coming west. The player's tank and riflemen go forward and
// take on the enemy's; the field gun fires on the enemy's tank as it comes into range.
const Order Orders[] = {
    {5, LightTank, -70.0f, -150.0f}, {5, Rifleman1, -60.0f, -172.0f}, {6, Rifleman2, -60.0f, -160.0f},
    {7, Rifleman3, -60.0f, -148.0f}, {20, Truck, -170.0f, -175.0f},
};

// From EngageFrom on, every EngageEvery ticks, each of these units is ordered to attack its target
// again (an attack order fires one burst), or the enemy unit nearest to it once that one is dead.
constexpr int EngageFrom = 50;
constexpr int EngageEvery = 10;
struct Engagement {
  Unit unit;
  Unit target;
};
const Engagement Engagements[] = {
    {LightTank, LightTank}, {FieldGun, LightTank}, {Rifleman1, Rifleman1}, {Rifleman2, Rifleman2}, {Rifleman3, Rifleman3},
};

// The living units of the player of that name, in the order of their ids.
std::vector<objects::GameObjectPtr> UnitsOf(const wchar_t* name) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr player = manager.FindPlayerByName(name);
  if (player == manager.GetNullPlayer()) return {};
  std::vector<objects::GameObjectPtr> units;
  for (const objects::GameObjectPtr& object : player->Units) {
    if (object->GetKind() == objects::KindUnit && !object->IsDyingOrDead()) units.push_back(object);
  }
  std::sort(units.begin(), units.end(),
            [](const objects::GameObjectPtr& a, const objects::GameObjectPtr& b) { return a->GetId() < b->GetId(); });
  return units;
}

void Issue(std::int32_t id, const objects::GameObjectPtr& unit, float x, float z, std::int32_t parameter) {
  NetCommand command;
  command.id = id;
  command.objectId = unit->GetId();
  command.parameter = parameter;
  command.x = x;
  command.z = z;
  IssueOrder(command);
}

void Engage(int tick) {
  if (tick < EngageFrom || (tick - EngageFrom) % EngageEvery != 0) return;
  const std::vector<objects::GameObjectPtr> enemy = UnitsOf(L"Enemy");
  for (const Engagement& engagement : Engagements) {
    const objects::GameObjectPtr unit = Own(engagement.unit);
    if (!Fighting(unit)) continue;
    objects::GameObjectPtr target = Enemy(engagement.target);
    if (!Fighting(target)) {
      target = nullptr;
      float nearest = 0.0f;
      for (const objects::GameObjectPtr& other : enemy) {
        const float d = math::Distance(other->CurrentState().GetPosition(), unit->CurrentState().GetPosition());
        if (!target || d < nearest) {
          target = other;
          nearest = d;
        }
      }
    }
    if (target) Issue(NetCommand::AttackObject, unit, 0.0f, 0.0f, target->GetId());
  }
}

// The two riflemen beside the player's farmhouse go into it and fire from its windows.
constexpr int GarrisonTick = 3;

void GiveSampleOrders(int tick) {
  Engage(tick);
  for (const Order& order : Orders) {
    if (order.tick == tick && Fighting(Own(order.unit))) Issue(NetCommand::MoveTo, Own(order.unit), order.x, order.z, 0);
  }
  if (tick == GarrisonTick) {
    const objects::GameObjectPtr house = Named(L"Farmhouse west");
    for (const wchar_t* name : {L"Player rifleman 4", L"Player rifleman 5"}) {
      const objects::GameObjectPtr rifleman = Named(name);
      if (rifleman->GetId() != 0 && house->GetId() != 0) Issue(NetCommand::Board, rifleman, 0.0f, 0.0f, house->GetId());
    }
  }
}

// Points the camera from the eye at the centre.
void LookAt(const math::vec3& eye, const math::vec3& centre) {
  math::vec3 direction = centre - eye;
  direction = direction * (1.0f / direction.Length());
  math::vec3 right = math::vec3(direction.z, 0.0f, -direction.x);
  right = right * (1.0f / right.Length());
  const math::vec3 up(direction.y * right.z - direction.z * right.y, direction.z * right.x - direction.x * right.z,
                      direction.x * right.y - direction.y * right.x);
  Game::Instance().GetCamera().JumpTo(eye, direction, up);
}

// The middle of the player's living riflemen and tank, the units that go forward.
math::vec3 MiddleOfTheFront(int& count) {
  math::vec3 centre(0.0f, 0.0f, 0.0f);
  count = 0;
  for (const Unit unit : {Rifleman1, Rifleman2, Rifleman3, LightTank}) {
    if (!Fighting(Own(unit))) continue;
    centre = centre + Own(unit)->CurrentState().GetPosition();
    ++count;
  }
  return count > 0 ? centre * (1.0f / float(count)) : centre;
}

// The camera of the sample demo, shot by shot: the mission's start camera over the player's line; the
// player's farmhouse behind it, where the garrison goes in; the player's front
// south of the lake, seen along the line towards the enemy, the fight beginning (the player's tank
// dies in it); the player's airplanes rolling down their runway and climbing away (the mission script
// sends them at once; they taxi out first); the middle of the valley, where the enemy comes on over
// the mines, the airplanes bomb and the enemy's tank dies; the train running north over the north
// road.
constexpr int StartTicks = 40;
constexpr int FarmhouseTicks = 90;
constexpr int TakeOffFrom = 250;
constexpr int TakeOffTo = 340;
constexpr int MiddleTo = 420;

void MoveSampleCamera(int tick) {
  // The mission's own start camera (SampleMission.cpp), which a playback shows until it takes the
  // first camera record it applies (tick 40); the later shots look into the valley, so that the
  // camera's limits keep them where they are.
  if (tick < StartTicks) {
    LookAt(math::vec3(-180.0f, 28.0f, -158.0f), math::vec3(-118.0f, 4.0f, -152.0f));
    return;
  }
  if (tick < FarmhouseTicks) {
    LookAt(math::vec3(-415.0f, 44.0f, 38.0f), math::vec3(-378.0f, 25.0f, 62.0f));
    return;
  }
  if (tick >= TakeOffFrom && tick < TakeOffTo) {
    LookAt(math::vec3(-150.0f, 30.0f, -330.0f), math::vec3(-195.0f, 15.0f, -275.0f));
    return;
  }
  if (tick >= TakeOffTo && tick < MiddleTo) {
    LookAt(math::vec3(-20.0f, 45.0f, -215.0f), math::vec3(45.0f, 4.0f, -150.0f));
    return;
  }
  if (tick >= MiddleTo) {
    const objects::GameObjectPtr loco = Named(L"Player locomotive");
    if (loco->GetId() != 0) {
      const math::vec3 at = loco->CurrentState().GetPosition();
      LookAt(at + math::vec3(40.0f, 24.0f, -28.0f), at + math::vec3(0.0f, 2.0f, 10.0f));
    }
    return;
  }
  int own = 0;
  const math::vec3 player = MiddleOfTheFront(own);
  if (own == 0) return;
  LookAt(player + math::vec3(-38.0f, 26.0f, -30.0f), player + math::vec3(30.0f, 0.0f, 6.0f));
}

// The camera of the lake demo: the lake as the mission opens, the gunboat sailing north and firing on
// the submarine; nearer, from the south, the two fighting it out, the submarine answering with its
// torpedo and its deck gun until it breaks off; then the truck on the north road coming over the
// bridge, which goes up behind it.
constexpr int LakeStartTicks = 110;
constexpr int LakeFightTicks = 290;

void MoveLakeCamera(int tick) {
  // The first shot is the mission's start camera.
  if (tick < LakeStartTicks) {
    LookAt(math::vec3(-10.0f, 40.0f, -70.0f), math::vec3(60.0f, 0.0f, 40.0f));
    return;
  }
  if (tick < LakeFightTicks) {
    LookAt(math::vec3(62.0f, 26.0f, 15.0f), math::vec3(78.0f, 0.0f, 92.0f));
    return;
  }
  LookAt(math::vec3(95.0f, 32.0f, 250.0f), math::vec3(55.0f, 6.0f, 300.0f));
}

// The lake's gunboat as its player commands it: north across the lake at once, closing on the
// submarine on its way to the river's mouth (the nearer, the surer its shots), and from the first
// second on, every three seconds, fire on the submarine while both are afloat (an attack order on a
// ship sends one burst from each of its turrets at where the target is). Hit, the submarine stops to
// answer; brought down to half its health it breaks off, and the truck crosses.
constexpr int GunboatMoveTick = 1;
constexpr float GunboatGoalX = 45.0f;
constexpr float GunboatGoalZ = 100.0f;
constexpr int GunboatFireFrom = 10;
constexpr int GunboatFireEvery = 30;

void GiveLakeOrders(int tick) {
  const objects::GameObjectPtr gunboat = Named(L"Player gunboat");
  const objects::GameObjectPtr submarine = Named(L"Enemy submarine");
  if (!Fighting(gunboat)) return;
  if (tick == GunboatMoveTick) Issue(NetCommand::MoveTo, gunboat, GunboatGoalX, GunboatGoalZ, 0);
  if (tick >= GunboatFireFrom && (tick - GunboatFireFrom) % GunboatFireEvery == 0 && Fighting(submarine)) {
    Issue(NetCommand::AttackObject, gunboat, 0.0f, 0.0f, submarine->GetId());
  }
}

// What the recorder does for the mission it plays.
struct DemoPlan {
  const wchar_t* mission;
  void (*orders)(int tick);
  void (*camera)(int tick);
};

const DemoPlan Plans[] = {{L"Sample", &GiveSampleOrders, &MoveSampleCamera}, {L"Lake", &GiveLakeOrders, &MoveLakeCamera}};

int Record() {
  GameApplication& application = GameApplication::Instance();
  application.Init(platform::SW_SHOWNORMAL);
  if (application.GetAppState() != GameApplication::StateRecordCommands) {
    std::fprintf(stderr, "demorecorder: the ini file does not ask for a recorded command stream (Type=1)\n");
    return 2;
  }
  // As the program's loop begins: both clocks start.
  application.GetClock().Start();
  managers::TimeManager::Instance().Clock().Start();
  Game& game = Game::Instance();
  const DemoPlan* plan = nullptr;
  int lastTick = -1;
  platform::Message message;
  for (;;) {
    if (platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(message);
      platform::DispatchMessage(message);
      if (message.id == platform::WM_QUIT) break;
      continue;
    }
    application.Tick();
    const int tick = game.HasName() ? game.GetEpoch() : -1;
    if (tick < 0 || tick == lastTick) continue;
    lastTick = tick;
    if (plan == nullptr) {
      for (const DemoPlan& candidate : Plans) {
        if (game.GetName() == candidate.mission) plan = &candidate;
      }
      if (plan == nullptr) {
        std::fprintf(stderr, "demorecorder: no plan for the mission %s\n", common::WideToNarrow(game.GetName()).c_str());
        return 2;
      }
    }
    // Orders given now run, and are recorded, with the coming tick.
    plan->orders(tick + 1);
    plan->camera(tick + 1);
  }
  const int code = application.Exit();
  const TickLimit& limit = application.GetTickLimit();
  std::printf("%s\n", limit.Summary().c_str());
  return limit.IsReached() ? code : 1;
}

}  // namespace

int main() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  ProgramOutput::Install();
  try {
    return Record();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "demorecorder: %s\n", common::WideToNarrow(ErrorMessage(error)).c_str());
  }
  return 1;
}

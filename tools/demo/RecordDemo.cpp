// The demo recorder: the game program with a player at the controls. Started like the program, in a
// folder whose "VRK.ini" asks for a recorded command stream ("Replay"/"Type" = 1) and with a bounded
// run (TACTICS_TICKS), it plays the mission the ini names and, between frames, gives the player's
// units the orders of the table below through the same path the game window's orders take, and
// moves the camera along the fighting. The session records the orders, every tick's check and the
// camera; shut-down writes the stream to "Replays/" + "Replay"/"Name".
//
// The orders name units by their place among the player's units in the order of their ids: the
// sample mission's script creates three riflemen, a field gun, a light tank and a truck, in that order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "Foundation/common/MessageBox.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/ErrorMessage.h"
#include "Foundation/common/NetCommand.h"
#include "Game/Game.h"
#include "Game/GameApplication.h"
#include "Game/GameNetHooks.h"
#include "Game/ProgramOutput.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Platform/Window/Messages.h"
#include "Platform/Window/Window.h"

namespace {

enum Unit { Rifleman1, Rifleman2, Rifleman3, FieldGun, LightTank, Truck };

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
// again (an attack order fires one burst), or the enemy nearest to it once that one is dead.
constexpr int EngageFrom = 50;
constexpr int EngageEvery = 10;
struct Engagement {
  Unit unit;
  int target;  // the enemy unit with this place among the enemy's units
};
const Engagement Engagements[] = {
    {LightTank, LightTank}, {FieldGun, LightTank}, {Rifleman1, Rifleman1}, {Rifleman2, Rifleman2}, {Rifleman3, Rifleman3},
};

std::vector<objects::GameObjectPtr> UnitsOf(const wchar_t* name) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr player = manager.FindPlayerByName(name);
  if (player == manager.GetNullPlayer()) return {};
  std::vector<objects::GameObjectPtr> units = player->Units;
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
  GameNetHooks::IssueOrder(command);
}

void Engage(int tick, const std::vector<objects::GameObjectPtr>& own, const std::vector<objects::GameObjectPtr>& enemy) {
  if (tick < EngageFrom || (tick - EngageFrom) % EngageEvery != 0) return;
  for (const Engagement& engagement : Engagements) {
    if (std::size_t(engagement.unit) >= own.size() || own[std::size_t(engagement.unit)]->IsDyingOrDead()) continue;
    const objects::GameObjectPtr& unit = own[std::size_t(engagement.unit)];
    objects::GameObjectPtr target;
    if (std::size_t(engagement.target) < enemy.size() && !enemy[std::size_t(engagement.target)]->IsDyingOrDead()) {
      target = enemy[std::size_t(engagement.target)];
    } else {
      float nearest = 0.0f;
      for (const objects::GameObjectPtr& other : enemy) {
        if (other->IsDyingOrDead()) continue;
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

void GiveOrders(int tick) {
  const std::vector<objects::GameObjectPtr> own = UnitsOf(L"Player");
  const std::vector<objects::GameObjectPtr> enemy = UnitsOf(L"Enemy");
  Engage(tick, own, enemy);
  for (const Order& order : Orders) {
    if (order.tick != tick || std::size_t(order.unit) >= own.size()) continue;
    Issue(NetCommand::MoveTo, own[std::size_t(order.unit)], order.x, order.z, 0);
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
  const std::vector<objects::GameObjectPtr> own = UnitsOf(L"Player");
  math::vec3 centre(0.0f, 0.0f, 0.0f);
  count = 0;
  for (const Unit unit : {Rifleman1, Rifleman2, Rifleman3, LightTank}) {
    if (std::size_t(unit) >= own.size() || own[std::size_t(unit)]->IsDyingOrDead()) continue;
    centre = centre + own[std::size_t(unit)]->CurrentState().GetPosition();
    ++count;
  }
  return count > 0 ? centre * (1.0f / float(count)) : centre;
}

// For the first seconds the camera looks at the player's farmhouse behind the lines; then it stands
// south-west of the player's front, looking north-east over it, so that the front shows close by
// with the enemy coming on its right and the lake with its pines behind. While the player's airplanes
// roll down their runway and climb away (the mission script sends them at once; they taxi out
// first), it watches the runway's east end from beside it.
constexpr int FarmhouseTicks = 70;
constexpr int TakeOffFrom = 250;
constexpr int TakeOffTo = 340;

void MoveCamera(int tick) {
  if (tick < FarmhouseTicks) {
    LookAt(math::vec3(-345.0f, 28.0f, 15.0f), math::vec3(-380.0f, 8.0f, 60.0f));
    return;
  }
  if (tick >= TakeOffFrom && tick < TakeOffTo) {
    LookAt(math::vec3(-150.0f, 30.0f, -330.0f), math::vec3(-195.0f, 15.0f, -275.0f));
    return;
  }
  int own = 0;
  const math::vec3 player = MiddleOfTheFront(own);
  if (own == 0) return;
  LookAt(player + math::vec3(-18.0f, 24.0f, -30.0f), player + math::vec3(6.0f, 0.0f, 10.0f));
}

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
    // Orders given now run, and are recorded, with the coming tick.
    GiveOrders(tick + 1);
    MoveCamera(tick + 1);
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

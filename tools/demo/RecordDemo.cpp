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
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Platform/Window/Messages.h"
#include "Platform/Window/Window.h"

namespace {

enum Unit { Rifleman1, Rifleman2, Rifleman3, FieldGun, LightTank, Truck };

struct Order {
  int tick;
  Unit unit;
  std::int32_t id;
  // MoveTo: the point; AttackObject: the enemy unit with this place among the enemy's units.
  float x, z;
  int target;
};

// West is the player's side, the lake lies east of the middle (its centre near 60, 40).
const Order Orders[] = {
    {5, LightTank, NetCommand::MoveTo, -170.0f, 0.0f, -1},
    {5, Rifleman1, NetCommand::MoveTo, -200.0f, -30.0f, -1},
    {6, Rifleman2, NetCommand::MoveTo, -200.0f, -10.0f, -1},
    {7, Rifleman3, NetCommand::MoveTo, -200.0f, 10.0f, -1},
    {20, Truck, NetCommand::MoveTo, -260.0f, -40.0f, -1},
    {60, LightTank, NetCommand::MoveTo, -110.0f, -20.0f, -1},
    {90, LightTank, NetCommand::AttackObject, 0.0f, 0.0f, LightTank},
    {100, FieldGun, NetCommand::AttackObject, 0.0f, 0.0f, Truck},
    {120, Rifleman1, NetCommand::MoveTo, -150.0f, -40.0f, -1},
    {150, Rifleman2, NetCommand::MoveTo, -150.0f, -20.0f, -1},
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

void GiveOrders(int tick) {
  const std::vector<objects::GameObjectPtr> own = UnitsOf(L"Player");
  const std::vector<objects::GameObjectPtr> enemy = UnitsOf(L"Enemy");
  for (const Order& order : Orders) {
    if (order.tick != tick || std::size_t(order.unit) >= own.size()) continue;
    NetCommand command;
    command.id = order.id;
    command.objectId = own[std::size_t(order.unit)]->GetId();
    command.parameter = 0;
    command.x = order.x;
    command.z = order.z;
    if (order.id == NetCommand::AttackObject) {
      if (order.target < 0 || std::size_t(order.target) >= enemy.size()) continue;
      command.parameter = enemy[std::size_t(order.target)]->GetId();
    }
    GameNetHooks::IssueOrder(command);
  }
}

// The camera stands behind the player's units, looking over them towards the enemy's, so that the
// player's side shows close by and the fire it takes and gives in front of it.
math::vec3 MiddleOf(const wchar_t* side, int& count) {
  math::vec3 centre(0.0f, 0.0f, 0.0f);
  count = 0;
  for (const objects::GameObjectPtr& unit : UnitsOf(side)) {
    if (unit->IsDyingOrDead()) continue;
    centre = centre + unit->CurrentState().GetPosition();
    ++count;
  }
  return count > 0 ? centre * (1.0f / float(count)) : centre;
}

void FollowTheFighting() {
  int own = 0, enemies = 0;
  const math::vec3 player = MiddleOf(L"Player", own);
  const math::vec3 enemy = MiddleOf(L"Enemy", enemies);
  if (own == 0) return;
  math::vec3 ahead(1.0f, 0.0f, 0.0f);
  if (enemies > 0 && math::Distance(enemy, player) > 1.0f) {
    ahead = math::vec3(enemy.x - player.x, 0.0f, enemy.z - player.z);
    ahead = ahead * (1.0f / ahead.Length());
  }
  const math::vec3 centre = player + ahead * 15.0f;
  const math::vec3 eye = player - ahead * 30.0f + math::vec3(0.0f, 24.0f, 0.0f) + math::vec3(-ahead.z, 0.0f, ahead.x) * 8.0f;
  math::vec3 direction = centre - eye;
  direction = direction * (1.0f / direction.Length());
  math::vec3 right = math::vec3(direction.z, 0.0f, -direction.x);
  right = right * (1.0f / right.Length());
  const math::vec3 up(direction.y * right.z - direction.z * right.y, direction.z * right.x - direction.x * right.z,
                      direction.x * right.y - direction.y * right.x);
  Game::Instance().GetCamera().JumpTo(eye, direction, up);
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
    FollowTheFighting();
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
  try {
    return Record();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "demorecorder: %s\n", common::WideToNarrow(ErrorMessage(error)).c_str());
  }
  return 1;
}

#pragma once
// What the game screen's tests look at and set: the selection, the events queued for the next tick,
// the records the network session keeps, an object's position, a script's signal to the screen.
#include <initializer_list>
#include <vector>

#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Network/NetGame.h"
#include "Network/NetPacket.h"
#include "Scripts/EventTable.h"

namespace gametest {

struct GameWindowProbes {
  static void Select(std::initializer_list<objects::GameObjectPtr> objects) {
    map::GameMap::Instance().SetSelection(std::vector<objects::GameObjectPtr>(objects));
  }
  static const std::vector<objects::GameObjectEventPtr>& Events() {
    return Game::Instance().GetTickDriver().GetQueuedEvents();
  }
  static const std::vector<NetCommand>& Records() { return network::NetGame::Instance().GetLocalCommands(); }
  static math::vec3 PositionOf(const objects::GameObjectPtr& object) { return object->CurrentState().GetPosition(); }
  // A script set the event, and the tick it set it in is over: the game set it aside for the screen.
  static void Signal(const wchar_t* name, scripts::EventPtr event = new scripts::Event) {
    scripts::EventTable& events = scripts::EventTable::Instance();
    events.Set(name, std::move(event));
    events.SetAside(name);
  }
};

}  // namespace gametest

#pragma once
// A queued order: the object, the command and the post mode. Orders are never posted when they are
// given: the game screen wraps each one (its own or a peer's) in an event and queues it on the tick
// driver, which posts every queued event at the start of the next tick, before any object changes or
// lives; so every peer posts the same orders at the same point of the same tick. Scripts and unit
// logic post their commands directly instead. Main thread only; events are not saved.
#include <cstdint>
#include <utility>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class GameObjectEvent : public common::basic_counted {
 public:
  GameObjectEvent(GameObjectPtr object, GameObjectCommandPtr command, std::int32_t mode)
      : Mode(mode), Object(std::move(object)), Command(std::move(command)) {}
  ~GameObjectEvent() override;

  // Posts the command into the object's list with the mode; a refused command dies with the event.
  // Camera events post into the camera instead.
  virtual void Post();

  std::int32_t Mode;
  GameObjectPtr Object;
  GameObjectCommandPtr Command;
};

using GameObjectEventPtr = boost::intrusive_ptr<GameObjectEvent>;

}  // namespace objects

/*
 * Posts a queued order's command to its object, skipping events that lack either.
 */
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"

namespace objects {

GameObjectEvent::~GameObjectEvent() {
  Command.reset();
  Object.reset();
}

void GameObjectEvent::Post() {
  if (Object && Command) Command->Post(*Object, Mode);
}

}  // namespace objects

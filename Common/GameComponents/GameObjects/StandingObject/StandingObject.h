#pragma once
// The base of the objects that stand on the map and do not move by themselves: houses, bridges,
// ruins, stands and trees.
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class StandingObject : public GameObject {
 protected:
  using GameObject::GameObject;
};

}  // namespace objects

#pragma once
// The editor view of a game object descriptor: a structure named after the class ("TankDesc") whose rows
// point straight into the descriptor. Descriptor classes with fields of their own append their rows to
// this one's.
#include "Descs/descs/BasicDescDescriptor.h"
#include "Descs/objects/GameObjectDesc.h"

namespace objects {
namespace descriptors {

class GameObjectDescFieldDescriptor : public descs::BasicDescDescriptor {
 public:
  explicit GameObjectDescFieldDescriptor(GameObjectDesc& desc);
};

}  // namespace descriptors
}  // namespace objects

#pragma once
// The base of the objects laid into the ground: mines, trenches and demolitions. They are placed
// where they are made, mobile for the path grid, and pickable; they leave their descriptor's remains
// when they die.
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

// The per-tick state every special leaf's state derives from; it adds nothing to the object's.
struct SpecialObjectState : GameObjectState {};

class SpecialObject : public GameObject {
 public:
  // The object's death, then one ruin, effect and decal from its descriptor's lists.
  void Die() override;
  // Takes the changed mark of the tick before away, then the object's tick.
  void Live(int tick) override;

 protected:
  SpecialObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
                std::uint32_t optionBits)
      : GameObject(descName, id, kind, flagBits | AddedFlags, optionBits | options::Pickable) {}
  SpecialObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
      : GameObject(kind, flagBits | AddedFlags, optionBits | options::Pickable) {}

 private:
  static constexpr std::uint32_t AddedFlags = flags::Mobile | flags::Placed;
};

}  // namespace objects

#pragma once
// The base of every unit kind: soldiers, cannons, tanks, vehicles, trains, ships, submarines,
// airplanes and airfields. A unit is mobile, controllable and pickable from its creation; it adds
// movement, transport, guns and crews to the game object (filled in by the unit classes).
#include <cstdint>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

// A unit's per-tick state; each unit leaf's state extends it.
struct UnitState : GameObjectState {};

class Unit : public GameObject {
 public:
  // Bits of MoveFlags.
  enum MoveFlag : std::int32_t {
    // Set while the unit changes between march and battle or aligns for towing: human orders are
    // refused meanwhile.
    ModeChange = 0x8000,
  };

  void WriteStateCheck(StateWriter& out) const override;

  std::int32_t Capabilities = 0;
  std::int32_t MoveFlags = 0;

 protected:
  Unit(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
       std::uint32_t optionBits);
  Unit(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits);
};

}  // namespace objects

#pragma once
// The base of the objects that stand on the map and do not move by themselves: houses, bridges,
// ruins, stands and trees. They are pickable, are fitted to the ground when placed (and stood upright
// when their flag word asks for it), and leave their descriptor's remains when they die.
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

// The per-tick state every standing leaf's state derives from; it adds nothing to the object's.
struct StandingObjectState : GameObjectState {};

class StandingObject : public GameObject {
 public:
  // The object's death, then one ruin, effect and decal from its descriptor's lists.
  void Die() override;
  // Takes the changed mark of the tick before away, then the object's tick.
  void Live(int tick) override;
  // While placement is pending: onto the ground under the next state (pending until the ground
  // there is ready), upright when the flag word holds StandingType, and marked changed.
  bool FixPlacement() override;

 protected:
  StandingObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
                 std::uint32_t optionBits)
      : GameObject(descName, id, kind, flagBits, optionBits | options::Pickable) {}
  StandingObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
      : GameObject(kind, flagBits, optionBits | options::Pickable) {}

  // The next state's height set to `height` when they differ by more than the placement tolerance;
  // whether it moved. The inverse follows.
  bool FitHeight(float height);
  // The next state's up normal set to +Y when it leans by more than the tolerance; whether it turned.
  bool StandUpright();
  // The base placement step of the leaves that fit to another height: pending ends when `found`, the
  // height is fitted, and upright when `upright`. Marks the state changed.
  void FitPlacement(bool found, float height, bool upright);
};

}  // namespace objects

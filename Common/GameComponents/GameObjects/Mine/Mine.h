#pragma once
// A mine: a stationary object on the ground that explodes into a detonation when it goes off. Soldiers
// lay, find and clear mines; a mine of descriptor Type 0 lets soldiers pass and goes off under
// anything else, any other Type goes off under soldiers as well.
#include <cstdint>
#include <string>

#include "Descs/objects/MineDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

struct MineState : SpecialObjectState {};

class Mine : public GameObjectLeaf<Mine, SpecialObject, MineState, MineDesc, 9> {
 public:
  static constexpr wchar_t TypeName[] = L"Mine";
  static constexpr std::int32_t LeafKind = KindGround;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = options::Bit1;

  Mine(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Mine() = default;

  // The object's set-up, then the detonation descriptor preloaded and the trigger rule taken from the
  // descriptor's Type. Raises common::failure "Empty DetonationDesc" for a descriptor naming none.
  void ReinitializeFromDesc() override;
  // Quietly off the map: the object's death and the descriptor's remains, no explosion.
  void Die() override;
  void Live(int tick) override;
  // On the ground under it, upright; pending while the ground there is not ready.
  bool FixPlacement() override;
  // Something ran into the mine: it goes off unless that is a soldier and soldiers do not set it off.
  void CheckCollision(GameObject& other) override;

  // The descriptor's detonation where the mine lies, with the terrain under it and no caliber, then
  // the mine's death.
  void Explode();
  bool IsTriggeredBySoldiers() const { return triggeredBySoldiers_; }

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

  // The ground is taken within 0.03; an up vector within 0.0001 of upright stays.
  static constexpr float PlacementHeightTolerance = 0.03f;
  static constexpr float PlacementLeanTolerance = 0.0001f;

 private:
  bool triggeredBySoldiers_ = false;
};

}  // namespace objects

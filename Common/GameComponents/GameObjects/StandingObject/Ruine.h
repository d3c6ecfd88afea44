#pragma once
// The ruin a destroyed object leaves: it takes over the dead object's model as it was at the death,
// keeps the place of the object it replaces (never fitted to the ground), and may vanish after its
// descriptor's TimeToLive, leaving remains of its own.
#include <cstdint>
#include <string>

#include "Descs/objects/RuineDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct RuineState : StandingObjectState {};

class Ruine : public GameObjectLeaf<Ruine, StandingObject, RuineState, RuineDesc, 10> {
 public:
  static constexpr wchar_t TypeName[] = L"Ruine";
  static constexpr std::int32_t LeafKind = KindRemains;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = options::Pickable;

  Ruine(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Ruine() = default;

  // Takes over the look of the object it remains of: with a valid model, a copy of that object's
  // model instance (its model with the frames' damage and visibility and the damage zones as they
  // were) in place of its own, and it is no longer mobile. Nothing when that object has no model.
  void TakeModel(const GameObject& dying);
  // Ticks left before the ruin dies by time; 0 when it stays. Restarted by every set-up, also after a
  // load.
  std::int32_t GetTimeToLive() const { return countdown_; }

  void Live(int tick) override;
  bool FixPlacement() override;
  void ReinitializeFromDesc() override;
  void WriteStateCheck(StateWriter& out) const override;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  std::int32_t countdown_ = 0;
};

}  // namespace objects

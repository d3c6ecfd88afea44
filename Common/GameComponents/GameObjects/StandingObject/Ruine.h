#pragma once
// The ruin a destroyed object leaves.
#include <cstdint>
#include <string>

#include "Descs/objects/RuineDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct RuineState : GameObjectState {};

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
};

}  // namespace objects

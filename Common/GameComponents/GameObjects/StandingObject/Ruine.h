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
};

}  // namespace objects

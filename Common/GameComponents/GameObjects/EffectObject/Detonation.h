#pragma once
// An explosion that deals splash damage.
#include <cstdint>
#include <string>

#include "Descs/objects/DetonationDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"

namespace objects {

struct DetonationState : GameObjectState {};

class Detonation : public GameObjectLeaf<Detonation, GameObject, DetonationState, DetonationDesc, 6> {
 public:
  static constexpr wchar_t TypeName[] = L"Detonation";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;

  Detonation(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Detonation() = default;
};

}  // namespace objects

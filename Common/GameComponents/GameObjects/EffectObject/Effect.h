#pragma once
// A visual effect placed on the map.
#include <cstdint>
#include <string>

#include "Descs/objects/EffectDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"

namespace objects {

struct EffectState : GameObjectState {};

class Effect : public GameObjectLeaf<Effect, GameObject, EffectState, EffectDesc, 7> {
 public:
  static constexpr wchar_t TypeName[] = L"Effect";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;

  Effect(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Effect() = default;
};

}  // namespace objects

#pragma once
// A trigger that runs its script.
#include <cstdint>
#include <string>

#include "Descs/objects/TriggerDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"

namespace objects {

struct TriggerState : GameObjectState {};

class Trigger : public GameObjectLeaf<Trigger, GameObject, TriggerState, TriggerDesc, 22> {
 public:
  static constexpr wchar_t TypeName[] = L"Trigger";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;

  Trigger(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Trigger() = default;
};

}  // namespace objects
